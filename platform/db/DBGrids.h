// The data-aware grid: the rows of a data source's dataset, one column per
// field, with a title row and an indicator column. The grid shows exactly
// the records in the dataset's record buffers (as many buffers as rows fit
// in the grid, asked for through its data link), so it reads no row the
// dataset has not delivered: a table of a million rows opens at once, a
// provisional record count never becomes rows, and no empty row is shown
// beyond the last record. Scrolling past the first or last shown row moves
// the dataset, which moves its window of buffers.
//
// Editing a cell puts the dataset in edit (through the data source, as its
// AutoEdit allows) and writes the field's Text; a text the field refuses
// keeps the cell's editor open with that text, on its record, until the
// field takes one or the user presses Escape; typing never moves the
// dataset. Moving to another row posts the change, as every move of the
// dataset does; an inserted record shows at
// its place among the buffers. Keys: Up, Down, Page Up, Page Down, Ctrl+Home,
// Ctrl+End move; Down on the last record appends; Insert inserts; Ctrl+Delete
// deletes (after "Delete record?" unless dgConfirmDelete is off); Escape
// cancels the edit. With dgCancelOnExit, an inserted record left untouched
// is cancelled when the focus leaves the grid.
//
// The window (qt/QtDBGrids.cpp) reads the grid's public getters and reports
// the user's actions through the WS entry points. Relies on DB.h and the
// controls.
#pragma once

#include <memory>

#include "Controls.h"
#include "DB.h"

class TDBGrid;

enum TDBGridOption {
  dgEditing,
  dgAlwaysShowEditor,
  dgTitles,
  dgIndicator,
  dgColumnResize,
  dgColLines,
  dgRowLines,
  dgTabs,
  dgRowSelect,
  dgAlwaysShowSelection,
  dgConfirmDelete,
  dgCancelOnExit,
  dgMultiSelect,
};
using TDBGridOptions = Set<TDBGridOption>;

// What the indicator column shows for a row.
enum TGridIndicator { giNone, giCurrent, giEdit, giInsert };

// How the user moved the grid's scroll bar.
enum TGridScrollCode { gsLineUp, gsLineDown, gsPageUp, gsPageDown, gsTop, gsBottom, gsThumb };

// The vertical scroll bar: a dataset that counts its records in sequence
// shows its record number among RecordCount; any other (whose count may be
// provisional) shows top, middle or bottom only.
struct TGridScrollBar {
  int Min = 0;
  int Max = 0;
  int Position = 0;
};

// The grid's link: every change of the dataset becomes a change of the
// grid's window.
class TGridDataLink : public TDataLink {
 public:
  explicit TGridDataLink(TDBGrid* grid) : FGrid(grid) {}

 protected:
  void ActiveChanged() override;
  void DataSetChanged() override;
  void DataSetScrolled(int Distance) override;
  void EditingChanged() override;
  void LayoutChanged() override;
  void RecordChanged(const TField* Field) override;

 private:
  TDBGrid* FGrid;
};

class TDBGrid : public TCustomControl {
 public:
  explicit TDBGrid(TComponent* owner);
  ~TDBGrid() override;

  TDataSource* DataSource() const { return FDataLink->DataSource(); }
  void SetDataSource(TDataSource* value);
  TDataSet* DataSet() const { return FDataLink->DataSet(); }
  TDBGridOptions Options() const { return FOptions; }
  void SetOptions(TDBGridOptions value);
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value);
  // The font of the column titles.
  TFont& TitleFont() { return FTitleFont; }
  const TFont& TitleFont() const { return FTitleFont; }
  // The height of every row, the title's included.
  int DefaultRowHeight() const { return FDefaultRowHeight; }
  void SetDefaultRowHeight(int value);
  // The rows follow the grid's height.
  void SetBounds(int left, int top, int width, int height) override;

  // ---- What the window shows ---------------------------------------------------
  // The rows that fit below the title: the record buffers the grid asks for.
  int VisibleRowCount() const;
  // The rows shown: the records in the dataset's buffers; 0 while inactive.
  int RowCount() const { return FDataLink->Active() ? FDataLink->RecordCount() : 0; }
  // One column per field of the open dataset.
  int ColumnCount() const;
  TField* ColumnField(int col) const;
  int ColumnWidth(int col) const;
  String TitleText(int col) const;
  // The text of a cell of the shown rows; empty outside them.
  String CellText(int col, int row) const;
  TGridIndicator Indicator(int row) const;
  // The current cell: the dataset's active record and the selected field.
  int Row() const { return FDataLink->Active() ? FDataLink->ActiveRecord() : 0; }
  int SelectedIndex() const { return FSelectedIndex; }
  void SetSelectedIndex(int value);
  TField* SelectedField() const { return ColumnField(FSelectedIndex); }
  // Whether the user may edit the cell: editing allowed by the options, the
  // grid and the dataset, and the field one whose text can be written.
  bool CanEditCell(int col, int row) const;
  TGridScrollBar ScrollBar() const;

  // ---- Toolkit side ------------------------------------------------------------
  // The user made a cell current: the dataset moves to its row (posting an
  // edited record).
  void WSCellSelected(int col, int row);
  // The cell's editor closed with `text`: the dataset goes into edit and the
  // field takes the text. A text equal to the field's leaves the dataset as
  // it is.
  void WSSetCellText(int col, int row, const String& text);
  void WSScroll(TGridScrollCode code, int position = 0);
  // The mouse wheel turned by `lines` (negative: towards the top).
  void WSWheel(int lines);
  bool WSKeyDown(Word key, TShiftState shift) override;
  // With dgCancelOnExit, an untouched inserted record is cancelled.
  void DoExit() override;

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  friend class TGridDataLink;
  void LinkActiveChanged();
  void LinkLayoutChanged();
  void LinkDataChanged();
  void UpdateBufferCount();
  bool CanEditDataSet() const;
  void MoveBy(int distance);
  void DeleteWithConfirmation();

  std::unique_ptr<TGridDataLink> FDataLink;
  TDBGridOptions FOptions;
  bool FReadOnly = false;
  int FDefaultRowHeight = 18;
  int FSelectedIndex = 0;
  TFont FTitleFont;
};
