// TCTDataSet: the record cache and its navigation, the cursors that fill it,
// the single statements with their parameters, and the master link.
#include "CTDataSet.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <mutex>

#include "CTClasses.h"
#include "CTLibDatabase.h"
#include "CTLibErrorHandling.h"
#include "CTLibMonitor.h"
#include "CTLib_DbCheck.h"
#include "DateUtils.h"
#include "Forms.h"
#include "Graphics.h"
#include "Published.h"
#include "WinApi.h"

namespace {

// 86,400,000: splits milliseconds since year 1 into a day number and the time within that day.
constexpr std::int64_t MSecsPerDay = 86400000;
// The framework's day number of 1 January 1900, the library's day 0.
constexpr std::int64_t LibraryDayZero = 693596;
// Three-hundredths of a second in a day.
constexpr CS_INT TicksPerDay = 86400 * 300;
// The record count reported right after an open, before any row is known. FetchUpTo, FetchRow and
// InternalLast replace it with the fetched count once the row cursor ends or fails.
constexpr int KnownCountAtOpen = 1000;

// The setter of a published property that is only read: a form resource
// that sets it fails to load.
template <class V>
auto ReadOnlyProperty(const char* Name) {
  // The lambda has the setter's shape that Prop wants, but it throws on every call, so the
  // property can only be read.
  return [Name](TCTDataSet&, V) { throw EPropertyError(String("Property ") + Name + " is read-only"); };
}

// Runs once, during static initialization, before any TCTDataSet is made. The bool only forces the
// lambda to run.
[[maybe_unused]] const bool registered = [] {
  RegisterEnumIdents<TSortDirection>({{"sdASC", sdASC}, {"sdDESC", sdDESC}});
  RegisterClass<TCTDataSet, TComponent>("TCTDataSet")
      .Prop("DbName", &TCTDataSet::DbName, &TCTDataSet::SetDbName)
      .Prop("MsgDialogs", &TCTDataSet::MsgDialogs, &TCTDataSet::SetMsgDialogs)
      .Prop("ShowDbMessages", &TCTDataSet::ShowDbMessages, &TCTDataSet::SetShowDbMessages)
      .Default(TShowDbMessages{smDbMsg, smDbErr})
      .Prop("Monitor", &TCTDataSet::Monitor, &TCTDataSet::SetMonitor)
      .Default(false)
      .Prop("TypeErrCont", &TCTDataSet::TypeErrCont, &TCTDataSet::SetTypeErrCont)
      .Default(false)
      .Prop("TypeErrShow", &TCTDataSet::TypeErrShow, &TCTDataSet::SetTypeErrShow)
      .Default(true)
      .Prop("ReadOnly", &TCTDataSet::ReadOnly, &TCTDataSet::SetReadOnly)
      .Default(false)
      .Prop("About", &TCTDataSet::About, &TCTDataSet::SetAbout)
      .Prop("DataSource", &TCTDataSet::GetDataSource, &TCTDataSet::SetDataSource)
      .Prop("Active", &TCTDataSet::Active, &TCTDataSet::SetActive)
      .Default(false)
      .Prop("AutoCalcFields", &TCTDataSet::AutoCalcFields, &TCTDataSet::SetAutoCalcFields)
      .Default(true)
      .Prop("Filter", &TCTDataSet::Filter, &TCTDataSet::SetFilter)
      .Prop("Filtered", &TCTDataSet::Filtered, &TCTDataSet::SetFiltered)
      .Default(false)
      .Prop("OnDbError", &TCTDataSet::OnDbError)
      .Prop("AfterDbError", &TCTDataSet::AfterDbError)
      .Prop("OnDbMessage", &TCTDataSet::OnDbMessage)
      .Prop("AfterDbMessage", &TCTDataSet::AfterDbMessage)
      // The framework's events and record-buffer properties.
      .Prop("BeforeOpen", &TDataSet::BeforeOpen)
      .Prop("AfterOpen", &TDataSet::AfterOpen)
      .Prop("BeforeClose", &TDataSet::BeforeClose)
      .Prop("AfterClose", &TDataSet::AfterClose)
      .Prop("BeforeInsert", &TDataSet::BeforeInsert)
      .Prop("AfterInsert", &TDataSet::AfterInsert)
      .Prop("BeforeEdit", &TDataSet::BeforeEdit)
      .Prop("AfterEdit", &TDataSet::AfterEdit)
      .Prop("BeforePost", &TDataSet::BeforePost)
      .Prop("AfterPost", &TDataSet::AfterPost)
      .Prop("BeforeCancel", &TDataSet::BeforeCancel)
      .Prop("AfterCancel", &TDataSet::AfterCancel)
      .Prop("BeforeDelete", &TDataSet::BeforeDelete)
      .Prop("AfterDelete", &TDataSet::AfterDelete)
      .Prop("BeforeScroll", &TDataSet::BeforeScroll)
      .Prop("AfterScroll", &TDataSet::AfterScroll)
      .Prop("OnCalcFields", &TDataSet::OnCalcFields)
      .Prop("OnDeleteError", &TDataSet::OnDeleteError)
      .Prop("OnEditError", &TDataSet::OnEditError)
      .Prop("OnFilterRecord", &TDataSet::OnFilterRecord)
      .Prop("OnNewRecord", &TDataSet::OnNewRecord)
      .Prop("OnPostError", &TDataSet::OnPostError)
      .Prop("CurrentRecord", &TDataSet::CurrentRecord, ReadOnlyProperty<int>("CurrentRecord"))
      .NotStored()
      .Prop("BufferCount", &TDataSet::BufferCount, ReadOnlyProperty<int>("BufferCount"))
      .NotStored();
  RegisterDbMessageTarget(typeid(TCTDataSet), DbMessageTargetOf<TCTDataSet>(true));
  return true;
}();

// One lock guards both the installed clock and TimeTag's shared last tag and sequence.
// Function-local statics exist at their first use, even one made during static initialization.
std::mutex& ClockLock() {
  static std::mutex lock;
  return lock;
}
// Empty until SetTimeTagClock installs a function; while it is empty, TimeTag reads SystemClock.
std::function<TTimeTagReading()>& Clock() {
  static std::function<TTimeTagReading()> clock;
  return clock;
}

// Local wall-clock time. The millisecond part comes from the epoch count modulo 1000: a count
// ending in 123456 gives 456.
TTimeTagReading SystemClock() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  return {local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(ms)};
}

// The name is read from the fixed-size buffer of the format, then cut to the prefix length that
// Utf8PrefixLength gives for a limit of 30.
String DescribedName(const CS_DATAFMT& fmt) {
  const String name = BufferText(fmt.name, sizeof fmt.name);
  return name.substr(0, Utf8PrefixLength(name, 30));
}

// The four character types that a native bind still receives as zero-terminated text.
bool IsCharType(CS_INT type) {
  return type == CS_CHAR_TYPE || type == CS_VARCHAR_TYPE || type == CS_TEXT_TYPE || type == CS_LONGCHAR_TYPE;
}

// The library's date-time as the framework's milliseconds since year 1.
double LibraryDateTimeToMSecs(const CS_DATETIME& value) {
  // dtdays counts from day 0 of the library, so adding LibraryDayZero gives the framework's day
  // number.
  const std::int64_t day = static_cast<std::int64_t>(value.dtdays) + LibraryDayZero;
  // Three-hundredths to milliseconds, rounded to nearest: 1 tick gives (10+1)/3 = 3, 2 ticks give
  // 21/3 = 7, 3 ticks give 31/3 = 10.
  const std::int64_t ms = (static_cast<std::int64_t>(value.dttime) * 10 + 1) / 3;
  return static_cast<double>(day * MSecsPerDay + ms);
}

// The framework's date-time as the library's, the time rounded to its
// three-hundredths; a time that rounds up to a whole day is the next day's
// midnight.
CS_DATETIME LibraryDateTime(TDateTime value) {
  // Rounded to whole milliseconds before the split, so a value a hair below a millisecond does not
  // lose it.
  const auto msecs = static_cast<std::int64_t>(std::llround(DateTimeToMSecs(value)));
  std::int64_t day = msecs / MSecsPerDay;
  std::int64_t ms = msecs % MSecsPerDay;
  // C++ division truncates toward zero, so a negative remainder is moved into the previous day: -1
  // ms gives day -1 with ms 86,399,999.
  if (ms < 0) {
    ms += MSecsPerDay;
    --day;
  }
  auto ticks = static_cast<CS_INT>(std::llround(static_cast<double>(ms) * 0.3));
  // Continuing that example, 86,399,999 × 0.3 rounds to 25,920,000, which is a whole day: the
  // ticks become 0 and the day becomes 0, midnight.
  if (ticks >= TicksPerDay) {
    ticks -= TicksPerDay;
    ++day;
  }
  CS_DATETIME result{};
  // The day is stored relative to day 0 of the library again, the inverse of
  // LibraryDateTimeToMSecs.
  result.dtdays = static_cast<CS_INT>(day - LibraryDayZero);
  result.dttime = ticks;
  return result;
}

// Runs Step with the dataset's controls disabled, enabling them again on
// every path.
void WithControlsDisabled(TDataSet& DataSet, const std::function<void()>& Step) {
  // Every DisableControls is paired with an EnableControls, also when Step throws, so the controls
  // are not left frozen.
  DataSet.DisableControls();
  try {
    Step();
  } catch (...) {
    DataSet.EnableControls();
    throw;
  }
  DataSet.EnableControls();
}

}  // namespace

// The saved cursor comes back in the destructor, also when the scope is left by an exception.
TSQLWaitCursor::TSQLWaitCursor() : FSaved(Screen->Cursor()) { Screen->SetCursor(crSQLWait); }

TSQLWaitCursor::~TSQLWaitCursor() { Screen->SetCursor(FSaved); }

// Passing an empty function brings back the system clock. The swap happens under the lock, so a
// concurrent TimeTag sees either the old clock or the new one.
void SetTimeTagClock(std::function<TTimeTagReading()> clock) {
  std::lock_guard lock(ClockLock());
  Clock() = std::move(clock);
}

// Only a repeat of the previous tag gets a suffix. Two calls within one millisecond give "T" and
// then "T_1"; a third gives "T_2". The state is shared by every dataset in the process, which
// keeps cursor names built from Name() plus the tag distinct.
String TCTDataSet::TimeTag() {
  static String last;
  static int sequence = 0;
  std::lock_guard lock(ClockLock());
  const TTimeTagReading now = Clock() ? Clock()() : SystemClock();
  const String tag = TimeTagOf(now.Hour, now.Minute, now.Second, now.Millisecond);
  if (tag != last) {
    last = tag;
    sequence = 0;
    return tag;
  }
  return tag + "_" + IntToStr(++sequence);
}

// ---------------------------------------------------------------------------
// The master link

TCTDataLink::~TCTDataLink() {
  // If the link is destroyed while the dataset's FDataLink still owns it, release gives up that
  // ownership, so the dataset does not delete it a second time.
  if (FDataSet && FDataSet->FDataLink.get() == this) FDataSet->FDataLink.release();
}

// A master that becomes active reopens the detail with its new values; a master that closes also
// closes the detail.
void TCTDataLink::ActiveChanged() {
  if (!FDataSet) return;
  if (Active())
    FDataSet->MasterChanged();
  else
    FDataSet->MasterDisabled();
}

void TCTDataLink::CheckBrowseMode() {
  if (FDataSet && FDataSet->Active()) FDataSet->CheckBrowseMode();
}

// A null Field means the master moved to another record rather than a single field changing; only
// then does the detail reload.
void TCTDataLink::RecordChanged(const TField* Field) {
  if (FDataSet && !Field && FDataSet->Active()) FDataSet->MasterChanged();
}

// ---------------------------------------------------------------------------
// Life cycle and properties

TCTDataSet::TCTDataSet(TComponent* AOwner)
    : TDataSet(AOwner), FDataLink(std::make_unique<TCTDataLink>(this)),
      FQueryDataLink(std::make_unique<TCTQueryDataLink>()) {
  // The same set that the registration above declares as the default.
  FShowDbMessages = TShowDbMessages{smDbMsg, smDbErr};
  // The server keeps one statement of each identifier per connection:
  // datasets sharing a connection must not take each other's.
  static std::atomic<int> prepared{0};
  // The first dataset gets "PrepId1", the next "PrepId2". The atomic counter keeps the numbers
  // distinct even when datasets are constructed on several threads.
  FPrepId = "PrepId" + IntToStr(++prepared);
  DataSetList();
}

TCTDataSet::~TCTDataSet() {
  // Closing comes first, while the commands, binds and buffers it uses still exist.
  CloseForDestruction();
  DataSetList().Leave(this);
  for (auto& [buffer, blobs] : FBlobs) blobs.clear();
  FRecords.Clear();
  FOldRecord.Clear();
  // Every bound entry, also those of a description whose cursor then
  // failed to open (the bound count is 0 by then).
  FreeColumnBinds(FBinds, static_cast<int>(FBinds.size()) - 1);
  FColumns.clear();
  FBinds.clear();
  // Detaches the master link from its source, so the source no longer refers to this dataset.
  if (FDataLink) FDataLink->SetDataSource(nullptr);
}

void TCTDataSet::SetName(const String& NewName) {
  TDataSet::SetName(NewName);
  DataSetList().Enter(this);
}

void TCTDataSet::SetMsgDialogs(TMsgDialogs value) {
  FMsgDialogs = value;
  if (value.Contains(mdEnhMsg)) FEnhMsg = true;
  if (value.Contains(mdEnhErr)) FEnhErr = true;
}

void TCTDataSet::SetShowDbMessages(TShowDbMessages value) {
  FShowDbMessages = value;
  if (value.Contains(smDbMsg)) FShowMsg = true;
  if (value.Contains(smDbErr)) FShowErr = true;
}

void TCTDataSet::SetReadOnly(bool value) {
  // ReadOnly can change only while the dataset is closed; CheckInactive raises otherwise.
  CheckInactive();
  FReadOnly = value;
}

TDataSource* TCTDataSet::GetDataSource() const { return FDataLink ? FDataLink->DataSource() : nullptr; }

void TCTDataSet::SetDataSource(TDataSource* value) {
  // A source that is already linked to this dataset would make the dataset its own master.
  if (value && value->IsLinkedTo(this)) DatabaseError(dbtext::CircularDataLink, this);
  if (FDataLink) FDataLink->SetDataSource(value);
}

void TCTDataSet::MonitorTrace(const String& Text) {
  // The owner's form window is passed as a lambda rather than as a value.
  MonitorTraceLine(FMonitor, Owner(), [this] { return FormWindowOf(Owner()); }, Text);
}

void TCTDataSet::Report() {
  // Hands the messages pending on the connection to the shared reporter, together with this
  // dataset's display flags. It is called after each library call, so a message is reported at the
  // step that produced it.
  ReportDbMessages(FConnection, FMsgRecord, FClientRecord, this, true, FEnhErr, FEnhMsg, FShowMsg, FShowErr);
}

// ---------------------------------------------------------------------------
// Record layout

int TCTDataSet::FieldDataSize(int N) const {
  // The fast path uses the tables built by InitRecordLayout. Index 0 and numbers beyond the tables
  // fall back to the field definitions.
  if (N > 0 && N < static_cast<int>(FSlotWidths.size())) return FSlotWidths[static_cast<std::size_t>(N)];
  // Field numbers start at 1, and FieldDefs is 0-based.
  const TFieldDef* def = const_cast<TCTDataSet*>(this)->FieldDefs()[N - 1];
  switch (def->DataType()) {
    // A string slot holds its text plus a terminating zero: varchar(30) takes 31 bytes.
    case ftString: return def->Size() + 1;
    case ftSmallint:
    case ftBoolean: return 2;
    case ftInteger: return 4;
    case ftFloat:
    case ftCurrency:
    case ftDate:
    case ftTime:
    case ftDateTime: return 8;
    // DatabaseError raises, so an unsupported type gives no width.
    default: DatabaseError("Fieldtype of Field \"" + def->Name() + "\" not supported!", this);
  }
}

// Without the tables, the offsets are summed. Each slot is followed by one null-flag byte: for
// int, varchar(30) and float fields the offsets are 0, 5 and 37.
int TCTDataSet::FieldOffset(int N) const {
  if (N > 0 && N < static_cast<int>(FSlotOffsets.size())) return FSlotOffsets[static_cast<std::size_t>(N)];
  int offset = 0;
  // The step is width plus one for the flag byte after each slot.
  for (int i = 1; i < N; ++i) offset += FieldDataSize(i) + 1;
  return offset;
}

// Sets up the cache for a fresh open; it must run after the field definitions exist, since every
// width comes from them. Index 0 of both tables is a placeholder, so a field number indexes them
// directly.
void TCTDataSet::InitRecordLayout() {
  FRecords.Clear();
  FKnownCount = 0;
  FCurrentIndex = -1;
  FCursorOpen = false;
  // The slots of every field, computed once: each read of a field finds its
  // place without walking the definitions.
  FSlotOffsets.assign(1, 0);
  FSlotWidths.assign(1, 0);
  // With the int, varchar(30) and float example, size ends at 46, and the cache stores 46 bytes
  // per row.
  std::int64_t size = 0;
  for (int i = 1; i <= FieldDefs().Count(); ++i) {
    const int width = FieldDataSize(i);
    FSlotOffsets.push_back(static_cast<int>(size));
    FSlotWidths.push_back(width);
    size += width + 1;
  }
  FRecordSize = static_cast<int>(size);
  // The cache's rows are FRecordSize bytes. The record info and the calculated fields that follow
  // live only in the framework's buffers.
  FRecords.Reset(FRecordSize);
  FRecInfoOfs = FRecordSize;
  // Buffer layout: field slots, then TCTRecInfo, then the calculated-field area.
  FCalcFieldsOfs = FRecInfoOfs + static_cast<int>(sizeof(TCTRecInfo));
  FRecBufSize = FCalcFieldsOfs + CalcFieldsSize();
}

PChar TCTDataSet::AllocRecordBuffer() {
  // Cleared, so that no byte of an earlier record or of the heap is ever
  // read as a value or a flag.
  PChar buffer = new char[static_cast<std::size_t>(std::max(FRecBufSize, 1))]();
  // One empty blob slot per field, keyed by the buffer's address.
  FBlobs[buffer].resize(static_cast<std::size_t>(FieldCount()));
  return buffer;
}

void TCTDataSet::FreeRecordBuffer(PChar& Buffer) {
  // The entry is erased before the memory is freed, so the map keeps no key that a later
  // allocation at the same address could match.
  FBlobs.erase(Buffer);
  delete[] Buffer;
  Buffer = nullptr;
}

std::unique_ptr<TCTBlob>* TCTDataSet::BlobSlot(PChar Buffer, TField* Field) {
  auto found = FBlobs.find(Buffer);
  const int index = Field ? Field->Index() : -1;
  if (found == FBlobs.end() || index < 0) return nullptr;
  // A field whose index lies beyond the slots made when the buffer was allocated gets its slot
  // added here.
  if (found->second.size() <= static_cast<std::size_t>(index)) found->second.resize(static_cast<std::size_t>(index) + 1);
  return &found->second[static_cast<std::size_t>(index)];
}

// The record info sits right after the row's field data, at FRecInfoOfs.
static TCTRecInfo& RecInfo(PChar Buffer, int Offset) { return *reinterpret_cast<TCTRecInfo*>(Buffer + Offset); }

void TCTDataSet::GetBookmarkData(PChar Buffer, void* Data) {
  // The bookmark is the 32-bit cache index of the row.
  if (Data) std::memcpy(Data, &RecInfo(Buffer, FRecInfoOfs).Bookmark, sizeof(std::int32_t));
}

TBookmarkFlag TCTDataSet::GetBookmarkFlag(PChar Buffer) {
  return static_cast<TBookmarkFlag>(RecInfo(Buffer, FRecInfoOfs).BookmarkFlag);
}

void TCTDataSet::SetBookmarkData(PChar Buffer, const void* Data) {
  std::int32_t value = 0;
  if (Data) std::memcpy(&value, Data, sizeof value);
  RecInfo(Buffer, FRecInfoOfs).Bookmark = value;
}

void TCTDataSet::SetBookmarkFlag(PChar Buffer, TBookmarkFlag Value) {
  RecInfo(Buffer, FRecInfoOfs).BookmarkFlag = static_cast<std::uint8_t>(Value);
}

void TCTDataSet::ClearCalcArea(PChar Buffer) {
  // Cleared before GetCalcFields runs, so a calculated field that the handler does not set reads
  // as null (flag byte 0).
  if (CalcFieldsSize() > 0) std::memset(Buffer + FCalcFieldsOfs, 0, static_cast<std::size_t>(CalcFieldsSize()));
}

// Picks the buffer that field reads and writes use in each state. In browse state on an empty
// dataset there is none, so reads report null and writes are dropped.
bool TCTDataSet::GetActiveRecBuf(PChar& RecBuf) {
  RecBuf = nullptr;
  switch (State()) {
    case dsBrowse:
      // Browse state with rows shows the active buffer.
      if (!IsEmpty()) RecBuf = ActiveBuffer();
      break;
    case dsEdit:
    case dsInsert: RecBuf = ActiveBuffer(); break;
    case dsCalcFields: RecBuf = CalcBuffer(); break;
    case dsFilter: RecBuf = FFilterBuffer; break;
    default: break;
  }
  return RecBuf != nullptr;
}

bool TCTDataSet::FieldIsNull(int FieldNo) {
  PChar buffer = nullptr;
  if (!GetActiveRecBuf(buffer)) return false;
  // A flag byte of 1 after the slot means null. With no active buffer the field reports not null.
  return buffer[FieldOffset(FieldNo) + FieldDataSize(FieldNo)] == 1;
}

// ---------------------------------------------------------------------------
// Field values

bool TCTDataSet::GetFieldData(TField* Field, void* Buffer) {
  PChar recBuf = nullptr;
  if (!GetActiveRecBuf(recBuf) || !FCursorOpen) return false;
  // A DataSize of 0 marks a blob field: it has a value when its slot beside the buffer holds one.
  if (Field->DataSize() == 0) {
    // A blob field: its value lives beside the buffer.
    std::unique_ptr<TCTBlob>* slot = BlobSlot(recBuf, Field);
    return slot && *slot;
  }
  // The calculated area holds, for each field, one flag byte followed by the value, at
  // Field->Offset.
  if (Field->FieldKind() == fkCalculated || Field->FieldKind() == fkLookup) {
    const char* at = recBuf + FCalcFieldsOfs + Field->Offset();
    if (at[0] == 0) return false;
    if (Buffer) std::memcpy(Buffer, at + 1, static_cast<std::size_t>(Field->DataSize()));
    return true;
  }
  const int n = Field->FieldNo();
  // Fields with no column behind them (FieldNo ≤ 0) read as null.
  if (Field->FieldKind() != fkData || n <= 0) return false;
  const char* slot = recBuf + FieldOffset(n);
  const int width = FieldDataSize(n);
  if (slot[width] == 1) return false;  // the null byte after the slot
  if (Buffer) std::memcpy(Buffer, slot, static_cast<std::size_t>(width));
  return true;
}

void TCTDataSet::SetFieldData(TField* Field, const void* Buffer) {
  PChar recBuf = nullptr;
  if (!GetActiveRecBuf(recBuf)) return;
  if (Field->FieldKind() == fkCalculated || Field->FieldKind() == fkLookup) {
    char* at = recBuf + FCalcFieldsOfs + Field->Offset();
    // A null Buffer makes the calculated value null.
    at[0] = Buffer ? 1 : 0;
    if (Buffer) std::memcpy(at + 1, Buffer, static_cast<std::size_t>(Field->DataSize()));
  } else if (Field->FieldNo() > 0) {
    const int n = Field->FieldNo();
    char* slot = recBuf + FieldOffset(n);
    // Writing a value clears the flag byte. A null Buffer leaves the old bytes in place and only
    // sets the flag.
    if (Buffer) {
      std::memcpy(slot, Buffer, static_cast<std::size_t>(FieldDataSize(n)));
      slot[FieldDataSize(n)] = 0;
    } else {
      slot[FieldDataSize(n)] = 1;
    }
  }
  // The field change is announced even when neither branch wrote anything.
  DataEvent(deFieldChange, Field);
}

TStream* TCTDataSet::CreateBlobStream(TField* Field, TBlobStreamMode Mode) {
  // A non-blob field is refused before any stream is made. The caller owns the stream, and its
  // destruction stores what was written.
  if (!dynamic_cast<TBlobField*>(Field)) throw EInvalidCast();
  return new TCTBlobStream(Field, Mode);
}

// ---------------------------------------------------------------------------
// The cache

void TCTDataSet::ReadCachedRecord(PChar Buffer, int Index) {
  // The fast path copies the row straight from the cache's memory; a zero record size skips it.
  if (const char* row = FRecordSize > 0 ? FRecords.Row(Index) : nullptr) {
    std::memcpy(Buffer, row, static_cast<std::size_t>(FRecordSize));
  } else {
    // A row the cache does not hold: the stream's read raises.
    FRecords.SetPosition(RecordOffset(Index));
    FRecords.ReadBuffer(Buffer, FRecordSize);
  }
  // A buffer that now holds another row holds none of the former row's
  // blobs.
  if (auto found = FBlobs.find(Buffer); found != FBlobs.end())
    for (auto& blob : found->second) blob.reset();
}

// Overwrites row Index in place; Post uses it for an edited row.
void TCTDataSet::WriteCachedRecord(PChar Buffer, int Index) {
  FRecords.SetPosition(RecordOffset(Index));
  FRecords.WriteBuffer(Buffer, FRecordSize);
}

void TCTDataSet::AppendCachedRecord(PChar Buffer) {
  // Writes at FFetchedCount, the next free row. The caller raises the counts afterwards.
  if (char* row = FRecordSize > 0 ? FRecords.RowToWrite(FFetchedCount) : nullptr) {
    std::memcpy(row, Buffer, static_cast<std::size_t>(FRecordSize));
    return;
  }
  FRecords.SetPosition(RecordOffset(FFetchedCount));
  FRecords.WriteBuffer(Buffer, FRecordSize);
}

void TCTDataSet::InsertCachedRecord(int Index, PChar Buffer) {
  // The row goes in at the current index, and a current index of -1 counts as 0. With 5 rows and
  // the current index 2, rows 2–4 move to 3–5 and the new row becomes row 2.
  const int position = FCurrentIndex < 0 ? 0 : FCurrentIndex;
  if (FFetchedCount == 0 || position >= FFetchedCount) {
    AppendCachedRecord(Buffer);
  } else {
    // The rows from the position on move one place towards the end.
    FOldRecord.Clear();
    FRecords.SetPosition(RecordOffset(position));
    // FOldRecord serves as scratch for the rows being moved.
    FOldRecord.CopyFrom(FRecords, RecordOffset(FFetchedCount) - RecordOffset(position));
    FRecords.SetPosition(RecordOffset(position));
    FRecords.WriteBuffer(Buffer, FRecordSize);
    FOldRecord.SetPosition(0);
    FRecords.CopyFrom(FOldRecord, FOldRecord.Size());
    FOldRecord.Clear();
  }
  ++FFetchedCount;
  // The known count follows the fetched count.
  FKnownCount = FFetchedCount;
}

void TCTDataSet::RebuildWithout(int Index) {
  FOldRecord.Clear();
  // The bytes after the deleted row: with 4 rows and Index 1, rows 2 and 3 move to 1 and 2, and
  // the cache is cut to 3 rows.
  const std::int64_t after = RecordOffset(FFetchedCount) - RecordOffset(Index + 1);
  if (after > 0) {
    FRecords.SetPosition(RecordOffset(Index + 1));
    FOldRecord.CopyFrom(FRecords, after);
    FOldRecord.SetPosition(0);
    FRecords.SetPosition(RecordOffset(Index));
    FRecords.CopyFrom(FOldRecord, after);
  }
  FRecords.SetSize(RecordOffset(FFetchedCount - 1));
  FOldRecord.Clear();
}

void TCTDataSet::InternalDelete() {
  // The next server row is fetched before the cache shrinks. Deleting the last cached row then
  // leaves that following row in its place, when one exists.
  PrefetchOneRow();
  if (FCurrentIndex < 0 || FCurrentIndex >= FFetchedCount) return;
  RebuildWithout(FCurrentIndex);
  --FFetchedCount;
  --FKnownCount;
  // The current index stays in range: on the last row, or -1 once no row is left.
  if (FFetchedCount == 0)
    FCurrentIndex = -1;
  else if (FCurrentIndex >= FFetchedCount)
    FCurrentIndex = FFetchedCount - 1;
}

void TCTDataSet::InternalPost() {
  CheckActive();
  // Edit overwrites the cached row; Insert puts the row in at the current position.
  if (State() == dsEdit)
    WriteCachedRecord(ActiveBuffer(), FCurrentIndex);
  else if (State() == dsInsert)
    InsertCachedRecord(FCurrentIndex, ActiveBuffer());
}

void TCTDataSet::InternalAddRecord(PChar Buffer, bool Append) {
  // Every remaining row is fetched first, so the new row goes after the real last row. The active
  // buffer is what gets stored.
  InternalLast();
  AppendCachedRecord(ActiveBuffer());
  ++FFetchedCount;
  FKnownCount = FFetchedCount;
  FCurrentIndex = FFetchedCount;
}

void TCTDataSet::InternalInitRecord(PChar Buffer) {
  PrefetchOneRow();
  // Every slot of a new record is zeroed and flagged null, and its blobs are emptied.
  for (int i = 1; i <= FieldDefs().Count(); ++i) {
    char* slot = Buffer + FieldOffset(i);
    std::memset(slot, 0, static_cast<std::size_t>(FieldDataSize(i)));
    slot[FieldDataSize(i)] = 1;
  }
  if (auto found = FBlobs.find(Buffer); found != FBlobs.end())
    for (auto& blob : found->second) blob.reset();
}

void TCTDataSet::InternalGotoBookmark(const void* Bookmark) {
  std::int32_t n = 0;
  std::memcpy(&n, Bookmark, sizeof n);
  // Only the known count is checked. After an open it is 1000, so a bookmark to a row that has not
  // been fetched yet also passes.
  if (n < 0 || n >= FKnownCount) DatabaseError("Bookmark " + IntToStr(n) + " not found!", this);
  FCurrentIndex = n;
}

// Goes back to the row whose index GetRecord stored in this buffer.
void TCTDataSet::InternalSetToRecord(PChar Buffer) { InternalGotoBookmark(&RecInfo(Buffer, FRecInfoOfs).Bookmark); }

void TCTDataSet::InternalHandleException() { Application->HandleException(this); }

bool TCTDataSet::GetCanModify() { return TDataSet::GetCanModify() && !FReadOnly; }

int TCTDataSet::GetRecordCount() {
  CheckActive();
  // Returns 1000 after an open until the cursor's end is reached, then the real count. The filter
  // is not applied.
  return FKnownCount;
}

// ---------------------------------------------------------------------------
// Reading records

TGetResult TCTDataSet::MoveCursor(TGetMode GetMode) {
  // Only the index moves here; GetRecord fetches whatever row is missing.
  switch (GetMode) {
    case gmCurrent:
      return FCurrentIndex >= FKnownCount || FCurrentIndex < 0 ? grError : grOK;
    case gmNext:
      // From -1, before the first row, gmNext moves to 0.
      if (FCurrentIndex > FKnownCount - 1) return grEOF;
      ++FCurrentIndex;
      return grOK;
    case gmPrior:
      if (FCurrentIndex > 0) {
        --FCurrentIndex;
        return grOK;
      }
      // At index 0 or -1 the index stays put and BOF is returned.
      return grBOF;
  }
  return grError;
}

TGetResult TCTDataSet::GetRecord(PChar Buffer, TGetMode GetMode, bool DoCheck) {
  for (;;) {
    // With no known rows, every mode gives EOF.
    TGetResult result = FKnownCount < 1 ? grEOF : MoveCursor(GetMode);
    // A move past the cached rows pulls rows from the cursor. With 3 rows fetched, moving to index
    // 3 fetches the fourth; if the cursor ends there, FetchUpTo sets the known count to 3 and
    // returns 0, which gives EOF.
    if (result == grOK && FCurrentIndex >= FFetchedCount && FetchUpTo(FCurrentIndex) != 1) result = grEOF;
    // The end of rows that a failure cut short is not the end of the data.
    if (result == grEOF && GetMode == gmNext) RaiseFetchFailure();
    if (result != grOK) return result;
    ReadCachedRecord(Buffer, FCurrentIndex);
    // Stored so that InternalSetToRecord and the bookmarks can find this row again.
    RecInfo(Buffer, FRecInfoOfs).Bookmark = FCurrentIndex;
    RecInfo(Buffer, FRecInfoOfs).BookmarkFlag = bfCurrent;
    ClearCalcArea(Buffer);
    GetCalcFields(Buffer);
    // The filter sees the row after its calculated fields are filled.
    const bool accepted = Filtered() ? FilterRecord(Buffer) : true;
    if (accepted) return grOK;
    // gmNext and gmPrior keep moving until a row is accepted or BOF or EOF is reached. gmCurrent
    // cannot move, so a rejected current row is an error.
    if (GetMode == gmCurrent) return grError;
  }
}

bool TCTDataSet::FilterRecord(PChar Buffer) {
  bool accepted = true;
  if (OnFilterRecord) {
    // In dsFilter state GetActiveRecBuf returns the candidate buffer, so field reads inside the
    // handler see that row. The state and the previous filter buffer come back on both paths.
    const TDataSetState saved = SetTempState(dsFilter);
    PChar savedBuffer = FFilterBuffer;
    FFilterBuffer = Buffer;
    try {
      OnFilterRecord(this, accepted);
    } catch (...) {
      FFilterBuffer = savedBuffer;
      RestoreState(saved);
      throw;
    }
    FFilterBuffer = savedBuffer;
    RestoreState(saved);
  }
  return accepted;
}

int TCTDataSet::GetRecNo() {
  UpdateCursorPos();
  CheckActive();
  // Unfiltered, the record number is the index plus one. Filtered, the accepted rows are counted
  // from the first up to the current one, which may fetch rows.
  if (!Filtered()) return FCurrentIndex + 1;
  const TDataSetState saved = SetTempState(dsBrowse);
  const int remembered = FCurrentIndex;
  // A scratch buffer, so the framework's buffers are not disturbed by the walk.
  PChar scratch = AllocRecordBuffer();
  int count = 0;
  try {
    InternalFirst();
    while (GetRecord(scratch, gmNext, true) == grOK) {
      ++count;
      if (RecInfo(scratch, FRecInfoOfs).Bookmark == remembered) break;
    }
  } catch (...) {
    // The position and the state are restored on both paths, so asking for the number does not
    // move the dataset.
    FCurrentIndex = remembered;
    RestoreState(saved);
    FreeRecordBuffer(scratch);
    throw;
  }
  FCurrentIndex = remembered;
  RestoreState(saved);
  FreeRecordBuffer(scratch);
  return count;
}

void TCTDataSet::DoSetRecNo(int Value) {
  // The position must be a record that exists, and the buffers must show
  // it: the framework's buffers are read again around it.
  CheckBrowseMode();
  // Values below 1 are ignored, and so are values past the end, for which target stays -1.
  if (Value < 1) return;
  int target = -1;
  if (!Filtered()) {
    // Value 50 with 20 rows fetched fetches up to index 49. If the cursor ends at 30 rows, nothing
    // moves.
    FetchUpTo(Value - 1);
    if (Value - 1 < FFetchedCount) target = Value - 1;
  } else {
    const TDataSetState saved = SetTempState(dsBrowse);
    const int remembered = FCurrentIndex;
    PChar scratch = AllocRecordBuffer();
    int left = Value;
    // With a filter, the Value-th accepted row is found by walking from the first row; its index
    // becomes the target.
    InternalFirst();
    while (left > 0 && GetRecord(scratch, gmNext, true) == grOK) --left;
    if (left == 0) target = FCurrentIndex;
    FCurrentIndex = remembered;
    RestoreState(saved);
    FreeRecordBuffer(scratch);
  }
  if (target < 0) return;
  // The scroll events fire only for a move that will happen.
  Fire(BeforeScroll);
  FCurrentIndex = target;
  // Reads the buffers again around the new index, centred on it.
  Resync(TResyncMode{rmCenter});
  Fire(AfterScroll);
}

bool TCTDataSet::FindRecord(bool Restart, bool GoForward) {
  SetFound(false);
  // Found when the move reaches a record other than the one it left.
  const TBookmark before = IsEmpty() ? TBookmark{} : GetBookmark();
  if (GoForward) {
    if (Restart) First(); else Next();
  } else {
    if (Restart) Last(); else Prior();
  }
  // A restart counts as found whenever rows exist. Otherwise the bookmark must have changed: Next
  // on the last row keeps it, which gives false.
  const bool moved = !IsEmpty() && (Restart || GetBookmark() != before);
  SetFound(moved);
  return moved;
}

// ---------------------------------------------------------------------------
// Snapshots

void TCTDataSet::TakeSnapshot() {
  FOldRecord.Clear();
  std::int32_t index = -1;
  // The snapshot copies the cached bytes of the active row, found by its bookmark.
  if (!IsEmpty()) GetBookmarkData(ActiveBuffer(), &index);
  // A row outside the cache leaves FOldRecord empty, and old values then read as empty or null.
  if (index < 0 || index >= FFetchedCount) return;
  FRecords.SetPosition(RecordOffset(index));
  FOldRecord.CopyFrom(FRecords, FRecordSize);
}

void TCTDataSet::SaveOldRecordForEdit() {
  // A read-only dataset takes no snapshot when it goes into edit.
  if (!FReadOnly) TakeSnapshot();
}

void TCTDataSet::SaveOldRecordForDelete() { TakeSnapshot(); }

void TCTDataSet::DoBeforeEdit() {
  SaveOldRecordForEdit();
  TDataSet::DoBeforeEdit();
}

void TCTDataSet::DoBeforeDelete() {
  SaveOldRecordForDelete();
  TDataSet::DoBeforeDelete();
}

void TCTDataSet::GetOldFieldText(TField* Field, String& Text) {
  const int n = Field->FieldNo();
  // Old values are read only when a whole row's snapshot is there.
  if (Field->FieldKind() != fkData || n <= 0 || FOldRecord.Size() < FRecordSize) return;
  const auto* row = static_cast<const char*>(FOldRecord.Memory());
  const char* slot = row + FieldOffset(n);
  if (slot[FieldDataSize(n)] == 1) {
    Text.clear();
    return;
  }
  switch (FieldDefs()[n - 1]->DataType()) {
    // Bounded by width - 1, so the text stays inside the slot even without a terminating zero.
    case ftString: Text = String(slot, strnlen(slot, static_cast<std::size_t>(FieldDataSize(n) - 1))); break;
    case ftSmallint:
    case ftBoolean: {
      std::int16_t v = 0;
      std::memcpy(&v, slot, 2);
      Text = IntToStr(v);
      break;
    }
    case ftInteger: {
      std::int32_t v = 0;
      std::memcpy(&v, slot, 4);
      Text = IntToStr(v);
      break;
    }
    case ftFloat:
    case ftCurrency: {
      double v = 0;
      std::memcpy(&v, slot, 8);
      Text = FloatToStr(v);
      break;
    }
    case ftDateTime: {
      double v = 0;
      std::memcpy(&v, slot, 8);
      // A date-time is cached as milliseconds since year 1 (see StoreFetchedRow).
      Text = DateTimeToStr(MSecsToDateTime(std::round(v)));
      break;
    }
    default: break;
  }
}

Variant TCTDataSet::GetOldFieldValue(TField* Field) {
  const int n = Field->FieldNo();
  if (Field->FieldKind() != fkData || n <= 0 || FOldRecord.Size() < FRecordSize) return Variant::Null();
  const char* slot = static_cast<const char*>(FOldRecord.Memory()) + FieldOffset(n);
  if (slot[FieldDataSize(n)] == 1) return Variant::Null();
  switch (FieldDefs()[n - 1]->DataType()) {
    case ftString: return Variant(String(slot, strnlen(slot, static_cast<std::size_t>(FieldDataSize(n) - 1))));
    case ftSmallint: {
      std::int16_t v = 0;
      std::memcpy(&v, slot, 2);
      return Variant(static_cast<int>(v));
    }
    case ftBoolean: {
      std::int16_t v = 0;
      std::memcpy(&v, slot, 2);
      return Variant(v != 0);
    }
    case ftInteger: {
      std::int32_t v = 0;
      std::memcpy(&v, slot, 4);
      return Variant(static_cast<int>(v));
    }
    case ftFloat:
    case ftCurrency: {
      double v = 0;
      std::memcpy(&v, slot, 8);
      // Float and currency share the double layout; only the kind of Variant differs.
      return FieldDefs()[n - 1]->DataType() == ftCurrency ? Variant::FromCurrency(v) : Variant(v);
    }
    case ftDateTime: {
      double v = 0;
      std::memcpy(&v, slot, 8);
      return Variant::FromDateTime(MSecsToDateTime(v));
    }
    default: return Variant::Null();
  }
}

// ---------------------------------------------------------------------------
// Master and detail

void TCTDataSet::MasterChanged() {
  WithControlsDisabled(*this, [this] {
    // A dataset without SQL text does nothing when its master changes.
    if (Trim(FSQL.Text()).empty()) return;
    // An empty statement text is not prepared: nothing could be declared on it.
    if (!FPrepared && !Trim(FStatementText).empty()) Prepare();
    // Reopens only a parameterized, open dataset; one without parameters keeps its rows.
    if (Active() && FParams && FParams->Count() > 0) {
      Close();
      Open();
    }
  });
}

void TCTDataSet::MasterDisabled() {
  // A detail has no rows to show while its master is inactive.
  if (Active()) Close();
}

void TCTDataSet::RefreshDetail() {
  WithControlsDisabled(*this, [this] {
    TDataSource* source = FQueryDataLink->DataSource();
    // Reloads the detail only while its source dataset is open and not in dsSetKey.
    if (source && source->DataSet() && source->DataSet()->Active() && source->DataSet()->State() != dsSetKey) {
      Close();
      Open();
    }
  });
}

// ---------------------------------------------------------------------------
// Opening

void TCTDataSet::InternalOpen() {
  CheckDbName(FDbName);
  ClearServerMsg();
  TCTLibDatabase* db = FindDatabase(FDbName);
  // Refused before anything is sent to the server.
  if (db->ProcOptions().Contains(poNoExec)) DatabaseError("ProcOptions of poNoExec is not allowed!", this);
  SetShowDbMessages(FShowDbMessages);
  {
    TSQLWaitCursor wait;
    FFetchedCount = 0;
    FMoreRows = true;
    FFetchFailure = nullptr;
    FCurrentIndex = -1;
    FResultType = 0;
    InternalInitFieldDefs();
    // A statement whose first result is a status or parameter result describes no columns: the
    // open stops here with no layout and no row cursor.
    if (FResultType == CS_STATUS_RESULT || FResultType == CS_PARAM_RESULT) return;
    if (DefaultFields()) CreateFields();
    // The fields are bound before the layout, which reads their definitions.
    BindFields(true);
    InitRecordLayout();
    SetBookmarkSize(8);
    AllocCommand(FRowCommand);
    const String rdbms = db->Rdbms();
    try {
      // RdbmsNames[0] opens the cursor with the sort word, RdbmsNames[1] without one; any other
      // name gets no cursor.
      if (rdbms == RdbmsNames[0])
        OpenResultCursor(FSortDirection == sdASC ? "ASC" : "DESC");
      else if (rdbms == RdbmsNames[1])
        OpenResultCursor(String());
      else
        FMoreRows = false;  // no row cursor: the dataset opens with no rows
    } catch (...) {
      // The dataset stays closed: the row cursor's command and every bind
      // buffer go now, as no close will come for them.
      CloseRowCursor();
      // Frees every bound entry, not just the count in use, since the count may already have been
      // cleared.
      FreeColumnBinds(FBinds, static_cast<int>(FBinds.size()) - 1);
      FBoundCount = 0;
      throw;
    }
    // Field values are read only while this flag is set.
    FCursorOpen = true;
  }
  FKnownCount = KnownCountAtOpen;
}

void TCTDataSet::InternalInitFieldDefs() {
  CheckDbName(FDbName);
  TCTLibDatabase* db = FindDatabase(FDbName);
  // Connects only when the dataset is closed and the database is not connected, and raises if the
  // connection still fails.
  if (!Active() && !db->Connected()) {
    db->Connect();
    if (!db->Connected()) DatabaseError("Can not connect", this);
  }
  FDatabaseName = db->DBName();
  BuildFieldDefs();
}

void TCTDataSet::BuildFieldDefs() {
  ObtainColumns(FSQL.Text());
  if (FResultType == CS_STATUS_RESULT || FResultType == CS_PARAM_RESULT) return;
  FieldDefs().Clear();
  for (int i = 1; i <= FColumnCount; ++i) {
    String name = Trim(FColumns[static_cast<std::size_t>(i)].Name);
    // An unnamed column gets a made-up name: the second column becomes "COLUMN2".
    if (name.empty()) name = "COLUMN" + IntToStr(i);
    const String type = GetColumnTypeName(static_cast<std::uint8_t>(i));
    const bool sized = type == "char" || type == "varchar" || type == "text" || type == "varbinary" || type == "binary";
    // Sizes go only to the sized types. The field number is the bound column's index, which
    // differs from the server's column number once a column is skipped.
    FieldDefs().Add(name, GetColumnFieldType(static_cast<std::uint8_t>(i)), sized ? GetColumnMaxLength(static_cast<std::uint8_t>(i)) : 0,
                    false, i);
  }
}

void TCTDataSet::ObtainColumns(const String& SQL) {
  MonitorTrace("Flow : ** Start of obtaining columns **");
  // The text comes from FSQL; the SQL argument is not used.
  const String text = Trim(FSQL.Text());
  if (text.empty()) DatabaseError("Invalid TableName/SQL", this);
  CheckDbName(FDbName);
  TCTLibDatabase* db = FindDatabase(FDbName);
  if (!db->Connected()) db->Connect();
  if (FColumnCommand) {
    // The command of an earlier description, whose cursor was closed.
    ct_cmd_drop(FColumnCommand);
    FColumnCommand = nullptr;
  }
  AllocCommand(FColumnCommand);
  // TimeTag keeps names distinct between calls, and the suffix keeps the description cursor apart
  // from the row cursor.
  FCursorName = Name() + TimeTag() + "_colcur";
  try {
    OpenCursorCommand(FColumnCommand, FCursorName, text);
  } catch (...) {
    // On a failure the bound count is cleared and the half-opened command is cancelled and closed
    // before the error goes on.
    FBoundCount = 0;
    CancelCommand(FColumnCommand);
    CloseCommand(FColumnCommand);
    throw;
  }
  if (FResultType != CS_STATUS_RESULT && FResultType != CS_PARAM_RESULT) {
    try {
      // Every column is bound as text, which is enough to learn the names and types.
      DescribeAndBindColumns(FColumnCommand, false, FColumns, FBinds, FBoundCount);
      if (FBoundCount == 0) DatabaseError("Invalid TableName/SQL - No columns could be found", this);
      FColumnCount = FBoundCount;
      FColumnList.clear();
      // The columns in order, for example "id, name".
      for (int i = 1; i <= FBoundCount; ++i)
        FColumnList += (i > 1 ? ", " : "") + FColumns[static_cast<std::size_t>(i)].Name;
    } catch (...) {
      CloseCommand(FColumnCommand);
      throw;
    }
    // The description cursor is closed once described. Its binds stay in FBinds until the row
    // cursor binds again.
    CloseCommand(FColumnCommand);
  } else {
    CloseCommand(FColumnCommand);
  }
  MonitorTrace("Flow : ** End of obtaining columns **");
}

void TCTDataSet::OpenResultCursor(const String& SortWord) {
  const String text = Trim(FSQL.Text());
  if (text.empty()) DatabaseError("Invalid TableName/SQL", this);
  FCursorName = Name() + TimeTag() + "_rcur";
  try {
    OpenCursorCommand(FRowCommand, FCursorName, text);
  } catch (...) {
    FBoundCount = 0;
    CancelCommand(FRowCommand);
    throw;
  }
  // The row cursor binds natively, replacing the description's binds in FColumns and FBinds.
  DescribeAndBindColumns(FRowCommand, true, FColumns, FBinds, FBoundCount);
}

int TCTDataSet::OpenCursorCommand(CS_COMMAND* Cmd, const String& CursorName, const String& SQLText) {
  const String sql = Trim(SQLText);
  try {
    // A prepared statement gets its cursor declared on the statement identifier, and the
    // declaration's results are read before the options. Otherwise the cursor is declared on the
    // SQL text.
    if (FPrepared) {
      ct_dynamic(Cmd, CS_CURSOR_DECLARE, FPrepId.c_str(), CS_NULLTERM, CursorName.c_str(), CS_NULLTERM);
      Report();
      // The cursor is read-only.
      ct_cursor(Cmd, CS_CURSOR_OPTION, nullptr, CS_UNUSED, nullptr, CS_UNUSED, CS_READ_ONLY);
      ct_send(Cmd);
      CS_INT type = 0;
      while (ct_results(Cmd, &type) == CS_SUCCEED) {
      }
      MonitorTrace("Open-Client: ct_dynamic(CS_CURSOR_DECLARE)");
    } else {
      ct_cursor(Cmd, CS_CURSOR_DECLARE, CursorName.c_str(), CS_NULLTERM, sql.c_str(), CS_NULLTERM, CS_READ_ONLY);
      Report();
      MonitorTrace("Open-Client: ct_cursor(CS_CURSOR_DECLARE)");
    }
    // FFetchRows rows are requested per fetch.
    ct_cursor(Cmd, CS_CURSOR_ROWS, nullptr, CS_UNUSED, nullptr, CS_UNUSED, FFetchRows);
    Report();
    MonitorTrace("Open-Client: ct_cursor(CS_CURSOR_ROWS) - Rows : " + IntToStr(FFetchRows));
    ct_cursor(Cmd, CS_CURSOR_OPEN, nullptr, CS_UNUSED, nullptr, CS_UNUSED, CS_UNUSED);
    Report();
    MonitorTrace("Open-Client: ct_cursor(CS_CURSOR_OPEN)");
    MonitorTrace("SQL Execute : " + (FPrepared ? FStatementText : sql));
    // Parameters are bound after the open and before the send.
    if (FPrepared) BindParams(Cmd);
    int result = ct_send(Cmd);
    Report();
    for (;;) {
      try {
        // Results are read until the cursor result or a failure. A throwing Report cancels the
        // command and deallocates the cursor first.
        FRetCode = ct_results(Cmd, &FResultType);
        Report();
      } catch (...) {
        CancelCommand(Cmd);
        DeallocCursor(Cmd);
        throw;
      }
      MonitorTrace("Open-Client: ct_results");
      // The results ended without a cursor result: there are no rows to read, and Abort raises a
      // silent exception.
      if (FRetCode == CS_END_RESULTS) {
        FBoundCount = 0;
        Abort();
      }
      if (FResultType == CS_CURSOR_RESULT || FResultType == CS_CMD_FAIL || FRetCode == CS_FAIL ||
          FRetCode == CS_CANCELED)
        break;
    }
    // Any failure gives 0; otherwise the code from ct_send is returned.
    if (FRetCode == CS_FAIL || FRetCode == CS_CANCELED || FResultType == CS_CMD_FAIL) result = 0;
    return result;
  } catch (...) {
    FBoundCount = 0;
    throw;
  }
}

bool TCTDataSet::CheckColumnType(int DataType, const CTObjectname& ColumnName) {
  // The types that have a slot layout are accepted.
  switch (DataTypeToFieldType(DataType)) {
    case ftString:
    case ftSmallint:
    case ftInteger:
    case ftBoolean:
    case ftFloat:
    case ftCurrency:
    case ftDate:
    case ftTime:
    case ftDateTime: return true;
    default: break;
  }
  const String message = "Fieldtype \"" + UpperCase(DataTypeName(DataType)) + "\" of field \"" + ColumnName.str() +
                         "\" not supported";
  MonitorTrace(message);
  const bool designing = ComponentState().Contains(csDesigning);
  // Raises unless the form is being designed or TypeErrCont is set. When it does not raise, the
  // column is skipped.
  if (!designing && !FTypeErrCont) DatabaseError(message, this);
  // When shown, the box comes after the raise check, so it appears only for a column that is
  // skipped.
  if (FTypeErrShow) MessageBoxA(GetActiveWindow(), message.c_str(), "SQL Server Message", MB_ICONEXCLAMATION);
  return false;
}

void TCTDataSet::DescribeAndBindColumns(CS_COMMAND* Cmd, bool NativeBind, ColData& Columns, RecData& Binds,
                                        int& Count) {
  CS_INT n = 0;
  // A failed count reads as zero columns.
  if (ct_res_info(Cmd, CS_NUMDATA, &n, CS_UNUSED, nullptr) != CS_SUCCEED) n = 0;
  Report();
  MonitorTrace("Open-Client: ct_res_info(CS_NUMDATA) - Number of columns : " + IntToStr(n));
  // The old buffers are freed before assign drops their pointers.
  FreeColumnBinds(Binds, static_cast<int>(Binds.size()) - 1);
  // Index 0 is unused in both vectors.
  Columns.assign(static_cast<std::size_t>(n) + 1, CS_COLUMN_DATA{});
  Binds.assign(static_cast<std::size_t>(n) + 1, CS_RECORD_DATA{});
  Count = n;
  int k = 0;
  // The server's number of each accepted column: a skipped column before
  // it makes the two differ, and ct_describe wants the server's.
  std::vector<CS_INT> serverColumns(1, 0);
  // c is the server's number for the column, k the number for accepted columns.
  for (int c = 1; c <= n; ++c) {
    CS_DATAFMT described{};
    // A failed describe stops the loop: later columns stay unbound.
    if (ct_describe(Cmd, c, &described) != CS_SUCCEED) break;
    MonitorTrace("Open-Client: ct_describe");
    const String name = DescribedName(described);
    // A rejected column does not advance k, so the accepted columns stay packed from 1.
    if (!CheckColumnType(described.datatype, name)) continue;
    ++k;
    serverColumns.push_back(c);
    CS_COLUMN_DATA& column = Columns[static_cast<std::size_t>(k)];
    column.Name = name;
    column.NameLen = described.namelen;
    column.MaxLength = described.maxlength;
    column.Scale = described.scale;
    column.Precision = described.precision;
    column.DataType = described.datatype;
    column.Format = described.format;
    column.UserType = described.usertype;
    column.Status = described.status;
    const CS_INT width = CSDisplayLength(described);
    CS_RECORD_DATA& bind = Binds[static_cast<std::size_t>(k)];
    bind.TextLength = width;
    CS_DATAFMT format = described;
    // One byte more than the display width, for the terminating zero.
    format.maxlength = width + 1;
    format.count = 1;
    CS_VOID* target;
    if (!NativeBind) {
      format.datatype = CS_CHAR_TYPE;
      format.format = CS_FMT_NULLTERM;
      // The text buffer has width + 2 bytes, zeroed.
      bind.Buffer = new CS_CHAR[static_cast<std::size_t>(width) + 2]();
      target = bind.Buffer;
    } else {
      // Character columns arrive as zero-terminated text whatever code the
      // server describes them by, so a cached slot never holds a length.
      if (IsCharType(described.datatype)) {
        format.datatype = CS_CHAR_TYPE;
        format.format = CS_FMT_NULLTERM;
      }
      // At least the size of CS_NUMERIC, so a numeric bound natively fits even when its display
      // width is smaller.
      bind.NativeBuffer = new char[static_cast<std::size_t>(std::max<CS_INT>(width + 1, sizeof(CS_NUMERIC)))]();
      target = bind.NativeBuffer;
    }
    // Binds the server's column c into accepted slot k.
    ct_bind(Cmd, c, &format, target, &bind.DataLength, &bind.Indicator);
    MonitorTrace("Open-Client: ct_bind - Column Name : " + name);
  }
  Count = k;
  // The server numbers are kept for the dataset's own columns only, not for status columns.
  if (&Columns == &FColumns) FServerColumns = std::move(serverColumns);
  FStoreKinds.clear();  // planned again for the new bindings
  // The vectors are cut to the accepted columns.
  Columns.resize(static_cast<std::size_t>(k) + 1);
  Binds.resize(static_cast<std::size_t>(k) + 1);
}

void TCTDataSet::FreeColumnBinds(RecData& Binds, int Count) {
  // Bounded by both Count and the vector's size. The pointers are nulled, so a second call frees
  // nothing twice.
  for (int i = 1; i <= Count && i < static_cast<int>(Binds.size()); ++i) {
    delete[] Binds[static_cast<std::size_t>(i)].Buffer;
    delete[] static_cast<char*>(Binds[static_cast<std::size_t>(i)].NativeBuffer);
    Binds[static_cast<std::size_t>(i)].Buffer = nullptr;
    Binds[static_cast<std::size_t>(i)].NativeBuffer = nullptr;
  }
}

void TCTDataSet::AllocCommand(CS_COMMAND*& Cmd) {
  // An empty or unknown database name leaves Cmd unchanged.
  if (FDbName.empty()) return;
  TCTLibDatabase* db = FindDatabase(FDbName);
  if (!db) return;
  FConnection = db->Connection();
  FContext = db->Context();
  // The handles are refreshed on each allocation; a failed allocation leaves a null command.
  if (ct_cmd_alloc(FConnection, &Cmd) != CS_SUCCEED) Cmd = nullptr;
  MonitorTrace("Open-Client: ct_cmd_alloc");
}

void TCTDataSet::AttachDatabaseHandles() {
  if (TCTLibDatabase* db = FindDatabase(FDbName)) {
    FConnection = db->Connection();
    FContext = db->Context();
  }
}

// ---------------------------------------------------------------------------
// Fetching

int TCTDataSet::FetchRow(CS_COMMAND* Cmd, std::int16_t Mode) {
  // Mode 1 is the row cursor's path, which tracks FMoreRows. Once the rows have ended it fetches
  // nothing more.
  if (Mode == 1 && !FMoreRows) return 0;
  // No command counts as the end of the rows.
  if (!Cmd) {
    if (Mode == 1) FMoreRows = false;
    return 0;
  }
  CS_INT rows = 0;
  FFetchRetCode = ct_fetch(Cmd, CS_UNUSED, CS_UNUSED, CS_UNUSED, &rows);
  if (FMonitor) MonitorTrace("Open-Client: ct_fetch");  // the text is made only when it is sent
  if (FFetchRetCode == CS_SUCCEED) return FFetchRetCode;
  // Any result other than success ends the rows.
  if (Mode == 1) FMoreRows = false;
  // Only the row cursor gets its remaining results read and its failure recorded.
  const bool rowCursor = Cmd == FRowCommand;
  try {
    if (FFetchRetCode == CS_END_DATA) {
      // The rows also end where the server met an error (a value that
      // cannot be converted); its message comes with the results after
      // them. It is reported here, so that a dataset cut short never shows
      // as complete and the message is not left for the next statement.
      if (rowCursor) {
        // The results after the rows are read so that their error message is reported now.
        ReadRemainingResults(Cmd);
        Report();
      }
      return FFetchRetCode;
    }
    // A failed fetch (a lost connection, a row the library cannot deliver)
    // is an error too.
    if (rowCursor) {
      // After a failed fetch the cursor closes and the known count drops to the fetched rows, so
      // moves stop at the last good row.
      CloseRowCursor();
      FKnownCount = FFetchedCount;
    }
    Report();
    // Raises into the catch below, which records the failure.
    DatabaseError("ct_fetch Failed", this);
  } catch (...) {
    if (rowCursor) {
      // Every later move that needs more rows raises this again, until
      // the dataset is closed.
      FFetchFailure = std::current_exception();
      CloseRowCursor();
      FKnownCount = FFetchedCount;
    }
    throw;
  }
}

void TCTDataSet::ReadRemainingResults(CS_COMMAND* Cmd) {
  CS_INT type = 0;
  while (ct_results(Cmd, &type) == CS_SUCCEED) {
  }
}

void TCTDataSet::RaiseFetchFailure() {
  if (FFetchFailure) std::rethrow_exception(FFetchFailure);
}

void TCTDataSet::PrefetchOneRow() {
  // Not a move: a failure here is kept for the next move to raise, so that
  // an insert or a delete (already written to the server by a descendant)
  // is never half done in the cache.
  if (FFetchFailure) return;
  try {
    FetchUpTo(FFetchedCount);
  } catch (...) {
    // A failure already recorded by FetchRow is swallowed here; any other error is passed on.
    if (!FFetchFailure) throw;
  }
}

void TCTDataSet::CloseRowCursor() {
  try {
    CloseCommand(FRowCommand);
  } catch (...) {
    // The cursor's end is best effort once its rows have failed.
  }
  if (FRowCommand) {
    ct_cmd_drop(FRowCommand);
    FRowCommand = nullptr;
  }
}

int TCTDataSet::FetchUpTo(int Index) {
  // Returns 0 both for a row already cached and for an end reached; GetRecord calls it only for an
  // index past the cache.
  if (Index < FFetchedCount) return 0;
  // A recorded failure raises before any fetch.
  RaiseFetchFailure();
  TSQLWaitCursor wait;
  // Fetches one row at a time until Index is cached: index 5 with 3 rows fetched fetches rows 3, 4
  // and 5.
  while (Index >= FFetchedCount) {
    if (FetchRow(FRowCommand, 1) != CS_SUCCEED) {
      CloseRowCursor();
      FKnownCount = FFetchedCount;
      return 0;
    }
    StoreFetchedRow();
    ++FFetchedCount;
    FKnownCount = FFetchedCount;
  }
  return 1;
}

void TCTDataSet::InternalLast() {
  // Fetches every remaining row, raising first if the rows have already failed.
  RaiseFetchFailure();
  TSQLWaitCursor wait;
  // The known count is fixed at the fetched rows while fetching, and again on failure.
  FKnownCount = FFetchedCount;
  try {
    while (FetchRow(FRowCommand, 1) == CS_SUCCEED) {
      StoreFetchedRow();
      ++FFetchedCount;
    }
  } catch (...) {
    FKnownCount = FFetchedCount;
    throw;
  }
  CloseRowCursor();
  FMoreRows = false;
  FKnownCount = FFetchedCount;
  // One past the last row, from where gmPrior reads the last row.
  FCurrentIndex = FFetchedCount;
}

// Chooses once per binding how each column's native bytes become its slot value, instead of
// deciding again for every row.
void TCTDataSet::PlanStore() {
  FStoreKinds.assign(static_cast<std::size_t>(FBoundCount) + 1, skNone);
  for (int i = 1; i <= FBoundCount; ++i) {
    const CS_INT type = FColumns[static_cast<std::size_t>(i)].DataType;
    TStoreKind kind = skNone;
    switch (GetColumnFieldType(static_cast<std::uint8_t>(i))) {
      case ftString: kind = skString; break;
      // A tinyint arrives as one unsigned byte, a smallint as two.
      case ftSmallint: kind = type == CS_TINYINT_TYPE ? skTinyint : skSmallint; break;
      case ftInteger: kind = skInteger; break;
      case ftBoolean: kind = skBit; break;
      // A float or real bound natively is the double itself; other numbers
      // go through the conversion.
      case ftFloat:
      case ftCurrency:
        // Numeric, decimal and money columns go through the library's conversion to float.
        kind = type == CS_FLOAT_TYPE ? skFloat : type == CS_REAL_TYPE ? skReal : skConvertFloat;
        break;
      case ftDateTime: kind = type == CS_DATETIME_TYPE ? skDateTime : skConvertDateTime; break;
      default: break;
    }
    FStoreKinds[static_cast<std::size_t>(i)] = kind;
  }
}

void TCTDataSet::StoreFetchedRow() {
  // Plans again when the number of bound columns changes, or after DescribeAndBindColumns has
  // cleared the plan.
  if (FStoreKinds.size() != static_cast<std::size_t>(FBoundCount) + 1) PlanStore();
  // The scratch row starts zeroed, so slots that are not written hold zeros.
  FRowScratch.assign(static_cast<std::size_t>(FRecordSize), '\0');
  const bool tracing = FMonitor && Owner();
  // Columns beyond the field definitions are not stored.
  const int columns = std::min(FBoundCount, FieldDefs().Count());
  for (int i = 1; i <= columns; ++i) {
    const CS_RECORD_DATA& bind = FBinds[static_cast<std::size_t>(i)];
    char* slot = FRowScratch.data() + FieldOffset(i);
    const int width = FieldDataSize(i);
    // An indicator of -1 means the value is null.
    const bool isNull = bind.Indicator == -1;
    slot[width] = isNull ? 1 : 0;
    const auto* native = static_cast<const char*>(bind.NativeBuffer);
    String shown = "NULL";
    if (!isNull && native) {
      switch (FStoreKinds[static_cast<std::size_t>(i)]) {
        case skString: {
          // At most width - 1 bytes, so the zeroed scratch keeps a terminating zero: varchar(30)
          // copies at most 30 bytes into its 31-byte slot.
          const std::size_t length = strnlen(native, static_cast<std::size_t>(width - 1));
          std::memcpy(slot, native, length);
          if (tracing && length) shown = String(native, length);
          break;
        }
        case skTinyint:
        case skSmallint: {
          std::int16_t v = 0;
          // An unsigned byte keeps 255 as 255.
          if (FStoreKinds[static_cast<std::size_t>(i)] == skTinyint)
            v = static_cast<std::uint8_t>(native[0]);
          else
            std::memcpy(&v, native, 2);
          std::memcpy(slot, &v, 2);
          if (tracing) shown = IntToStr(v);
          break;
        }
        case skInteger: {
          std::int32_t v = 0;
          std::memcpy(&v, native, 4);
          std::memcpy(slot, &v, 4);
          if (tracing) shown = IntToStr(v);
          break;
        }
        case skBit: {
          // Any non-zero byte becomes 1.
          const std::int16_t v = native[0] != 0 ? 1 : 0;
          std::memcpy(slot, &v, 2);
          if (tracing) shown = IntToStr(v);
          break;
        }
        case skFloat:
        case skReal:
        case skConvertFloat: {
          double v = 0;
          if (FStoreKinds[static_cast<std::size_t>(i)] == skFloat) {
            std::memcpy(&v, native, 8);
          } else if (FStoreKinds[static_cast<std::size_t>(i)] == skReal) {
            float r = 0;
            std::memcpy(&r, native, 4);
            v = r;
          } else {
            // ct_describe needs the server's column number, not the bound index.
            const std::vector<char> value = ConvertColumnValue(FRowCommand, ServerColumnOf(i), native, CS_FLOAT_TYPE);
            std::memcpy(&v, value.data(), 8);
          }
          std::memcpy(slot, &v, 8);
          if (tracing) shown = FloatToStr(v);
          break;
        }
        case skDateTime:
        case skConvertDateTime: {
          double msecs = 0;
          if (FStoreKinds[static_cast<std::size_t>(i)] == skDateTime) {
            // The bound value is the library's date-time: its days and
            // three-hundredths give the milliseconds exactly, as the
            // conversion through its text would.
            CS_DATETIME value{};
            std::memcpy(&value, native, sizeof value);
            // Exact, with no text conversion in between.
            msecs = LibraryDateTimeToMSecs(value);
          } else {
            const std::vector<char> text = ConvertColumnValue(FRowCommand, ServerColumnOf(i), native, CS_CHAR_TYPE);
            // The text is turned into a library date-time, then into milliseconds rounded to whole
            // ones.
            msecs = std::round(DateTimeToMSecs(TextToDateTime(FRowCommand, ServerColumnOf(i), String(text.data()))));
          }
          std::memcpy(slot, &msecs, 8);
          if (tracing) shown = DateTimeToStr(MSecsToDateTime(msecs));
          break;
        }
        case skNone: break;
      }
    }
    if (tracing) {
      const CS_COLUMN_DATA& column = FColumns[static_cast<std::size_t>(i)];
      MonitorTrace("SQL Data Out: Column = " + IntToStr(i) + ", Name = " + column.Name + ", Type = " +
                   GetColumnTypeName(static_cast<std::uint8_t>(i)) + ", Precision = " + IntToStr(column.Precision) +
                   ", Scale = " + IntToStr(column.Scale) + ", Data = " + shown);
    }
  }
  // The row is appended at FFetchedCount; the caller raises the count.
  AppendCachedRecord(FRowScratch.data());
}

int TCTDataSet::ServerColumnOf(int Bound) const {
  // With server columns 1 and 3 bound as 1 and 2 (column 2 skipped), ServerColumnOf(2) gives 3. A
  // number outside the table is returned as it is.
  return Bound > 0 && Bound < static_cast<int>(FServerColumns.size()) ? FServerColumns[static_cast<std::size_t>(Bound)]
                                                                      : Bound;
}

TDateTime TCTDataSet::TextToDateTime(CS_COMMAND* Cmd, int Column, const String& Text) {
  CS_DATAFMT source{};
  CS_DATAFMT destination{};
  source.datatype = CS_CHAR_TYPE;
  source.maxlength = static_cast<CS_INT>(Text.size());
  destination.datatype = CS_DATETIME_TYPE;
  destination.maxlength = sizeof(CS_DATETIME);
  CS_DATETIME value{};
  CS_INT length = 0;
  // Converts the text into the library's date-time, whose days and ticks then give the
  // milliseconds.
  cs_convert(FContext, &source, const_cast<char*>(Text.c_str()), &destination, &value, &length);
  // Milliseconds are kept, and a time before 30 December 1899 runs forward
  // from its own day's midnight.
  return MSecsToDateTime(LibraryDateTimeToMSecs(value));
}

std::vector<char> TCTDataSet::ConvertColumnValue(CS_COMMAND* Cmd, int Column, const void* Data, int DataType) {
  CS_DATAFMT source{};
  CS_DATAFMT destination{};
  // Source and destination both start from the column's description; only the destination's type
  // and format change.
  ct_describe(Cmd, Column, &source);
  ct_describe(Cmd, Column, &destination);
  destination.datatype = DataType;
  destination.format = CS_FMT_UNUSED;
  std::size_t size;
  // A date-time source gets a 60-byte zero-terminated text buffer. Other sources get at least
  // their own maximum length, and at least 8 bytes for float.
  if (source.datatype == CS_DATETIME_TYPE || source.datatype == CS_DATETIME4_TYPE) {
    size = 60;
    destination.format = CS_FMT_NULLTERM;
  } else {
    size = static_cast<std::size_t>(std::max<CS_INT>(source.maxlength, DataType == CS_FLOAT_TYPE ? 8 : 1));
    if (DataType == CS_CHAR_TYPE || DataType == CS_VARCHAR_TYPE) destination.format = CS_FMT_NULLTERM;
  }
  // The buffer has at least 8 bytes plus one zero byte, enough for a double.
  size = std::max<std::size_t>(size, 8);
  destination.maxlength = static_cast<CS_INT>(size);
  std::vector<char> buffer(size + 1, '\0');
  CS_INT length = 0;
  cs_convert(FContext, &source, const_cast<void*>(Data), &destination, buffer.data(), &length);
  return buffer;
}

// Turns a double into zero-terminated text of up to 1024 characters.
std::vector<char> TCTDataSet::FloatToServerText(CS_COMMAND* Cmd, int Column, double Value) {
  CS_DATAFMT source{};
  source.datatype = CS_FLOAT_TYPE;
  source.maxlength = 8;
  source.format = CS_FMT_UNUSED;
  source.count = 1;
  CS_DATAFMT destination{};
  destination.datatype = CS_CHAR_TYPE;
  destination.format = CS_FMT_NULLTERM;
  destination.maxlength = 1024;
  std::vector<char> buffer(1025, '\0');
  CS_INT length = 0;
  cs_convert(FContext, &source, &Value, &destination, buffer.data(), &length);
  return buffer;
}

// ---------------------------------------------------------------------------
// Column accessors

String TCTDataSet::DataTypeName(int DataType) { return CSTypeName(DataType); }

// The mapping goes by type name. Binary, text and image map to types that CheckColumnType rejects,
// as do names not listed here.
TFieldType TCTDataSet::DataTypeToFieldType(int DataType) {
  const String name = DataTypeName(DataType);
  if (name == "char" || name == "varchar") return ftString;
  if (name == "tinyint" || name == "smallint") return ftSmallint;
  if (name == "int") return ftInteger;
  if (name == "bit") return ftBoolean;
  if (name == "real" || name == "float" || name == "numeric" || name == "decimal") return ftFloat;
  if (name == "money" || name == "smallmoney") return ftCurrency;
  if (name == "datetime" || name == "smalldatetime") return ftDateTime;
  if (name == "binary" || name == "varbinary") return ftVarBytes;
  if (name == "text") return ftMemo;
  if (name == "image") return ftBlob;
  return ftUnknown;
}

namespace {
const CS_COLUMN_DATA* ColumnAt(const ColData& columns, int count, std::uint8_t index) {
  // Valid indexes run from 1 to the bound count and must lie within the vector.
  if (index < 1 || index > count || index >= columns.size()) return nullptr;
  return &columns[index];
}
}  // namespace

String TCTDataSet::GetColumnName(std::uint8_t Index) const {
  const CS_COLUMN_DATA* c = ColumnAt(FColumns, FBoundCount, Index);
  return c ? c->Name : String();
}
int TCTDataSet::GetColumnMaxLength(std::uint8_t Index) const {
  const CS_COLUMN_DATA* c = ColumnAt(FColumns, FBoundCount, Index);
  return c ? c->MaxLength : 0;
}
String TCTDataSet::GetColumnTypeName(std::uint8_t Index) const {
  const CS_COLUMN_DATA* c = ColumnAt(FColumns, FBoundCount, Index);
  return c ? DataTypeName(c->DataType) : String();
}
TCTColumnStatus TCTDataSet::GetColumnStatusSet(std::uint8_t Index) const {
  const CS_COLUMN_DATA* c = ColumnAt(FColumns, FBoundCount, Index);
  return ColumnStatusOf(c ? c->Status : 0);
}
TFieldType TCTDataSet::GetColumnFieldType(std::uint8_t Index) const {
  const CS_COLUMN_DATA* c = ColumnAt(FColumns, FBoundCount, Index);
  return c ? DataTypeToFieldType(c->DataType) : ftUnknown;
}
int TCTDataSet::ColumnDisplayLength(std::uint8_t Index) const {
  const CS_COLUMN_DATA* c = ColumnAt(FColumns, FBoundCount, Index);
  return c ? CSDisplayLength(c->DataType, c->MaxLength, c->NameLen) : 0;
}

int TCTDataSet::ColumnIndexOfField(const TField* Field) const {
  // Finds the column by exact name; 0 means none.
  for (int i = 1; i <= FBoundCount && i < static_cast<int>(FColumns.size()); ++i)
    if (FColumns[static_cast<std::size_t>(i)].Name == Field->FieldName()) return i;
  return 0;
}

// ---------------------------------------------------------------------------
// Cursor commands

TCTCursorStatus TCTDataSet::GetCursorStatus(CS_COMMAND* Cmd) {
  // A null command or a failed query reads as no status.
  CS_INT bits = CS_CURSTAT_NONE;
  if (!Cmd || ct_cmd_props(Cmd, CS_GET, CS_CUR_STATUS, &bits, CS_UNUSED, nullptr) != CS_SUCCEED)
    bits = CS_CURSTAT_NONE;
  return CursorStatusOf(bits);
}

void TCTDataSet::GetCursorName(CS_COMMAND* Cmd, String& CursorNameOut) {
  // Only an open cursor's name is read; otherwise CursorNameOut is left unchanged.
  if (!GetCursorStatus(Cmd).Contains(ccsOpen)) return;
  char name[1025] = {};
  CS_INT length = 0;
  if (ct_cmd_props(Cmd, CS_GET, CS_CUR_NAME, name, 1024, &length) == CS_SUCCEED) CursorNameOut = BufferText(name, 1024);
}

// Drains the pending results, then cancels everything on the command. A null command is ignored.
void TCTDataSet::CancelCommand(CS_COMMAND* Cmd) {
  if (!Cmd) return;
  CS_INT type = 0;
  while (ct_results(Cmd, &type) == CS_SUCCEED) {
  }
  ct_cancel(nullptr, Cmd, CS_CANCEL_ALL);
}

// An open cursor is closed with deallocation, and the command is dropped and nulled. A cursor that
// is only declared is deallocated and its command kept. Otherwise the command is only cancelled.
void TCTDataSet::CloseCommand(CS_COMMAND*& Cmd) {
  if (!Cmd) return;
  CancelCommand(Cmd);
  const TCTCursorStatus status = GetCursorStatus(Cmd);
  CS_INT type = 0;
  if (status.Contains(ccsOpen)) {
    CancelCommand(Cmd);
    ct_cursor(Cmd, CS_CURSOR_CLOSE, nullptr, CS_UNUSED, nullptr, CS_UNUSED, CS_DEALLOC);
    ct_send(Cmd);
    while (ct_results(Cmd, &type) == CS_SUCCEED) {
    }
    MonitorTrace("Open-Client: ct_cursor(CS_CURSOR_CLOSE)");
    CancelCommand(Cmd);
    ct_cmd_drop(Cmd);
    MonitorTrace("Open-Client: ct_cmd_drop");
    Cmd = nullptr;
  } else if (status.Contains(ccsDeclared)) {
    // A declared cursor is deallocated; the command itself stays.
    ct_cursor(Cmd, CS_CURSOR_DEALLOC, nullptr, CS_UNUSED, nullptr, CS_UNUSED, CS_UNUSED);
    ct_send(Cmd);
    while (ct_results(Cmd, &type) == CS_SUCCEED) {
    }
    MonitorTrace("Open-Client: ct_cursor(CS_CURSOR_DEALLOC)");
    CancelCommand(Cmd);
  }
}

void TCTDataSet::DeallocCursor(CS_COMMAND* Cmd) {
  if (!Cmd) return;
  CancelCommand(Cmd);
  // Only a closed cursor is deallocated.
  if (!GetCursorStatus(Cmd).Contains(ccsClosed)) return;
  ct_cursor(Cmd, CS_CURSOR_DEALLOC, nullptr, CS_UNUSED, nullptr, CS_UNUSED, CS_UNUSED);
  ct_send(Cmd);
  CS_INT type = 0;
  while (ct_results(Cmd, &type) == CS_SUCCEED) {
  }
  MonitorTrace("Open-Client: ct_cursor(CS_CURSOR_DEALLOC)");
  CancelCommand(Cmd);
}

// ---------------------------------------------------------------------------
// Closing

void TCTDataSet::InternalClose() {
  // The row cursor goes first, then the description command, the binds, the fields, the cache, the
  // layout tables and the recorded failure, and last the prepared statement.
  CloseRowCursor();
  if (FColumnCommand) {
    ct_cmd_drop(FColumnCommand);
    FColumnCommand = nullptr;
  }
  FreeColumnBinds(FBinds, static_cast<int>(FBinds.size()) - 1);
  FBoundCount = 0;
  FCursorOpen = false;
  BindFields(false);
  DestroyFields();
  FRecords.Clear();
  FOldRecord.Clear();
  FKnownCount = 0;
  FCurrentIndex = -1;
  FRecordSize = 0;
  FSlotOffsets.clear();
  FSlotWidths.clear();
  FStoreKinds.clear();
  FServerColumns.clear();
  FFetchedCount = 0;
  FMoreRows = false;
  FFetchFailure = nullptr;
  // The prepared statement is released on every close.
  if (FPrepared) UnPrepare();
}

// ---------------------------------------------------------------------------
// Statements and parameters

TParam* TCTDataSet::ParamByName(const String& ParamName) {
  // A missing list and a missing name raise the same error.
  if (!FParams) DatabaseErrorFmt(dbtext::ParamNotFound, {ParamName}, this);
  TParam* param = FParams->FindParam(ParamName);
  if (!param) DatabaseErrorFmt(dbtext::ParamNotFound, {ParamName}, this);
  return param;
}

void TCTDataSet::BindParams(CS_COMMAND* Cmd) {
  if (!FParams) return;
  for (int i = 0; i < FParams->Count(); ++i) {
    TParam* param = (*FParams)[i];
    // Result parameters are values that the server returns, so they are not sent.
    if (param->ParamType() == ptResult) continue;
    std::vector<char> value;
    CS_INT datatype = 0;
    auto put = [&value](const void* data, std::size_t size) {
      value.assign(static_cast<const char*>(data), static_cast<const char*>(data) + size);
    };
    // A null parameter sends a zero value with indicator -1.
    const bool isNull = param->IsNull();
    switch (param->DataType()) {
      case ftString: {
        datatype = CS_CHAR_TYPE;
        const String text = isNull ? String() : param->AsString();
        value.assign(text.begin(), text.end());
        break;
      }
      case ftSmallint: {
        datatype = CS_SMALLINT_TYPE;
        const int whole = isNull ? 0 : param->AsInteger();
        // Refused as a smallint field refuses it, rather than sent cut to 16 bits.
        if (whole < INT16_MIN || whole > INT16_MAX)
          throw ERangeError(IntToStr(whole) + " is not a valid value for parameter '" + param->Name() +
                            "'. The allowed range is " + IntToStr(INT16_MIN) + " to " + IntToStr(INT16_MAX));
        // Within range, the narrowing keeps the value.
        const auto v = static_cast<std::int16_t>(whole);
        put(&v, 2);
        break;
      }
      case ftInteger: {
        datatype = CS_INT_TYPE;
        const std::int32_t v = isNull ? 0 : param->AsInteger();
        put(&v, 4);
        break;
      }
      case ftBoolean: {
        datatype = CS_BIT_TYPE;
        const std::int16_t v = !isNull && param->AsBoolean() ? 1 : 0;
        put(&v, 2);
        break;
      }
      case ftFloat:
      case ftCurrency: {
        datatype = CS_FLOAT_TYPE;
        const double v = isNull ? 0 : param->AsFloat();
        put(&v, 8);
        break;
      }
      case ftDateTime: {
        datatype = CS_DATETIME_TYPE;
        // A null date-time sends a zeroed value.
        const CS_DATETIME v = isNull ? CS_DATETIME{} : LibraryDateTime(param->AsDateTime());
        put(&v, sizeof v);
        break;
      }
      case ftUnknown:
        // The prepared statement is released before the error is raised.
        UnPrepare();
        DatabaseError("Parameter \"" + param->Name() + "\" has an Unknown data type", this);
      default:
        DatabaseError("Datatype of parameter \"" + param->Name() + "\" not supported!", this);
    }
    // One member format is reused for each parameter: type, length and count.
    FParamFmt = CS_DATAFMT{};
    FParamFmt.datatype = datatype;
    FParamFmt.maxlength = static_cast<CS_INT>(value.size());
    FParamFmt.count = 1;
    // Input and input-output parameters are sent as input values, output parameters as return
    // values.
    if (param->ParamType() == ptInput || param->ParamType() == ptInputOutput) FParamFmt.status = CS_INPUTVALUE;
    if (param->ParamType() == ptOutput) FParamFmt.status = CS_RETURN;
    // An empty value passes "" rather than a null pointer.
    ct_param(Cmd, &FParamFmt, value.empty() ? "" : value.data(), static_cast<CS_INT>(value.size()),
             static_cast<CS_SMALLINT>(isNull ? -1 : 0));
    Report();
    MonitorTrace("Open-Client: ct_param : Column = " + param->Name());
  }
}

// Allocates a command, executes the prepared statement or sends the SQL as a language command,
// then walks the results. Status results read the return status, command successes give the row
// count, a failed command aborts, and row results are fetched and dropped.
int TCTDataSet::ExecuteCommand(const String& SQL, int& RowsAffected) {
  RowsAffected = 0;
  FRowCountReported = false;
  const TCursor savedCursor = Screen->Cursor();
  int result = 0;
  // Drops the command and resets the screen cursor; it runs on every path.
  auto finish = [&] {
    if (FExecCommand) {
      CancelCommand(FExecCommand);
      ct_cmd_drop(FExecCommand);
      FExecCommand = nullptr;
      MonitorTrace("Open-Client: ct_cmd_drop");
    }
    Screen->SetCursor(savedCursor);
    Screen->SetCursor(crDefault);
  };
  try {
    if (ct_cmd_alloc(FConnection, &FExecCommand) != CS_SUCCEED) FExecCommand = nullptr;
    MonitorTrace("Open-Client: ct_cmd_alloc");
    Report();
    // A failed allocation returns 0 without raising.
    if (!FExecCommand) {
      finish();
      return 0;
    }
    if (FPrepared) {
      result = ct_dynamic(FExecCommand, CS_EXECUTE, FPrepId.c_str(), CS_NULLTERM, nullptr, CS_UNUSED);
      // The parameters are bound after the execute call, and before the send.
      BindParams(FExecCommand);
    } else {
      result = ct_command(FExecCommand, CS_LANG_CMD, SQL.c_str(), CS_NULLTERM, CS_UNUSED);
    }
    MonitorTrace("SQL Execute: " + SQL);
    Report();
    result = ct_send(FExecCommand);
    Report();
    MonitorTrace("Open-Client: ct_send");
    CS_RETCODE code = ct_results(FExecCommand, &FResultType);
    result = code;
    Report();
    MonitorTrace("Open-Client: ct_results");
    while (code == CS_SUCCEED) {
      switch (FResultType) {
        // Reads the return status; a negative one can abort the statement.
        case CS_STATUS_RESULT: FetchReturnStatus(FExecCommand, true); break;
        case CS_CMD_SUCCEED: {
          CS_INT count = -1;
          ct_res_info(FExecCommand, CS_ROW_COUNT, &count, CS_UNUSED, nullptr);
          // A count of -1 means the server reported none, and RowsAffected stays as it was.
          if (count >= 0) {
            MonitorTrace("Open-Client: ct_res_info(CS_ROW_COUNT) - RowCount : " + IntToStr(count));
            RowsAffected = count;
            FRowCountReported = true;
          }
          break;
        }
        // Abort raises, so a failed command ends the walk.
        case CS_CMD_FAIL:
          result = 0;
          Abort();
        case CS_ROW_RESULT:
          // Rows are read and dropped, so the next result can be reached.
          while (ct_fetch(FExecCommand, CS_UNUSED, CS_UNUSED, CS_UNUSED, nullptr) == CS_SUCCEED) {
          }
          break;
        default: break;
      }
      code = ct_results(FExecCommand, &FResultType);
      Report();
      MonitorTrace("Open-Client: ct_results");
    }
    // The returned code is the last result code, or 0 on failure or busy.
    if (code == CS_FAIL || code == CS_BUSY) result = 0;
  } catch (...) {
    finish();
    throw;
  }
  finish();
  return result;
}

// Releases any earlier statement, replaces the command, then prepares FStatementText under
// FPrepId.
void TCTDataSet::Prepare() {
  if (FPrepared) UnPrepare();
  CancelCommand(FPrepareCommand);
  if (FPrepareCommand) {
    ct_cmd_drop(FPrepareCommand);
    FPrepareCommand = nullptr;
  }
  AllocCommand(FPrepareCommand);
  if (!FPrepareCommand) DatabaseError("ct_cmd_alloc Failed", this);
  try {
    CS_RETCODE ok = ct_dynamic(FPrepareCommand, CS_PREPARE, FPrepId.c_str(), CS_NULLTERM, FStatementText.c_str(),
                               CS_NULLTERM);
    if (ok == CS_SUCCEED) ok = ct_send(FPrepareCommand);
    Report();
    MonitorTrace("Open-Client: ct_dynamic(CS_PREPARE)");
    // The statement has failed if either the call or any of its results failed.
    bool failed = ok != CS_SUCCEED;
    CS_INT type = 0;
    while (ct_results(FPrepareCommand, &type) == CS_SUCCEED) {
      if (type == CS_CMD_FAIL) failed = true;
      Report();
    }
    // Prepared only when the server took the statement: a statement it
    // refused leaves nothing that a cursor could be declared on.
    if (failed) DatabaseError("ct_dynamic(CS_PREPARE) Failed", this);
  } catch (...) {
    CancelCommand(FPrepareCommand);
    ct_cmd_drop(FPrepareCommand);
    FPrepareCommand = nullptr;
    throw;
  }
  // Set only once every result came back without a failure.
  FPrepared = true;
}

void TCTDataSet::UnPrepare() {
  if (!FPrepared) return;
  // The statement counts as released whatever the server answers, so that
  // a dataset whose deallocation failed can still be closed and edited.
  FPrepared = false;
  // The command is taken out of the member before any call, so nothing else uses it while it is
  // being released.
  CS_COMMAND* cmd = FPrepareCommand;
  FPrepareCommand = nullptr;
  std::exception_ptr failure;
  try {
    ct_dynamic(cmd, CS_DEALLOC, FPrepId.c_str(), CS_NULLTERM, nullptr, CS_UNUSED);
    ct_send(cmd);
    Report();
    MonitorTrace("Open-Client: ct_dynamic(CS_DEALLOC)");
    CS_INT type = 0;
    while (ct_results(cmd, &type) == CS_SUCCEED) Report();
  } catch (...) {
    failure = std::current_exception();
    CancelCommand(cmd);
  }
  // The command is dropped on both paths, and the failure is raised after that.
  if (cmd) ct_cmd_drop(cmd);
  if (failure) std::rethrow_exception(failure);
}

// Executes FStatementText, not FSQL, and stores the row count in FRowsAffected.
void TCTDataSet::ExecSQL() {
  CheckDbName(FDbName);
  ClearServerMsg();
  SetShowDbMessages(FShowDbMessages);
  TCTLibDatabase* db = FindDatabase(FDbName);
  if (!db->Connected()) db->Connect();
  if (!db->Connected()) DatabaseError("Can not connect", this);
  AttachDatabaseHandles();
  // The connection's handles are taken from the database first.
  ExecuteCommand(FStatementText, FRowsAffected);
}

// Binds the status column as text, fetches its single row and reads it as an integer. A negative
// status aborts when AbortOnNegative is set, for TCTTable also when the parameter count differs
// from the column count.
void TCTDataSet::FetchReturnStatus(CS_COMMAND* Cmd, bool AbortOnNegative) {
  MonitorTrace("Flow : ** Start of obtaining Return status **");
  CS_INT numData = 0;
  FRetCode = ct_res_info(Cmd, CS_NUMDATA, &numData, CS_UNUSED, nullptr);
  if (FRetCode != CS_SUCCEED) return;
  int count = 0;
  DescribeAndBindColumns(Cmd, false, FStatusColumns, FStatusBinds, count);
  ct_fetch(Cmd, CS_UNUSED, CS_UNUSED, CS_UNUSED, nullptr);
  // With no status column the text is empty, and it is not read as a number.
  const String status = count >= 1 && FStatusBinds[1].Buffer ? Trim(FStatusBinds[1].Buffer) : String();
  auto release = [&] { FreeColumnBinds(FStatusBinds, count); };
  int value = 0;
  const bool whole = TryStrToInt(status, value);
  const int paramCount = FParams ? FParams->Count() : 0;
  // The class name is compared in upper case, so the test matches TCTTable whatever the case.
  if (paramCount != count && count >= 1 && UpperCase(ClassName()) == "TCTTABLE" && whole && value < 0 &&
      AbortOnNegative) {
    release();
    Abort();
  }
  if (count >= 1 && FParams) {
    for (int i = 0; i < FParams->Count(); ++i) {
      TParam* param = (*FParams)[i];
      if (param->ParamType() != ptResult) continue;
      // The first result parameter takes the status; text that is not an integer gives 0.
      param->SetValue(Variant(whole ? value : 0));
      MonitorTrace("Result : " + status);
      if (AbortOnNegative && whole && value < 0) {
        release();
        Abort();
      }
      break;
    }
  }
  release();
  MonitorTrace("Flow : ** End of obtaining Return status **");
}

// Reads the status, drains its rows, and moves on to the next result. A parameter result fills the
// output parameters in order: with parameters [in, out, out], the two outputs take columns 1 and
// 2.
void TCTDataSet::FetchReturnParams(CS_COMMAND* Cmd) {
  FetchReturnStatus(Cmd, false);
  MonitorTrace("Flow : ** Start of obtaining Return parameters **");
  while (ct_fetch(Cmd, CS_UNUSED, CS_UNUSED, CS_UNUSED, nullptr) == CS_SUCCEED) {
  }
  // The parameters are read only when the status count succeeded.
  if (FRetCode == CS_SUCCEED) {
    ct_results(Cmd, &FResultType);
    if (FResultType != CS_PARAM_RESULT) return;
    int count = 0;
    DescribeAndBindColumns(Cmd, false, FStatusColumns, FStatusBinds, count);
    ct_fetch(Cmd, CS_UNUSED, CS_UNUSED, CS_UNUSED, nullptr);
    int k = 0;
    // k counts only output parameters, matching the column order.
    for (int i = 0; FParams && i < FParams->Count(); ++i) {
      TParam* param = (*FParams)[i];
      if (param->ParamType() != ptOutput) continue;
      ++k;
      if (k <= count && FStatusBinds[static_cast<std::size_t>(k)].Buffer)
        param->SetValue(Variant(String(FStatusBinds[static_cast<std::size_t>(k)].Buffer)));
    }
    FreeColumnBinds(FStatusBinds, count);
  }
  MonitorTrace("Flow : ** End of obtaining Return parameters **");
}
