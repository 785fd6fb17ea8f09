// Client-Library's cursors, dynamic statements, parameters and command
// properties: ct_cursor, ct_dynamic, ct_param, ct_setparam and
// ct_cmd_props, and what ct_send makes of the requests they line up
// (RunRequests) and the row exchanges of an open cursor (CursorExchange).
//
// Requests are checked against the command's state when they are made
// (client messages), and run by ct_send in the order made, each giving the
// results of the published model: a declare, a deallocation, a prepare and
// a close give CS_CMD_SUCCEED and CS_CMD_DONE; an open gives, for each
// SELECT of the cursor's text, CS_CURSOR_RESULT, then CS_CMD_DONE once its
// rows are read (CS_CMD_FAIL before it when the SELECT fails); an execute
// gives the results of the statement it runs, as a language batch does. A
// request the server refuses gives its server message, CS_CMD_FAIL and
// CS_CMD_DONE, and the requests after it are not run.
//
// Prepared statements belong to the connection (any of its commands may
// execute one); a cursor belongs to its command, so two commands may use
// one cursor name. How a cursor reads its rows: CtCommandInt.h.
//
// Message numbers. The reference names none for dynamic statements and
// cursors; the server keeps a prepared statement as a lightweight
// procedure, so an unknown identifier gives 2812 as a missing procedure
// does, an identifier prepared twice gives 2714 as an object created
// twice does, and a count of values that does not match the statement's `?`
// gives 7332, the binder's number for a placeholder without a value. The
// cursor states' numbers (16951 to 16953) are the embedded server's own.
//
// Relies on CtCommandInt.h, the engine, the storage session, the parser
// (a prepared statement's syntax is checked when it is prepared) and the
// conversions of cs_convert (CsConvertInt.h).
#include <algorithm>
#include <atomic>
#include <climits>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "CsConvertInt.h"
#include "CtCommandInt.h"
#include "libct.h"
#include "parser/Parser.h"

namespace ex = server::executor;
namespace cat = server::catalog;
using oc::Msg;
using oc::Reports;

namespace {

using Command = std::shared_ptr<oc_command>;
using ConnectionPtr = std::shared_ptr<oc_connection>;

constexpr int kUnknownStatement = 2812;
constexpr int kStatementExists = 2714;
constexpr int kParameterCount = 7332;
constexpr int kCursorExists = 16951;
constexpr int kCursorState = 16952;
constexpr int kCursorNoRows = 16953;
constexpr int kCursorNotSelect = 16954;

std::string Plain(CS_INT v) { return oc::ConstantText(v); }

template <typename Args>
void Trace(const Command& cmd, std::string_view routine, Args args, CS_RETCODE result) {
  if (!oc::TraceWanted(cmd->connection->context, cmd->connection)) return;
  const std::string shown = args();
  oc::TraceCall(cmd->connection->context, cmd->connection, routine,
                oc::HandleText(cmd.get()) + (shown.empty() ? "" : ", " + shown), result);
}

// The number of `?` placeholders of a statement: those outside strings,
// delimited identifiers and comments.
int CountPlaceholders(std::string_view text) {
  int count = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    if (ch == '\'' || ch == '"' || ch == '[') {
      const char close = ch == '[' ? ']' : ch;
      for (++i; i < text.size(); ++i) {
        if (text[i] != close) continue;
        if (i + 1 < text.size() && text[i + 1] == close) { ++i; continue; }  // doubled
        break;
      }
    } else if (ch == '-' && i + 1 < text.size() && text[i + 1] == '-') {
      while (i < text.size() && text[i] != '\n') ++i;
    } else if (ch == '/' && i + 1 < text.size() && text[i + 1] == '*') {
      int depth = 1;
      for (i += 2; i < text.size() && depth > 0; ++i) {
        if (text[i] == '/' && i + 1 < text.size() && text[i + 1] == '*') { ++depth; ++i; }
        else if (text[i] == '*' && i + 1 < text.size() && text[i + 1] == '/') { --depth; ++i; }
      }
      --i;
    } else if (ch == '?') {
      ++count;
    }
  }
  return count;
}

CS_INT NextCursorId() {
  static std::atomic<CS_INT> last{0};
  return ++last;
}

}  // namespace

// ---- The cursor ----------------------------------------------------------

// One state bit: declared (and CS_CURSTAT_ROWCOUNT once its rows are set)
// until it opens, open, or closed, which is declared again since it may
// be reopened; with the read-only or updatable bit of its current result.
CS_INT oc_cursor::Status() const {
  CS_INT status = Updatable() ? CS_CURSTAT_UPDATABLE : CS_CURSTAT_RDONLY;
  switch (state) {
    case State::Declared: status |= CS_CURSTAT_DECLARED | (rows_set ? CS_CURSTAT_ROWCOUNT : 0); break;
    case State::Open: status |= CS_CURSTAT_OPEN; break;
    case State::Closed: status |= CS_CURSTAT_DECLARED | CS_CURSTAT_CLOSED; break;
  }
  return status;
}

void oc_cursor::Shut() {
  if (batch) batch->Cancel();
  batch.reset();
  engine.reset();
  session.reset();
  columns.clear();
  buffered = 0;
  next = 0;
  rows_ended = false;
  after.clear();
  statement = 1;
}

void oc_cursor::StartResult(const oc_cursor_event& rows) {
  columns = rows.columns;
  statement = rows.statement;
  buffered = 0;
  next = 0;
  rows_ended = false;
  delivered = 0;
}

namespace {

oc_cursor_event Event(oc_cursor_event::Kind kind, bool own, long count = -1) {
  oc_cursor_event e;
  e.kind = kind;
  e.own = own;
  e.count = count;
  return e;
}

// The current SELECT's rows are all in (or passed over): runs the text on
// to the rows of its next SELECT, keeping what it says on the way for the
// cursor's results. At the text's end it lets go of the batch, its engine
// and the session, so that a cursor read to its end and left open keeps
// no database file open. A SELECT with COMPUTE clauses hands out the rows
// of its first group only: its later groups are passed over.
void RunToNextSelect(oc_cursor& cursor) {
  cursor.rows_ended = true;
  if (!cursor.batch) return;
  using Kind = oc_cursor_event::Kind;
  bool own = true;  // the current SELECT's own CS_CMD_DONE has not come yet
  int statement = cursor.statement;
  for (;;) {
    switch (cursor.batch->Next()) {
      case ex::Result::Message: {
        oc_cursor_event e = Event(Kind::Message, own);
        e.message = cursor.batch->Message();
        cursor.after.push_back(std::move(e));
        break;
      }
      case ex::Result::CmdFail:
        cursor.after.push_back(Event(Kind::Fail, own, own ? -1 : cursor.batch->RowCount()));
        break;
      case ex::Result::CmdDone:
        cursor.after.push_back(Event(Kind::Done, own, own ? -1 : cursor.batch->RowCount()));
        own = false;
        ++statement;
        break;
      case ex::Result::Row: {
        if (own) break;  // a later group of a COMPUTE select
        oc_cursor_event e = Event(Kind::Rows, false);
        e.columns = cursor.batch->Columns();
        e.statement = statement;
        cursor.after.push_back(std::move(e));
        return;
      }
      case ex::Result::End:
        cursor.batch.reset();
        cursor.engine.reset();
        cursor.session.reset();
        return;
      default:
        break;
    }
  }
}

// Up to CS_CURSOR_ROWS rows of the current SELECT into the cursor's
// buffer. The buffer grows as rows come, never past the rows there are: a
// large CS_CURSOR_ROWS over a small table costs only what the table holds.
void FillBuffer(oc_cursor& cursor) {
  const size_t want = static_cast<size_t>(std::max<CS_INT>(cursor.rows, 1));
  cursor.buffered = 0;
  cursor.next = 0;
  while (cursor.buffered < want) {
    if (!cursor.batch || !cursor.batch->Fetch()) {
      RunToNextSelect(cursor);
      return;
    }
    if (cursor.buffered == cursor.buffer.size()) cursor.buffer.emplace_back();
    cursor.buffer[cursor.buffered++] = cursor.batch->Row();
  }
}

// The rows of the current SELECT not yet handed out are dropped, and the
// text goes on to its next result.
void SkipRows(oc_cursor& cursor) {
  cursor.buffered = 0;
  cursor.next = 0;
  if (!cursor.rows_ended) RunToNextSelect(cursor);
}

}  // namespace

void oc::ShutCursor(const std::shared_ptr<oc_command>& command) {
  std::lock_guard lock(command->mutex);
  oc_cursor* cursor = command->results->cursor.get();
  if (cursor == nullptr || cursor->state != oc_cursor::State::Open) return;
  cursor->Shut();
  cursor->rows_ended = true;
  cursor->lost = true;
  cursor->state = oc_cursor::State::Closed;
}

oc_cursor* oc::CursorExchange(const std::shared_ptr<oc_command>& cmd,
                              std::unique_lock<std::mutex>& lock, Reports& reports,
                              Exchange exchange, const char* routine) {
  const CS_INT id = cmd->results->cursor->id;
  lock.unlock();
  const Hold hold = TakeConnection(cmd->connection, cmd.get());
  lock.lock();
  oc_results& r = *cmd->results;
  oc_cursor* cursor = r.cursor.get();
  const bool same = (r.active || r.cursor_kept) && r.current == CS_CURSOR_RESULT && cursor != nullptr &&
                    cursor->id == id && cursor->state == oc_cursor::State::Open;
  if (hold != Hold::Taken) {
    ReportHold(hold, routine, reports);
    return nullptr;
  }
  if (!same) {
    ReleaseHold(cmd->connection, cmd.get());
    reports.Client(Msg::OutOfSequence, routine,
                   "The cursor's results ended while it waited for the connection.");
    return nullptr;
  }
  if (exchange == Exchange::Fill) FillBuffer(*cursor);
  else SkipRows(*cursor);
  ReleaseHold(cmd->connection, cmd.get());
  return cursor;
}

// ---- Values from the program -----------------------------------------------

namespace {

// The bytes of a fixed-size value: false when the program gave fewer.
template <typename T>
bool ReadFixed(const void* data, CS_INT datalen, T& out) {
  if (datalen != CS_UNUSED && datalen >= 0 && static_cast<size_t>(datalen) < sizeof(T)) return false;
  std::memcpy(&out, data, sizeof(T));
  return true;
}

// The length of a text or binary value the program gave.
bool ReadBytes(const CS_DATAFMT& fmt, const void* data, CS_INT datalen, std::string& out) {
  CS_INT n = datalen;
  if (n == CS_NULLTERM) n = static_cast<CS_INT>(std::strlen(static_cast<const char*>(data)));
  else if (n == CS_UNUSED) n = fmt.maxlength;
  if (n < 0) return false;
  out.assign(static_cast<const char*>(data), static_cast<size_t>(n));
  return true;
}

// The body of a CS_VARCHAR or CS_VARBINARY record: a 2-byte length, then
// the bytes from `offset`. The program's buffer may be shorter than the
// whole record (a column's maximum length, say): its size is the format's
// maxlength, else datalen, else the whole record; the length field must
// fit it and never reaches past it.
bool ReadVarRecord(const CS_DATAFMT& fmt, const void* data, CS_INT datalen, size_t offset,
                   size_t record, std::string_view& body) {
  size_t room = record;
  if (fmt.maxlength > 0) room = std::min(record, static_cast<size_t>(fmt.maxlength));
  else if (datalen >= 0) room = std::min(record, static_cast<size_t>(datalen));
  if (room < offset) return false;
  CS_SMALLINT len;
  std::memcpy(&len, data, sizeof len);
  if (len < 0 || static_cast<size_t>(len) > room - offset) return false;
  body = std::string_view(static_cast<const char*>(data) + offset, static_cast<size_t>(len));
  return true;
}

// The value in the engine's form, from a datatype's binary layout; its
// type too when `typed` (a column's value takes the column's type instead).
bool MakeValue(CS_INT datatype, const CS_DATAFMT& fmt, const void* data, CS_INT datalen,
               ex::Parameter& p, bool typed) {
  cat::Value& v = p.value;
  switch (datatype) {
    case CS_CHAR_TYPE: case CS_LONGCHAR_TYPE: case CS_TEXT_TYPE: {
      if (!ReadBytes(fmt, data, datalen, v.s)) return false;
      v.kind = cat::Value::Kind::Text;
      if (typed) p.type = cat::MakeType(datatype == CS_TEXT_TYPE ? cat::tcText : cat::tcVarChar,
                             std::max<int>(1, static_cast<int>(v.s.size())));
      return true;
    }
    case CS_VARCHAR_TYPE: {
      std::string_view body;
      if (!ReadVarRecord(fmt, data, datalen, offsetof(CS_VARCHAR, str), sizeof(CS_VARCHAR), body))
        return false;
      v = cat::Value::OfText(std::string(body));
      if (typed) p.type = cat::MakeType(cat::tcVarChar, std::max<int>(1, static_cast<int>(body.size())));
      return true;
    }
    case CS_BINARY_TYPE: case CS_LONGBINARY_TYPE: case CS_IMAGE_TYPE: {
      if (!ReadBytes(fmt, data, datalen, v.s)) return false;
      v.kind = cat::Value::Kind::Binary;
      if (typed) p.type = cat::MakeType(datatype == CS_IMAGE_TYPE ? cat::tcImage : cat::tcVarBinary,
                             std::max<int>(1, static_cast<int>(v.s.size())));
      return true;
    }
    case CS_VARBINARY_TYPE: {
      std::string_view body;
      if (!ReadVarRecord(fmt, data, datalen, offsetof(CS_VARBINARY, array), sizeof(CS_VARBINARY),
                         body))
        return false;
      v = cat::Value::OfBinary(std::string(body));
      if (typed) p.type = cat::MakeType(cat::tcVarBinary, std::max<int>(1, static_cast<int>(body.size())));
      return true;
    }
    case CS_TINYINT_TYPE: {
      CS_TINYINT x;
      if (!ReadFixed(data, datalen, x)) return false;
      v = cat::Value::OfInt(x);
      if (typed) p.type = cat::MakeType(cat::tcTinyInt);
      return true;
    }
    case CS_SMALLINT_TYPE: {
      CS_SMALLINT x;
      if (!ReadFixed(data, datalen, x)) return false;
      v = cat::Value::OfInt(x);
      if (typed) p.type = cat::MakeType(cat::tcSmallInt);
      return true;
    }
    case CS_INT_TYPE: {
      CS_INT x;
      if (!ReadFixed(data, datalen, x)) return false;
      v = cat::Value::OfInt(x);
      if (typed) p.type = cat::MakeType(cat::tcInt);
      return true;
    }
    case CS_LONG_TYPE: {
      CS_LONG x;
      if (!ReadFixed(data, datalen, x)) return false;
      v.kind = cat::Value::Kind::Numeric;
      v.s = std::to_string(x);
      if (typed) p.type = cat::MakeType(cat::tcNumeric, 0, 19, 0);
      return true;
    }
    case CS_BIT_TYPE: {
      // A bit may come as a 16-bit word of length 2, as the components send it.
      if (datalen == 2) {
        CS_SMALLINT word;
        std::memcpy(&word, data, sizeof word);
        v = cat::Value::OfInt(word != 0);
      } else {
        CS_BIT x;
        if (!ReadFixed(data, datalen, x)) return false;
        v = cat::Value::OfInt(x != 0);
      }
      if (typed) p.type = cat::MakeType(cat::tcBit);
      return true;
    }
    case CS_REAL_TYPE: {
      CS_REAL x;
      if (!ReadFixed(data, datalen, x)) return false;
      v = cat::Value::OfFloat(x);
      if (typed) p.type = cat::MakeType(cat::tcReal);
      return true;
    }
    case CS_FLOAT_TYPE: {
      CS_FLOAT x;
      if (!ReadFixed(data, datalen, x)) return false;
      v = cat::Value::OfFloat(x);
      if (typed) p.type = cat::MakeType(cat::tcFloat);
      return true;
    }
    case CS_DATETIME_TYPE: {
      CS_DATETIME x;
      if (!ReadFixed(data, datalen, x)) return false;
      if (x.dttime < 0 || x.dttime >= 300 * 86400) return false;
      v.kind = cat::Value::Kind::DateTime;
      v.days = x.dtdays;
      v.ticks = x.dttime;
      if (typed) p.type = cat::MakeType(cat::tcDateTime);
      return true;
    }
    case CS_DATETIME4_TYPE: {
      CS_DATETIME4 x;
      if (!ReadFixed(data, datalen, x)) return false;
      if (x.minutes >= 24 * 60) return false;
      v.kind = cat::Value::Kind::DateTime;
      v.days = x.days;
      v.ticks = static_cast<std::int32_t>(x.minutes) * 60 * 300;
      if (typed) p.type = cat::MakeType(cat::tcDateTime4);
      return true;
    }
    case CS_MONEY_TYPE: {
      CS_MONEY x;
      if (!ReadFixed(data, datalen, x)) return false;
      v.kind = cat::Value::Kind::Money;
      v.i = static_cast<std::int64_t>((static_cast<std::uint64_t>(static_cast<std::uint32_t>(x.mnyhigh)) << 32) |
                                      x.mnylow);
      if (typed) p.type = cat::MakeType(cat::tcMoney);
      return true;
    }
    case CS_MONEY4_TYPE: {
      CS_MONEY4 x;
      if (!ReadFixed(data, datalen, x)) return false;
      v.kind = cat::Value::Kind::Money;
      v.i = x.mny4;
      if (typed) p.type = cat::MakeType(cat::tcMoney4);
      return true;
    }
    case CS_NUMERIC_TYPE: case CS_DECIMAL_TYPE: {
      CS_NUMERIC x;
      if (!ReadFixed(data, datalen, x)) return false;
      CS_DATAFMT from{};
      from.datatype = datatype;
      from.maxlength = sizeof x;
      from.precision = x.precision;
      from.scale = x.scale;
      CS_DATAFMT to{};
      to.datatype = CS_CHAR_TYPE;
      to.maxlength = 96;
      char text[96];
      const oc::ConvertOutcome out = oc::ConvertValue(from, &x, to, text);
      if (!out.done) return false;
      v.kind = cat::Value::Kind::Numeric;
      v.s.assign(text, static_cast<size_t>(out.written));
      if (typed) p.type = cat::MakeType(datatype == CS_DECIMAL_TYPE ? cat::tcDecimal : cat::tcNumeric, 0,
                             std::max<int>(1, x.precision), x.scale);
      return true;
    }
  }
  return false;
}

bool IsCharacterType(CS_INT t) {
  return t == CS_CHAR_TYPE || t == CS_LONGCHAR_TYPE || t == CS_VARCHAR_TYPE || t == CS_TEXT_TYPE;
}

// A format with every field but the name, which no conversion reads:
// copying or clearing the name for each value of a copy in costs more than
// converting the value.
CS_DATAFMT Unnamed(const CS_DATAFMT& from) {
  CS_DATAFMT f;
  f.name[0] = '\0';
  f.namelen = 0;
  f.datatype = from.datatype;
  f.format = from.format;
  f.maxlength = from.maxlength;
  f.scale = from.scale;
  f.precision = from.precision;
  f.status = from.status;
  f.count = from.count;
  f.usertype = from.usertype;
  f.locale = from.locale;
  return f;
}

CS_DATAFMT UnnamedOf(CS_INT datatype) {
  CS_DATAFMT f;
  f.datatype = datatype;
  f.format = CS_FMT_UNUSED;
  f.maxlength = 0;
  f.scale = 0;
  f.precision = 0;
  f.status = 0;
  f.count = 0;
  f.usertype = 0;
  f.locale = nullptr;
  return Unnamed(f);
}

}  // namespace

bool oc::ValueFromClient(const CS_DATAFMT& fmt, const void* data, CS_INT datalen, bool null,
                         CS_INT target, const cat::TypeInfo* column, ClientValue& out) {
  out.value = ex::Parameter{};
  if (null || data == nullptr) {
    out.value.type = column ? *column : cat::MakeType(cat::tcVarChar, 1);
    return true;
  }
  const bool convert = target != CS_ILLEGAL_TYPE && target != fmt.datatype &&
                       !(IsCharacterType(target) && IsCharacterType(fmt.datatype));
  if (!convert) {
    if (!MakeValue(fmt.datatype, fmt, data, datalen, out.value, column == nullptr)) {
      out.msg = Msg::IllegalValue;
      out.detail = "The value of datatype " + oc::ConstantText(fmt.datatype) + " and length " +
                   std::to_string(datalen) + " cannot be read.";
      return false;
    }
  } else {
    // To the column's own datatype first, as cs_convert does it.
    CS_DATAFMT from = Unnamed(fmt);
    CS_INT n = datalen;
    if (n == CS_NULLTERM && IsCharacterType(fmt.datatype))
      n = static_cast<CS_INT>(std::strlen(static_cast<const char*>(data)));
    if (n != CS_UNUSED && n >= 0) from.maxlength = n;
    CS_DATAFMT to = UnnamedOf(target);
    to.maxlength = column ? std::max(column->length, 1) : 256;
    // A text or image value has no length of its own to be cut to (the
    // column's length is that of its text pointer): the room is what the
    // source can give.
    if ((target == CS_TEXT_TYPE || target == CS_IMAGE_TYPE) && n > 0) to.maxlength = std::max(to.maxlength, n);
    // A CS_VARCHAR or CS_VARBINARY record: its length field, then the bytes.
    if (target == CS_VARCHAR_TYPE || target == CS_VARBINARY_TYPE)
      to.maxlength = static_cast<CS_INT>(std::min<size_t>(sizeof(CS_VARCHAR), static_cast<size_t>(to.maxlength) + 2));
    to.precision = column ? column->precision : 0;
    to.scale = column ? column->scale : 0;
    // The converted value, on the stack unless the column is a long one.
    const size_t room = std::max<size_t>(static_cast<size_t>(to.maxlength), sizeof(CS_NUMERIC)) + 8;
    alignas(CS_FLOAT) char small[512];
    std::string large;
    char* scratch = small;
    if (room > sizeof small) {
      large.assign(room, '\0');
      scratch = large.data();
    }
    const oc::ConvertOutcome conv = oc::ConvertValue(from, data, to, scratch);
    if (!conv.done) {
      out.msg = conv.msg;
      out.detail = conv.detail;
      return false;
    }
    if (!MakeValue(target, to, scratch, conv.written, out.value, column == nullptr)) {
      out.msg = Msg::IllegalValue;
      out.detail = "The converted value cannot be read.";
      return false;
    }
  }
  if (column) out.value.type = *column;
  return true;
}

// ---- What ct_send runs ---------------------------------------------------

namespace {

// Lines up result steps for the requests of one ct_send.
class Steps {
 public:
  explicit Steps(oc_results& r) : r_(r) {}
  void Message(int number, int severity, std::string text, int line = 1) {
    oc_step s{oc_step::Kind::Message};
    s.message.number = number;
    s.message.severity = severity;
    s.message.line = line;
    s.message.text = std::move(text);
    r_.steps.push_back(std::move(s));
  }
  void Result(CS_INT type, long count = -1) {
    oc_step s{oc_step::Kind::Result};
    s.type = type;
    s.count = count;
    r_.steps.push_back(std::move(s));
  }
  void Succeed() {
    Result(CS_CMD_SUCCEED);
    Result(CS_CMD_DONE);
  }
  // A refused request: its message, CS_CMD_FAIL, CS_CMD_DONE.
  bool Fail(int number, int severity, std::string text, int line = 1) {
    Message(number, severity, std::move(text), line);
    Result(CS_CMD_FAIL);
    Result(CS_CMD_DONE);
    return false;
  }
  void Push(oc_step::Kind kind) { r_.steps.push_back(oc_step{kind}); }

 private:
  oc_results& r_;
};

bool CheckCount(const std::string& text, const std::vector<ex::Parameter>& params, Steps& steps) {
  const int wanted = CountPlaceholders(text);
  if (wanted == static_cast<int>(params.size())) return true;
  return steps.Fail(kParameterCount, 16,
                    "The statement takes " + std::to_string(wanted) + " parameter" +
                        (wanted == 1 ? "" : "s") + "; " + std::to_string(params.size()) +
                        (params.size() == 1 ? " was" : " were") + " given.");
}

const std::string* FindPrepared(const ConnectionPtr& c, const std::string& id) {
  auto it = c->prepared.find(id);
  return it == c->prepared.end() ? nullptr : &it->second;
}

bool UnknownStatement(const std::string& id, Steps& steps) {
  return steps.Fail(kUnknownStatement, 16,
                    "Dynamic statement '" + id + "' not found. Prepare it before it is used.");
}

bool Prepare(const ConnectionPtr& c, const oc_request& q, Steps& steps) {
  tsql::ParseOptions options;
  options.quotedIdentifier = c->engine->Opts().quotedIdentifier;
  const tsql::ParseResult parsed = tsql::ParseBatch(q.text, options);
  if (!parsed.ok)
    return steps.Fail(parsed.error.number, parsed.error.severity, parsed.error.message,
                      parsed.error.line);
  {
    // A server refuses an identifier the connection has prepared already:
    // replacing it would leave whoever prepared it executing, and in the
    // end deallocating, another statement.
    std::lock_guard lock(c->mutex);
    if (!c->prepared.emplace(q.name, q.text).second)
      return steps.Fail(kStatementExists, 16,
                        "Dynamic statement '" + q.name +
                            "' already exists. Deallocate it before it is prepared again.");
  }
  steps.Succeed();
  return true;
}

bool Declare(oc_results& r, const std::string& name, const std::string& text, CS_INT option,
             const std::vector<ex::Parameter>& params, Steps& steps) {
  if (r.cursor && r.cursor->state == oc_cursor::State::Open)
    return steps.Fail(kCursorExists, 16,
                      r.cursor->name == name
                          ? "A cursor named '" + name + "' is already open on this command."
                          : "The command's cursor '" + r.cursor->name +
                                "' is open; close it before another is declared.");
  if (r.cursor) r.cursor->Shut();
  auto cursor = std::make_unique<oc_cursor>();
  cursor->name = name;
  cursor->text = text;
  cursor->id = NextCursorId();
  cursor->updatable = option == CS_FOR_UPDATE;
  cursor->params = params;
  r.cursor = std::move(cursor);
  steps.Succeed();
  return true;
}

bool OpenSelect(const Command& cmd, oc_results& r, oc_cursor* cursor,
                const std::vector<ex::Parameter>& params, Steps& steps);

// The number of statements of a cursor's text, or 0 when it holds
// anything but SELECTs (without INTO): a cursor only reads, so a statement
// of another kind before, between or after its selects must never run
// through it. A batch of several selects stays a cursor's text, each
// select a result of its own, since a list fill reads every row result of
// its statement. A text that does not parse counts as one statement, so
// that the engine reports its syntax error as the server does, before
// anything runs.
int SelectStatements(const std::string& text, bool quotedIdentifier) {
  tsql::ParseOptions options;
  options.quotedIdentifier = quotedIdentifier;
  const tsql::ParseResult parsed = tsql::ParseBatch(text, options);
  if (!parsed.ok) return 1;
  for (const auto& statement : parsed.batch.statements) {
    if (statement->kind != tsql::StmtKind::Select) return 0;
    const auto& select = static_cast<const tsql::SelectStmt&>(*statement);
    if (select.query && select.query->into) return 0;
  }
  return std::max<int>(1, static_cast<int>(parsed.batch.statements.size()));
}

// Opens the command's cursor on a session of its own, reads its first
// exchange and lines up CS_CURSOR_RESULT.
bool Open(const Command& cmd, oc_results& r, const oc_request& q, Steps& steps) {
  oc_cursor* cursor = r.cursor.get();
  if (cursor == nullptr) return steps.Fail(kCursorState, 16, "No cursor has been declared.");
  if (cursor->state == oc_cursor::State::Open)
    return steps.Fail(kCursorExists, 16,
                      "A cursor named '" + cursor->name + "' is already open on this command.");
  const std::vector<ex::Parameter>& params = q.params.empty() ? cursor->params : q.params;
  if (!CheckCount(cursor->text, params, steps)) return false;
  const int statements = SelectStatements(cursor->text, cmd->connection->engine->Opts().quotedIdentifier);
  if (statements == 0)
    return steps.Fail(kCursorNotSelect, 16,
                      "The statement of cursor '" + cursor->name + "' is not a SELECT; nothing was run.");
  cursor->statements = statements;
  try {
    return OpenSelect(cmd, r, cursor, params, steps);
  } catch (...) {
    // Nothing of a failed open stays behind: no session, no open state.
    cursor->Shut();
    throw;
  }
}

// Opens the cursor's text and reads the first exchange of its first
// SELECT; the cursor is open only once that is in.
bool OpenSelect(const Command& cmd, oc_results& r, oc_cursor* cursor,
                const std::vector<ex::Parameter>& params, Steps& steps) {
  const ConnectionPtr& c = cmd->connection;
  CS_INT timeout;
  {
    std::lock_guard lock(c->context->mutex);
    timeout = c->context->timeout;
  }
  cursor->session = c->server->OpenSession(c->engine->CurrentDatabase());
  // Its busy waits serve no Synchronize steps, unlike the connection's
  // session: they happen in an open or an exchange that holds the
  // command's mutex, which a step using the command would lock twice. A
  // cursor only reads, and a reader of the write-ahead log waits for no
  // writer, so no worker's write holds it up.
  cursor->session->SetBusyTimeout(oc::SessionTimeout(timeout));
  cursor->engine = std::make_unique<ex::Connection>(c->server, *cursor->session, c->username,
                                                    c->spid, c->server_name);
  cursor->engine->Opts() = c->engine->Opts();
  // A cursor's session only reads, outside any transaction: chained, its
  // select would begin one that keeps the database's write lock while
  // rows are left, and the connection's next write would wait for ever.
  cursor->engine->Opts().chained = false;
  // One read transaction for the whole text, its snapshot taken now, so
  // that every SELECT of it sees the rows as they stood at the open.
  cursor->session->Execute("BEGIN");
  cursor->session->Execute("SELECT count(*) FROM main.sqlite_master");
  cursor->batch = cursor->engine->Execute(cursor->text, params);
  cursor->statement = 1;
  cursor->after.clear();
  cursor->rows_ended = false;
  cursor->lost = false;
  cursor->delivered = 0;
  for (;;) {
    switch (cursor->batch->Next()) {
      case ex::Result::Message: {
        oc_step s{oc_step::Kind::Message};
        s.message = cursor->batch->Message();
        r.steps.push_back(std::move(s));
        continue;
      }
      case ex::Result::Row:
        cursor->columns = cursor->batch->Columns();
        FillBuffer(*cursor);
        cursor->state = oc_cursor::State::Open;
        steps.Push(oc_step::Kind::Cursor);
        return true;
      case ex::Result::CmdFail:
        cursor->Shut();
        steps.Result(CS_CMD_FAIL);
        steps.Result(CS_CMD_DONE);
        return false;
      default:  // a statement without rows
        cursor->Shut();
        return steps.Fail(kCursorNoRows, 16,
                          "The statement of cursor '" + cursor->name + "' returns no rows.");
    }
  }
}

bool Close(oc_results& r, const oc_request& q, Steps& steps) {
  oc_cursor* cursor = r.cursor.get();
  if (cursor == nullptr || cursor->state != oc_cursor::State::Open)
    return steps.Fail(kCursorState, 16, "The cursor is not open.");
  cursor->Shut();
  cursor->state = oc_cursor::State::Closed;
  if (q.option == CS_DEALLOC) r.cursor.reset();
  steps.Succeed();
  return true;
}

bool Dealloc(oc_results& r, Steps& steps) {
  if (r.cursor == nullptr) return steps.Fail(kCursorState, 16, "No cursor has been declared.");
  if (r.cursor->state == oc_cursor::State::Open)
    return steps.Fail(kCursorState, 16, "The cursor is open; close it before it is deallocated.");
  r.cursor.reset();
  steps.Succeed();
  return true;
}

// Runs one request; false when the server refused it.
bool RunOne(const Command& cmd, oc_results& r, const oc_request& q, Steps& steps) {
  const ConnectionPtr& c = cmd->connection;
  if (q.dynamic) {
    switch (q.type) {
      case CS_PREPARE:
        return Prepare(c, q, steps);
      case CS_DEALLOC: {
        std::lock_guard lock(c->mutex);
        if (c->prepared.erase(q.name) == 0) return UnknownStatement(q.name, steps);
        steps.Succeed();
        return true;
      }
      case CS_EXECUTE: {
        std::string text;
        {
          std::lock_guard lock(c->mutex);
          const std::string* found = FindPrepared(c, q.name);
          if (found == nullptr) return UnknownStatement(q.name, steps);
          text = *found;
        }
        if (!CheckCount(text, q.params, steps)) return false;
        r.batch = c->engine->Execute(text, q.params, cmd->attention);
        steps.Push(oc_step::Kind::Batch);
        return true;
      }
      case CS_CURSOR_DECLARE: {
        std::string text;
        {
          std::lock_guard lock(c->mutex);
          const std::string* found = FindPrepared(c, q.name);
          if (found == nullptr) return UnknownStatement(q.name, steps);
          text = *found;
        }
        return Declare(r, q.text, text, CS_READ_ONLY, q.params, steps);
      }
    }
    return false;
  }
  switch (q.type) {
    case CS_CURSOR_DECLARE:
      return Declare(r, q.name, q.text, q.option, q.params, steps);
    case CS_CURSOR_OPTION:
      if (!r.cursor) return steps.Fail(kCursorState, 16, "No cursor has been declared.");
      if (q.option == CS_FOR_UPDATE || q.option == CS_READ_ONLY)
        r.cursor->updatable = q.option == CS_FOR_UPDATE;
      return true;
    case CS_CURSOR_ROWS:
      if (!r.cursor) return steps.Fail(kCursorState, 16, "No cursor has been declared.");
      r.cursor->rows = q.option;
      r.cursor->rows_set = true;
      return true;
    case CS_CURSOR_OPEN:
      return Open(cmd, r, q, steps);
    case CS_CURSOR_CLOSE:
      return Close(r, q, steps);
    case CS_CURSOR_DEALLOC:
      return Dealloc(r, steps);
  }
  return false;
}

}  // namespace

bool oc::RunRequests(const std::shared_ptr<oc_command>& cmd, oc_results& r, Reports& reports) {
  Steps steps(r);
  try {
    for (const oc_request& q : r.requests)
      if (!RunOne(cmd, r, q, steps)) break;
  } catch (const std::exception& e) {
    if (r.cursor && r.cursor->state != oc_cursor::State::Open) r.cursor->Shut();
    reports.Client(Msg::ConnectFailed, "ct_send", std::string("The server failed: ") + e.what());
    return false;
  }
  return true;
}

// ---- ct_cursor, ct_dynamic, ct_param -------------------------------------

namespace {

// A request may be added: nothing pending but requests, and no results
// except the rows of the command's own cursor, which its close may end.
bool MayRequest(const oc_results& r, CS_INT type, const char* routine, Reports& reports) {
  if (r.active && !(type == CS_CURSOR_CLOSE && r.current == CS_CURSOR_RESULT)) {
    reports.Client(Msg::ResultsPending, routine,
                   "The command has results pending; fetch or cancel them first.");
    return false;
  }
  if (r.initiated && r.requests.empty()) {
    reports.Client(Msg::OutOfSequence, routine,
                   "A language command has already been initiated; send or cancel it first.");
    return false;
  }
  return true;
}

// The cursor as it will be once the pending requests have run: whether one
// is declared, and whether it is open.
void CursorAfterRequests(const oc_results& r, bool& declared, bool& open) {
  declared = r.cursor != nullptr;
  open = declared && r.cursor->state == oc_cursor::State::Open;
  for (const oc_request& q : r.requests) {
    if (q.type == CS_CURSOR_DECLARE) { declared = true; open = false; }
    if (q.dynamic) continue;
    if (q.type == CS_CURSOR_OPEN) open = true;
    if (q.type == CS_CURSOR_CLOSE) { open = false; declared = q.option != CS_DEALLOC; }
    if (q.type == CS_CURSOR_DEALLOC) declared = open = false;
  }
}

bool ReadName(const CS_CHAR* text, CS_INT len, const char* what, const char* routine,
              std::string& out, Reports& reports) {
  if (!oc::ReadTextArgument(text, len, out)) {
    reports.Client(text ? Msg::IllegalValue : Msg::NullParameter, routine,
                   text ? oc::IllegalValueText(len, std::string(what) + " length")
                        : oc::NullParameterText(what));
    return false;
  }
  if (out.empty()) {
    reports.Client(Msg::IllegalValue, routine, std::string("The ") + what + " is empty.");
    return false;
  }
  return true;
}

bool Unused(const CS_CHAR* text, const char* what, const char* routine, Reports& reports) {
  if (text == nullptr) return true;
  reports.Client(Msg::IllegalValue, routine, std::string("The ") + what + " must be NULL here.");
  return false;
}

CS_RETCODE Cursor(const Command& cmd, CS_INT type, const CS_CHAR* name, CS_INT namelen,
                  const CS_CHAR* text, CS_INT tlen, CS_INT option, Reports& reports) {
  const char* routine = "ct_cursor";
  std::lock_guard lock(cmd->mutex);
  oc_results& r = *cmd->results;
  if (type == CS_CURSOR_UPDATE || type == CS_CURSOR_DELETE) {
    // Whatever else the command is doing: an update through the cursor is
    // never run, and the rows of a later SELECT of its text are read only.
    const oc_cursor* cursor = r.cursor.get();
    const bool later = cursor != nullptr && cursor->state == oc_cursor::State::Open && cursor->statement > 1;
    reports.Client(Msg::IllegalValue, routine,
                   oc::IllegalValueText(type, "type") +
                       (later ? " The cursor's current rows come from SELECT " +
                                    std::to_string(cursor->statement) +
                                    " of its text; rows after its first SELECT are read only."
                              : std::string(" Positioned updates and deletes are not available.")));
    return CS_FAIL;
  }
  if (!MayRequest(r, type, routine, reports)) return CS_FAIL;
  bool declared, open;
  CursorAfterRequests(r, declared, open);
  oc_request q;
  q.type = type;
  q.option = option;
  switch (type) {
    case CS_CURSOR_DECLARE:
      if (!r.requests.empty()) {
        reports.Client(Msg::OutOfSequence, routine, "A declare must come first in its batch.");
        return CS_FAIL;
      }
      if (!ReadName(name, namelen, "name", routine, q.name, reports) ||
          !ReadName(text, tlen, "text", routine, q.text, reports))
        return CS_FAIL;
      if (option != CS_READ_ONLY && option != CS_FOR_UPDATE && option != CS_UNUSED) {
        reports.Client(Msg::IllegalValue, routine, oc::IllegalValueText(option, "option"));
        return CS_FAIL;
      }
      break;
    case CS_CURSOR_OPTION:
    case CS_CURSOR_ROWS:
    case CS_CURSOR_OPEN:
    case CS_CURSOR_CLOSE:
    case CS_CURSOR_DEALLOC: {
      if (!Unused(name, "name", routine, reports) || !Unused(text, "text", routine, reports))
        return CS_FAIL;
      // CS_CURSOR_ROWS and CS_CURSOR_OPTION belong between the declare
      // and the open, as the open does.
      const bool ok = type == CS_CURSOR_CLOSE ? open : declared && !open;
      if (!ok) {
        reports.Client(Msg::OutOfSequence, routine,
                       type == CS_CURSOR_CLOSE ? "The command has no open cursor."
                       : open ? "The command's cursor is open."
                              : "The command has no declared cursor.");
        return CS_FAIL;
      }
      if (type == CS_CURSOR_ROWS && option < 1) {
        reports.Client(Msg::IllegalValue, routine, oc::IllegalValueText(option, "option"));
        return CS_FAIL;
      }
      if (type == CS_CURSOR_CLOSE && option != CS_UNUSED && option != CS_DEALLOC) {
        reports.Client(Msg::IllegalValue, routine, oc::IllegalValueText(option, "option"));
        return CS_FAIL;
      }
      if (type == CS_CURSOR_OPTION && option != CS_READ_ONLY && option != CS_FOR_UPDATE &&
          option != CS_UNUSED) {
        reports.Client(Msg::IllegalValue, routine, oc::IllegalValueText(option, "option"));
        return CS_FAIL;
      }
      break;
    }
    default:
      reports.Client(Msg::IllegalValue, routine,
                     oc::IllegalValueText(type, "type") +
                         " Positioned updates and deletes are not available.");
      return CS_FAIL;
  }
  r.requests.push_back(std::move(q));
  r.initiated = true;
  return CS_SUCCEED;
}

CS_RETCODE Dynamic(const Command& cmd, CS_INT type, const CS_CHAR* id, CS_INT idlen,
                   const CS_CHAR* buffer, CS_INT buflen, Reports& reports) {
  const char* routine = "ct_dynamic";
  std::lock_guard lock(cmd->mutex);
  oc_results& r = *cmd->results;
  if (!MayRequest(r, type, routine, reports)) return CS_FAIL;
  if (!r.requests.empty()) {
    reports.Client(Msg::OutOfSequence, routine,
                   "A command has already been initiated; send or cancel it first.");
    return CS_FAIL;
  }
  oc_request q;
  q.type = type;
  q.dynamic = true;
  if (!ReadName(id, idlen, "id", routine, q.name, reports)) return CS_FAIL;
  switch (type) {
    case CS_PREPARE:
      if (!ReadName(buffer, buflen, "buffer", routine, q.text, reports)) return CS_FAIL;
      break;
    case CS_CURSOR_DECLARE: {
      bool declared, open;
      CursorAfterRequests(r, declared, open);
      if (open) {
        reports.Client(Msg::OutOfSequence, routine, "The command's cursor is open.");
        return CS_FAIL;
      }
      if (!ReadName(buffer, buflen, "cursor name", routine, q.text, reports)) return CS_FAIL;
      break;
    }
    case CS_EXECUTE:
    case CS_DEALLOC:
      if (!Unused(buffer, "buffer", routine, reports)) return CS_FAIL;
      break;
    default:
      reports.Client(Msg::IllegalValue, routine,
                     oc::IllegalValueText(type, "type") +
                         " Only CS_PREPARE, CS_EXECUTE, CS_CURSOR_DECLARE and CS_DEALLOC are "
                         "available.");
      return CS_FAIL;
  }
  r.requests.push_back(std::move(q));
  r.initiated = true;
  return CS_SUCCEED;
}

CS_RETCODE Param(const Command& cmd, const CS_DATAFMT* fmt, const CS_VOID* data, CS_INT datalen,
                 CS_SMALLINT indicator, const char* routine, Reports& reports) {
  std::lock_guard lock(cmd->mutex);
  oc_results& r = *cmd->results;
  if (fmt == nullptr) {
    reports.Client(Msg::NullParameter, routine, oc::NullParameterText("datafmt"));
    return CS_FAIL;
  }
  oc_request* q = r.requests.empty() || r.active ? nullptr : &r.requests.back();
  const bool takes = q != nullptr && (q->type == CS_CURSOR_DECLARE || q->type == CS_CURSOR_OPEN ||
                                      (q->dynamic && q->type == CS_EXECUTE));
  if (!takes) {
    reports.Client(Msg::OutOfSequence, routine,
                   "Parameters follow a CS_EXECUTE, a cursor declare or a cursor open.");
    return CS_FAIL;
  }
  // Update columns of a declare for update name columns, not values.
  if (fmt->status & CS_UPDATECOL) return CS_SUCCEED;
  if (fmt->status != CS_INPUTVALUE && fmt->status != CS_RETURN && fmt->status != 0) {
    reports.Client(Msg::IllegalValue, routine, oc::IllegalValueText(fmt->status, "datafmt->status"));
    return CS_FAIL;
  }
  if (indicator != -1 && indicator != 0) {
    reports.Client(Msg::IllegalValue, routine, oc::IllegalValueText(indicator, "indicator"));
    return CS_FAIL;
  }
  const bool null = indicator == -1 || (data == nullptr && fmt->status == CS_RETURN);
  if (!null && data == nullptr) {
    reports.Client(Msg::NullParameter, routine, oc::NullParameterText("data"));
    return CS_FAIL;
  }
  oc::ClientValue value;
  if (!oc::ValueFromClient(*fmt, data, datalen, null, CS_ILLEGAL_TYPE, nullptr, value)) {
    reports.Client(value.msg, routine, value.detail);
    return CS_FAIL;
  }
  if (null && fmt->datatype >= CS_CHAR_TYPE && fmt->datatype <= CS_VARBINARY_TYPE)
    value.value.type = cat::MakeType(fmt->datatype == CS_LONGCHAR_TYPE ? cat::tcVarChar
                                     : fmt->datatype == CS_LONGBINARY_TYPE ? cat::tcVarBinary
                                                                            : fmt->datatype,
                                     std::max<int>(1, fmt->maxlength));
  // An output parameter counts among the statement's `?`; the procedure
  // gives its value back in the parameter result.
  if (fmt->status == CS_RETURN) ++q->outputs;
  q->params.push_back(std::move(value.value));
  return CS_SUCCEED;
}

// ---- ct_cmd_props ----------------------------------------------------------

CS_RETCODE CmdProps(const Command& cmd, CS_INT action, CS_INT property, CS_VOID* buffer,
                    CS_INT buflen, CS_INT* outlen, Reports& reports) {
  const char* routine = "ct_cmd_props";
  std::lock_guard lock(cmd->mutex);
  oc_results& r = *cmd->results;
  if (action != CS_GET) {
    reports.Client(Msg::IllegalValue, routine,
                   oc::IllegalValueText(action, "action") + " The cursor properties are read only.");
    return CS_FAIL;
  }
  if (buffer == nullptr) {
    reports.Client(Msg::NullParameter, routine, oc::NullParameterText("buffer"));
    return CS_FAIL;
  }
  const oc_cursor* cursor = r.cursor.get();
  CS_INT value = 0;
  switch (property) {
    case CS_CUR_STATUS:
      value = cursor ? cursor->Status() : CS_CURSTAT_NONE;
      break;
    case CS_CUR_NAME:
    case CS_CUR_ID:
    case CS_CUR_ROWCOUNT:
      if (cursor == nullptr) {
        reports.Client(Msg::OutOfSequence, routine, "The command has no cursor.");
        return CS_FAIL;
      }
      if (property == CS_CUR_NAME) {
        switch (oc::CopyTextOut(cursor->name, static_cast<CS_CHAR*>(buffer), buflen, outlen)) {
          case oc::CopyResult::Copied: return CS_SUCCEED;
          case oc::CopyResult::TooSmall:
            reports.Client(Msg::BufferTooSmall, routine,
                           oc::BufferTooSmallText(buflen, static_cast<CS_INT>(cursor->name.size() + 1)));
            return CS_FAIL;
          case oc::CopyResult::BadBuffer:
            reports.Client(Msg::IllegalValue, routine, oc::IllegalValueText(buflen, "buflen"));
            return CS_FAIL;
        }
      }
      value = property == CS_CUR_ID ? cursor->id : cursor->rows;
      break;
    default:
      reports.Client(Msg::IllegalValue, routine, oc::IllegalValueText(property, "property"));
      return CS_FAIL;
  }
  std::memcpy(buffer, &value, sizeof value);
  if (outlen) *outlen = sizeof value;
  return CS_SUCCEED;
}

std::string TextArg(const CS_CHAR* text, CS_INT len) {
  return text ? oc::QuotedText(text, len) : std::string("NULL");
}

}  // namespace

extern "C" {

CS_RETCODE ct_cmd_props(CS_COMMAND* handle, CS_INT action, CS_INT property, CS_VOID* buffer,
                        CS_INT buflen, CS_INT* outlen) {
  OC_FAULT_POINT("ct_cmd_props");
  auto cmd = oc::AcquireCommand(handle);
  if (!cmd) return CS_FAIL;
  Reports reports(cmd->connection);
  const CS_RETCODE result = CmdProps(cmd, action, property, buffer, buflen, outlen, reports);
  reports.Deliver();
  Trace(cmd, "ct_cmd_props", [&] { return Plain(action) + ", " + Plain(property); }, result);
  return result;
}

CS_RETCODE ct_cursor(CS_COMMAND* handle, CS_INT type, const CS_CHAR* name, CS_INT namelen,
                     const CS_CHAR* text, CS_INT tlen, CS_INT option) {
  OC_FAULT_POINT("ct_cursor");
  auto cmd = oc::AcquireCommand(handle);
  if (!cmd) return CS_FAIL;
  Reports reports(cmd->connection);
  const CS_RETCODE result = Cursor(cmd, type, name, namelen, text, tlen, option, reports);
  reports.Deliver();
  Trace(cmd, "ct_cursor", [&] {
    return Plain(type) + ", " + TextArg(name, namelen) + ", " + TextArg(text, tlen) + ", " +
           Plain(option);
  }, result);
  return result;
}

CS_RETCODE ct_dynamic(CS_COMMAND* handle, CS_INT type, const CS_CHAR* id, CS_INT idlen,
                      const CS_CHAR* buffer, CS_INT buflen) {
  OC_FAULT_POINT("ct_dynamic");
  auto cmd = oc::AcquireCommand(handle);
  if (!cmd) return CS_FAIL;
  Reports reports(cmd->connection);
  const CS_RETCODE result = Dynamic(cmd, type, id, idlen, buffer, buflen, reports);
  reports.Deliver();
  Trace(cmd, "ct_dynamic", [&] {
    return Plain(type) + ", " + TextArg(id, idlen) + ", " + TextArg(buffer, buflen);
  }, result);
  return result;
}

CS_RETCODE ct_param(CS_COMMAND* handle, const CS_DATAFMT* datafmt, const CS_VOID* data,
                    CS_INT datalen, CS_SMALLINT indicator) {
  OC_FAULT_POINT("ct_param");
  auto cmd = oc::AcquireCommand(handle);
  if (!cmd) return CS_FAIL;
  Reports reports(cmd->connection);
  const CS_RETCODE result = Param(cmd, datafmt, data, datalen, indicator, "ct_param", reports);
  reports.Deliver();
  // Values are not traced: a parameter may carry a secret.
  Trace(cmd, "ct_param", [&] {
    return (datafmt ? Plain(datafmt->datatype) : std::string("NULL")) + ", " + Plain(datalen) +
           ", " + std::to_string(indicator);
  }, result);
  return result;
}

// The values are read when ct_setparam is called, not at each later send.
CS_RETCODE ct_setparam(CS_COMMAND* handle, const CS_DATAFMT* datafmt, CS_VOID* data,
                       CS_INT* datalenp, CS_SMALLINT* indp) {
  OC_FAULT_POINT("ct_setparam");
  auto cmd = oc::AcquireCommand(handle);
  if (!cmd) return CS_FAIL;
  Reports reports(cmd->connection);
  const CS_RETCODE result =
      Param(cmd, datafmt, data, datalenp ? *datalenp : CS_UNUSED, indp ? *indp : 0,
            "ct_setparam", reports);
  reports.Deliver();
  Trace(cmd, "ct_setparam", [&] {
    return datafmt ? Plain(datafmt->datatype) : std::string("NULL");
  }, result);
  return result;
}

}  // extern "C"
