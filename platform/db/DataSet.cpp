// TDataSet: states, the window of record buffers, navigation, bookmarks,
// editing with its events in order, calculated fields and the notification
// of data sources. The descendant's record-buffer operations do the work on
// its own rows; this unit decides when they run.
//
// The buffers: FBuffers holds FBufferCount record buffers and one work
// buffer after them. Buffers 0 .. FRecordCount - 1 hold consecutive records,
// FActiveRecord is the one fields address, FCurrentRecord the one the
// descendant's cursor stands on (-1: unknown). A read always lands in the
// work buffer, which then takes its place in the window by rotation, so no
// record is copied between buffers.
#include <algorithm>
#include <cstring>

#include "DB.h"

TDataSet::TDataSet(TComponent* AOwner) : TComponent(AOwner) {}

// SetDataSet(nullptr) ends in RemoveDataSource, which shrinks FDataSources until it is empty.
// DestroyFields deletes only fields made at open. Any fields left are unhooked by clearing their
// dataset pointer, not deleted.
TDataSet::~TDataSet() {
  // The descendant has closed the dataset; what is left is ours alone.
  while (!FDataSources.empty()) FDataSources.back()->SetDataSet(nullptr);
  DestroyFields();
  for (TField* field : std::vector<TField*>(FFields)) field->FDataSet = nullptr;
  FFields.clear();
}

// If Close throws and the dataset is still active, it is forced inactive without a state event.
// Its buffers are freed and InternalClose runs. Every exception is swallowed to keep the noexcept
// promise.
void TDataSet::CloseForDestruction() noexcept {
  try {
    if (Active()) Close();
  } catch (...) {
    // A dataset being freed cannot report; its buffers still go below.
  }
  try {
    if (Active()) {
      FState = dsInactive;
      FreeBuffers();
      InternalClose();
    }
  } catch (...) {
  }
}

// ---------------------------------------------------------------------------
// States

TDataSetState TDataSet::SetTempState(TDataSetState Value) {
  // The state changes with no event and no reset of FModified, for short internal states such as
  // dsCalcFields. The caller restores the returned state with RestoreState.
  const TDataSetState old = FState;
  FState = Value;
  return old;
}

void TDataSet::RestoreState(TDataSetState Value) { FState = Value; }

// Every real change clears FModified and sends deUpdateState. That updates the links and, when the
// dataset is not inactive, recomputes the buffer count.
void TDataSet::SetState(TDataSetState Value) {
  if (FState == Value) return;
  FState = Value;
  FModified = false;
  DataEvent(deUpdateState, nullptr);
}

void TDataSet::CheckActive() const {
  if (FState == dsInactive) DatabaseError(dbtext::DataSetClosed, this);
}

void TDataSet::CheckInactive() const {
  if (FState != dsInactive) DatabaseError(dbtext::DataSetOpen, this);
}

// ---------------------------------------------------------------------------
// Opening and closing

void TDataSet::SetActive(bool value) {
  // While the component is loading, the request is kept in FStreamedActive and applied by Loaded
  // after all properties are read.
  if (ComponentState().Contains(csLoading)) {
    FStreamedActive = value;
    return;
  }
  if (value == Active()) return;
  // Opening runs BeforeOpen, reads the first window, and enters browse state, which activates the
  // links. AfterOpen follows, then AfterScroll unless the dataset is empty. Closing goes inactive
  // before the buffers are freed, so links drop out first.
  if (value) {
    Fire(BeforeOpen);
    OpenCursor();
    SetState(dsBrowse);
    Fire(AfterOpen);
    DoAfterScrollIfAny();
  } else {
    Fire(BeforeClose);
    SetState(dsInactive);
    CloseCursor();
    Fire(AfterClose);
  }
}

void TDataSet::Loaded() {
  TComponent::Loaded();
  if (FStreamedActive) {
    FStreamedActive = false;
    SetActive(true);
  }
}

// FDefaultFields records whether there were no fields at open, which decides later whether
// DestroyFields deletes them. FOpening lets SetBufferCount read records before the state is
// browse. On failure the buffers are freed and the descendant closed, any close error is
// discarded, and the original exception is rethrown.
void TDataSet::OpenCursor() {
  FDefaultFields = FFields.empty();
  FOpening = true;
  try {
    InternalOpen();
    FBOF = true;
    FEOF = true;
    UpdateBufferCount();
    ClearBuffers();
    GetNextRecords();
    // GetNextRecord cleared BOF when the first record arrived. The window starts at the first
    // record, so BOF is set again, and EOF is set only if nothing was read.
    FBOF = true;
    FEOF = FRecordCount == 0;
    FOpening = false;
  } catch (...) {
    FOpening = false;
    FreeBuffers();
    try {
      InternalClose();
    } catch (...) {
    }
    throw;
  }
}

void TDataSet::CloseCursor() {
  FreeBuffers();
  InternalClose();
}

// ---------------------------------------------------------------------------
// Buffers

PChar TDataSet::ActiveBuffer() const {
  // This returns nullptr while no buffers exist, as when closed.
  if (FBuffers.empty() || FActiveRecord >= static_cast<int>(FBuffers.size())) return nullptr;
  return FBuffers[static_cast<std::size_t>(FActiveRecord)];
}

void TDataSet::UpdateBufferCount() {
  int wanted = 1;
  for (TDataSource* source : FDataSources)
    for (TDataLink* link : source->FLinks) wanted = std::max(wanted, link->BufferCount());
  SetBufferCount(wanted);
}

// The vector always ends Value + 1 long: Value record buffers, then the work buffer. A call with
// an unchanged count returns early only once buffers exist, so the first call always allocates.
void TDataSet::SetBufferCount(int Value) {
  if (Value == FBufferCount && !FBuffers.empty()) return;
  // The work buffer stays last: take it out, resize, put it back.
  PChar work = nullptr;
  if (!FBuffers.empty()) {
    work = FBuffers.back();
    FBuffers.pop_back();
  }
  while (static_cast<int>(FBuffers.size()) > Value) {
    // Drop records from the end of the window, keeping the active one in.
    PChar buffer = FBuffers.back();
    FBuffers.pop_back();
    FreeRecordBuffer(buffer);
  }
  while (static_cast<int>(FBuffers.size()) < Value) FBuffers.push_back(AllocRecordBuffer());
  if (!work) work = AllocRecordBuffer();
  FBuffers.push_back(work);
  FBufferCount = Value;
  if (FRecordCount > FBufferCount) FRecordCount = FBufferCount;
  if (FActiveRecord >= FBufferCount) FActiveRecord = FBufferCount - 1;
  // The count and indexes are clamped to the new size. A cursor whose buffer fell out of the
  // window becomes unknown, so the next SetCurrentRecord repositions it.
  if (FCurrentRecord >= FRecordCount) FCurrentRecord = -1;
  if (Active() || FOpening) {
    // A grown window is filled after its last record first. If the end is reached, it is filled
    // before its first record, and the active index shifts by the number added. With 5 records at
    // the end and a window grown to 10, no next record comes, up to 5 prior ones do, and the
    // active index rises by 5.
    if (FRecordCount > 0) {
      GetNextRecords();
      if (FRecordCount < FBufferCount) {
        const int added = GetPriorRecords();
        FActiveRecord += added;
      }
    }
  }
}

// The work buffer is freed too, and every counter goes back to its closed value.
void TDataSet::FreeBuffers() {
  for (PChar& buffer : FBuffers) FreeRecordBuffer(buffer);
  FBuffers.clear();
  FBufferCount = 0;
  FRecordCount = 0;
  FActiveRecord = 0;
  FCurrentRecord = -1;
}

// The buffers stay allocated; only the window is marked empty, at both BOF and EOF.
void TDataSet::ClearBuffers() {
  FRecordCount = 0;
  FActiveRecord = 0;
  FCurrentRecord = -1;
  FBOF = true;
  FEOF = true;
}

void TDataSet::ActivateBuffers() {
  FRecordCount = 1;
  FActiveRecord = 0;
  FCurrentRecord = 0;
  FBOF = false;
  FEOF = false;
}

// Only a pointer moves. For example, MoveBuffer(0, 3) on [a, b, c, w] gives [b, c, w, a].
void TDataSet::MoveBuffer(int CurIndex, int NewIndex) {
  if (CurIndex == NewIndex) return;
  PChar buffer = FBuffers[static_cast<std::size_t>(CurIndex)];
  FBuffers.erase(FBuffers.begin() + CurIndex);
  FBuffers.insert(FBuffers.begin() + NewIndex, buffer);
}

// The buffer's bookmark flag decides how the descendant's cursor is placed. A stored or inserted
// record goes by its bookmark, and a BOF or EOF marker goes to the first or last record. Nothing
// happens when the cursor is already on that index.
void TDataSet::SetCurrentRecord(int Index) {
  if (FCurrentRecord == Index) return;
  PChar buffer = FBuffers[static_cast<std::size_t>(Index)];
  switch (GetBookmarkFlag(buffer)) {
    case bfCurrent:
    case bfInserted: InternalSetToRecord(buffer); break;
    case bfBOF: InternalFirst(); break;
    case bfEOF: InternalLast(); break;
  }
  FCurrentRecord = Index;
}

void TDataSet::UpdateCursorPos() {
  if (FRecordCount > 0) SetCurrentRecord(FActiveRecord);
}

// The cursor goes to the last record so that gmNext reads the one after it, into the work buffer
// at index FRecordCount. On a full window buffer 0 becomes the work buffer: [a, b, c, w] becomes
// [b, c, w, a]. FActiveRecord keeps its index, which now addresses the following record, and
// callers account for that.
bool TDataSet::GetNextRecord() {
  if (FRecordCount > 0) SetCurrentRecord(FRecordCount - 1);
  const bool got = GetRecord(FBuffers[static_cast<std::size_t>(FRecordCount)], gmNext, true) == grOK;
  if (got) {
    if (FRecordCount == 0) {
      ActivateBuffers();
    } else if (FRecordCount < FBufferCount) {
      ++FRecordCount;
    } else {
      MoveBuffer(0, FRecordCount);  // the oldest record's buffer becomes the work buffer
    }
    FCurrentRecord = FRecordCount - 1;
  } else {
    CursorPosChanged();
  }
  return got;
}

// The cursor goes to the first record, and the record read comes in at the front. A window that is
// not full grows, and the active index rises so it keeps its record. On a full window [a, b, c, w]
// becomes [w, a, b, c]: c's buffer becomes the work buffer, and the unchanged active index now
// addresses the previous record.
bool TDataSet::GetPriorRecord() {
  if (FRecordCount > 0) SetCurrentRecord(0);
  const bool got = GetRecord(FBuffers[static_cast<std::size_t>(FRecordCount)], gmPrior, true) == grOK;
  if (got) {
    if (FRecordCount == 0) {
      ActivateBuffers();
    } else {
      MoveBuffer(FRecordCount, 0);
      if (FRecordCount < FBufferCount) {
        ++FRecordCount;
        ++FActiveRecord;
      }
    }
    FCurrentRecord = 0;
  } else {
    CursorPosChanged();
  }
  return got;
}

// Reads stop when the window is full or no record comes, and the number read is returned.
// GetPriorRecords works the same way backwards.
int TDataSet::GetNextRecords() {
  int count = 0;
  while (FRecordCount < FBufferCount && GetNextRecord()) ++count;
  return count;
}

int TDataSet::GetPriorRecords() {
  int count = 0;
  while (FRecordCount < FBufferCount && GetPriorRecord()) ++count;
  return count;
}

// The window is rebuilt around the cursor's record. With rmExact that record must be found, or
// RecordNotFound is raised. Otherwise the current, next or prior record is tried in turn, and if
// none exists the window is emptied.
void TDataSet::Resync(TResyncMode Mode) {
  if (Mode.Contains(rmExact)) {
    CursorPosChanged();
    if (GetRecord(FBuffers[static_cast<std::size_t>(FRecordCount)], gmCurrent, true) != grOK)
      DatabaseError(dbtext::RecordNotFound, this);
  } else {
    PChar work = FBuffers[static_cast<std::size_t>(FRecordCount)];
    if (GetRecord(work, gmCurrent, false) != grOK && GetRecord(work, gmNext, false) != grOK &&
        GetRecord(work, gmPrior, false) != grOK) {
      ClearBuffers();
      DataEvent(deDataSetChange, nullptr);
      return;
    }
  }
  // The found record becomes the only one in buffer 0, and prior reads then push it down to its
  // old active row, or to the middle with rmCenter. With 10 buffers and rmCenter the target is 4.
  // With only 2 records after it, 4 prior and 2 next records make 7, GetPriorRecords adds 3 more,
  // and the active index ends at 7.
  int count = Mode.Contains(rmCenter) ? (FBufferCount - 1) / 2 : FActiveRecord;
  MoveBuffer(FRecordCount, 0);
  ActivateBuffers();
  try {
    while (count > 0 && GetPriorRecord()) --count;
    GetNextRecords();
    GetPriorRecords();
  } catch (...) {
    DataEvent(deDataSetChange, nullptr);
    throw;
  }
  DataEvent(deDataSetChange, nullptr);
}

// ---------------------------------------------------------------------------
// Navigation

void TDataSet::DoAfterScrollIfAny() {
  // AfterScroll is skipped when the dataset is empty.
  if (!IsEmpty()) Fire(AfterScroll);
}

// A pending edit is settled first, then the window refills from the start. BOF is set after the
// reads, since ActivateBuffers cleared it. Links get deDataSetChange even when a read throws.
void TDataSet::First() {
  CheckBrowseMode();
  Fire(BeforeScroll);
  ClearBuffers();
  try {
    InternalFirst();
    GetNextRecord();
    GetNextRecords();
  } catch (...) {
    FBOF = true;
    DataEvent(deDataSetChange, nullptr);
    throw;
  }
  FBOF = true;
  DataEvent(deDataSetChange, nullptr);
  Fire(AfterScroll);
}

// Each prior read raises the active index, so the active record ends on the last record at the
// bottom of the window. With 10 buffers and 3 records the active index is 2.
void TDataSet::Last() {
  CheckBrowseMode();
  Fire(BeforeScroll);
  ClearBuffers();
  try {
    InternalLast();
    GetPriorRecord();
    GetPriorRecords();
  } catch (...) {
    FEOF = true;
    DataEvent(deDataSetChange, nullptr);
    throw;
  }
  FEOF = true;
  DataEvent(deDataSetChange, nullptr);
  Fire(AfterScroll);
}

// The active index steps one record at a time inside the window, and a record is read only at its
// edge. With 3 buffers, active index 2 and a full window, MoveBy(2) slides the window twice while
// the index stays 2, and returns 2. If the second read fails, EOF is set and 1 is returned. When
// already at the end in the moving direction, only BeforeScroll fires and 0 is returned.
int TDataSet::MoveBy(int Distance) {
  CheckBrowseMode();
  int moved = 0;
  Fire(BeforeScroll);
  if ((Distance > 0 && !FEOF) || (Distance < 0 && !FBOF)) {
    FBOF = false;
    FEOF = false;
    try {
      while (Distance > 0) {
        if (FActiveRecord < FRecordCount - 1) {
          ++FActiveRecord;
        } else {
          const bool full = FRecordCount == FBufferCount;
          if (!GetNextRecord()) {
            FEOF = true;
            break;
          }
          if (!full) ++FActiveRecord;
        }
        --Distance;
        ++moved;
      }
      while (Distance < 0) {
        if (FActiveRecord > 0) {
          --FActiveRecord;
        } else {
          const bool full = FRecordCount == FBufferCount;
          if (!GetPriorRecord()) {
            FBOF = true;
            break;
          }
          if (!full) --FActiveRecord;
        }
        ++Distance;
        --moved;
      }
    } catch (...) {
      DataEvent(deDataSetChange, nullptr);
      throw;
    }
    DataEvent(deDataSetChange, nullptr);
    Fire(AfterScroll);
  }
  return moved;
}

// Placing the cursor on the active record before InternalRefresh lets Resync rebuild the window
// around the same record, or its neighbour, on the same row.
void TDataSet::Refresh() {
  CheckBrowseMode();
  UpdateCursorPos();
  InternalRefresh();
  Resync(TResyncMode{});
}

// ---------------------------------------------------------------------------
// Bookmarks

TBookmark TDataSet::GetBookmark() {
  // An empty bookmark comes back for an empty window, for a dataset without bookmarks, and for an
  // active buffer that is not a stored record, such as an inserted one.
  CheckActive();
  if (FRecordCount == 0 || FBookmarkSize <= 0) return {};
  PChar buffer = ActiveBuffer();
  if (GetBookmarkFlag(buffer) != bfCurrent) return {};
  TBookmark bookmark(static_cast<std::size_t>(FBookmarkSize), 0);
  GetBookmarkData(buffer, bookmark.data());
  return bookmark;
}

void TDataSet::GotoBookmark(const TBookmark& Bookmark) {
  if (Bookmark.empty()) return;
  CheckBrowseMode();
  Fire(BeforeScroll);
  // The copy is padded with zeros, or cut, to FBookmarkSize bytes (at least one). The exact resync
  // then raises RecordNotFound if the record is gone.
  TBookmark padded = Bookmark;
  padded.resize(static_cast<std::size_t>(std::max(FBookmarkSize, 1)), 0);
  InternalGotoBookmark(padded.data());
  Resync(TResyncMode{rmExact, rmCenter});
  Fire(AfterScroll);
}

// ---------------------------------------------------------------------------
// Editing

void TDataSet::CheckBrowseMode() {
  // deCheckBrowseMode lets each link react first. UpdateRecord then collects the controls' values.
  // A modified record is posted and an untouched one cancelled, while a key being set is always
  // posted.
  CheckActive();
  DataEvent(deCheckBrowseMode, nullptr);
  switch (FState) {
    case dsEdit:
    case dsInsert:
      UpdateRecord();
      if (FModified)
        Post();
      else
        Cancel();
      break;
    case dsSetKey: Post(); break;
    default: break;
  }
}

// deUpdateRecord makes each link write its control's value into the record, through
// TDataLink::UpdateRecord.
void TDataSet::UpdateRecord() {
  if (FState != dsEdit && FState != dsInsert && FState != dsSetKey) DatabaseError(dbtext::NotEditing, this);
  DataEvent(deUpdateRecord, nullptr);
}

void TDataSet::InitRecord(PChar Buffer) {
  InternalInitRecord(Buffer);
  ClearCalcFields(Buffer);
  SetBookmarkFlag(Buffer, bfInserted);
}

// The pending edit is settled, and the dataset is checked as writable before BeforeInsert fires.
void TDataSet::BeginInsertAppend() {
  CheckBrowseMode();
  if (!GetCanModify()) DatabaseError(dbtext::DataSetReadOnly, this);
  Fire(BeforeInsert);
  Fire(BeforeScroll);
}

// If OnNewRecord throws, the insert is undone: the cursor is repositioned, the dataset returns to
// browse, the window is rebuilt and the exception is rethrown. FModified is cleared after the
// handler, so its default values do not count as changes, and an untouched insert is cancelled by
// CheckBrowseMode.
void TDataSet::EndInsertAppend() {
  SetState(dsInsert);
  try {
    Fire(OnNewRecord);
  } catch (...) {
    UpdateCursorPos();
    SetState(dsBrowse);
    Resync(TResyncMode{});
    throw;
  }
  FModified = false;
  DataEvent(deDataSetChange, nullptr);
  Fire(AfterInsert);
  Fire(AfterScroll);
}

void TDataSet::Insert() {
  BeginInsertAppend();
  // The record before which the new one goes: its bookmark travels with
  // the new buffer, so that the cursor finds the place again at Post.
  TBookmark place;
  if (FRecordCount > 0 && FBookmarkSize > 0) {
    place.assign(static_cast<std::size_t>(FBookmarkSize), 0);
    GetBookmarkData(ActiveBuffer(), place.data());
  }
  const bool empty = FRecordCount == 0;
  // The work buffer moves to the active index and pushes the records below it down one place. With
  // [a, b, c, w] and active index 1, this gives [a, w, b, c], and on a full window c's buffer
  // becomes the work buffer.
  MoveBuffer(FRecordCount, FActiveRecord);
  PChar buffer = ActiveBuffer();
  InitRecord(buffer);
  // In an empty dataset the new record is flagged bfBOF, which lets Cancel recognise it.
  // FCurrentRecord becomes unknown because the cursor no longer matches any buffer index.
  if (empty) {
    SetBookmarkFlag(buffer, bfBOF);
  } else {
    SetBookmarkData(buffer, place.data());
    SetBookmarkFlag(buffer, bfInserted);
  }
  if (FRecordCount < FBufferCount) ++FRecordCount;
  FCurrentRecord = -1;
  InternalInsert();
  EndInsertAppend();
}

// The new record sits alone in buffer 0, flagged bfEOF. SetCurrentRecord on that flag calls
// InternalLast, so GetPriorRecords reads the last records in before it. Each read raises the
// active index, so the new record ends at the bottom of the window.
void TDataSet::Append() {
  BeginInsertAppend();
  ClearBuffers();
  PChar buffer = FBuffers[0];
  InitRecord(buffer);
  SetBookmarkFlag(buffer, bfEOF);
  FRecordCount = 1;
  FBOF = false;
  GetPriorRecords();
  InternalInsert();
  EndInsertAppend();
}

// Nothing happens while already editing or inserting, and an empty dataset inserts instead.
// InternalEdit is retried as OnEditError decides. Calculated fields are refreshed for the active
// record before the state changes.
void TDataSet::Edit() {
  if (FState == dsEdit || FState == dsInsert) return;
  if (FRecordCount == 0) {
    Insert();
    return;
  }
  CheckBrowseMode();
  if (!GetCanModify()) DatabaseError(dbtext::DataSetReadOnly, this);
  UpdateCursorPos();
  DoBeforeEdit();
  CheckOperation([this] { InternalEdit(); }, OnEditError);
  GetCalcFields(ActiveBuffer());
  SetState(dsEdit);
  DataEvent(deRecordChange, nullptr);
  Fire(AfterEdit);
}

// UpdateRecord raises an error outside edit, insert and set key, and a key being set returns here
// without posting. InternalPost is retried as OnPostError decides, then the window is rebuilt in
// browse state.
void TDataSet::Post() {
  UpdateRecord();
  if (FState != dsEdit && FState != dsInsert) return;
  DataEvent(deCheckBrowseMode, nullptr);
  Fire(BeforePost);
  CheckOperation(
      [this] {
        // The cursor stands where the record goes: the edited record, or
        // the record the insert went in front of.
        CursorPosChanged();
        UpdateCursorPos();
        InternalPost();
      },
      OnPostError);
  SetState(dsBrowse);
  Resync(TResyncMode{});
  Fire(AfterPost);
}

// Outside edit and insert this does nothing.
void TDataSet::Cancel() {
  if (FState != dsEdit && FState != dsInsert) return;
  DataEvent(deCheckBrowseMode, nullptr);
  Fire(BeforeCancel);
  const bool inserting = FState == dsInsert;
  CursorPosChanged();
  UpdateCursorPos();
  InternalCancel();
  SetState(dsBrowse);
  // An insert into an empty dataset still carries the bfBOF flag, so the window is simply emptied
  // instead of being resynchronised onto a record that does not exist.
  if (inserting && FRecordCount > 0 && GetBookmarkFlag(ActiveBuffer()) == bfBOF) {
    // The insert into an empty dataset leaves it empty.
    ClearBuffers();
    DataEvent(deDataSetChange, nullptr);
  } else {
    Resync(TResyncMode{});
  }
  Fire(AfterCancel);
}

// In insert or set-key state, Delete cancels. An empty dataset raises DataSetEmpty. InternalDelete
// is retried as OnDeleteError decides, and Resync then moves onto a neighbouring record.
void TDataSet::Delete() {
  CheckActive();
  if (FState == dsInsert || FState == dsSetKey) {
    Cancel();
    return;
  }
  if (FRecordCount == 0) DatabaseError(dbtext::DataSetEmpty, this);
  DataEvent(deCheckBrowseMode, nullptr);
  UpdateCursorPos();
  DoBeforeDelete();
  Fire(BeforeScroll);
  CheckOperation(
      [this] {
        UpdateCursorPos();
        InternalDelete();
      },
      OnDeleteError);
  SetState(dsBrowse);
  CursorPosChanged();
  Resync(TResyncMode{});
  Fire(AfterDelete);
  Fire(AfterScroll);
}

// Only an EDatabaseError is caught. daFail, which is also the result when there is no handler,
// rethrows it, and daAbort calls Abort. Any other action runs the operation again.
void TDataSet::CheckOperation(const std::function<void()>& Operation, const TDataSetErrorEvent& ErrorEvent) {
  for (;;) {
    try {
      Operation();
      return;
    } catch (EDatabaseError& e) {
      TDataAction action = daFail;
      if (ErrorEvent) ErrorEvent(this, e, action);
      if (action == daFail) throw;
      if (action == daAbort) Abort();
    }
  }
}

// ---------------------------------------------------------------------------
// Fields

void TDataSet::AddField(TField* Field) { FFields.push_back(Field); }

void TDataSet::RemoveField(TField* Field) {
  FFields.erase(std::remove(FFields.begin(), FFields.end(), Field), FFields.end());
}

// The first field whose name matches, ignoring case, is returned, or nullptr.
TField* TDataSet::FindField(const String& FieldName) const {
  for (TField* field : FFields)
    if (SameText(field->FieldName(), FieldName)) return field;
  return nullptr;
}

TField* TDataSet::FieldByName(const String& FieldName) const {
  TField* field = FindField(FieldName);
  if (!field) DatabaseErrorFmt(dbtext::FieldNotFound, {FieldName}, this);
  return field;
}

void TDataSet::CreateFields() {
  for (int i = 0; i < FFieldDefs.Count(); ++i) FFieldDefs[i]->CreateField(this);
}

// Fields are deleted only when none existed at open; fields present before open are kept.
void TDataSet::DestroyFields() {
  if (!FDefaultFields) return;
  const std::vector<TField*> fields = FFields;
  for (TField* field : fields) delete field;
  FFields.clear();
}

// When binding, data fields take the number of their definition by name. Other fields take an
// offset in the calculated area, made of one flag byte plus the value: sizes 4 and 8 give offsets
// 0 and 5 and a total of 14. Unbinding resets the data fields' numbers.
void TDataSet::BindFields(bool Binding) {
  FCalcFieldsSize = 0;
  for (TField* field : FFields) {
    if (!Binding) {
      if (field->FieldKind() == fkData) field->SetFieldNo(0);
      continue;
    }
    if (field->FieldKind() == fkData) {
      const TFieldDef* def = FFieldDefs.Find(field->FieldName());
      if (!def) DatabaseErrorFmt(dbtext::FieldNotFound, {field->DisplayName()}, this);
      field->SetFieldNo(def->FieldNo());
    } else {
      // A flag byte, then the value.
      field->SetOffset(FCalcFieldsSize);
      FCalcFieldsSize += field->DataSize() + 1;
    }
  }
}

// Nothing runs without a field of another kind than fkData. The previous state and FCalcBuffer are
// saved and restored, so nested calls keep them. An exception from the handler goes to
// InternalHandleException instead of propagating.
void TDataSet::GetCalcFields(PChar Buffer) {
  if (!Buffer) return;
  bool any = false;
  for (TField* field : FFields) any = any || field->FieldKind() != fkData;
  if (!any) return;
  const TDataSetState saved = SetTempState(dsCalcFields);
  PChar savedCalc = FCalcBuffer;
  FCalcBuffer = Buffer;
  try {
    ClearCalcFields(Buffer);
    DoOnCalcFields();
  } catch (...) {
    FCalcBuffer = savedCalc;
    RestoreState(saved);
    InternalHandleException();
    return;
  }
  FCalcBuffer = savedCalc;
  RestoreState(saved);
}

// ---------------------------------------------------------------------------
// Filtering

void TDataSet::SetFilter(const String& value) { FFilterText = value; }

// An open dataset settles any pending edit, then First rebuilds the window under the new setting.
// SetFilter only stores the text.
void TDataSet::SetFiltered(bool value) {
  if (value == FFiltered) return;
  if (Active()) {
    CheckBrowseMode();
    FFiltered = value;
    First();
  } else {
    FFiltered = value;
  }
}

// ---------------------------------------------------------------------------
// Notifications

void TDataSet::DisableControls() { ++FDisableCount; }

// The calls are counted, and a call without a matching DisableControls is ignored. On the last
// one, a single deDataSetChange stands for every deferred event, or deUpdateState if the dataset
// is no longer active.
void TDataSet::EnableControls() {
  if (FDisableCount == 0) return;
  if (--FDisableCount == 0 && FPendingChange) {
    FPendingChange = false;
    DataEvent(Active() ? deDataSetChange : deUpdateState, nullptr);
  }
}

void TDataSet::DataEvent(TDataEvent Event, const TField* Info) {
  // Changing a data or internally calculated field while editing or inserting marks the record
  // modified, and with FAutoCalcFields it recalculates the calculated fields.
  if (Event == deFieldChange && Info && (Info->FieldKind() == fkData || Info->FieldKind() == fkInternalCalc) &&
      (FState == dsEdit || FState == dsInsert)) {
    FModified = true;
    if (FAutoCalcFields && FState != dsCalcFields) GetCalcFields(ActiveBuffer());
  }
  // While controls are disabled, events are held back, except state changes, browse checks and
  // record updates, which must reach the links at once. Sources are walked over a copy, because a
  // handler may detach one.
  if (FDisableCount != 0 && Event != deUpdateState && Event != deCheckBrowseMode && Event != deUpdateRecord) {
    FPendingChange = true;
    return;
  }
  const std::vector<TDataSource*> sources = FDataSources;
  for (TDataSource* source : sources)
    if (std::find(FDataSources.begin(), FDataSources.end(), source) != FDataSources.end())
      source->DataEvent(Event, Info);
  if (Event == deUpdateState && FState != dsInactive) UpdateBufferCount();
}

void TDataSet::AddDataSource(TDataSource* Source) { FDataSources.push_back(Source); }

void TDataSet::RemoveDataSource(TDataSource* Source) {
  FDataSources.erase(std::remove(FDataSources.begin(), FDataSources.end(), Source), FDataSources.end());
}

// The base dataset has no blob streams and always returns nullptr.
TStream* TDataSet::CreateBlobStream(TField* Field, TBlobStreamMode Mode) { return nullptr; }

// The arguments are formatted into the text, which is raised as a database error for the
// component.
void DatabaseErrorFmt(std::string_view Format, std::initializer_list<String> Args, const TComponent* Component) {
  DatabaseError(FormatText(Format, Args), Component);
}
