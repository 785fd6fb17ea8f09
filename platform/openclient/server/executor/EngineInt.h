// The engine's private structures, shared by its units and seen by nothing
// outside the executor: the connection's state (Connection::Impl, also the
// binder's view of names, variables and the server-state functions), a
// batch run (Batch::Impl: its frames, result queue and row cursor, with the
// statements of each unit declared together), a statement's failure and the
// helpers several units read values with.
//
// Relies on the storage session, the parser, the binder, the catalogue and
// SQLite.
#pragma once

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "binder/Binder.h"
#include "catalog/Exact.h"
#include "catalog/SystemTables.h"
#include "executor/Compute.h"
#include "executor/Engine.h"
#include "executor/Functions.h"
#include "parser/Parser.h"

namespace server::executor {

namespace tc = catalog;
using binder::BindError;
using binder::BoundQuery;
using catalog::QuoteName;
using catalog::TableInfo;
using catalog::TypeInfo;

constexpr int NotSupported = 40000;
const char* const AdHocUpdates =
    "Ad-hoc updates to system catalogs not enabled. System Administrator must reconfigure system to allow this.";

// A statement's failure at run time, with the server's message.
struct StatementFailure {
  int number = 0;
  int severity = 16;
  String text;
  bool aborted = true;      // followed by 3621 "Command has been aborted."
  bool endsBatch = false;
  // Its messages came already (from a trigger); with endsBatch, so did the
  // failure's results.
  bool reported = false;
};

// A prepared statement finalized at scope end.
class Prepared {
 public:
  Prepared() = default;
  explicit Prepared(sqlite3_stmt* s) : FStmt(s) {}
  ~Prepared() { sqlite3_finalize(FStmt); }
  Prepared(const Prepared&) = delete;
  Prepared& operator=(const Prepared&) = delete;
  sqlite3_stmt* Get() const { return FStmt; }
  void Reset(sqlite3_stmt* s = nullptr) {
    sqlite3_finalize(FStmt);
    FStmt = s;
  }
  sqlite3_stmt* Release() {
    sqlite3_stmt* s = FStmt;
    FStmt = nullptr;
    return s;
  }

 private:
  sqlite3_stmt* FStmt = nullptr;
};

StatementFailure Failure(int number, int severity, String text, bool aborted = false);

// The value of a result column as SQLite holds it (the stored form).
Value StoredValue(sqlite3_stmt* stmt, int column);
// A money (units) or numeric (text) value as SQLite keeps it: its key.
Value ExactStoredForm(const Value& v);

String StoredText(const Value& v);
// A column's constant default as the catalogue keeps it: the text of the
// value in the column's type `t`, read back by the conversion of every
// insert that takes it (a money or numeric key becomes its decimal text).
String DefaultText(const Value& v, const TypeInfo& t);

// Reads column `c` into `out` in the declared type `t`, reusing its buffer.
void OutputValue(sqlite3_stmt* stmt, int c, const TypeInfo& t, int textsize, Value& out);

ColumnDesc Describe(const binder::ResultColumn& c, const Options& options);

bool IsNumber(const Value& v);

// A name as a message shows it: its first 30 bytes, never cut inside a character.
String Shown(const String& s);

// The binder numbers its parameters (?1, ?2, ...), and SQLite looks each
// numbered parameter's name up in a list as long as the statement's
// parameters while it compiles it: a statement of n parameters (a long IN
// list) costs n * n. Anonymous parameters (?) cost nothing to look up, so
// the statement goes to SQLite with one in place of each numbered one and
// its values in the order they appear; one the SQL names twice is bound
// twice. False (and the statement is left as it is) when it holds no
// numbered parameter, names one it has no value for, or would need more
// parameters than SQLite takes.
bool WithAnonymousParameters(sqlite3* db, const String& sql, const std::vector<Value>& params, String& outSql,
                             std::vector<Value>& outParams);

// ---------------------------------------------------------------------------
// The connection's state

struct Connection::Impl : binder::BindContext {
  std::shared_ptr<storage::Server> Server;
  storage::Session& Session;
  String Login;
  int Spid;
  String ServerName;
  Options Opts;
  int TranCount = 0;
  std::vector<String> Savepoints;
  long LastRowCount = 0;
  int LastError = 0;
  std::int64_t LastIdentity = 0;
  std::map<String, std::pair<TypeInfo, Value>> Variables;  // of the running batch
  std::vector<std::pair<TypeInfo, Value>> Placeholders;    // of the running batch, stored form
  std::atomic<bool> Interrupted{false};
  // The running batch's stop flag (Execute), raised from any thread or a
  // signal handler; null when none was given or no batch runs.
  const std::atomic<bool>* Stop = nullptr;
  int NestLevel = 0;  // procedures running, one inside the other
  String NameSchema;  // where names without a database resolve while a view is read; empty: the current database
  bool Closed = false;  // the Connection is gone; so may be its session
  Batch::Impl* Active = nullptr;
  ArithmeticSettings Arith;  // read by the SQL functions of the session
  // The rows of the statement whose triggers run, innermost last: what the
  // names `inserted` and `deleted` reach inside a trigger.
  struct ChangedRows {
    TableInfo inserted;
    TableInfo deleted;
  };
  std::vector<ChangedRows> Triggered;

  Impl(std::shared_ptr<storage::Server> server, storage::Session& session, String login, int spid, String name)
      : Server(std::move(server)), Session(session), Login(std::move(login)), Spid(spid), ServerName(std::move(name)) {}

  sqlite3* Db() const { return Session.Handle(); }

  // The running batch must stop: Interrupt() was called or its stop flag
  // raised. SQLite's progress handler asks too, so a long statement stops
  // part-way.
  bool Stopping() const {
    return Interrupted.load(std::memory_order_relaxed) ||
           (Stop != nullptr && Stop->load(std::memory_order_relaxed));
  }

  // The schema a name's database part (or the current database) has.
  String SchemaFor(const tsql::ObjectName& name, int line) {
    if (!name.Object().empty() && name.Object()[0] == '#') return storage::Session::TempSchema;
    const String db = name.Qualifier(2);
    if (db.empty() && !NameSchema.empty()) return NameSchema;
    try {
      return Session.SchemaOf(db.empty() ? Session.CurrentDatabase() : db);
    } catch (const storage::StorageError& e) {
      if (e.Kind() != storage::StorageErrorKind::NotFound && e.Kind() != storage::StorageErrorKind::InvalidName) throw;
      BindError b;
      b.number = 911;
      b.severity = 11;
      b.line = line;
      b.text = "Attempt to locate entry in sysdatabases for database '" + db +
               "' by name failed - no entry found under that name. Make sure that name is entered properly.";
      b.unknownObject = true;
      throw b;
    }
  }

  // A table or view of the catalogue, else a system table of that database.
  std::optional<TableInfo> FindTable(const tsql::ObjectName& name) override {
    if (!Triggered.empty() && name.parts.size() == 1) {
      if (name.Object() == "inserted") return Triggered.back().inserted;
      if (name.Object() == "deleted") return Triggered.back().deleted;
    }
    const String schema = SchemaFor(name, name.line);
    if (auto table = catalog::FindTable(Db(), schema, name.Object())) return table;
    if (schema == storage::Session::TempSchema || !catalog::IsSystemTableName(name.Object())) return std::nullopt;
    catalog::EnsureCatalogue(Db(), schema);
    return catalog::SystemTable(name.Object(), schema, MasterSchemaIf(schema));
  }

  // `schema` when it is master's, whose database list sysdatabases shows.
  String MasterSchemaIf(const String& schema) {
    return schema == Session.SchemaOf("master") ? schema : String();
  }

  String ScopeNames(const String& schema) override { return std::exchange(NameSchema, schema); }

  // The table or view with object id `id` in `schema`, else the system table.
  std::optional<TableInfo> FindTableById(const String& schema, int id) {
    if (auto table = catalog::FindTableById(Db(), schema, id)) return table;
    return catalog::SystemTableById(id, schema, MasterSchemaIf(schema));
  }

  const std::pair<TypeInfo, Value>* FindVariable(const String& name) override {
    const auto found = Variables.find(name);
    return found == Variables.end() ? nullptr : &found->second;
  }

  const std::pair<TypeInfo, Value>* FindPlaceholder(int n) override {
    return n >= 1 && n <= static_cast<int>(Placeholders.size()) ? &Placeholders[static_cast<std::size_t>(n - 1)] : nullptr;
  }

  bool GlobalVariable(const String& name, TypeInfo& type, Value& value) override {
    type = tc::MakeType(tc::tcInt);
    if (name == "@@trancount") value = Value::OfInt(TranCount);
    else if (name == "@@rowcount") value = Value::OfInt(LastRowCount);
    else if (name == "@@error") value = Value::OfInt(LastError);
    else if (name == "@@identity") type = tc::MakeType(tc::tcNumeric, 0, 38, 0), value = Value::OfInt(LastIdentity);
    else if (name == "@@spid") value = Value::OfInt(Spid);
    else if (name == "@@textsize") value = Value::OfInt(Opts.textsize);
    else if (name == "@@nestlevel") value = Value::OfInt(NestLevel);
    else if (name == "@@procid" || name == "@@sqlstatus") value = Value::OfInt(0);
    else if (name == "@@isolation") value = Value::OfInt(Opts.isolation);
    else if (name == "@@version") {
      value = Value::OfText("Embedded SQL Server/1.0/Linux/SQLite " + String(sqlite3_libversion()));
      type = tc::MakeType(tc::tcVarChar, 255);
    } else if (name == "@@servername") {
      value = Value::OfText(ServerName);
      type = tc::MakeType(tc::tcVarChar, 30);
    } else if (name == "@@language") {
      value = Value::OfText("us_english");
      type = tc::MakeType(tc::tcVarChar, 30);
    } else {
      return false;
    }
    return true;
  }

  bool SystemFunction(const String& name, const std::vector<Value>& args, TypeInfo& type, Value& result) override;
  bool AnsiNull() const override { return Opts.ansinull; }
  bool StringTruncationFails() const override { return Opts.stringRtruncation && !Opts.truncignore; }
};

// ---------------------------------------------------------------------------
// A batch run

struct Batch::Impl {
  // A running procedure: what its EXEC gave it and what it gives back.
  struct Call {
    std::shared_ptr<const tsql::ParseResult> parsed;  // owns the body the frames point into
    const tsql::CreateProcedureStmt* definition = nullptr;
    String name;
    std::map<String, std::pair<TypeInfo, Value>> callerVariables;
    std::vector<std::pair<String, String>> outputs;  // the procedure's parameter, the caller's variable
    String statusVariable;
    std::optional<int> status;  // set by RETURN
    bool failed = false;
    long lastCount = -1;  // of the last change after the last select
    int triggerId = 0;    // a trigger's body rather than a procedure's
  };
  struct Frame {
    std::vector<const tsql::Stmt*> stmts;
    std::size_t next = 0;
    const tsql::WhileStmt* loop = nullptr;
    std::shared_ptr<Call> call;  // set on the frame of a procedure's body
  };
  struct Event {
    Result kind = Result::End;
    ServerMessage message;
    long count = -1;
    int status = 0;
    std::vector<ColumnDesc> columns;  // Params
    std::vector<Value> row;           // Params
  };

  std::shared_ptr<Connection::Impl> ConnRef;  // keeps the state alive for a batch that outlives its connection
  Connection::Impl& Conn;
  tsql::ParseResult Parsed;
  std::vector<Frame> Frames;
  std::vector<std::shared_ptr<Call>> Calls;  // the running procedures, innermost last
  // Procedures read during the batch, by their text.
  std::map<String, std::shared_ptr<const tsql::ParseResult>> ProcedureTexts;
  std::deque<Event> Queue;
  Event Current;
  bool Cancelled = false;
  // A done record has gone out; a batch whose statements gave none gets
  // one at its end (FinalDone).
  bool DoneGiven = false;
  bool RollbackInTrigger = false;  // a trigger's ROLLBACK TRANSACTION is unwinding it
  int CaptureSerial = 0;           // names the tables of each statement's changed rows

  // The row result being read.
  Prepared Cursor;
  bool RowsActive = false;
  // Its COMPUTE clauses, when it has any; a row read past the end of a
  // group waits in `Held` while the group's compute results go out.
  std::unique_ptr<ComputePlan> Compute;
  std::vector<Value> Held;
  bool Holding = false;
  std::vector<ColumnDesc> Columns;
  std::vector<TypeInfo> Types;
  std::vector<Value> Row;
  long Fetched = 0;
  int RowLine = 0;
  bool RowsPending = false;  // a row result opened and not yet finished

  // The statement's informational reports (showplan, statistics) and its
  // arithmetic warnings.
  struct StatementReport {
    bool active = false;  // a select, insert, update or delete is running
    bool planPending = false;
    String queryType;
    int line = 0;
    std::chrono::steady_clock::time_point started;
    long scanSteps = 0;
    long sorts = 0;
    long changed = 0;
  };
  StatementReport Report;
  int StatementsRun = 0;

  explicit Impl(std::shared_ptr<Connection::Impl> conn) : ConnRef(std::move(conn)), Conn(*ConnRef) {}
  ~Impl() {
    if (Conn.Active == this) {
      Conn.Active = nullptr;
      Conn.Stop = nullptr;
    }
  }

  sqlite3* Db() const { return Conn.Db(); }

  long Count(long n) const { return Conn.Opts.nocount ? -1 : n; }

  // Runs `body` atomically: in a transaction of its own, or under a
  // savepoint of the client's transaction.
  template <typename F>
  void Atomically(int line, F&& body) {
    // Inside a trigger the firing statement's transaction is open though
    // the client has none.
    const bool own = sqlite3_get_autocommit(Db()) != 0;
    Exec(own ? "BEGIN IMMEDIATE" : "SAVEPOINT tsql_statement", line);
    try {
      body();
      Exec(own ? "COMMIT" : "RELEASE tsql_statement", line);
    } catch (...) {
      sqlite3_exec(Db(), own ? "ROLLBACK" : "ROLLBACK TO tsql_statement; RELEASE tsql_statement", nullptr, nullptr, nullptr);
      throw;
    }
  }

  // Runs `body`, turning its failure into the statement's messages.
  template <typename F>
  bool Guard(const tsql::Stmt& stmt, F&& body) {
    try {
      body();
      return true;
    } catch (const BindError& e) {
      StatementFailure f = Failure(e.number, e.severity, e.text);
      f.endsBatch = e.unknownObject;
      Fail(f, e.line ? e.line : stmt.line);
    } catch (const StatementFailure& f) {
      Fail(f, stmt.line);
    } catch (const storage::StorageError& e) {
      if (e.Kind() == storage::StorageErrorKind::Busy)
        Fail(Failure(12205, 17, "Could not acquire a lock within the specified wait period.", true), stmt.line);
      else
        Fail(Failure(NotSupported + 2, 16, e.Message(), true), stmt.line);
    } catch (const catalog::SqliteError& e) {
      Fail(FromSqlite(e.Code(), stmt.line), stmt.line);
    }
    return false;
  }

  // The interpreter, the result queue and the rows of a result (Engine.cpp)
  void Push(Result kind, long count = -1);
  void Message(int number, int severity, int line, String text);
  void Succeed(long count);
  void SucceedAsProcedure();
  void Fail(const StatementFailure& f, int line);
  void EndBatch();
  void FinalDone();

  // ---- running SQL
  StatementFailure FromSqlite(int rc, int line);
  StatementFailure DuplicateKey(const String& message);
  sqlite3_stmt* Prepare(const String& sql, const std::vector<Value>& params, int line);
  static void BindAll(sqlite3_stmt* stmt, const std::vector<Value>& params);
  long Change(const BoundQuery& q, int line);
  void Exec(const String& sql, int line);
  Value Scalar(const BoundQuery& q, int line);
  Value Evaluate(const tsql::Expr& e);
  String EvaluateText(const tsql::Expr& e, bool explicitConversion = false);
  bool Condition(const tsql::Expr& e);

  // ---- rows
  void OpenRows(BoundQuery&& q, int line, std::unique_ptr<ComputePlan> compute = nullptr);
  // Lines up compute results, each its columns and one row.
  void PushCompute(std::vector<std::vector<Value>>& rows, const std::vector<const std::vector<ColumnDesc>*>& columns);
  void FinishRows();
  void CloseCursor();
  bool Fetch();
  void Cancel();

  // ---- the interpreter
  Result Next();
  void Step();
  static bool SwitchesCompiling(const tsql::Stmt& stmt);
  void Compile(const tsql::Stmt& s);
  void BeginChained(const tsql::Stmt& s);
  void Run(const tsql::Stmt& s);

  // ---- statements
  TableInfo MustFindTable(const tsql::ObjectName& name, int line);

  // ---- USE, variables, messages and transactions
  void RunUse(const tsql::UseStmt& s);
  void RunDeclare(const tsql::DeclareStmt& s);
  void RunSetVariable(const tsql::SetVariableStmt& s);
  void RunPrint(const tsql::PrintStmt& s);
  void RunRaiserror(const tsql::RaiserrorStmt& s);
  void RunTransaction(const tsql::TransactionStmt& s);

  // Data statements (DataStatements.cpp)
  void RunSelect(const tsql::SelectStmt& s);
  void RunSelectInto(const tsql::SelectStmt& s, BoundQuery q);
  void RunChange(const TableInfo& table, int event, const BoundQuery& q, int line, const String& database,
                 const std::vector<int>& setColumns = {});
  void RunInsert(const tsql::InsertStmt& s);
  void RunUpdate(const tsql::UpdateStmt& s);
  void RunDelete(const tsql::DeleteStmt& s);
  void RunTruncate(const tsql::TruncateStmt& s);
  String DatabaseOf(const tsql::ObjectName& name) const;

  // Data definition (Ddl.cpp)
  void CreateTable(const String& schema, TableInfo& table, const std::vector<catalog::IndexInfo>& indexes, int line);
  void CreateIndex(const String& schema, const TableInfo& table, catalog::IndexInfo& index, int line);
  TypeInfo ColumnType(const String& schema, const tsql::ColumnDef& def, int position, bool& typeAllowsNulls);
  void RunCreateTable(const tsql::CreateTableStmt& s);
  void RunCreateView(const tsql::CreateViewStmt& s);
  void RunCreateIndex(const tsql::CreateIndexStmt& s);
  void RunDrop(const tsql::DropStmt& s);
  void RunDropIndex(const tsql::DropIndexStmt& s);
  void RunCreateDatabase(const tsql::CreateDatabaseStmt& s);
  void DropDatabase(const String& name);

  // Procedures (Procedures.cpp)
  void RunCreateProcedure(const tsql::CreateProcedureStmt& s);
  std::shared_ptr<const tsql::ParseResult> ReadProcedure(const tsql::ObjectName& name, int line);
  void RunExecute(const tsql::ExecuteStmt& e);
  void RunReturn(const tsql::ReturnStmt& s);
  Value OutputForm(const Value& stored, const TypeInfo& type);
  void FinishCall(Call& call);

  // Triggers, defaults and rules (Triggers.cpp)
  bool InTrigger() const;
  void RunCreateTrigger(const tsql::CreateTriggerStmt& s);
  Connection::Impl::ChangedRows StartCapture(const TableInfo& table, int event, int line, String& stop, String& drop);
  long ChangeAndFire(const TableInfo& table, int event, const BoundQuery& q, int line, const String& database,
                     const std::vector<int>& ruledColumns = {});
  void FireTrigger(const TableInfo& table, const catalog::TriggerInfo& trigger,
                   const Connection::Impl::ChangedRows& changed, int line);
  void RunCreateDefault(const tsql::CreateDefaultStmt& s);
  tsql::ParseResult ReadDefinition(const String& schema, int id, tsql::StmtKind kind);
  bool RunBind(const tsql::ExecuteStmt& e, const String& proc);
  TableInfo WithBoundDefaults(const TableInfo& table, int line);
  std::vector<catalog::Binding> RulesOf(const TableInfo& table, const std::vector<int>& columns);
  static void VariablesToColumn(tsql::Expr& e, const String& column);
  void CheckRule(const TableInfo& table, const String& database, const catalog::Binding& rule,
                 const Connection::Impl::ChangedRows& changed, int line);

  // System procedures (SystemProcedures.cpp)
  std::optional<String> ProcArgument(const tsql::ExecuteStmt& e, std::size_t position, const String& name);
  bool RunSystemProcedure(const tsql::ExecuteStmt& e);
  TypeInfo PhysicalType(const String& text);

  // Options and their reports (SetOptions.cpp)
  static const char* QueryType(tsql::StmtKind kind);
  void BeginReport(const tsql::Stmt& stmt);
  void Account(sqlite3_stmt* stmt);
  void ShowPlan(const String& sql, const std::vector<Value>& params, int line);
  void EndReport();
  void RunSetOption(const tsql::SetOptionStmt& s);
};

}  // namespace server::executor
