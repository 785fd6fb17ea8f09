// TCTLibBulk and ThreadBulk: the checks and the set-up of the sides, the
// four transfers with their conversions, the data file, row selection and
// batches, the release of the sides on every way out, and the background
// run.
//
// A copy is a TBulkCopy made by each Execute: the settings as they stood,
// the two sides and the row counters. The worker of a background copy
// shares it with the component, so that a component freed from inside one
// of its copy's events leaves the copy whole; the copy then fires nothing
// more. Each side describes its columns once at its set-up; every row is
// then moved with one message check.
#include "CTLibBulk.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstring>
#include <string_view>

#include "CTLibErrorHandling.h"
#include "CTLibExceptions.h"
#include "CTLibMonitor.h"
#include "CTLibSqlText.h"
#include "CTLib_DbCheck.h"
#include "DateUtils.h"
#include "FileUtils.h"
#include "Libcs.h"
#include "OpenClientNames.h"
#include "Published.h"
#include "WinApi.h"

namespace {

[[maybe_unused]] const bool registered = [] {
  RegisterEnumIdents<TBulkDirection>({{"bdIn", bdIn}, {"bdOut", bdOut}});
  RegisterEnumIdents<TFormat>({{"bcNative", bcNative}, {"bcCharacter", bcCharacter}, {"bcNone", bcNone}});
  RegisterClass<TCTLibBulk, TComponent>("TCTLibBulk")
      .Prop("OnDbError", &TCTLibBulk::OnDbError)
      .Prop("AfterDbError", &TCTLibBulk::AfterDbError)
      .Prop("OnDbMessage", &TCTLibBulk::OnDbMessage)
      .Prop("AfterDbMessage", &TCTLibBulk::AfterDbMessage)
      .Prop("MsgDialogs", &TCTLibBulk::MsgDialogs, &TCTLibBulk::SetMsgDialogs)
      .Prop("ShowDbMessages", &TCTLibBulk::ShowDbMessages, &TCTLibBulk::SetShowDbMessages)
      .Prop("Monitor", &TCTLibBulk::Monitor, &TCTLibBulk::SetMonitor)
      .Default(false)
      .Prop("About", &TCTLibBulk::About, &TCTLibBulk::SetAbout)
      .Prop("BeforeCopy", &TCTLibBulk::BeforeCopy)
      .Prop("AfterCopy", &TCTLibBulk::AfterCopy)
      .Prop("BeforeRow", &TCTLibBulk::BeforeRow)
      .Prop("AfterRow", &TCTLibBulk::AfterRow)
      .Prop("OnBatch", &TCTLibBulk::OnBatch)
      .Prop("Format", &TCTLibBulk::Format, &TCTLibBulk::SetFormat)
      .Prop("FieldTerminator", &TCTLibBulk::FieldTerminator, &TCTLibBulk::SetFieldTerminator)
      .Prop("RowTerminator", &TCTLibBulk::RowTerminator, &TCTLibBulk::SetRowTerminator)
      .Prop("FirstRow", &TCTLibBulk::FirstRow, &TCTLibBulk::SetFirstRow)
      .Default(0u)
      .Prop("LastRow", &TCTLibBulk::LastRow, &TCTLibBulk::SetLastRow)
      .Prop("BatchSize", &TCTLibBulk::BatchSize, &TCTLibBulk::SetBatchSize)
      .Prop("ErrorFile", &TCTLibBulk::ErrorFile, &TCTLibBulk::SetErrorFile)
      .Prop("DataFile", &TCTLibBulk::DataFile, &TCTLibBulk::SetDataFile)
      .Prop("KerratDtFmt", &TCTLibBulk::KerratDtFmt, &TCTLibBulk::SetKerratDtFmt)
      .Default(false)
      .Prop("Background", &TCTLibBulk::Background, &TCTLibBulk::SetBackground)
      .Default(true)
      .Prop("GetKeys", &TCTLibBulk::GetKeys, &TCTLibBulk::SetGetKeys)
      .Default(false)
      .Prop("Direction", &TCTLibBulk::Direction, &TCTLibBulk::SetDirection)
      .Prop("DbName", &TCTLibBulk::DbName, &TCTLibBulk::SetDbName)
      .Prop("TableName", &TCTLibBulk::TableName, &TCTLibBulk::SetTableName)
      .Prop("SrcTarDbName", &TCTLibBulk::SrcTarDbName, &TCTLibBulk::SetSrcTarDbName)
      .Prop("SrcTarTableName", &TCTLibBulk::SrcTarTableName, &TCTLibBulk::SetSrcTarTableName);
  return true;
}();

// The longest data-file line a copy in reads; a longer one fails the copy
// instead of being held.
constexpr std::size_t MaxDataFileLine = std::size_t{64} << 20;
// The text of a converted value that is not character or binary data.
constexpr std::size_t ValueTextSize = 1024;
// Text and image values go whole, whatever their length: a copy out reads
// them in pieces (blk_textxfer) into room of their own size, and a copy in
// binds room that grows with the longest value met, starting here. The
// hex text of an image value is made a piece of this many bytes at a time.
constexpr CS_INT LongValueStartRoom = 4096;
constexpr std::size_t LongValuePiece = 4096;

// Text and image columns: their values are not held to a bound size.
bool IsLongType(CS_INT type) { return type == CS_TEXT_TYPE || type == CS_IMAGE_TYPE; }

// The datatype a column is bound as: character data as CS_CHAR_TYPE and
// binary data as CS_BINARY_TYPE, so that a bound buffer holds the bytes of
// the value alone; other types as they are.
CS_INT BoundType(CS_INT type) {
  switch (type) {
    case CS_CHAR_TYPE:
    case CS_LONGCHAR_TYPE:
    case CS_TEXT_TYPE:
    case CS_VARCHAR_TYPE:
      return CS_CHAR_TYPE;
    case CS_BINARY_TYPE:
    case CS_LONGBINARY_TYPE:
    case CS_IMAGE_TYPE:
    case CS_VARBINARY_TYPE:
      return CS_BINARY_TYPE;
    default:
      return type;
  }
}

// The size a value of a fixed-length type needs, 0 for the others.
CS_INT FixedSize(CS_INT type) {
  switch (type) {
    case CS_TINYINT_TYPE:
    case CS_BIT_TYPE: return 1;
    case CS_SMALLINT_TYPE: return 2;
    case CS_INT_TYPE:
    case CS_REAL_TYPE:
    case CS_DATETIME4_TYPE:
    case CS_MONEY4_TYPE: return 4;
    case CS_LONG_TYPE:
    case CS_FLOAT_TYPE:
    case CS_DATETIME_TYPE:
    case CS_MONEY_TYPE: return 8;
    case CS_NUMERIC_TYPE:
    case CS_DECIMAL_TYPE: return static_cast<CS_INT>(sizeof(CS_NUMERIC));
    default: return 0;
  }
}

// Whole numbers and floats: their text is written here, in the form
// cs_convert gives (decimal digits; the shortest digits that read back as
// the same value).
bool IsPlainNumber(CS_INT type) {
  switch (type) {
    case CS_TINYINT_TYPE:
    case CS_SMALLINT_TYPE:
    case CS_INT_TYPE:
    case CS_LONG_TYPE:
    case CS_BIT_TYPE:
    case CS_REAL_TYPE:
    case CS_FLOAT_TYPE:
      return true;
    default:
      return false;
  }
}

// The text of a bound value of a plain number type.
std::size_t PlainNumberText(CS_INT type, const char* value, char* out, std::size_t room) {
  auto load = [value](auto v) {
    std::memcpy(&v, value, sizeof v);
    return v;
  };
  std::to_chars_result r{};
  switch (type) {
    case CS_TINYINT_TYPE: r = std::to_chars(out, out + room, static_cast<unsigned>(load(CS_TINYINT{}))); break;
    case CS_BIT_TYPE: r = std::to_chars(out, out + room, load(CS_BIT{}) ? 1 : 0); break;
    case CS_SMALLINT_TYPE: r = std::to_chars(out, out + room, load(CS_SMALLINT{})); break;
    case CS_INT_TYPE: r = std::to_chars(out, out + room, load(CS_INT{})); break;
    case CS_LONG_TYPE: r = std::to_chars(out, out + room, load(CS_LONG{})); break;
    case CS_REAL_TYPE: r = std::to_chars(out, out + room, load(CS_REAL{})); break;
    default: r = std::to_chars(out, out + room, load(CS_FLOAT{})); break;
  }
  return r.ec == std::errc() ? static_cast<std::size_t>(r.ptr - out) : 0;
}

// The parts of a table name as the server reads them (OpenClientNames.h);
// false for a malformed name.
bool SplitTableName(const String& Name, std::vector<String>& Parts) {
  if (Name.find('\0') != String::npos || Name.size() > INT_MAX / 2 - 1) return false;
  std::vector<char> buffer(2 * Name.size() + 2);
  const int count = oc_name_parts(Name.c_str(), buffer.data(), static_cast<int>(buffer.size()));
  if (count == 0) return false;
  Parts.clear();
  for (const char* part = buffer.data(); Parts.size() < static_cast<std::size_t>(count); part += std::strlen(part) + 1)
    Parts.emplace_back(part);
  return true;
}

bool IsTemporaryName(const String& Name) {
  std::vector<String> parts;
  return SplitTableName(Name, parts) && !parts.back().empty() && parts.back()[0] == '#';
}

}  // namespace

bool DelimitedTableName(const String& Name, String& Delimited) {
  std::vector<String> parts;
  if (!SplitTableName(Name, parts) || parts.size() > 3 || parts.back().empty()) return false;
  Delimited.clear();
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) Delimited += '.';
    if (!parts[i].empty()) Delimited += DelimitedName(parts[i]);
  }
  return true;
}

// The datatypes whose data-file text ReadPlainNumber reads.
bool ReadsPlainNumbers(CS_INT type) { return type == CS_INT_TYPE || type == CS_FLOAT_TYPE; }

// A field of plain digits (an int: an optional minus and up to ten digits;
// a float: digits with an optional point, fraction and exponent) read into
// `out` as a value of `type`; its size, or 0 for any other text and for a
// value out of range, which cs_convert then reads and reports as it does
// every text. Both read such text to the same value: the nearest double,
// and the integer itself.
CS_INT ReadPlainNumber(CS_INT type, std::string_view text, void* out) {
  if (!ReadsPlainNumbers(type) || text.empty() || text.size() > 40) return 0;
  std::size_t at = text[0] == '-' ? 1 : 0;
  const std::size_t digits = at;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
  if (at == digits) return 0;
  if (type == CS_INT_TYPE) {
    CS_INT value = 0;
    if (at != text.size() || at - digits > 10) return 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return 0;
    std::memcpy(out, &value, sizeof value);
    return static_cast<CS_INT>(sizeof value);
  }
  if (at < text.size() && text[at] == '.') {
    ++at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
  }
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;
    const std::size_t exponent = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    if (at == exponent) return 0;
  }
  if (at != text.size()) return 0;
  CS_FLOAT value = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return 0;
  std::memcpy(out, &value, sizeof value);
  return static_cast<CS_INT>(sizeof value);
}

// ---------------------------------------------------------------------------
// A copy: its settings, its sides and its counters

struct TBulkSide {
  bool Second = false;
  String DbName;
  String TableName;
  String Delimited;
  CS_CONNECTION* Connection = nullptr;
  CS_CONTEXT* Context = nullptr;
  CS_BLKDESC* BlkDesc = nullptr;
  // blk_init succeeded and no blk_done has ended the copy yet.
  bool Open = false;
  // The side moves data-file text: its columns are bound as text, and
  // Bulk-Library converts each value to or from its column's datatype as
  // cs_convert does; on a copy in, int and float columns are bound as
  // themselves and their text read here (ReadPlainNumber).
  bool AsText = false;
  CS_INT Direction = 0;
  int ColCount = 0;
  ColData Columns;
  RecData Binds;
  std::vector<CS_DATAFMT> Described;  // blk_describe's record, by column
  std::vector<CS_DATAFMT> Formats;    // the record each column is bound with
  std::vector<std::unique_ptr<char[]>> Owned;  // the bound room, by column
  // By column: a text or image column (IsLongType); on a sending side the
  // value of the row just fetched, read in pieces.
  std::vector<bool> Long;
  std::vector<String> LongValues;
  std::vector<char> Work;  // the text of a converted value
};

struct TBulkCopy {
  explicit TBulkCopy(TCTLibBulk& bulk);

  // The component, null once it has gone from inside an event of this copy.
  TCTLibBulk* Bulk;
  bool Background = false;
  TBulkDirection Direction;
  TFormat Format;
  String FieldTerminator;
  String DataFile;
  unsigned FirstRow, LastRow, BatchSize;
  bool KerratDtFmt, GetKeys, SrcTar, PassOn;
  bool EnhErr, EnhMsg, ShowMsg, ShowErr;

  TBulkSide Main, Second;
  bool CanCopy = true;
  unsigned CurrentRow = 0;
  std::atomic<unsigned> RowsCopied{0};
  // The fields of the current data-file line: views of the reader's
  // buffer, valid until the next line is read.
  std::vector<std::string_view> Fields;
  CS_SERVERMSG MsgRecord{};
  CS_CLIENTMSG ClientRecord{};

  // Background run: an event of this copy runs on the user-interface thread
  // (read and written there only); the worker waits for that thread; the
  // worker has taken the connections over; the worker object is gone.
  bool InEvent = false;
  std::atomic<bool> WorkerOnUi{false};
  // The component's message events as a background copy's reports fire
  // them: each fires the component's handler only while the component is
  // there, so a handler that frees it is not followed by another one that
  // reads it (the report keeps the events it found for a whole report).
  TNotifyEvent MessageEvents[4];
  static TDbMessageEvents MessageEventsOf(TObject* Sender);
  std::atomic<bool> Adopted{false};
  std::atomic<bool> WorkerGone{false};

  // ---- Reporting --------------------------------------------------------------
  // The message check after a Bulk-Library call: raising on the calling
  // thread, reporting without raising on the worker.
  void Check(TBulkSide& side);
  void CheckMessages(TBulkSide& side, bool raise);
  void Error(const String& text);
  void Fire(TNotifyEvent TCTLibBulk::*event);
  void Trace(const String& text) {
    if (Bulk) Bulk->MonitorTrace(text);
  }
  template <class Step>
  void OnUi(Step step) {
    WorkerOnUi = true;
    try {
      step();
    } catch (...) {
      WorkerOnUi = false;
      throw;
    }
    WorkerOnUi = false;
  }

  // ---- Set-up -----------------------------------------------------------------
  void InitBulk();
  void InitSrcTarBulk();
  // The checks and the description of a side; the main side's and the
  // second side's by name.
  bool CheckSideDatabase(TBulkSide& side);
  bool CheckDatabase() { return CheckSideDatabase(Main); }
  bool CheckSrcTarDatabase() { return CheckSideDatabase(Second); }
  bool DescribeSideTable(TBulkSide& side);
  bool DescribeTable() { return DescribeSideTable(Main); }
  bool DescribeSrcTarTable() { return DescribeSideTable(Second); }
  void SetUpSide(TBulkSide& side, CS_INT direction);
  enum class Rule { AllocMain, CloseSide, PassOn };
  bool SetUpStep(TBulkSide& side, bool failed, Rule rule, const char* call);
  bool BindSending(TBulkSide& side);
  bool BindReceiving(TBulkSide& side);
  String BindTrace(const TBulkSide& side, const CS_DATAFMT& fmt) const;
  void CancelCommand(TBulkSide& side);
  // Ends an open side (CS_BLK_CANCEL receiving, CS_BLK_ALL sending), drops
  // its descriptor and frees its buffers; CanCopy is cleared.
  void CloseSide(TBulkSide& side);
  void CloseBulk() { CloseSide(Main); }
  void CloseSrcTarBulk() { CloseSide(Second); }
  void ReleaseAll();
  void AdoptSides();

  // ---- Transfers --------------------------------------------------------------
  void Transfer();
  void CopyFileToTable();
  void CopyTableToFile();
  void CopySrcTarToTable();
  void CopyTableToSrcTar();
  // One row fetched on a sending side, its text and image values read.
  CS_RETCODE FetchSideRow(TBulkSide& side);
  CS_RETCODE FetchRow() { return FetchSideRow(Main); }
  CS_RETCODE FetchSrcTarRow() { return FetchSideRow(Second); }
  // The current row sent into a receiving side: the data-file fields, or
  // the values just fetched on the other side.
  void SendSideRow(TBulkSide& receiving, const TBulkSide* sending);
  void SendRow() { SendSideRow(Main, SrcTar ? &Second : nullptr); }
  void SendSrcTarRow() { SendSideRow(Second, &Main); }
  bool SplitLine(std::string_view separator, std::string_view line);
  // The text of column i of the row just fetched, appended to `out`
  // (nothing for a NULL).
  void ColumnToText(TBulkSide& side, int i, String& out);
  // The main side's text of column i (its raw buffer for bcNative),
  // appended to `out`.
  void GetColumnText(int i, String& out);
  // The date-time value of a fetched datetime or smalldatetime column, in
  // the platform's numbering: whole seconds, day 0 is 30 December 1899.
  // Read from the value as it is bound, not through its text.
  static TDateTime TextToDateTime(const TBulkSide& side, int i);
  // The data-file text of the row just fetched on the main side, appended
  // to `out`: each column's text and the separator after it.
  void RowToText(String& out, const String& fieldEnd, const String& rowEnd);
  bool TextToColumn(TBulkSide& side, int i, std::string_view text);
  // Reads the text and image values of the row just fetched (blk_textxfer).
  bool ReadLongValues(TBulkSide& side);
  // The text of a fetched text or image value, appended to `out`.
  void LongValueText(TBulkSide& side, int i, String& out);
  // Makes the bound room of a receiving text or image column hold `need`
  // bytes, binding larger room when it is short; false when it cannot.
  bool MakeRoom(TBulkSide& side, int i, std::size_t need);
  // The value of column i just fetched on `sending`, converted into the
  // receiving column's bound room.
  bool CopyValue(TBulkSide& receiving, int i, const TBulkSide& sending);
  bool CopySrcTarColumn(int i) { return CopyValue(Second, i, Main); }
  void EndSide(TBulkSide& side);
  void FinalCommit(TBulkSide& side);
  bool InRange(unsigned n) const { return n >= FirstRow && (LastRow == 0 || n <= LastRow); }
  // The datatype name of a column (CSTypeName).
  static const char* ColumnTypeName(const TBulkSide& side, int i) { return CSTypeName(side.Described[i].datatype); }
  // The kind of a column the transfers tell apart: character data ("char",
  // "varchar", "text") or any other.
  enum FieldType { OtherField, CharacterField };
  static FieldType ColumnFieldType(const TBulkSide& side, int i) {
    const std::string_view name = ColumnTypeName(side, i);
    return name == "char" || name == "varchar" || name == "text" ? CharacterField : OtherField;
  }
  static bool IsCharacterColumn(const TBulkSide& side, int i) { return ColumnFieldType(side, i) == CharacterField; }
  // The room the text of a value of the column needs.
  static CS_INT TextRoom(const CS_DATAFMT& described) {
    switch (BoundType(described.datatype)) {
      case CS_CHAR_TYPE: return described.maxlength;
      case CS_BINARY_TYPE: return 2 * described.maxlength + 2;
      default: return static_cast<CS_INT>(ValueTextSize);
    }
  }
};

TDbMessageEvents TBulkCopy::MessageEventsOf(TObject* Sender) {
  auto& bulk = dynamic_cast<TCTLibBulk&>(*Sender);
  std::shared_ptr<TBulkCopy> copy = bulk.FCopy;
  if (!copy || !copy->Background || copy->WorkerGone)
    return TDbMessageEvents{&bulk.OnDbError, &bulk.AfterDbError, &bulk.OnDbMessage, &bulk.AfterDbMessage};
  TBulkCopy* state = copy.get();
  const TNotifyEvent* handlers[4] = {&bulk.OnDbError, &bulk.AfterDbError, &bulk.OnDbMessage, &bulk.AfterDbMessage};
  for (int i = 0; i < 4; ++i) {
    if (!*handlers[i]) {
      state->MessageEvents[i] = nullptr;
      continue;
    }
    state->MessageEvents[i] = [state, handler = *handlers[i]](TObject* sender) {
      if (state->Bulk) handler(sender);
    };
  }
  return TDbMessageEvents{&state->MessageEvents[0], &state->MessageEvents[1], &state->MessageEvents[2],
                          &state->MessageEvents[3]};
}

namespace {
[[maybe_unused]] const bool messageTargetRegistered = [] {
  TDbMessageTarget target = DbMessageTargetOf<TCTLibBulk>(true);
  target.Events = &TBulkCopy::MessageEventsOf;
  RegisterDbMessageTarget(typeid(TCTLibBulk), std::move(target));
  return true;
}();
}  // namespace

TBulkCopy::TBulkCopy(TCTLibBulk& bulk)
    : Bulk(&bulk),
      Direction(bulk.FDirection),
      Format(bulk.FFormat),
      FieldTerminator(bulk.FFieldTerminator),
      DataFile(bulk.FDataFile),
      FirstRow(bulk.FFirstRow),
      LastRow(bulk.FLastRow),
      BatchSize(bulk.FBatchSize),
      KerratDtFmt(bulk.FKerratDtFmt),
      GetKeys(bulk.FGetKeys),
      SrcTar(bulk.IsSrcTar()),
      PassOn(bulk.FMsgDialogs.Contains(mdEnhErr)),
      EnhErr(bulk.FEnhErr),
      EnhMsg(bulk.FEnhMsg),
      ShowMsg(bulk.FShowMsg),
      ShowErr(bulk.FShowErr) {
  Main.DbName = bulk.FDbName;
  Main.TableName = bulk.FTableName;
  Second.Second = true;
  Second.DbName = bulk.FSrcTarDbName;
  Second.TableName = bulk.FSrcTarTableName;
}

void TBulkCopy::Check(TBulkSide& side) { CheckMessages(side, !Background); }

void TBulkCopy::CheckMessages(TBulkSide& side, bool raise) {
  if (!side.Connection) return;
  if (Bulk) {
    Bulk->FErrorText.clear();
    Bulk->FMessageText.clear();
  }
  // Most checks find nothing queued: those end here, once a row.
  CS_INT queued = 0;
  if (ct_diag(side.Connection, CS_STATUS, CS_ALLMSG_TYPE, CS_UNUSED, &queued) == CS_SUCCEED && queued == 0) return;
  OnUi([&] {
    ReportDbMessages(side.Connection, MsgRecord, ClientRecord, Bulk, raise, EnhErr, EnhMsg, ShowMsg, ShowErr);
  });
}

void TBulkCopy::Error(const String& text) {
  if (!Background) throw ECTLibException(text);
  OnUi([&] {
    TThread::Synchronize(nullptr, [text] {
      MessageBoxA(GetActiveWindow(), text.c_str(), CTLibErrorCaption, MB_ICONERROR | MB_OK);
    });
  });
}

void TBulkCopy::Fire(TNotifyEvent TCTLibBulk::*event) {
  if (!Bulk || !(Bulk->*event)) return;
  if (!Background) {
    const TNotifyEvent handler = Bulk->*event;
    handler(Bulk);
    return;
  }
  OnUi([&] {
    TThread::Synchronize(nullptr, [this, event] {
      if (!Bulk || !(Bulk->*event)) return;
      // A copy: the handler may free the component that holds it.
      const TNotifyEvent handler = Bulk->*event;
      InEvent = true;
      try {
        handler(Bulk);
      } catch (...) {
        InEvent = false;
        throw;
      }
      InEvent = false;
    });
  });
}

// ---------------------------------------------------------------------------
// Set-up of the sides

bool TBulkCopy::CheckSideDatabase(TBulkSide& side) {
  TCTLibDatabase* db = FindDatabase(side.DbName);
  if (!db) {
    CheckDbName(side.DbName);
    CanCopy = false;
    return false;
  }
  side.Connection = db->Connection();
  side.Context = db->Context();
  if (!db->ConProps().Contains(cpBulk_Login)) {
    CloseSide(side);
    Error(String(side.Second ? "cpBulk_Login must be selected for SrcTar database component "
                             : "cpBulk_Login must be selected for database component ") +
          side.DbName);
    return false;
  }
  if (!db->Connected()) {
    CanCopy = false;
    Error("Not connected to server " + String(db->ServerName()));
    return false;
  }
  CancelCommand(side);
  side.Connection = db->Connection();
  side.Context = db->Context();
  return true;
}

bool TBulkCopy::DescribeSideTable(TBulkSide& side) {
  if (!side.Second) CheckDbName(side.DbName);
  if (IsTemporaryName(side.TableName)) {
    CloseSide(side);
    Error("Temporary table " + side.TableName +
          " cannot be copied in bulk: its description does not see the connection's # tables");
    return false;
  }
  if (!DelimitedTableName(side.TableName, side.Delimited)) {
    CloseSide(side);
    Error("Invalid table name " + side.TableName);
    return false;
  }
  auto query = std::make_unique<TCTLibQuery>(nullptr);
  query->SetDbName(side.DbName);
  query->SetIsCursor(GetKeys);
  query->SetSql("SELECT * FROM " + side.Delimited);
  query->DescribeColumns();
  side.ColCount = query->ColCount();
  if (side.Second && side.ColCount != Main.ColCount) {
    CloseSide(side);
    Error("Number of columns in target and source table does not match");
    return false;
  }
  side.Columns.assign(static_cast<std::size_t>(side.ColCount) + 1, CS_COLUMN_DATA{});
  for (int i = 1; i <= side.ColCount; ++i) {
    const auto c = static_cast<std::uint8_t>(i);
    CS_COLUMN_DATA& column = side.Columns[i];
    const String name = query->GetColName(c);
    column.Name = name.substr(0, Utf8PrefixLength(name, 30));
    column.NameLen = query->GetColNameLen(c);
    column.MaxLength = query->GetColMaxLength(c);
    column.Scale = query->GetColScale(c);
    column.Precision = query->GetColPrecision(c);
    column.DataType = query->GetColDataType(c);
    column.Format = query->GetColFormat(c);
    column.UserType = query->GetColUserType(c);
    column.Status = query->GetColStatus(c);
  }
  return true;
}

void TBulkCopy::CancelCommand(TBulkSide& side) {
  if (!side.BlkDesc) return;
  CS_INT rows = 0;
  if (side.Open) blk_done(side.BlkDesc, CS_BLK_CANCEL, &rows);
  side.Open = false;
  blk_drop(side.BlkDesc);
  side.BlkDesc = nullptr;
}

bool TBulkCopy::SetUpStep(TBulkSide& side, bool failed, Rule rule, const char* call) {
  bool raised = false;
  try {
    Check(side);
  } catch (...) {
    raised = true;
    if (rule == Rule::PassOn) throw;
    if (failed) {
      CloseSide(side);
      if (rule == Rule::AllocMain) throw ECTLibException("blk_alloc Failed");
      if (PassOn) throw;
    }
  }
  if (!failed) return true;
  // A failed call leaves nothing the next steps could use.
  if (!raised) {
    CloseSide(side);
    Error(String(call) + " Failed");
  }
  CloseSide(side);
  return false;
}

String TBulkCopy::BindTrace(const TBulkSide& side, const CS_DATAFMT& fmt) const {
  return String(side.Second ? "Open-Client: blk_bind  - Source/Target - Column Name : "
                            : "Open-Client: blk_bind - Column Name : ") +
         BufferText(fmt.name, sizeof fmt.name);
}

bool TBulkCopy::BindSending(TBulkSide& side) {
  std::size_t work = ValueTextSize;
  for (int i = 1; i <= Main.ColCount; ++i) {
    CS_DATAFMT fmt{};
    const CS_RETCODE described = blk_describe(side.BlkDesc, i, &fmt);
    if (!SetUpStep(side, described != CS_SUCCEED, Rule::CloseSide, "blk_describe")) return false;
    Trace("Open-Client: blk_describe");
    side.Described[i] = fmt;
    CS_DATAFMT bound = fmt;
    side.Long[i] = IsLongType(fmt.datatype);
    if (side.Long[i]) {
      // Bound without a buffer: read whole in pieces after each row.
      bound.format = CS_FMT_UNUSED;
      bound.count = 1;
      side.Formats[i] = bound;
      CS_RECORD_DATA& bind = side.Binds[i];
      if (side.AsText && fmt.datatype == CS_IMAGE_TYPE) work = std::max(work, 2 * LongValuePiece + 1);
      const CS_RETCODE rc = blk_bind(side.BlkDesc, i, &bound, nullptr, &bind.DataLength, &bind.Indicator);
      if (!SetUpStep(side, rc != CS_SUCCEED, Rule::CloseSide, "blk_bind")) return false;
      Trace(BindTrace(side, fmt));
      continue;
    }
    // A date-time written in the host's format is taken as its value.
    const bool hostDate = KerratDtFmt && (fmt.datatype == CS_DATETIME_TYPE || fmt.datatype == CS_DATETIME4_TYPE);
    if (side.AsText && !hostDate && !IsPlainNumber(fmt.datatype)) {
      bound.datatype = CS_CHAR_TYPE;
      bound.maxlength = TextRoom(fmt) + 1;
    } else {
      bound.datatype = BoundType(fmt.datatype);
      bound.maxlength = std::max(fmt.maxlength, FixedSize(fmt.datatype)) + 1;
    }
    bound.format = bound.datatype == CS_CHAR_TYPE ? CS_FMT_NULLTERM : CS_FMT_UNUSED;
    bound.count = 1;
    side.Formats[i] = bound;
    side.Owned[i] = std::make_unique<char[]>(static_cast<std::size_t>(bound.maxlength));
    CS_RECORD_DATA& bind = side.Binds[i];
    bind.Buffer = side.Owned[i].get();
    if (bound.datatype == CS_BINARY_TYPE) work = std::max(work, static_cast<std::size_t>(fmt.maxlength) * 2 + 2);
    const CS_RETCODE rc = blk_bind(side.BlkDesc, i, &bound, bind.Buffer, &bind.DataLength, &bind.Indicator);
    if (!SetUpStep(side, rc != CS_SUCCEED, Rule::CloseSide, "blk_bind")) return false;
    Trace(BindTrace(side, fmt));
  }
  side.Work.assign(work, '\0');
  return true;
}

bool TBulkCopy::BindReceiving(TBulkSide& side) {
  for (int i = 1; i <= Main.ColCount; ++i) {
    CS_DATAFMT fmt{};
    const CS_RETCODE described = blk_describe(side.BlkDesc, i, &fmt);
    if (!SetUpStep(side, described != CS_SUCCEED, Rule::PassOn, "blk_describe")) return false;
    side.Described[i] = fmt;
    CS_DATAFMT bound = fmt;
    // Whole numbers and floats of a data file are read here (ReadPlainNumber);
    // other columns take their text, which Bulk-Library converts.
    const bool text = side.AsText && !ReadsPlainNumbers(fmt.datatype);
    side.Long[i] = IsLongType(fmt.datatype);
    bound.datatype = text ? CS_CHAR_TYPE : BoundType(fmt.datatype);
    bound.maxlength = side.Long[i] ? LongValueStartRoom
                      : text       ? TextRoom(fmt)
                                   : std::max(fmt.maxlength, FixedSize(fmt.datatype));
    bound.format = bound.datatype == CS_CHAR_TYPE ? CS_FMT_NULLTERM : CS_FMT_UNUSED;
    bound.count = 1;
    side.Formats[i] = bound;
    Trace("Open-Client: blk_describe");
    side.Owned[i] = std::make_unique<char[]>(static_cast<std::size_t>(std::max<CS_INT>(bound.maxlength, 1)));
    CS_RECORD_DATA& bind = side.Binds[i];
    bind.NativeBuffer = side.Owned[i].get();
    const CS_RETCODE rc =
        blk_bind(side.BlkDesc, i, &bound, bind.NativeBuffer, &bind.DataLength, &bind.Indicator);
    if (!SetUpStep(side, rc != CS_SUCCEED, Rule::CloseSide, "blk_bind")) return false;
    bind.DataLength = bound.maxlength;
    Trace(BindTrace(side, fmt));
  }
  return true;
}

void TBulkCopy::SetUpSide(TBulkSide& side, CS_INT direction) {
  side.AsText = !SrcTar && (direction == CS_BLK_IN || Format != bcNative);
  const std::size_t size = static_cast<std::size_t>(Main.ColCount) + 1;
  side.Binds.assign(size, CS_RECORD_DATA{});
  side.Described.assign(size, CS_DATAFMT{});
  side.Formats.assign(size, CS_DATAFMT{});
  side.Owned.clear();
  side.Owned.resize(size);
  side.Long.assign(size, false);
  side.LongValues.assign(size, String());

  const CS_RETCODE allocated = blk_alloc(side.Connection, BLK_VERSION_100, &side.BlkDesc);
  if (allocated != CS_SUCCEED) side.BlkDesc = nullptr;
  if (!SetUpStep(side, allocated != CS_SUCCEED, side.Second ? Rule::CloseSide : Rule::AllocMain, "blk_alloc"))
    return;
  Trace("Open-Client: blk_alloc(BLK_VERSION_100)");

  const CS_RETCODE started = blk_init(side.BlkDesc, direction, side.Delimited.c_str(), CS_NULLTERM);
  if (started == CS_SUCCEED) {
    side.Open = true;
    side.Direction = direction;
  }
  if (!SetUpStep(side, started != CS_SUCCEED, Rule::CloseSide, "blk_init")) return;
  const String traced = direction == CS_BLK_IN ? "Open-Client: blk_init(CS_BLK_IN)" : "Open-Client: blk_init(CS_BLK_OUT)";
  Trace(side.Second ? traced + " - Source/Target" : traced);

  if (direction == CS_BLK_IN)
    BindReceiving(side);
  else
    BindSending(side);
}

void TBulkCopy::InitBulk() {
  if (!CheckDatabase()) {
    if (TCTLibDatabase* db = FindDatabase(Main.DbName); db && db->Connected()) CancelCommand(Main);
    return;
  }
  if (!DescribeTable()) return;
  SetUpSide(Main, Direction == bdIn ? CS_BLK_IN : CS_BLK_OUT);
}

void TBulkCopy::InitSrcTarBulk() {
  if (Main.DbName == Second.DbName) {
    Error("Source and Target DbName may not be the same");
    CanCopy = false;
    return;
  }
  const bool checked = CheckSrcTarDatabase();
  if (!checked || !CanCopy) {
    if (TCTLibDatabase* db = FindDatabase(Second.DbName); db && db->Connected()) CancelCommand(Second);
    return;
  }
  if (!DescribeSrcTarTable()) return;
  SetUpSide(Second, Direction == bdIn ? CS_BLK_OUT : CS_BLK_IN);
}

void TBulkCopy::CloseSide(TBulkSide& side) {
  CanCopy = false;
  CS_INT rows = 0;
  if (side.BlkDesc) {
    if (side.Open) blk_done(side.BlkDesc, side.Direction == CS_BLK_IN ? CS_BLK_CANCEL : CS_BLK_ALL, &rows);
    blk_drop(side.BlkDesc);
  }
  side.BlkDesc = nullptr;
  side.Open = false;
  side.Direction = 0;
  side.Binds.clear();
  side.Described.clear();
  side.Formats.clear();
  side.Owned.clear();
  side.Long.clear();
  side.LongValues.clear();
  side.Work.clear();
}

void TBulkCopy::ReleaseAll() {
  CloseBulk();
  CloseSrcTarBulk();
}

void TBulkCopy::AdoptSides() {
  // Any call of a copy's descriptor makes the calling thread the holder of
  // its connection.
  for (TBulkSide* side : {&Main, &Second}) {
    if (!side->Open) continue;
    CS_DATAFMT fmt{};
    blk_describe(side->BlkDesc, 1, &fmt);
  }
}

// ---------------------------------------------------------------------------
// Transfers

void TBulkCopy::Transfer() {
  if (!SrcTar)
    Direction == bdIn ? CopyFileToTable() : CopyTableToFile();
  else
    Direction == bdIn ? CopySrcTarToTable() : CopyTableToSrcTar();
}

void TBulkCopy::EndSide(TBulkSide& side) {
  if (!side.Open) return;
  CS_INT rows = 0;
  blk_done(side.BlkDesc, CS_BLK_ALL, &rows);
  side.Open = false;
  Check(side);
}

void TBulkCopy::FinalCommit(TBulkSide& side) {
  if (!side.Open) return;
  CS_INT rows = 0;
  if (Background) {
    blk_done(side.BlkDesc, CS_BLK_BATCH, &rows);
    Check(side);
    EndSide(side);
    return;
  }
  try {
    blk_done(side.BlkDesc, CS_BLK_BATCH, &rows);
    Check(side);
    EndSide(side);
  } catch (...) {
    if (side.Open) blk_done(side.BlkDesc, CS_BLK_ALL, &rows);
    side.Open = false;
    if (PassOn) throw;
  }
}

bool TBulkCopy::SplitLine(std::string_view separator, std::string_view line) {
  Fields.clear();
  if (separator.empty()) {
    Fields.push_back(line);
  } else if (separator.size() == 1) {
    // TAB, and most field terminators: a byte search per field.
    const char* at = line.data();
    const char* end = at + line.size();
    for (;;) {
      const auto* next =
          at == end ? nullptr
                    : static_cast<const char*>(std::memchr(at, separator[0], static_cast<std::size_t>(end - at)));
      Fields.emplace_back(at, static_cast<std::size_t>((next ? next : end) - at));
      if (!next) break;
      at = next + 1;
    }
  } else {
    std::size_t start = 0;
    for (;;) {
      const std::size_t at = line.find(separator, start);
      Fields.push_back(line.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
      if (at == std::string_view::npos) break;
      start = at + separator.size();
    }
  }
  if (static_cast<int>(Fields.size()) == Main.ColCount) return true;
  CloseBulk();
  Error("Number of columns in target and source table does not match");
  return false;
}

bool TBulkCopy::TextToColumn(TBulkSide& side, int i, std::string_view text) {
  CS_RECORD_DATA& bind = side.Binds[i];
  const CS_DATAFMT& described = side.Described[i];
  // The field is read where the line lies; its text is not copied into the
  // record as well, since nothing of a copy in reads it from there.
  bind.TextLength = static_cast<CS_INT>(text.size());
  // The server makes identity and timestamp values itself.
  if (described.status & (CS_IDENTITY | CS_TIMESTAMP)) {
    bind.Indicator = -1;
    bind.DataLength = 0;
    return true;
  }
  const CS_DATAFMT& fmt = side.Formats[i];
  if (text.empty()) {
    if (described.status & CS_CANBENULL) {
      bind.Indicator = -1;
      bind.DataLength = 0;
      return true;
    }
    bind.Indicator = 0;
    bind.DataLength = 0;
    return IsCharacterColumn(side, i);
  }
  bind.Indicator = 0;
  if (side.Long[i]) {
    // A text value, or an image's hex text, goes whole.
    if (!MakeRoom(side, i, text.size())) return false;
    std::memcpy(bind.NativeBuffer, text.data(), text.size());
    bind.DataLength = static_cast<CS_INT>(text.size());
    return true;
  }
  if (IsCharacterColumn(side, i)) {
    // A field longer than its column is sent cut to the column.
    const std::size_t n = Utf8PrefixLength(text, static_cast<std::size_t>(described.maxlength));
    std::memcpy(bind.NativeBuffer, text.data(), n);
    bind.DataLength = static_cast<CS_INT>(n);
    return true;
  }
  if (fmt.datatype == CS_CHAR_TYPE) {
    // Bulk-Library converts the text; one longer than any value of the
    // column is no value of it.
    if (text.size() > static_cast<std::size_t>(fmt.maxlength)) return false;
    std::memcpy(bind.NativeBuffer, text.data(), text.size());
    bind.DataLength = static_cast<CS_INT>(text.size());
    return true;
  }
  if (const CS_INT n = ReadPlainNumber(fmt.datatype, text, bind.NativeBuffer); n > 0) {
    bind.DataLength = n;
    return true;
  }
  CS_DATAFMT source{};
  source.datatype = CS_CHAR_TYPE;
  source.format = CS_FMT_UNUSED;
  source.maxlength = static_cast<CS_INT>(text.size());
  CS_DATAFMT destination = fmt;
  CS_INT length = 0;
  if (cs_convert(side.Context, &source, text.data(), &destination, bind.NativeBuffer, &length) != CS_SUCCEED)
    return false;
  bind.DataLength = length;
  return true;
}

bool TBulkCopy::CopyValue(TBulkSide& receiving, int i, const TBulkSide& sending) {
  CS_RECORD_DATA& bind = receiving.Binds[i];
  const CS_RECORD_DATA& value = sending.Binds[i];
  if (receiving.Described[i].status & (CS_IDENTITY | CS_TIMESTAMP) || value.Indicator == -1) {
    bind.Indicator = -1;
    bind.DataLength = 0;
    return true;
  }
  bind.Indicator = 0;
  // The sending value: a text or image value as read whole, else the bound
  // buffer, in the datatype it is bound as.
  CS_DATAFMT from = sending.Formats[i];
  const char* data = value.Buffer;
  CS_INT length;
  if (sending.Long[i]) {
    const String& whole = sending.LongValues[i];
    if (whole.size() > static_cast<std::size_t>(INT_MAX)) return false;
    data = whole.data();
    length = static_cast<CS_INT>(whole.size());
    from.datatype = BoundType(from.datatype);
  } else {
    const bool variable = from.datatype == CS_CHAR_TYPE || from.datatype == CS_BINARY_TYPE;
    length = variable ? std::clamp<CS_INT>(value.DataLength, 0, from.maxlength - 1) : from.maxlength;
    // A text ends at its terminator, whether or not the copied length counts it.
    if (from.datatype == CS_CHAR_TYPE) length = static_cast<CS_INT>(strnlen(data, static_cast<std::size_t>(length)));
  }
  const bool variable = from.datatype == CS_CHAR_TYPE || from.datatype == CS_BINARY_TYPE;
  const bool same = from.datatype == receiving.Formats[i].datatype && variable;
  // A receiving text or image column takes the value whole (or the text a
  // conversion makes of it, at most two hex digits a byte).
  const std::size_t need = static_cast<std::size_t>(length) * (same ? 1 : 2) + (same ? 0 : ValueTextSize);
  if (receiving.Long[i] && !MakeRoom(receiving, i, need)) return false;
  const CS_DATAFMT& to = receiving.Formats[i];
  if (same) {
    const std::size_t n =
        receiving.Long[i] ? static_cast<std::size_t>(length)
        : from.datatype == CS_CHAR_TYPE
            ? Utf8PrefixLength(std::string_view(data, static_cast<std::size_t>(length)),
                               static_cast<std::size_t>(to.maxlength))
            : static_cast<std::size_t>(std::min(length, to.maxlength));
    std::memcpy(bind.NativeBuffer, data, n);
    bind.DataLength = static_cast<CS_INT>(n);
    return true;
  }
  CS_DATAFMT source = from;
  source.format = CS_FMT_UNUSED;
  source.maxlength = length;
  CS_DATAFMT destination = to;
  CS_INT written = 0;
  if (cs_convert(receiving.Context, &source, const_cast<char*>(data), &destination, bind.NativeBuffer, &written) !=
      CS_SUCCEED)
    return false;
  bind.DataLength = written;
  return true;
}

bool TBulkCopy::MakeRoom(TBulkSide& side, int i, std::size_t need) {
  CS_DATAFMT& fmt = side.Formats[i];
  const auto room = static_cast<std::size_t>(std::max<CS_INT>(fmt.maxlength, 0));
  if (need <= room) return true;
  if (need > static_cast<std::size_t>(INT_MAX)) return false;
  // Twice the room each time, so that a run of growing values binds anew
  // only a few times.
  const std::size_t grown = std::min<std::size_t>(std::max(need, 2 * room), INT_MAX);
  auto buffer = std::make_unique<char[]>(grown);
  CS_DATAFMT bound = fmt;
  bound.maxlength = static_cast<CS_INT>(grown);
  CS_RECORD_DATA& bind = side.Binds[i];
  const CS_RETCODE rc = blk_bind(side.BlkDesc, i, &bound, buffer.get(), &bind.DataLength, &bind.Indicator);
  Check(side);
  if (rc != CS_SUCCEED) return false;
  fmt = bound;
  side.Owned[i] = std::move(buffer);
  bind.NativeBuffer = side.Owned[i].get();
  return true;
}

bool TBulkCopy::ReadLongValues(TBulkSide& side) {
  for (int i = 1; i <= Main.ColCount; ++i) {
    if (!side.Long[i]) continue;
    String& whole = side.LongValues[i];
    // The bound length holds the value's whole length: one piece takes it,
    // unless the value turns out longer.
    whole.resize(static_cast<std::size_t>(std::max<CS_INT>(side.Binds[i].DataLength, 0)));
    std::size_t got = 0;
    for (;;) {
      if (got == whole.size()) whole.resize(std::max<std::size_t>(2 * whole.size(), LongValuePiece));
      CS_INT piece = 0;
      const CS_INT room = static_cast<CS_INT>(std::min<std::size_t>(whole.size() - got, INT_MAX));
      const CS_RETCODE rc =
          blk_textxfer(side.BlkDesc, reinterpret_cast<CS_BYTE*>(whole.data() + got), room, &piece);
      got += static_cast<std::size_t>(std::max<CS_INT>(piece, 0));
      if (rc == CS_END_DATA) break;
      if (rc != CS_SUCCEED) {
        whole.resize(got);
        return false;
      }
    }
    whole.resize(got);
  }
  return true;
}

void TBulkCopy::LongValueText(TBulkSide& side, int i, String& out) {
  const String& whole = side.LongValues[i];
  if (side.Described[i].datatype != CS_IMAGE_TYPE) {
    out += whole;
    return;
  }
  // An image's text is its hex digits, made a piece at a time as cs_convert
  // makes those of any binary value.
  CS_DATAFMT source{};
  source.datatype = CS_BINARY_TYPE;
  source.format = CS_FMT_UNUSED;
  CS_DATAFMT destination{};
  destination.datatype = CS_CHAR_TYPE;
  destination.format = CS_FMT_NULLTERM;
  destination.maxlength = static_cast<CS_INT>(side.Work.size());
  for (std::size_t at = 0; at < whole.size(); at += LongValuePiece) {
    source.maxlength = static_cast<CS_INT>(std::min(LongValuePiece, whole.size() - at));
    CS_INT length = 0;
    if (cs_convert(side.Context, &source, const_cast<char*>(whole.data() + at), &destination, side.Work.data(),
                   &length) != CS_SUCCEED)
      return;
    out.append(side.Work.data(), static_cast<std::size_t>(length));
  }
}

void TBulkCopy::SendSideRow(TBulkSide& receiving, const TBulkSide* sending) {
  bool converted = true;
  for (int i = 1; i <= Main.ColCount; ++i)
    converted = (!sending                ? TextToColumn(receiving, i, Fields[i - 1])
                 : receiving.Second ? CopySrcTarColumn(i)
                                    : CopyValue(receiving, i, *sending)) &&
                converted;
  Fire(&TCTLibBulk::BeforeRow);
  // A value that could not be converted fails its row as a refused row
  // fails; nothing of it is sent.
  CS_RETCODE rc = CS_FAIL;
  if (converted) {
    rc = blk_rowxfer(receiving.BlkDesc);
    if (!Background || receiving.Second) Check(receiving);
  }
  if (rc != CS_SUCCEED) {
    Error("blk_rowxfer Failed");
    return;
  }
  const unsigned copied = ++RowsCopied;
  if (BatchSize > 0 && copied % BatchSize == 0) {
    CS_INT rows = 0;
    blk_done(receiving.BlkDesc, CS_BLK_BATCH, &rows);
    Check(receiving);
    Fire(&TCTLibBulk::OnBatch);
  }
  Fire(&TCTLibBulk::AfterRow);
}

void TBulkCopy::ColumnToText(TBulkSide& side, int i, String& out) {
  const CS_RECORD_DATA& bind = side.Binds[i];
  if (bind.Indicator == -1) return;
  if (side.Long[i]) {
    LongValueText(side, i, out);
    return;
  }
  const CS_DATAFMT& fmt = side.Formats[i];
  if (fmt.datatype == CS_CHAR_TYPE) {
    // The copied length may or may not count the terminator: the text ends
    // at it either way.
    const auto room = static_cast<std::size_t>(std::clamp<CS_INT>(bind.DataLength, 0, fmt.maxlength - 1));
    out.append(bind.Buffer, strnlen(bind.Buffer, room));
  } else if (IsPlainNumber(fmt.datatype)) {
    char text[64];
    out.append(text, PlainNumberText(fmt.datatype, bind.Buffer, text, sizeof text));
  } else if (KerratDtFmt && (fmt.datatype == CS_DATETIME_TYPE || fmt.datatype == CS_DATETIME4_TYPE)) {
    // Whole seconds in the host's date and time format.
    out += DateTimeToStr(TextToDateTime(side, i));
  } else {
    CS_DATAFMT source = fmt;
    source.format = CS_FMT_UNUSED;
    if (fmt.datatype == CS_BINARY_TYPE) source.maxlength = std::clamp<CS_INT>(bind.DataLength, 0, fmt.maxlength - 1);
    CS_DATAFMT destination{};
    destination.datatype = CS_CHAR_TYPE;
    destination.format = CS_FMT_NULLTERM;
    destination.maxlength = static_cast<CS_INT>(side.Work.size());
    CS_INT length = 0;
    if (cs_convert(side.Context, &source, bind.Buffer, &destination, side.Work.data(), &length) == CS_SUCCEED)
      out.append(side.Work.data(), static_cast<std::size_t>(length));
  }
}

TDateTime TBulkCopy::TextToDateTime(const TBulkSide& side, int i) {
  const char* value = side.Binds[i].Buffer;
  if (side.Formats[i].datatype == CS_DATETIME_TYPE) {
    CS_DATETIME dt;
    std::memcpy(&dt, value, sizeof dt);
    return dt.dtdays + 2 + (dt.dttime / 300) / 3600.0 / 24.0;
  }
  CS_DATETIME4 dt;
  std::memcpy(&dt, value, sizeof dt);
  return dt.days + 2 + dt.minutes / 1440.0;
}

void TBulkCopy::GetColumnText(int i, String& out) {
  if (Format != bcNative) {
    ColumnToText(Main, i, out);
  } else if (Main.Long[i]) {
    const String& whole = Main.LongValues[i];
    if (Main.Binds[i].Indicator != -1) out.append(whole.data(), strnlen(whole.data(), whole.size()));
  } else {
    const CS_RECORD_DATA& bind = Main.Binds[i];
    out.append(bind.Buffer, strnlen(bind.Buffer, static_cast<std::size_t>(Main.Formats[i].maxlength)));
  }
}

void TBulkCopy::RowToText(String& out, const String& fieldEnd, const String& rowEnd) {
  for (int i = 1; i <= Main.ColCount; ++i) {
    GetColumnText(i, out);
    out += i < Main.ColCount ? fieldEnd : rowEnd;
  }
}

CS_RETCODE TBulkCopy::FetchSideRow(TBulkSide& side) {
  CS_RETCODE rc = blk_rowxfer(side.BlkDesc);
  // The row's text and image values follow it in pieces.
  if (rc == CS_BLK_HAS_TEXT) rc = ReadLongValues(side) ? CS_SUCCEED : CS_FAIL;
  // A row read whole queues no message, and while the copy holds its
  // connection nothing else can: only a row that is not read whole has
  // messages to check, which spares a status query a row.
  if (!Background && rc != CS_SUCCEED) Check(side);
  if (rc == CS_END_DATA) EndSide(side);
  return rc;
}

void TBulkCopy::CopyFileToTable() {
  std::unique_ptr<TDataFileReader> reader;
  try {
    reader = std::make_unique<TDataFileReader>(DataFile, MaxDataFileLine);
  } catch (const EInOutError&) {
    CloseBulk();
    Error("File access error");
    return;
  }
  const String separator = Format == bcCharacter ? String("\t") : Format == bcNone ? FieldTerminator : String();
  CurrentRow = 1;
  std::string_view line;
  while (reader->ReadLine(line)) {
    if (line.empty()) continue;
    if (!SplitLine(separator, line)) return;
    if (LastRow > 0 && CurrentRow > LastRow) {
      EndSide(Main);
      break;
    }
    if (InRange(CurrentRow)) SendRow();
    ++CurrentRow;
  }
  reader.reset();
  FinalCommit(Main);
}

void TBulkCopy::CopyTableToFile() {
  std::unique_ptr<TReplacingFileWriter> writer;
  try {
    writer = std::make_unique<TReplacingFileWriter>(DataFile);
  } catch (const EInOutError&) {
    CloseBulk();
    Error("File access error");
    return;
  }
  const String fieldEnd = Format == bcCharacter ? String("\t") : Format == bcNone ? FieldTerminator : String();
  const String rowEnd = Format == bcNative ? String() : String("\r\n");
  CurrentRow = 1;
  // The rows' texts are made straight into one block of a megabyte, which
  // goes to the file whole: a write of each row on its own would cost a
  // system call every few rows.
  constexpr std::size_t kBlock = std::size_t{1} << 20;
  String rows;
  rows.reserve(kBlock + 4096);
  CS_RETCODE rc;
  bool stopped = false;
  while ((rc = FetchRow()) == CS_SUCCEED) {
    if (LastRow > 0 && CurrentRow > LastRow) {
      EndSide(Main);
      stopped = true;
      break;
    }
    const bool inRange = InRange(CurrentRow);
    ++CurrentRow;
    if (!inRange) continue;
    ++RowsCopied;
    // The text is made as the row is fetched, before its events.
    RowToText(rows, fieldEnd, rowEnd);
    Fire(&TCTLibBulk::BeforeRow);
    if (rows.size() >= kBlock) {
      writer->Write(rows);
      rows.clear();
    }
    Fire(&TCTLibBulk::AfterRow);
  }
  if (!stopped && rc != CS_END_DATA) {
    // The rows did not end: the file written so far is not kept.
    Error("blk_rowxfer Failed");
    return;
  }
  EndSide(Main);
  writer->Write(rows);
  writer->Commit();
}

void TBulkCopy::CopySrcTarToTable() {
  CurrentRow = 1;
  CS_RETCODE rc;
  while ((rc = FetchSrcTarRow()) == CS_SUCCEED) {
    if (InRange(CurrentRow)) SendRow();
    ++CurrentRow;
  }
  if (rc != CS_END_DATA) {
    Error("blk_rowxfer Failed");
    return;
  }
  FinalCommit(Main);
}

void TBulkCopy::CopyTableToSrcTar() {
  CurrentRow = 1;
  CS_RETCODE rc;
  bool stopped = false;
  while ((rc = FetchRow()) == CS_SUCCEED) {
    if (LastRow > 0 && CurrentRow > LastRow) {
      EndSide(Main);
      stopped = true;
      break;
    }
    if (InRange(CurrentRow)) SendSrcTarRow();
    ++CurrentRow;
  }
  if (!stopped && rc != CS_END_DATA) {
    Error("blk_rowxfer Failed");
    return;
  }
  FinalCommit(Second);
}

// ---------------------------------------------------------------------------
// The component

TCTLibBulk::TCTLibBulk(TComponent* AOwner) : TComponent(AOwner) {
  // Stored without raising the display flags: Execute raises them.
  FShowDbMessages = TShowDbMessages{smDbMsg, smDbErr};
}

TCTLibBulk::~TCTLibBulk() {
  std::shared_ptr<TBulkCopy> copy = FCopy;
  if (copy && FThread) {
    // Freed from a step the worker waits for (an event or a message of this
    // copy): waiting for the worker would wait for this thread itself.
    if (ServingStepOf(FThread->FThreadId.load())) {
      // The worker waits for this thread: the copy goes on alone.
      copy->Bulk = nullptr;
      FThread->FBulk = nullptr;
      return;
    }
    ServeSynchronizeUntil([copy] { return copy->WorkerGone.load(); });
  }
  if (copy && !copy->Background) copy->ReleaseAll();
}

void TCTLibBulk::SetMsgDialogs(TMsgDialogs value) {
  FMsgDialogs = value;
  if (value.Contains(mdEnhMsg)) FEnhMsg = true;
  if (value.Contains(mdEnhErr)) FEnhErr = true;
}

void TCTLibBulk::SetShowDbMessages(TShowDbMessages value) {
  FShowDbMessages = value;
  if (value.Contains(smDbMsg)) FShowMsg = true;
  if (value.Contains(smDbErr)) FShowErr = true;
}

void TCTLibBulk::SetTableName(const CTObjectname& value) { FTableName = Trim(String(value)); }
void TCTLibBulk::SetSrcTarTableName(const CTObjectname& value) { FSrcTarTableName = Trim(String(value)); }

bool TCTLibBulk::IsSrcTar() const {
  return !Trim(String(FSrcTarDbName)).empty() && !Trim(String(FSrcTarTableName)).empty();
}

unsigned TCTLibBulk::RowsCopied() const { return FCopy ? FCopy->RowsCopied.load() : FRowsCopied; }

void TCTLibBulk::MonitorTrace(const String& Text) {
  MonitorTraceLine(FMonitor, Owner(), [this] { return FormWindowOf(Owner()); }, Text);
}

void TCTLibBulk::ClearServerMsg() { FServerMsg = CS_SERVERMSG{}; }

void TCTLibBulk::BulkError(const String& Text) {
  if (!FBusy) throw ECTLibException(Text);
  TThread::Synchronize(nullptr, [Text] {
    MessageBoxA(GetActiveWindow(), Text.c_str(), CTLibErrorCaption, MB_ICONERROR | MB_OK);
  });
}

void TCTLibBulk::Execute() {
  ClearServerMsg();
  SetShowDbMessages(FShowDbMessages);
  if (FBusy) {
    BulkError("BulkCopy is still in progress");
    return;
  }
  CheckDbName(FDbName);
  // The worker of the previous copy may still be ending after its last
  // event: it is gone before the next copy starts, so that its end never
  // resets the busy state and the worker of the new copy.
  if (const std::shared_ptr<TBulkCopy> previous = FCopy; previous && previous->Background)
    ServeSynchronizeUntil([previous] { return previous->WorkerGone.load(); });
  auto copy = std::make_shared<TBulkCopy>(*this);
  FCopy = copy;
  try {
    copy->InitBulk();
    if (copy->SrcTar) copy->InitSrcTarBulk();
  } catch (...) {
    copy->ReleaseAll();
    throw;
  }
  if (!copy->CanCopy) {
    copy->ReleaseAll();
    return;
  }
  if (FBackground) {
    copy->Background = true;
    FThread = TThread::Create<ThreadBulk>(false, this, copy);
    // The worker takes the connections over before this thread goes on,
    // so that other work here on them waits for the copy.
    ServeSynchronizeUntil([copy] { return copy->Adopted.load(); });
    return;
  }
  try {
    copy->Transfer();
  } catch (...) {
    copy->ReleaseAll();
    throw;
  }
  copy->ReleaseAll();
  if (AfterCopy) AfterCopy(this);
}

// ---------------------------------------------------------------------------
// ThreadBulk

ThreadBulk::ThreadBulk(bool CreateSuspended, TCTLibBulk* Bulk, std::shared_ptr<TBulkCopy> Copy)
    : TThread(CreateSuspended), FBulk(Bulk), FCopyState(std::move(Copy)) {
  FBulk->FBusy = true;
}

ThreadBulk::~ThreadBulk() {
  if (FBulk) {
    FBulk->FBusy = false;
    FBulk->FThread = nullptr;
  }
  FCopyState->WorkerGone = true;
  ReleaseSynchronizeWaiters();
}

void ThreadBulk::Execute() {
  FThreadId = std::this_thread::get_id();
  TBulkCopy& copy = *FCopyState;
  SetFreeOnTerminate(true);
  copy.AdoptSides();
  copy.Adopted = true;
  ReleaseSynchronizeWaiters();
  // Whatever escapes the transfer is shown, and the copy still ends.
  auto guarded = [&copy](auto step) {
    try {
      step();
    } catch (const EAbort&) {
    } catch (const std::exception& e) {
      try {
        copy.Error(e.what());
      } catch (...) {
      }
    } catch (...) {
    }
  };
  guarded([&] { copy.Fire(&TCTLibBulk::BeforeCopy); });
  guarded([&] { copy.Transfer(); });
  copy.ReleaseAll();
  guarded([&] { copy.Fire(&TCTLibBulk::AfterCopy); });
  if (FBulk) FBulk->FBusy = false;
}
