// The grid's geometry and the string grid's cell store.
#include "Grids.h"

#include <algorithm>

#include "Classes.h"

// The member initialisers run before this body, so FColWidths gets one entry of DefaultColWidth
// for each of the five default columns. The current cell starts at (1,1), the first cell below the
// one fixed row and left of nothing but the one fixed column.
TCustomGrid::TCustomGrid(TComponent* owner) : TCustomControl(owner) {
  FTabStop = true;
  FParentColor = false;
  FColor = clWindow;
  FOptions = {goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect};
  FColWidths.assign(static_cast<std::size_t>(FColCount), FDefaultColWidth);
  TControl::SetBounds(0, 0, 320, 120);
}

void TCustomGrid::SetRowCount(int value) {
  if (ChangeRowCount(value)) Changed(wcContents);
}

// Negative counts become 0. The fixed rows and the current row are pulled into range, and heights
// of rows cut off are dropped. The cell store is left alone, so cut rows show their texts again
// when the count grows. For example, going from 10 rows to 3 with FRow at 7 leaves FRow at 2.
bool TCustomGrid::ChangeRowCount(int value) {
  value = std::max(value, 0);
  if (value == FRowCount) return false;
  FRowCount = value;
  if (FFixedRows > value) FFixedRows = value;
  if (FRow >= value) FRow = std::max(value - 1, 0);
  if (FRowHeights.size() > static_cast<std::size_t>(value)) FRowHeights.resize(static_cast<std::size_t>(value));
  return true;
}

// The cap bounds the FColWidths vector a resource count can make. Both notices go out, since the
// contents and the widths both change.
void TCustomGrid::SetColCount(int value) {
  // Every column has a width entry: a count from a resource is capped.
  value = std::clamp(value, 0, 1 << 16);
  if (value == FColCount) return;
  FColCount = value;
  FColWidths.resize(static_cast<std::size_t>(value), FDefaultColWidth);
  if (FFixedCols > value) FFixedCols = value;
  if (FCol >= value) FCol = std::max(value - 1, 0);
  Changed(wcContents);
  Changed(wcStyle);
}

void TCustomGrid::SetFixedRows(int value) {
  // The notice goes out even when the clamped value equals the current one.
  FFixedRows = std::clamp(value, 0, FRowCount);
  Changed(wcContents);
}

void TCustomGrid::SetFixedCols(int value) {
  FFixedCols = std::clamp(value, 0, FColCount);
  Changed(wcContents);
}

// This also overwrites widths given to single columns by SetColWidths.
void TCustomGrid::SetDefaultColWidth(int value) {
  FDefaultColWidth = std::clamp(value, 0, 1 << 16);
  std::fill(FColWidths.begin(), FColWidths.end(), FDefaultColWidth);
  Changed(wcStyle);
}

// With the vector empty, every row falls back to DefaultRowHeight in RowHeights.
void TCustomGrid::SetDefaultRowHeight(int value) {
  FDefaultRowHeight = std::clamp(value, 0, 1 << 16);
  FRowHeights.clear();
  Changed(wcStyle);
}

int TCustomGrid::ColWidths(int col) const {
  if (col < 0 || col >= FColCount) return FDefaultColWidth;
  return FColWidths[static_cast<std::size_t>(col)];
}

void TCustomGrid::SetColWidths(int col, int width) {
  if (col < 0 || col >= FColCount) throw EStringListError("Grid index out of range");
  int& current = FColWidths[static_cast<std::size_t>(col)];
  // The comparison uses the clamped width. Setting -5 on a column already at 0 changes nothing and
  // sends no notice.
  if (current == std::max(width, 0)) return;
  current = std::max(width, 0);
  Changed(wcStyle);
}

// An entry of 0 counts as unset. A row given a height of 0 or less therefore reads back as
// DefaultRowHeight.
int TCustomGrid::RowHeights(int row) const {
  if (row >= 0 && static_cast<std::size_t>(row) < FRowHeights.size() && FRowHeights[static_cast<std::size_t>(row)] > 0)
    return FRowHeights[static_cast<std::size_t>(row)];
  return FDefaultRowHeight;
}

void TCustomGrid::SetRowHeights(int row, int height) {
  if (row < 0 || row >= FRowCount) throw EStringListError("Grid index out of range");
  // The vector grows to row + 1 entries, and the rows in between are padded with 0, which means
  // unset.
  if (FRowHeights.size() <= static_cast<std::size_t>(row)) FRowHeights.resize(static_cast<std::size_t>(row) + 1, 0);
  FRowHeights[static_cast<std::size_t>(row)] = std::max(height, 0);
  Changed(wcStyle);
}

void TCustomGrid::SetOptions(TGridOptions value) {
  FOptions = value;
  Changed(wcStyle);
}

void TCustomGrid::SetCol(int value) {
  // Clamps to the last column, or to 0 when there are no columns.
  FCol = std::clamp(value, 0, std::max(FColCount - 1, 0));
  Changed(wcSelection);
}

void TCustomGrid::SetRow(int value) {
  FRow = std::clamp(value, 0, std::max(FRowCount - 1, 0));
  Changed(wcSelection);
}

void TCustomGrid::SetTopRow(int value) {
  FTopRow = std::clamp(value, 0, std::max(FRowCount - 1, 0));
  Changed(wcSelection);
}

// This only records the window's own move. No Changed notice is sent; only OnSelectCell fires.
void TCustomGrid::WSCellSelected(int col, int row) {
  if (col < 0 || row < 0 || col >= FColCount || row >= FRowCount) return;
  FCol = col;
  FRow = row;
  if (OnSelectCell) OnSelectCell(this);
}

void TCustomGrid::WSColumnResized(int col, int width) {
  // The width is stored without a notice, as it comes from the window itself.
  if (col >= 0 && col < FColCount) FColWidths[static_cast<std::size_t>(col)] = std::max(width, 0);
}

// ---------------------------------------------------------------------------
// TStringGrid

TStringGrid::TStringGrid(TComponent* owner) : TDrawGrid(owner) {}

String TStringGrid::Cells(int col, int row) const {
  if (col < 0 || row < 0) throw EStringListError("Grid index out of range");
  return FCells.Cell(col, row);
}

void TStringGrid::SetCells(int col, int row, const String& value) {
  if (col < 0 || row < 0) throw EStringListError("Grid index out of range");
  // The notice goes out only when the store reports a change. An empty text for a cell in a row
  // never written sends none.
  if (FCells.SetCell(col, row, value)) Changed(wcContents);
}

std::vector<String> TStringGrid::Cols(int col) const {
  std::vector<String> texts;
  // Cells throws for a negative col only when RowCount is above 0; otherwise the result is simply
  // empty.
  for (int row = 0; row < RowCount(); ++row) texts.push_back(Cells(col, row));
  return texts;
}

std::vector<String> TStringGrid::Rows(int row) const {
  std::vector<String> texts;
  for (int col = 0; col < ColCount(); ++col) texts.push_back(Cells(col, row));
  return texts;
}

void TStringGrid::SetRows(int row, const std::vector<String>& texts) {
  if (row < 0) throw EStringListError("Grid index out of range");
  // An empty row that was never written has nothing to replace, so no notice goes out.
  if (texts.empty() && !FCells.HasRow(row)) return;
  FCells.SetRow(row, texts);
  Changed(wcContents);
}

void TStringGrid::SetRows(int row, const std::vector<String>& texts, int rowCount) {
  if (row < 0) throw EStringListError("Grid index out of range");
  bool changed = false;
  // The row is written when there are texts or when an existing row must be emptied. The count
  // change is checked separately, so either one triggers the single notice.
  if (!texts.empty() || FCells.HasRow(row)) {
    FCells.SetRow(row, texts);
    changed = true;
  }
  if (ChangeRowCount(rowCount)) changed = true;
  if (changed) Changed(wcContents);
}

void TStringGrid::ClearCells() {
  FCells.Clear();
  Changed(wcContents);
}

void TStringGrid::ClearRows(int from) {
  // The store clamps a negative `from` to 0, so ClearRows(-1) empties every row.
  FCells.ClearFrom(from);
  Changed(wcContents);
}

namespace {
// Runs once during static initialisation. The published defaults repeat the member initialisers of
// TCustomGrid: 5, 5, 1, 1, 64 and 24.
[[maybe_unused]] const bool kRegistered = [] {
  RegisterControlClasses();
  RegisterEnumIdents<TGridOption>({{"goFixedVertLine", goFixedVertLine}, {"goFixedHorzLine", goFixedHorzLine},
                                   {"goVertLine", goVertLine}, {"goHorzLine", goHorzLine},
                                   {"goRangeSelect", goRangeSelect}, {"goDrawFocusSelected", goDrawFocusSelected},
                                   {"goRowSizing", goRowSizing}, {"goColSizing", goColSizing},
                                   {"goRowMoving", goRowMoving}, {"goColMoving", goColMoving},
                                   {"goEditing", goEditing}, {"goTabs", goTabs}, {"goRowSelect", goRowSelect},
                                   {"goAlwaysShowEditor", goAlwaysShowEditor},
                                   {"goThumbTracking", goThumbTracking}});
  PublishedProperties<TCustomGrid, TCustomControl>()
      .Prop("ColCount", &TCustomGrid::ColCount, &TCustomGrid::SetColCount).Default(5)
      .Prop("RowCount", &TCustomGrid::RowCount, &TCustomGrid::SetRowCount).Default(5)
      .Prop("FixedCols", &TCustomGrid::FixedCols, &TCustomGrid::SetFixedCols).Default(1)
      .Prop("FixedRows", &TCustomGrid::FixedRows, &TCustomGrid::SetFixedRows).Default(1)
      .Prop("DefaultColWidth", &TCustomGrid::DefaultColWidth, &TCustomGrid::SetDefaultColWidth).Default(64)
      .Prop("DefaultRowHeight", &TCustomGrid::DefaultRowHeight, &TCustomGrid::SetDefaultRowHeight).Default(24)
      .Prop("Options", &TCustomGrid::Options, &TCustomGrid::SetOptions)
      .Prop("OnSelectCell", &TCustomGrid::OnSelectCell);
  PublishedProperties<TDrawGrid, TCustomGrid>();
  RegisterClass<TStringGrid, TDrawGrid>("TStringGrid");
  return true;
}();
}  // namespace
