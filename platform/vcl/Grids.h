// The string grid: cells of text by column and row, with fixed (heading)
// rows and columns, column widths and row heights. The cells live in the
// grid's own dense store (GridCells.h), by row and column, independently of
// RowCount: a cell
// written beyond the last row is kept and shows once RowCount grows to
// include it, and shrinking RowCount or ColCount loses no text. The window
// reads the store on demand (only the rows it shows), so a grid of a million
// rows costs the texts and little more. A grid that shows rows kept
// elsewhere (a data-aware grid) derives from TDrawGrid, overrides CellText
// and calls Changed(wcContents) when its rows change. Relies on Controls.h.
#pragma once

#include <vector>

#include "Controls.h"
#include "GridCells.h"

enum TGridOption {
  goFixedVertLine,
  goFixedHorzLine,
  goVertLine,
  goHorzLine,
  goRangeSelect,
  goDrawFocusSelected,
  goRowSizing,
  goColSizing,
  goRowMoving,
  goColMoving,
  goEditing,
  goTabs,
  goRowSelect,
  goAlwaysShowEditor,
  goThumbTracking,
};
using TGridOptions = Set<TGridOption>;

class TCustomGrid : public TCustomControl {
 public:
  explicit TCustomGrid(TComponent* owner);

  int RowCount() const { return FRowCount; }
  void SetRowCount(int value);
  int ColCount() const { return FColCount; }
  // Columns beyond the new count lose their widths; new ones come at
  // DefaultColWidth.
  void SetColCount(int value);
  int FixedRows() const { return FFixedRows; }
  void SetFixedRows(int value);
  int FixedCols() const { return FFixedCols; }
  void SetFixedCols(int value);
  int DefaultColWidth() const { return FDefaultColWidth; }
  // Every column takes the new width.
  void SetDefaultColWidth(int value);
  int DefaultRowHeight() const { return FDefaultRowHeight; }
  void SetDefaultRowHeight(int value);
  int ColWidths(int col) const;
  // Setting a column to the width it has already costs nothing.
  void SetColWidths(int col, int width);
  int RowHeights(int row) const;
  void SetRowHeights(int row, int height);
  TGridOptions Options() const { return FOptions; }
  void SetOptions(TGridOptions value);
  // The current cell.
  int Col() const { return FCol; }
  void SetCol(int value);
  int Row() const { return FRow; }
  void SetRow(int value);
  int TopRow() const { return FTopRow; }
  void SetTopRow(int value);
  bool ScrollBarsBoth() const { return true; }

  // The user moved the current cell / resized a column.
  void WSCellSelected(int col, int row);
  void WSColumnResized(int col, int width);
  void WSScrolled(int topRow) { FTopRow = topRow; }

  TNotifyEvent OnSelectCell;

 protected:
  // The text the window shows in a cell; empty for none.
  virtual String CellText(int col, int row) const { return String(); }
  // SetRowCount without its change notice; whether anything changed.
  bool ChangeRowCount(int value);
  friend struct TGridAccess;

 private:
  int FRowCount = 5;
  int FColCount = 5;
  int FFixedRows = 1;
  int FFixedCols = 1;
  int FDefaultColWidth = 64;
  int FDefaultRowHeight = 24;
  std::vector<int> FColWidths;
  std::vector<int> FRowHeights;  // only rows whose height was set
  TGridOptions FOptions;
  int FCol = 1;
  int FRow = 1;
  int FTopRow = 1;
};

// What the widget set reads of a grid.
struct TGridAccess {
  static String CellText(const TCustomGrid& grid, int col, int row) { return grid.CellText(col, row); }
};

class TDrawGrid : public TCustomGrid {
 public:
  using TCustomGrid::TCustomGrid;
};

class TStringGrid : public TDrawGrid {
 public:
  explicit TStringGrid(TComponent* owner);
  // The text of a cell; empty for a cell never written. Negative indexes
  // raise EStringListError "Grid index out of range".
  String Cells(int col, int row) const;
  void SetCells(int col, int row, const String& value);
  // Every cell of the column or row, up to ColCount / RowCount.
  std::vector<String> Cols(int col) const;
  std::vector<String> Rows(int row) const;
  // Replaces the whole row by `texts` (cell 0 first; cells beyond them
  // become empty), with one change notice: a fill of many rows tells the
  // window once a row, not once a cell.
  void SetRows(int row, const std::vector<String>& texts);
  // The same, and RowCount becomes rowCount, still with one change notice:
  // a fill that adds a row for every row it writes tells the window once.
  void SetRows(int row, const std::vector<String>& texts, int rowCount);
  // Rows the dense part of the store holds (cells beyond RowCount included).
  int StoredRows() const { return FCells.DenseRows(); }
  // Bytes the store holds for the texts of the cells.
  std::size_t CellBytes() const { return FCells.HeldBytes(); }
  // Empties every stored cell.
  void ClearCells();
  // Empties every stored cell of the rows from `from` on, those beyond
  // RowCount included; the rows above keep theirs.
  void ClearRows(int from);

 protected:
  String CellText(int col, int row) const override { return Cells(col, row); }

 private:
  TGridCellStore FCells;
};
