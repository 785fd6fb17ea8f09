// Runs a parsed batch statement by statement as the caller pulls results:
// a stack of frames stands for the nesting of blocks and loops, so that the
// run can stop after any statement (or inside a row result) and go on where
// it stopped. Changes run in an IMMEDIATE transaction of their own, or under
// a savepoint inside the client's transaction, so a failed statement leaves
// nothing behind.
//
// Also here: the value conversions between SQLite's stored form and the
// client's, and the public Connection and Batch, which hand their calls to
// the structures of EngineInt.h. Relies on the parser, the binder, the
// catalogue and SQLite.
#include "executor/EngineInt.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace server::executor {

namespace {

String AfterLastDot(const String& s) {
  const auto dot = s.rfind('.');
  return dot == String::npos ? s : s.substr(dot + 1);
}

String Substitute(const String& format, const std::vector<String>& args) {
  String out;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size() && std::isdigit(static_cast<unsigned char>(format[i + 1]))) {
      std::size_t j = i + 1;
      int n = 0;
      while (j < format.size() && std::isdigit(static_cast<unsigned char>(format[j])) && n < 100) n = n * 10 + (format[j++] - '0');
      if (j < format.size() && format[j] == '!') {
        if (n >= 1 && n <= static_cast<int>(args.size())) out += args[static_cast<std::size_t>(n - 1)];
        i = j;
        continue;
      }
    }
    out += format[i];
  }
  return out;
}

// A parameter's value in the form SQLite keeps it.
Value StoredForm(const server::executor::Parameter& p) {
  const Value& v = p.value;
  switch (v.kind) {
    case Value::Kind::Money:
    case Value::Kind::Numeric: return ExactStoredForm(v);
    case Value::Kind::DateTime: return Value::OfText(tc::DateTimeToStored(v.days, v.ticks));
    default: return v;
  }
}

// Where the SQL text quoted at `i` ('text', "name", [name] or `name`)
// ends: the index just past its closing quote, or the text's end.
std::size_t SkipQuoted(const String& sql, std::size_t i) {
  const char close = sql[i] == '[' ? ']' : sql[i];
  for (++i; i < sql.size(); ++i) {
    if (sql[i] != close) continue;
    if (close != ']' && i + 1 < sql.size() && sql[i + 1] == close) {
      ++i;  // a doubled quote stands for itself
      continue;
    }
    return i + 1;
  }
  return sql.size();
}

}  // namespace

// ---- failures and values, shared by the units (declared in EngineInt.h)

StatementFailure Failure(int number, int severity, String text, bool aborted) {
  return StatementFailure{number, severity, std::move(text), aborted, false};
}

Value StoredValue(sqlite3_stmt* stmt, int column) {
  switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER: return Value::OfInt(sqlite3_column_int64(stmt, column));
    case SQLITE_FLOAT: return Value::OfFloat(sqlite3_column_double(stmt, column));
    case SQLITE_TEXT: {
      const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
      return Value::OfText(String(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt, column))));
    }
    case SQLITE_BLOB: {
      const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt, column));
      return Value::OfBinary(p ? String(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt, column))) : String());
    }
    default: return Value();
  }
}

String StoredText(const Value& v) {
  switch (v.kind) {
    case Value::Kind::Int: return std::to_string(v.i);
    case Value::Kind::Float: return tc::FloatText(v.f, false);
    case Value::Kind::Null: return String();
    default: return v.s;
  }
}

String DefaultText(const Value& v, const TypeInfo& t) {
  if ((t.IsMoney() || t.IsExactDecimal()) && v.kind == Value::Kind::Binary && tc::IsKey(v.s.size()))
    if (const auto exact = tc::FromKey(v.s.data(), v.s.size(), t.IsMoney() ? 4 : t.scale)) return tc::ExactText(*exact);
  return StoredText(v);
}

Value ExactStoredForm(const Value& v) {
  std::optional<tc::Exact> exact;
  if (v.kind == Value::Kind::Money) exact = tc::Exact{v.i, 4};
  else exact = tc::ParseExact(v.s, tc::LiteralScale(v.s), false);
  if (!exact) return Value::OfText(v.s);  // the conversion to the column's type reports it
  const tc::ExactKey key = tc::KeyOf(*exact);
  return Value::OfBinary(String(reinterpret_cast<const char*>(key.data()), key.size()));
}

// A money or numeric column: its key, or a value an older server stored as
// a REAL (or an identity's INTEGER), read at the type's scale.
void OutputExact(sqlite3_stmt* stmt, int c, const TypeInfo& t, Value& out) {
  const int scale = t.IsMoney() ? 4 : t.scale;
  std::optional<tc::Exact> exact;
  switch (sqlite3_column_type(stmt, c)) {
    case SQLITE_BLOB:
      exact = tc::FromKey(sqlite3_column_blob(stmt, c), static_cast<std::size_t>(sqlite3_column_bytes(stmt, c)), scale);
      break;
    case SQLITE_INTEGER: exact = tc::Rescale(tc::ExactFromInt(sqlite3_column_int64(stmt, c)), scale); break;
    default: exact = tc::ExactFromStoredReal(sqlite3_column_double(stmt, c), scale, t.IsMoney()); break;
  }
  if (!exact) {
    out.kind = Value::Kind::Null;
    return;
  }
  if (t.IsMoney()) {
    out.kind = Value::Kind::Money;
    out.i = static_cast<std::int64_t>(exact->unscaled);  // the key of a money value is in range
    return;
  }
  out.kind = Value::Kind::Numeric;
  out.s = tc::ExactText(*exact);
}

void OutputValue(sqlite3_stmt* stmt, int c, const TypeInfo& t, int textsize, Value& out) {
  const int type = sqlite3_column_type(stmt, c);
  if (type == SQLITE_NULL) {
    out.kind = Value::Kind::Null;
    return;
  }
  if (t.IsInteger()) {
    out.kind = Value::Kind::Int;
    out.i = sqlite3_column_int64(stmt, c);
  } else if (t.code == tc::tcFloat || t.code == tc::tcReal) {
    out.kind = Value::Kind::Float;
    out.f = sqlite3_column_double(stmt, c);
  } else if (t.IsMoney() || t.IsExactDecimal()) {
    OutputExact(stmt, c, t, out);
  } else if (t.IsDateTime()) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
    out.kind = Value::Kind::DateTime;
    if (!tc::StoredToDateTime(std::string_view(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt, c))), out.days, out.ticks))
      out.kind = Value::Kind::Null;
  } else if (t.IsBinary()) {
    const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt, c));
    out.kind = Value::Kind::Binary;
    out.s.assign(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt, c)));
    if (t.code == tc::tcBinary && static_cast<int>(out.s.size()) < t.length) out.s.resize(static_cast<std::size_t>(t.length), '\0');
    if (t.code == tc::tcImage && static_cast<int>(out.s.size()) > textsize) out.s.resize(static_cast<std::size_t>(textsize));
  } else {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
    out.kind = Value::Kind::Text;
    out.s.assign(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt, c)));
    if (t.code == tc::tcChar && static_cast<int>(out.s.size()) < t.length) out.s.resize(static_cast<std::size_t>(t.length), ' ');
    if (t.code == tc::tcText && static_cast<int>(out.s.size()) > textsize)
      out.s.resize(Utf8PrefixLength(out.s, static_cast<std::size_t>(textsize)));
  }
}

ColumnDesc Describe(const binder::ResultColumn& c, const Options& options) {
  ColumnDesc d;
  d.name = c.name;
  d.datatype = c.type.code;
  d.maxLength = c.type.code == tc::tcText || c.type.code == tc::tcImage ? options.textsize : c.type.length;
  d.precision = c.type.precision;
  d.scale = c.type.scale;
  d.nullable = c.nullable;
  d.identity = c.identity;
  d.timestamp = c.type.timestamp;
  d.usertype = c.type.usertype;
  return d;
}

bool IsNumber(const Value& v) { return v.kind == Value::Kind::Int || v.kind == Value::Kind::Float; }

String Shown(const String& s) { return s.substr(0, Utf8PrefixLength(s, 30)); }

// ---- parameters as SQLite takes them

// Its contract is in EngineInt.h.
bool WithAnonymousParameters(sqlite3* db, const String& sql, const std::vector<Value>& params, String& outSql,
                             std::vector<Value>& outParams) {
  outSql.clear();
  outParams.clear();
  outSql.reserve(sql.size());
  const std::size_t limit = static_cast<std::size_t>(sqlite3_limit(db, SQLITE_LIMIT_VARIABLE_NUMBER, -1));
  std::size_t copied = 0;  // sql[0, copied) is in outSql
  for (std::size_t i = 0; i < sql.size();) {
    const char c = sql[i];
    if (c == '\'' || c == '"' || c == '[' || c == '`') {
      i = SkipQuoted(sql, i);
      continue;
    }
    if (c != '?') {
      ++i;
      continue;
    }
    std::size_t end = i + 1;
    std::size_t number = 0;
    while (end < sql.size() && std::isdigit(static_cast<unsigned char>(sql[end])) && number <= params.size())
      number = number * 10 + static_cast<std::size_t>(sql[end++] - '0');
    if (number == 0 || number > params.size() || outParams.size() == limit) return false;
    outSql.append(sql, copied, i - copied).push_back('?');
    outParams.push_back(params[number - 1]);
    copied = i = end;
  }
  if (outParams.empty()) return false;
  outSql.append(sql, copied, String::npos);
  return true;
}

// ---- the result queue

void Batch::Impl::Push(Result kind, long count) {
  Event e;
  e.kind = kind;
  e.count = count;
  Queue.push_back(std::move(e));
}

void Batch::Impl::Message(int number, int severity, int line, String text) {
  Event e;
  e.kind = Result::Message;
  e.message.number = number;
  e.message.severity = severity;
  e.message.line = line;
  e.message.text = std::move(text);
  if (!Calls.empty()) e.message.procedure = Calls.back()->name;
  Queue.push_back(std::move(e));
}

// Inside a procedure a statement without rows gives nothing of its own.
void Batch::Impl::Succeed(long count) {
  EndReport();
  Conn.LastError = 0;
  if (!Calls.empty()) {
    if (count >= 0) Calls.back()->lastCount = count;
    return;
  }
  Push(Result::CmdSucceed, Count(count));
  Push(Result::CmdDone, Count(count));
}

// A system procedure's success: called by the client, it gives its return
// status first, as any procedure does; called from a procedure, only the
// success.
void Batch::Impl::SucceedAsProcedure() {
  if (Calls.empty()) {
    Event status;
    status.kind = Result::Status;
    Queue.push_back(std::move(status));
  }
  Succeed(-1);
}

void Batch::Impl::Fail(const StatementFailure& failure, int line) {
  EndReport();
  StatementFailure f = failure;
  // A failure that took the client's transaction with it (SQLite rolls back
  // on some errors) ends the batch: what follows would otherwise commit
  // statement by statement while the batch believes it is inside one.
  if (Conn.TranCount > 0 && sqlite3_get_autocommit(Db()) != 0) {
    Conn.TranCount = 0;
    Conn.Savepoints.clear();
    f.endsBatch = true;
  }
  if (f.reported && f.endsBatch) return EndBatch();
  if (!f.reported) {
    Message(f.number, f.severity, line, f.text);
    if (f.aborted) Message(3621, 10, line, "Command has been aborted.");
    Conn.LastError = f.number;
  }
  if (!Calls.empty() && !f.endsBatch) {
    Calls.back()->failed = true;
    return;
  }
  Push(Result::CmdFail);
  Push(Result::CmdDone);
  if (f.endsBatch) EndBatch();
}

// Nothing more of the batch runs; a procedure left running hands its
// caller's variables back.
void Batch::Impl::EndBatch() {
  while (!Calls.empty()) {
    Conn.Variables = std::move(Calls.back()->callerVariables);
    Calls.pop_back();
  }
  Conn.NestLevel = 0;
  Frames.clear();
}

// A server ends every batch with a done record. A batch whose statements
// gave none of their own (only declarations, control of flow whose
// branches ran nothing, PRINT, or nothing at all under noexec) ends with a
// success and its done, without a row count, so that the client's first
// result is never the end of the results.
void Batch::Impl::FinalDone() {
  Push(Result::CmdSucceed);
  Push(Result::CmdDone);
}

// ---- running SQL

StatementFailure Batch::Impl::FromSqlite(int rc, int line) {
  const String message = sqlite3_errmsg(Db());
  if (auto fault = ParseFunctionFault(message.c_str())) return Failure(fault->number, 16, fault->text, true);
  const int primary = rc & 0xff;
  // SQLite's own bounds on a statement's nesting, reached by a tree the
  // parser let through: the same refusal as the server's own.
  if (message == "parser stack overflow" || message.rfind("Expression tree is too large", 0) == 0)
    return Failure(191, 15, tsql::TooDeepText);
  if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
    return Failure(12205, 17, "Could not acquire a lock within the specified wait period.", true);
  if (rc == SQLITE_CONSTRAINT_NOTNULL) {
    const auto colon = message.find(": ");
    const String qualified = colon == String::npos ? String() : message.substr(colon + 2);
    const String table = qualified.substr(0, qualified.find('.'));
    return Failure(515, 16, "Attempt to insert NULL value into column '" + AfterLastDot(qualified) + "', table '" +
                                table + "'; column does not allow nulls.  Update fails.", true);
  }
  if (rc == SQLITE_CONSTRAINT_UNIQUE || rc == SQLITE_CONSTRAINT_PRIMARYKEY) return DuplicateKey(message);
  if (primary == SQLITE_AUTH)
    return Failure(10330, 14, "Permission denied: the statement reaches an object the server keeps to itself.", true);
  return Failure(NotSupported + 1, 16, "The statement failed: " + message, true);
}

// 2601 names the table and the index whose keys the failed columns are.
StatementFailure Batch::Impl::DuplicateKey(const String& message) {
  const auto colon = message.find(": ");
  std::vector<String> columns;
  String table;
  if (colon != String::npos) {
    String list = message.substr(colon + 2);
    std::size_t start = 0;
    while (start < list.size()) {
      auto comma = list.find(", ", start);
      const String item = list.substr(start, comma == String::npos ? String::npos : comma - start);
      table = item.substr(0, item.find('.'));
      columns.push_back(AfterLastDot(item));
      if (comma == String::npos) break;
      start = comma + 2;
    }
  }
  String index = table;
  for (const char* schema : {"temp", ""}) {
    tsql::ObjectName name;
    name.parts = {table};
    String sch = *schema ? String(schema) : Conn.Session.SchemaOf(Conn.Session.CurrentDatabase());
    if (auto info = catalog::FindTable(Db(), sch, table)) {
      for (const auto& i : catalog::IndexesOf(Db(), sch, info->id))
        if (i.keys == columns) index = i.name;
      break;
    }
  }
  return Failure(2601, 14, "Attempt to insert duplicate key row in object '" + table + "' with unique index '" + index + "'", true);
}

sqlite3_stmt* Batch::Impl::Prepare(const String& numberedSql, const std::vector<Value>& numberedParams, int line) {
  String anonymousSql;
  std::vector<Value> anonymousParams;
  const bool anonymous = WithAnonymousParameters(Db(), numberedSql, numberedParams, anonymousSql, anonymousParams);
  const String& sql = anonymous ? anonymousSql : numberedSql;
  const std::vector<Value>& params = anonymous ? anonymousParams : numberedParams;
  sqlite3_stmt* stmt = nullptr;
  const int rc = sqlite3_prepare_v2(Db(), sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(stmt);
    throw FromSqlite(sqlite3_extended_errcode(Db()), line);
  }
  BindAll(stmt, params);
  if (Report.planPending) ShowPlan(sql, params, line);
  return stmt;
}

void Batch::Impl::BindAll(sqlite3_stmt* stmt, const std::vector<Value>& params) {
  for (std::size_t i = 0; i < params.size(); ++i) {
    const Value& v = params[i];
    const int n = static_cast<int>(i) + 1;
    switch (v.kind) {
      case Value::Kind::Int: sqlite3_bind_int64(stmt, n, v.i); break;
      case Value::Kind::Float: sqlite3_bind_double(stmt, n, v.f); break;
      case Value::Kind::Binary: sqlite3_bind_blob(stmt, n, v.s.data(), static_cast<int>(v.s.size()), SQLITE_TRANSIENT); break;
      case Value::Kind::Null: sqlite3_bind_null(stmt, n); break;
      default: sqlite3_bind_text(stmt, n, v.s.data(), static_cast<int>(v.s.size()), SQLITE_TRANSIENT); break;
    }
  }
}

// Runs a statement that changes data; gives the rows it changed.
long Batch::Impl::Change(const BoundQuery& q, int line) {
  Prepared stmt(Prepare(q.sql, q.params, line));
  const int rc = sqlite3_step(stmt.Get());
  if (rc != SQLITE_DONE && rc != SQLITE_ROW) throw FromSqlite(sqlite3_extended_errcode(Db()), line);
  Account(stmt.Get());
  const long changed = static_cast<long>(sqlite3_changes64(Db()));
  if (Report.active) Report.changed += changed;
  return changed;
}

void Batch::Impl::Exec(const String& sql, int line) {
  char* error = nullptr;
  const int rc = sqlite3_exec(Db(), sql.c_str(), nullptr, nullptr, &error);
  sqlite3_free(error);
  if (rc != SQLITE_OK) throw FromSqlite(sqlite3_extended_errcode(Db()), line);
}

// The value of a scalar query in its stored form.
Value Batch::Impl::Scalar(const BoundQuery& q, int line) {
  Prepared stmt(Prepare(q.sql, q.params, line));
  const int rc = sqlite3_step(stmt.Get());
  if (rc == SQLITE_ROW) return StoredValue(stmt.Get(), 0);
  if (rc != SQLITE_DONE) throw FromSqlite(sqlite3_extended_errcode(Db()), line);
  return Value();
}

Value Batch::Impl::Evaluate(const tsql::Expr& e) {
  binder::Binder b(Conn);
  return Scalar(b.Scalar(e), e.line);
}

// The expression as text; `explicitConversion` lets numbers through, as
// the arguments of PRINT and RAISERROR take them.
String Batch::Impl::EvaluateText(const tsql::Expr& e, bool explicitConversion) {
  binder::Binder b(Conn);
  BoundQuery q = b.ScalarAs(e, tc::MakeType(tc::tcVarChar, 16384), e.line, explicitConversion);
  return StoredText(Scalar(q, e.line));
}

bool Batch::Impl::Condition(const tsql::Expr& e) {
  const Value v = Evaluate(e);
  return v.kind == Value::Kind::Int ? v.i != 0 : v.kind == Value::Kind::Float ? v.f != 0 : false;
}

// ---- rows

void Batch::Impl::OpenRows(BoundQuery&& q, int line, std::unique_ptr<ComputePlan> compute) {
  Compute = std::move(compute);
  Holding = false;
  Columns.clear();
  Types.clear();
  for (const auto& c : q.columns) {
    Columns.push_back(Describe(c, Conn.Opts));
    Types.push_back(c.type);
  }
  Row.assign(Columns.size(), Value());
  Cursor.Reset();
  if (!Conn.Opts.fmtonly) Cursor.Reset(Prepare(q.sql, q.params, line));
  Fetched = 0;
  RowLine = line;
  RowsPending = true;
  if (!Calls.empty()) Calls.back()->lastCount = -1;
  Push(Result::Row);
}

// Ends the row result, whether it ran out or failed: its statement's
// accounting, the statistics report and the row count of @@rowcount.
void Batch::Impl::CloseCursor() {
  Account(Cursor.Get());
  sqlite3_finalize(Cursor.Release());
  RowsActive = false;
  RowsPending = false;
  EndReport();
  Conn.LastRowCount = Fetched;
}

void Batch::Impl::PushCompute(std::vector<std::vector<Value>>& rows,
                              const std::vector<const std::vector<ColumnDesc>*>& columns) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    Event e;
    e.kind = Result::Compute;
    e.columns = *columns[i];
    e.row = std::move(rows[i]);
    Queue.push_back(std::move(e));
  }
}

void Batch::Impl::FinishRows() {
  const bool formatOnly = Cursor.Get() == nullptr;
  CloseCursor();
  Conn.LastError = 0;
  if (Compute && !formatOnly) {
    std::vector<std::vector<Value>> rows;
    std::vector<const std::vector<ColumnDesc>*> columns;
    Compute->Finish(rows, columns);
    PushCompute(rows, columns);
  }
  Compute.reset();
  // Under `set fmtonly on` no rows were read, so no count applies.
  Push(Result::CmdDone, formatOnly ? -1 : Count(Fetched));
}

bool Batch::Impl::Fetch() {
  if (Conn.Stopping() || Conn.Closed) Cancel();
  if (!RowsActive || Cancelled) return false;
  if (Holding) {
    // The first row after a group's compute results.
    Holding = false;
    Row.swap(Held);
    Compute->Add(Row);
    ++Fetched;
    return true;
  }
  if (Cursor.Get() == nullptr || (Conn.Opts.rowcount > 0 && Fetched >= Conn.Opts.rowcount)) {
    FinishRows();
    return false;
  }
  const int rc = sqlite3_step(Cursor.Get());
  if (rc == SQLITE_ROW) {
    for (std::size_t c = 0; c < Row.size(); ++c)
      OutputValue(Cursor.Get(), static_cast<int>(c), Types[c], Conn.Opts.textsize, Row[c]);
    if (Compute) {
      std::vector<std::vector<Value>> rows;
      std::vector<const std::vector<ColumnDesc>*> columns;
      if (Compute->Breaks(Row, rows, columns)) {
        // This row opens the next group: the group's results come first,
        // then the rows go on as a new row result.
        Held.swap(Row);
        Row.assign(Held.size(), Value());
        Holding = true;
        RowsActive = false;
        PushCompute(rows, columns);
        Push(Result::Row);
        return false;
      }
      Compute->Add(Row);
    }
    ++Fetched;
    return true;
  }
  if (rc == SQLITE_DONE) {
    FinishRows();
    return false;
  }
  const StatementFailure f = FromSqlite(sqlite3_extended_errcode(Db()), RowLine);
  CloseCursor();
  Compute.reset();
  Message(f.number, f.severity, RowLine, f.text);
  if (f.aborted) Message(3621, 10, RowLine, "Command has been aborted.");
  Conn.LastError = f.number;
  if (!Calls.empty()) Calls.back()->failed = true;
  // The statement failed part-way: the client sees a command failure
  // before its done, as for any other failed statement.
  Push(Result::CmdFail);
  Push(Result::CmdDone, Count(Fetched));
  return false;
}

void Batch::Impl::Cancel() {
  Compute.reset();
  Holding = false;
  Cursor.Reset();
  RowsActive = false;
  RowsPending = false;
  Frames.clear();
  Queue.clear();
  Cancelled = true;
  if (Conn.Active == this) {
    Conn.Active = nullptr;
    Conn.Stop = nullptr;
  }
}

// ---- the interpreter

Result Batch::Impl::Next() {
  if (Conn.Stopping() || Conn.Closed) Cancel();
  if (Cancelled) return Result::End;
  while (RowsActive) Fetch();
  while (Queue.empty()) {
    if (Conn.Stopping()) Cancel();
    if (Frames.empty()) {
      if (Cancelled || DoneGiven) return Result::End;
      FinalDone();
      continue;
    }
    Step();
    // What a stopped statement reports (its failure at being stopped, a
    // lock wait cut short) is dropped with the rest of the batch.
    if (Conn.Stopping()) {
      Cancel();
      return Result::End;
    }
  }
  Current = std::move(Queue.front());
  Queue.pop_front();
  if (Current.kind == Result::Row) RowsActive = true;
  if (Current.kind == Result::CmdDone) DoneGiven = true;
  if (Current.kind == Result::Params) {
    Columns = std::move(Current.columns);
    Row = std::move(Current.row);
  }
  return Current.kind;
}

void Batch::Impl::Step() {
  Frame& top = Frames.back();
  if (top.loop != nullptr) {
    const tsql::WhileStmt* loop = top.loop;
    bool again = false;
    // A condition that fails ends the loop, or it would fail for ever.
    const bool evaluated = Guard(*loop, [&] { again = Condition(*loop->condition); });
    if (!evaluated || !again) {
      Frames.pop_back();
      return;
    }
    Frames.push_back(Frame{{loop->body.get()}, 0, nullptr, nullptr});
    return;
  }
  if (top.next >= top.stmts.size()) {
    std::shared_ptr<Call> call = std::move(top.call);
    Frames.pop_back();
    if (call) FinishCall(*call);
    return;
  }
  const tsql::Stmt* stmt = top.stmts[top.next++];
  if ((Conn.Opts.noexec || Conn.Opts.parseonly) && !SwitchesCompiling(*stmt)) {
    // Compiled (noexec) or only parsed (parseonly): nothing runs.
    if (!Conn.Opts.parseonly) Guard(*stmt, [&] { Compile(*stmt); });
    return;
  }
  BeginReport(*stmt);
  Guard(*stmt, [&] {
    BeginChained(*stmt);
    Run(*stmt);
  });
  if (!RowsPending) EndReport();
}

// `set noexec` and `set parseonly` run whatever those options say.
bool Batch::Impl::SwitchesCompiling(const tsql::Stmt& stmt) {
  if (stmt.kind != tsql::StmtKind::SetOption) return false;
  const String& option = static_cast<const tsql::SetOptionStmt&>(stmt).option;
  return option == "noexec" || option == "parseonly";
}

// Binds a statement, so that its names are checked, without running it;
// declarations run, for the statements after them to name their variables.
void Batch::Impl::Compile(const tsql::Stmt& s) {
  using K = tsql::StmtKind;
  // Blocks nest as deep as the parser allows: see tsql::StackTooLowForMore.
  if (tsql::StackTooLowForMore()) throw Failure(191, 15, tsql::TooDeepText);
  binder::Binder b(Conn);
  switch (s.kind) {
    case K::Select: b.Select(static_cast<const tsql::SelectStmt&>(s)); return;
    case K::Insert: {
      const auto& i = static_cast<const tsql::InsertStmt&>(s);
      b.Insert(i, MustFindTable(i.table, s.line));
      return;
    }
    case K::Update: {
      const auto& u = static_cast<const tsql::UpdateStmt&>(s);
      b.Update(u, MustFindTable(u.table, s.line));
      return;
    }
    case K::Delete: {
      const auto& d = static_cast<const tsql::DeleteStmt&>(s);
      b.Delete(d, MustFindTable(d.table, s.line));
      return;
    }
    case K::Declare: return RunDeclare(static_cast<const tsql::DeclareStmt&>(s));
    case K::Block:
      for (const auto& child : static_cast<const tsql::BlockStmt&>(s).statements) Compile(*child);
      return;
    case K::If: {
      const auto& i = static_cast<const tsql::IfStmt&>(s);
      Compile(*i.then);
      if (i.otherwise) Compile(*i.otherwise);
      return;
    }
    case K::While: return Compile(*static_cast<const tsql::WhileStmt&>(s).body);
    default: return;
  }
}

// Under `set chained` a data statement outside a transaction begins one.
void Batch::Impl::BeginChained(const tsql::Stmt& s) {
  using K = tsql::StmtKind;
  if (!Conn.Opts.chained || Conn.TranCount > 0 || InTrigger()) return;
  if (s.kind != K::Select && s.kind != K::Insert && s.kind != K::Update && s.kind != K::Delete &&
      s.kind != K::Truncate)
    return;
  Exec("BEGIN IMMEDIATE", s.line);
  Conn.TranCount = 1;
}

void Batch::Impl::Run(const tsql::Stmt& s) {
  using K = tsql::StmtKind;
  switch (s.kind) {
    case K::Select: return RunSelect(static_cast<const tsql::SelectStmt&>(s));
    case K::Insert: return RunInsert(static_cast<const tsql::InsertStmt&>(s));
    case K::Update: return RunUpdate(static_cast<const tsql::UpdateStmt&>(s));
    case K::Delete: return RunDelete(static_cast<const tsql::DeleteStmt&>(s));
    case K::Truncate: return RunTruncate(static_cast<const tsql::TruncateStmt&>(s));
    case K::CreateTable: return RunCreateTable(static_cast<const tsql::CreateTableStmt&>(s));
    case K::CreateIndex: return RunCreateIndex(static_cast<const tsql::CreateIndexStmt&>(s));
    case K::CreateView: return RunCreateView(static_cast<const tsql::CreateViewStmt&>(s));
    case K::Drop: return RunDrop(static_cast<const tsql::DropStmt&>(s));
    case K::DropIndex: return RunDropIndex(static_cast<const tsql::DropIndexStmt&>(s));
    case K::CreateDatabase: return RunCreateDatabase(static_cast<const tsql::CreateDatabaseStmt&>(s));
    case K::Use: return RunUse(static_cast<const tsql::UseStmt&>(s));
    case K::Declare: return RunDeclare(static_cast<const tsql::DeclareStmt&>(s));
    case K::SetVariable: return RunSetVariable(static_cast<const tsql::SetVariableStmt&>(s));
    case K::SetOption: return RunSetOption(static_cast<const tsql::SetOptionStmt&>(s));
    case K::Print: return RunPrint(static_cast<const tsql::PrintStmt&>(s));
    case K::Raiserror: return RunRaiserror(static_cast<const tsql::RaiserrorStmt&>(s));
    case K::Transaction: return RunTransaction(static_cast<const tsql::TransactionStmt&>(s));
    case K::If: {
      const auto& i = static_cast<const tsql::IfStmt&>(s);
      if (Condition(*i.condition)) Frames.push_back(Frame{{i.then.get()}, 0, nullptr, nullptr});
      else if (i.otherwise) Frames.push_back(Frame{{i.otherwise.get()}, 0, nullptr, nullptr});
      return;
    }
    case K::While:
      Frames.push_back(Frame{{}, 0, static_cast<const tsql::WhileStmt*>(&s), nullptr});
      return;
    case K::Block: {
      Frame f;
      for (const auto& child : static_cast<const tsql::BlockStmt&>(s).statements) f.stmts.push_back(child.get());
      Frames.push_back(std::move(f));
      return;
    }
    case K::Break:
    case K::Continue: {
      // A loop of the procedure's caller is out of its reach.
      while (!Frames.empty() && Frames.back().loop == nullptr && !Frames.back().call) Frames.pop_back();
      if (!Frames.empty() && Frames.back().loop != nullptr && s.kind == K::Break) Frames.pop_back();
      return;
    }
    case K::Return:
      return RunReturn(static_cast<const tsql::ReturnStmt&>(s));
    case K::CreateProcedure: return RunCreateProcedure(static_cast<const tsql::CreateProcedureStmt&>(s));
    case K::CreateTrigger: return RunCreateTrigger(static_cast<const tsql::CreateTriggerStmt&>(s));
    case K::CreateDefault:
    case K::CreateRule: return RunCreateDefault(static_cast<const tsql::CreateDefaultStmt&>(s));
    case K::Label:
      return;
    case K::Goto:
      throw Failure(133, 15, "A GOTO statement references the label '" + static_cast<const tsql::LabelStmt&>(s).label +
                                 "' but the label cannot be reached by this server.");
    case K::Execute: {
      const auto& e = static_cast<const tsql::ExecuteStmt&>(s);
      if (RunSystemProcedure(e)) return;
      return RunExecute(e);
    }
    default:
      throw Failure(NotSupported, 16, "This statement is not supported by the embedded server.");
  }
}

// ---- statements

TableInfo Batch::Impl::MustFindTable(const tsql::ObjectName& name, int line) {
  auto table = Conn.FindTable(name);
  if (!table) {
    String full;
    for (const auto& p : name.parts) full += (full.empty() ? "" : ".") + p;
    BindError e;
    e.number = 208;
    e.line = line;
    e.text = full + " not found. Specify owner.objectname or use sp_help to check whether the object exists (sp_help may produce lots of output).";
    e.unknownObject = true;
    throw e;
  }
  // Only the catalogue's own statements change a system table; a view is
  // read through its SELECT and not written through.
  if (table->kind == TableInfo::Kind::System && table->id == 0)
    throw Failure(286, 16, "The logical tables INSERTED and DELETED cannot be updated.");
  if (table->kind == TableInfo::Kind::System) throw Failure(259, 16, AdHocUpdates);
  if (table->kind == TableInfo::Kind::View)
    throw Failure(NotSupported, 16, "View '" + table->name + "' cannot be changed on this server; change its tables.");
  return *table;
}

// ---- USE, variables, messages and transactions

void Batch::Impl::RunUse(const tsql::UseStmt& s) {
  try {
    Conn.Session.Use(s.database);
  } catch (const storage::StorageError& e) {
    if (e.Kind() != storage::StorageErrorKind::NotFound && e.Kind() != storage::StorageErrorKind::InvalidName) throw;
    throw Failure(911, 11, "Attempt to locate entry in sysdatabases for database '" + s.database +
                               "' by name failed - no entry found under that name. Make sure that name is entered properly.");
  }
  Message(5701, 10, s.line, "Changed database context to '" + Conn.Session.CurrentDatabase() + "'.");
  Succeed(-1);
}

void Batch::Impl::RunDeclare(const tsql::DeclareStmt& s) {
  for (const auto& v : s.variables) {
    if (Conn.Variables.count(v.name))
      throw Failure(134, 15, "The variable name '" + v.name + "' has already been declared. Variable names must be unique within a query batch or stored procedure.");
    String error;
    auto type = tc::TypeFromDeclaration(v.type.name, v.type.length, v.type.scale, error);
    if (!type) throw Failure(error.empty() ? 2715 : 2756, 16, error.empty() ? "Can't find type '" + v.type.name + "'." : error);
    Conn.Variables[v.name] = {*type, Value()};
  }
}

void Batch::Impl::RunSetVariable(const tsql::SetVariableStmt& s) {
  auto found = Conn.Variables.find(s.variable);
  if (found == Conn.Variables.end()) throw Failure(137, 15, "Must declare variable '" + s.variable + "'.");
  binder::Binder b(Conn);
  found->second.second = Scalar(b.ScalarAs(*s.value, found->second.first, s.line), s.line);
  Conn.LastRowCount = 1;
}

void Batch::Impl::RunPrint(const tsql::PrintStmt& s) {
  const String format = EvaluateText(*s.format);
  std::vector<String> args;
  for (const auto& a : s.args) args.push_back(EvaluateText(*a, true));
  Message(0, 10, s.line, Substitute(format, args));
}

void Batch::Impl::RunRaiserror(const tsql::RaiserrorStmt& s) {
  int number = 50000, severity = 16, state = 1;
  String text;
  if (s.parenthesized) {
    if (s.message) {
      const Value m = Evaluate(*s.message);
      if (m.kind == Value::Kind::Int) number = static_cast<int>(m.i);
      else text = StoredText(m);
    }
    if (s.severity) severity = static_cast<int>(Evaluate(*s.severity).i);
    if (s.state) state = static_cast<int>(Evaluate(*s.state).i);
  } else {
    if (s.number) number = static_cast<int>(Evaluate(*s.number).i);
    if (s.message) text = EvaluateText(*s.message);
  }
  std::vector<String> args;
  for (const auto& a : s.args) args.push_back(EvaluateText(*a, true));
  if (severity < 0) severity = 0;
  if (severity > 16) severity = 16;  // a client may not raise fatal severities
  Event e;
  e.kind = Result::Message;
  e.message.number = number;
  e.message.severity = severity;
  e.message.state = state;
  e.message.line = s.line;
  e.message.text = Substitute(text, args);
  if (!Calls.empty()) e.message.procedure = Calls.back()->name;
  Queue.push_back(std::move(e));
  Conn.LastError = number;
  // An error raised in a trigger fails the statement that fired it.
  if (severity > 10)
    for (auto call = Calls.rbegin(); call != Calls.rend(); ++call)
      if ((*call)->triggerId != 0) {
        (*call)->failed = true;
        break;
      }
}

void Batch::Impl::RunTransaction(const tsql::TransactionStmt& s) {
  if (InTrigger()) {
    if (s.action != tsql::TransactionStmt::Rollback || !s.name.empty())
      throw Failure(NotSupported, 16, "A trigger may roll its transaction back but not begin, commit or save one on this server.");
    RollbackInTrigger = true;  // the trigger ends here; its firing statement undoes the rest
    return;
  }
  switch (s.action) {
    case tsql::TransactionStmt::Begin:
      if (Conn.TranCount == 0) {
        // A begin that fails ends the batch: nothing written after it may
        // commit on its own while the batch believes it is inside a transaction.
        try {
          Exec("BEGIN IMMEDIATE", s.line);
        } catch (StatementFailure& f) {
          f.endsBatch = true;
          throw;
        }
      }
      ++Conn.TranCount;
      break;
    case tsql::TransactionStmt::Commit:
      if (Conn.TranCount == 0)
        throw Failure(3902, 16, "The commit transaction request has no corresponding BEGIN TRANSACTION.");
      if (Conn.TranCount == 1) Exec("COMMIT", s.line);
      --Conn.TranCount;
      if (Conn.TranCount == 0) Conn.Savepoints.clear();
      break;
    case tsql::TransactionStmt::Save:
      if (Conn.TranCount == 0)
        throw Failure(628, 16, "Can't issue SAVE TRANSACTION when there is no active transaction.");
      Exec("SAVEPOINT " + QuoteName("sp_" + s.name), s.line);
      Conn.Savepoints.push_back(s.name);
      break;
    case tsql::TransactionStmt::Rollback: {
      if (Conn.TranCount == 0)
        throw Failure(3903, 16, "The rollback transaction request has no corresponding BEGIN TRANSACTION.");
      bool savepoint = false;
      for (const auto& name : Conn.Savepoints) savepoint = savepoint || (!s.name.empty() && name == s.name);
      if (savepoint) {
        Exec("ROLLBACK TO " + QuoteName("sp_" + s.name), s.line);
      } else {
        Exec("ROLLBACK", s.line);
        Conn.TranCount = 0;
        Conn.Savepoints.clear();
      }
      break;
    }
  }
  Succeed(-1);
}

// ---------------------------------------------------------------------------

namespace {

// SQLite's progress handler: a running statement stops (SQLITE_INTERRUPT)
// once its connection's batch must stop. Called every kStopCheckSteps
// virtual-machine steps, so a check costs nothing a row would notice.
constexpr int kStopCheckSteps = 1000;

int StopCheck(void* connection) {
  return static_cast<const Connection::Impl*>(connection)->Stopping() ? 1 : 0;
}

}  // namespace

Connection::Connection(std::shared_ptr<storage::Server> server, storage::Session& session, String login, int spid,
                       String serverName)
    : FImpl(std::make_shared<Impl>(std::move(server), session, std::move(login), spid, std::move(serverName))) {
  RegisterConnectionFunctions(session.Handle(), &FImpl->Arith);
  sqlite3_progress_handler(session.Handle(), kStopCheckSteps, &StopCheck, FImpl.get());
  // A stop also ends a wait for another connection's lock, which neither
  // SQLite's interrupt nor its progress handler does.
  session.SetBusyStop([impl = FImpl.get()] { return impl->Stopping(); });
  // A file an older server wrote has its money and numeric values rewritten
  // as exact keys when it is first opened. Should that fail (a file another
  // connection keeps locked), its values still read right, as REALs.
  auto upgrade = [db = session.Handle()](const String& schema) {
    try {
      catalog::UpgradeStoredValues(db, schema);
    } catch (const catalog::SqliteError&) {
    }
  };
  session.SetAttachHook(upgrade);
  upgrade(session.SchemaOf(session.CurrentDatabase()));
}

Connection::~Connection() {
  if (FImpl->Active != nullptr) FImpl->Active->Cancel();
  // A transaction the client left open is rolled back, as when its connection drops.
  if (FImpl->TranCount > 0) sqlite3_exec(FImpl->Db(), "ROLLBACK", nullptr, nullptr, nullptr);
  // The session may serve others after this connection: its functions no
  // longer read this connection's settings.
  RegisterConnectionFunctions(FImpl->Db(), nullptr);
  sqlite3_progress_handler(FImpl->Db(), 0, nullptr, nullptr);
  FImpl->Session.SetBusyStop({});
  FImpl->Session.SetAttachHook({});
  FImpl->Closed = true;
}

std::unique_ptr<Batch> Connection::Execute(std::string_view text, const std::vector<Parameter>& parameters,
                                           const std::atomic<bool>* stop) {
  if (FImpl->Active != nullptr) FImpl->Active->Cancel();
  auto impl = std::make_unique<Batch::Impl>(FImpl);
  FImpl->Interrupted = false;
  FImpl->Stop = stop;
  FImpl->Variables.clear();
  FImpl->Placeholders.clear();
  for (const auto& p : parameters) FImpl->Placeholders.emplace_back(p.type, StoredForm(p));
  tsql::ParseOptions options;
  options.quotedIdentifier = FImpl->Opts.quotedIdentifier;
  impl->Parsed = tsql::ParseBatch(text, options);
  if (!impl->Parsed.ok) {
    const auto& e = impl->Parsed.error;
    impl->Message(e.number, e.severity, e.line, e.message);
    impl->Push(Result::CmdFail);
    impl->Push(Result::CmdDone);
    FImpl->LastError = e.number;
  } else {
    Batch::Impl::Frame frame;
    for (const auto& s : impl->Parsed.batch.statements) frame.stmts.push_back(s.get());
    impl->Frames.push_back(std::move(frame));
  }
  FImpl->Active = impl.get();
  return std::unique_ptr<Batch>(new Batch(std::move(impl)));
}

void Connection::Interrupt() {
  FImpl->Interrupted = true;
  sqlite3_interrupt(FImpl->Db());
}

Options& Connection::Opts() { return FImpl->Opts; }
const Options& Connection::Opts() const { return FImpl->Opts; }
int Connection::TranCount() const { return FImpl->TranCount; }
String Connection::CurrentDatabase() const { return FImpl->Session.CurrentDatabase(); }
storage::Session& Connection::Session() { return FImpl->Session; }

Batch::Batch(std::unique_ptr<Impl> impl) : FImpl(std::move(impl)) {}
Batch::~Batch() = default;

Result Batch::Next() { return FImpl->Next(); }
const ServerMessage& Batch::Message() const { return FImpl->Current.message; }
const std::vector<ColumnDesc>& Batch::Columns() const { return FImpl->Columns; }
bool Batch::Fetch() { return FImpl->Fetch(); }
const std::vector<Value>& Batch::Row() const { return FImpl->Row; }
long Batch::RowCount() const { return FImpl->Current.count; }
int Batch::ReturnStatus() const { return FImpl->Current.status; }
const std::vector<ColumnDesc>& Batch::ComputeColumns() const { return FImpl->Current.columns; }
const std::vector<Value>& Batch::ComputeRow() const { return FImpl->Current.row; }

void Batch::Cancel() { FImpl->Cancel(); }

}  // namespace server::executor
