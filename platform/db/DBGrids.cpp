// The data-aware grid: what it shows of the dataset's record buffers, and
// what the user's clicks, keys, scrolling and edits do to the dataset.
#include "DBGrids.h"

#include <algorithm>

#include "DBCtrls.h"
#include "Forms.h"
#include "Published.h"

namespace {

// Room for the frame and the horizontal scroll bar, which the rows do not
// get.
constexpr int FrameAndScrollBar = 4 + 17;
// The scroll bar of a dataset without record numbers: top, middle, bottom.
constexpr int UnsequencedMax = 4;

// Published as the Options default; dgAlwaysShowEditor, dgRowSelect, dgAlwaysShowSelection and
// dgMultiSelect are off.
const TDBGridOptions DefaultOptions{dgEditing,   dgTitles, dgIndicator,     dgColumnResize, dgColLines,
                                    dgRowLines, dgTabs,   dgConfirmDelete, dgCancelOnExit};

// A null dataset counts as not editing.
bool Editing(const TDataSet* ds) { return ds && (ds->State() == dsEdit || ds->State() == dsInsert); }

// The text of a value a grid cell cannot hold.
String BlobText(const TField& field) { return field.DataType() == ftMemo ? "(MEMO)" : "(BLOB)"; }

// Any field of TBlobField's type or a type derived from it counts, memos included when they derive
// from it.
bool IsBlob(const TField& field) { return dynamic_cast<const TBlobField*>(&field) != nullptr; }

[[maybe_unused]] const bool registered = [] {
  RegisterControlClasses();
  RegisterEnumIdents<TDBGridOption>({{"dgEditing", dgEditing},
                                     {"dgAlwaysShowEditor", dgAlwaysShowEditor},
                                     {"dgTitles", dgTitles},
                                     {"dgIndicator", dgIndicator},
                                     {"dgColumnResize", dgColumnResize},
                                     {"dgColLines", dgColLines},
                                     {"dgRowLines", dgRowLines},
                                     {"dgTabs", dgTabs},
                                     {"dgRowSelect", dgRowSelect},
                                     {"dgAlwaysShowSelection", dgAlwaysShowSelection},
                                     {"dgConfirmDelete", dgConfirmDelete},
                                     {"dgCancelOnExit", dgCancelOnExit},
                                     {"dgMultiSelect", dgMultiSelect}});
  // Kept in a variable so PublishFont can add TitleFont to the same registration.
  auto grid = RegisterClass<TDBGrid, TCustomControl>("TDBGrid");
  grid.Prop("DataSource", &TDBGrid::DataSource, &TDBGrid::SetDataSource)
      .Prop("Options", &TDBGrid::Options, &TDBGrid::SetOptions)
      .Default(DefaultOptions)
      .Prop("ReadOnly", &TDBGrid::ReadOnly, &TDBGrid::SetReadOnly)
      .Default(false)
      .Prop("DefaultRowHeight", &TDBGrid::DefaultRowHeight, &TDBGrid::SetDefaultRowHeight)
      .Default(18);
  PublishFont(grid, "TitleFont", [](auto& g) -> auto& { return g.TitleFont(); });
  return true;
}();

}  // namespace

// ---------------------------------------------------------------------------
// TGridDataLink

void TGridDataLink::ActiveChanged() { FGrid->LinkActiveChanged(); }
void TGridDataLink::DataSetChanged() { FGrid->LinkDataChanged(); }
// Every data-side event but activation and layout just repaints the contents and the current cell.
void TGridDataLink::DataSetScrolled(int) { FGrid->LinkDataChanged(); }
void TGridDataLink::EditingChanged() { FGrid->LinkDataChanged(); }
void TGridDataLink::LayoutChanged() { FGrid->LinkLayoutChanged(); }
void TGridDataLink::RecordChanged(const TField*) { FGrid->LinkDataChanged(); }

// ---------------------------------------------------------------------------
// TDBGrid

TDBGrid::TDBGrid(TComponent* owner)
    : TCustomControl(owner), FDataLink(std::make_unique<TGridDataLink>(this)), FOptions(DefaultOptions) {
  // A change to the title font restyles the grid.
  FTitleFont.OnChange = [this] { Changed(wcStyle); };
  FTabStop = true;
  FColor = clWindow;
  FParentColor = false;
  // FDataLink already exists here, so the override sizes the buffers: with titles and a row height
  // of 18, (120 - 21 - 18) / 18 = 4 rows.
  SetBounds(0, 0, 320, 120);
}

TDBGrid::~TDBGrid() {
  // The window reads the link: it goes before the link does.
  Destroying();
  DestroyHandles();
  // The link lets go of its data source last, after the window.
  FDataLink->SetDataSource(nullptr);
}

void TDBGrid::SetDataSource(TDataSource* value) {
  if (value == DataSource()) return;
  if (TDataSource* old = DataSource()) RemoveFreeNotification(old);
  FDataLink->SetDataSource(value);
  if (value) FreeNotification(value);
  // Resizes the buffers for the new link and redraws everything, including the selection.
  LinkActiveChanged();
}

void TDBGrid::Notification(TComponent* component, TOperation operation) {
  if (operation == opRemove && component && component == DataSource()) {
    FDataLink->SetDataSource(nullptr);
    LinkActiveChanged();
  }
  TCustomControl::Notification(component, operation);
}

void TDBGrid::SetOptions(TDBGridOptions value) {
  if (value == FOptions) return;
  FOptions = value;
  // Turning dgTitles on or off changes how many rows fit.
  UpdateBufferCount();
  Changed(wcStyle);
  Changed(wcContents);
}

void TDBGrid::SetReadOnly(bool value) {
  FReadOnly = value;
  Changed(wcStyle);
}

void TDBGrid::SetDefaultRowHeight(int value) {
  // The lower bound keeps VisibleRowCount from dividing by zero.
  value = std::clamp(value, 1, 1000);
  if (value == FDefaultRowHeight) return;
  FDefaultRowHeight = value;
  UpdateBufferCount();
  Changed(wcStyle);
}

void TDBGrid::SetBounds(int left, int top, int width, int height) {
  TCustomControl::SetBounds(left, top, width, height);
  // Skips the buffer count while FDataLink is null.
  if (FDataLink) UpdateBufferCount();
}

int TDBGrid::VisibleRowCount() const {
  int rows = Height() - FrameAndScrollBar;
  if (FOptions.Contains(dgTitles)) rows -= FDefaultRowHeight;
  // The title row takes one row height. A grid too small for a row still gets one, so the link
  // always has a buffer.
  return std::max(1, rows / FDefaultRowHeight);
}

void TDBGrid::UpdateBufferCount() {
  // The count is only set and the contents redrawn when it differs.
  if (FDataLink->BufferCount() != VisibleRowCount()) {
    FDataLink->SetBufferCount(VisibleRowCount());
    Changed(wcContents);
  }
}

int TDBGrid::ColumnCount() const {
  TDataSet* ds = DataSet();
  // One column per field of the dataset, in field order; none while inactive.
  return FDataLink->Active() && ds ? ds->FieldCount() : 0;
}

TField* TDBGrid::ColumnField(int col) const {
  // Out of range gives null, which the callers take as no cell.
  return col >= 0 && col < ColumnCount() ? DataSet()->Fields(col) : nullptr;
}

int TDBGrid::ColumnWidth(int col) const {
  TField* field = ColumnField(col);
  if (!field) return 64;
  int chars = 10;
  switch (field->DataType()) {
    case ftString: chars = field->Size(); break;
    case ftSmallint: chars = 6; break;
    case ftBoolean: chars = 5; break;
    case ftDate:
    case ftTime:
    case ftDateTime: chars = 20; break;
    default: break;
  }
  // The type's width in characters, raised to the display name's length and clamped to 4..40, at 7
  // pixels each plus 8: a string field of size 30 is 218 pixels, an unlisted type 78.
  chars = std::clamp(std::max<int>(chars, static_cast<int>(field->DisplayName().size())), 4, 40);
  return chars * 7 + 8;
}

String TDBGrid::TitleText(int col) const {
  TField* field = ColumnField(col);
  return field ? field->DisplayName() : String();
}

String TDBGrid::CellText(int col, int row) const {
  TField* field = ColumnField(col);
  if (!field || row < 0 || row >= RowCount()) return String();
  // The framework reads a field from the active record: the row's buffer
  // becomes the active one for the moment of the reading.
  const int active = FDataLink->ActiveRecord();
  // The const method moves the link's active record and puts it back; FDataLink is a pointer, so
  // the change is allowed here.
  FDataLink->SetActiveRecord(row);
  String text;
  try {
    // Blob fields show a marker text, or nothing when null, instead of their data.
    text = IsBlob(*field) ? (field->IsNull() ? String() : BlobText(*field)) : field->DisplayText();
  } catch (...) {
    // A failed reading still restores the active record before the exception goes on.
    FDataLink->SetActiveRecord(active);
    throw;
  }
  FDataLink->SetActiveRecord(active);
  return text;
}

TGridIndicator TDBGrid::Indicator(int row) const {
  // Only the row of the dataset's current record gets a mark; its state picks which one.
  if (!FDataLink->Active() || row != FDataLink->ActiveRecord() || row >= RowCount()) return giNone;
  switch (DataSet()->State()) {
    case dsEdit: return giEdit;
    case dsInsert: return giInsert;
    default: return giCurrent;
  }
}

void TDBGrid::SetSelectedIndex(int value) {
  // With no columns the index is 0.
  value = std::clamp(value, 0, std::max(0, ColumnCount() - 1));
  if (value == FSelectedIndex) return;
  FSelectedIndex = value;
  Changed(wcSelection);
}

bool TDBGrid::CanEditDataSet() const {
  TDataSet* ds = DataSet();
  // ds is only dereferenced once the link is active.
  return FDataLink->Active() && FOptions.Contains(dgEditing) && !FReadOnly && ds->CanModify();
}

bool TDBGrid::CanEditCell(int col, int row) const {
  TField* field = ColumnField(col);
  // Blob fields are never edited in a cell.
  return field && row >= 0 && row < RowCount() && CanEditDataSet() && !IsBlob(*field) && field->CanModify();
}

TGridScrollBar TDBGrid::ScrollBar() const {
  TDataSet* ds = DataSet();
  // Inactive or empty: the default-constructed bar.
  if (!FDataLink->Active() || ds->IsEmpty()) return {};
  if (ds->IsSequenced()) {
    const int count = std::max(1, ds->RecordCount());
    // 50 records with RecNo 10 give range 0..49, position 9.
    return {0, count - 1, std::clamp(ds->RecNo() - 1, 0, count - 1)};
  }
  // Without record numbers the thumb sits at one of three marks: 0 at Bof, 4 at Eof, 2 between.
  const int position = ds->Bof() ? 0 : ds->Eof() ? UnsequencedMax : UnsequencedMax / 2;
  return {0, UnsequencedMax, position};
}

// ---- Toolkit side ----------------------------------------------------------

void TDBGrid::MoveBy(int distance) {
  if (!FDataLink->Active() || distance == 0) return;
  try {
    DataSet()->MoveBy(distance);
  } catch (...) {
    // The window moved its current cell already: back to the dataset's.
    Changed(wcSelection);
    throw;
  }
}

void TDBGrid::WSCellSelected(int col, int row) {
  SetSelectedIndex(col);
  // A click on row 3 while row 1 is active moves the dataset 2 records on.
  if (FDataLink->Active() && row >= 0 && row < RowCount()) MoveBy(row - FDataLink->ActiveRecord());
}

void TDBGrid::WSSetCellText(int col, int row, const String& text) {
  if (!CanEditCell(col, row)) return;
  TField* field = ColumnField(col);
  // Moves the dataset to the cell's row first, so the text goes into that row's record.
  if (row != FDataLink->ActiveRecord()) MoveBy(row - FDataLink->ActiveRecord());
  // Unchanged text outside an edit does not put the dataset into edit state.
  if (!Editing(DataSet()) && text == field->Text()) return;
  // If the link cannot start editing, the text is dropped.
  if (!FDataLink->Edit()) return;
  field->SetText(text);
}

void TDBGrid::WSScroll(TGridScrollCode code, int position) {
  if (!FDataLink->Active()) return;
  TDataSet* ds = DataSet();
  const int active = FDataLink->ActiveRecord();
  switch (code) {
    // A line moves the window of rows: to the record just above or below it.
    case gsLineUp: MoveBy(-active - 1); break;
    // With 5 rows and row 2 active, down moves 3 and up moves -3: one record past the last row or
    // before the first.
    case gsLineDown: MoveBy(RowCount() - active); break;
    case gsPageUp: MoveBy(-VisibleRowCount()); break;
    case gsPageDown: MoveBy(VisibleRowCount()); break;
    case gsTop: ds->First(); break;
    case gsBottom: ds->Last(); break;
    case gsThumb:
      // The bar is 0-based, RecNo 1-based. Without record numbers the ends jump to first or last,
      // below the middle pages up, above pages down, and the middle itself moves nothing.
      if (ds->IsSequenced()) {
        ds->SetRecNo(position + 1);
      } else if (position <= 0) {
        ds->First();
      } else if (position >= UnsequencedMax) {
        ds->Last();
      } else if (position < UnsequencedMax / 2) {
        MoveBy(-VisibleRowCount());
      } else if (position > UnsequencedMax / 2) {
        MoveBy(VisibleRowCount());
      }
      break;
  }
  // A thumb left between the marks goes back to the dataset's place.
  Changed(wcSelection);
}

// Wheel lines go to MoveBy as they come, negative ones upward.
void TDBGrid::WSWheel(int lines) { MoveBy(lines); }

void TDBGrid::DeleteWithConfirmation() {
  TDataSet* ds = DataSet();
  // Nothing happens on a grid that cannot edit or an empty dataset; dgConfirmDelete decides
  // whether the user is asked.
  if (!CanEditDataSet() || ds->IsEmpty()) return;
  if (FOptions.Contains(dgConfirmDelete) && !ConfirmRecordDelete(*this)) return;
  ds->Delete();
}

bool TDBGrid::WSKeyDown(Word key, TShiftState shift) {
  if (OnKeyDown) {
    OnKeyDown(this, key, shift);
    // An OnKeyDown handler that sets key to 0 marks the key handled and stops the grid's own
    // handling.
    if (key == 0) return true;
  }
  // While inactive the grid handles no keys of its own.
  if (!FDataLink->Active()) return TCustomControl::WSKeyDown(key, shift);
  TDataSet* ds = DataSet();
  const bool ctrl = shift.Contains(ssCtrl);
  switch (key) {
    case VK_UP:
      // Leaving an untouched new record takes it away.
      if (ds->State() == dsInsert && !ds->Modified())
        ds->Cancel();
      else
        MoveBy(-1);
      return true;
    case VK_DOWN:
      // Down on an untouched new record at the end stays, so a second record is not appended.
      if (ds->State() == dsInsert && !ds->Modified() && ds->Eof()) return true;
      MoveBy(1);
      // Moving past the last record of an editable grid appends a new one.
      if (ds->Eof() && CanEditDataSet()) ds->Append();
      return true;
    case VK_PRIOR: MoveBy(-VisibleRowCount()); return true;
    case VK_NEXT: MoveBy(VisibleRowCount()); return true;
    case VK_HOME:
      // Home and End without Ctrl fall through to the form's dialog keys.
      if (!ctrl) break;
      ds->First();
      return true;
    case VK_END:
      if (!ctrl) break;
      ds->Last();
      return true;
    case VK_INSERT:
      // Ctrl+Insert, or Insert on a grid that cannot edit, is not handled here.
      if (ctrl || !CanEditDataSet()) break;
      ds->Insert();
      return true;
    case VK_DELETE:
      if (!ctrl) break;
      DeleteWithConfirmation();
      return true;
    case VK_ESCAPE:
      if (!Editing(ds)) break;
      ds->Cancel();
      return true;
    default: break;
  }
  TCustomForm* form = GetParentForm();
  // Keys not taken go to the parent form's dialog handling, unless the grid is itself the form.
  return form && form != static_cast<TControl*>(this) && form->DialogKey(key, shift);
}

void TDBGrid::DoExit() {
  TDataSet* ds = DataSet();
  // A new record the user left untouched goes when the focus leaves.
  if (FOptions.Contains(dgCancelOnExit) && FDataLink->Active() && ds->State() == dsInsert && !ds->Modified())
    ds->Cancel();
  TCustomControl::DoExit();
}

// ---- What the link tells ----------------------------------------------------

void TDBGrid::LinkActiveChanged() {
  UpdateBufferCount();
  // The dataset's fields may have changed, so the column index is clamped to the new count.
  FSelectedIndex = std::clamp(FSelectedIndex, 0, std::max(0, ColumnCount() - 1));
  Changed(wcStyle);
  Changed(wcContents);
  Changed(wcSelection);
}

// A layout change is handled like a change of activation.
void TDBGrid::LinkLayoutChanged() { LinkActiveChanged(); }

void TDBGrid::LinkDataChanged() {
  Changed(wcContents);
  Changed(wcSelection);
}
