// Triggers, defaults and rules: CREATE TRIGGER, the capture of a
// statement's changed rows as `inserted` and `deleted` and the firing of its
// table's triggers inside that statement; CREATE DEFAULT and CREATE RULE,
// sp_bindefault and sp_bindrule, the bound defaults an insert takes and the
// rules an insert or update must keep.
//
// Relies on the batch run (EngineInt.h), the parser, the binder and the
// catalogue.
#include "executor/EngineInt.h"

namespace server::executor {

namespace {

StatementFailure Reported(bool endsBatch) {
  StatementFailure f;
  f.reported = true;
  f.endsBatch = endsBatch;
  return f;
}

}  // namespace

bool Batch::Impl::InTrigger() const {
  for (const auto& call : Calls)
    if (call->triggerId != 0) return true;
  return false;
}

// A trigger on a table of the same database; its text is kept and read
// again each time it fires.
void Batch::Impl::RunCreateTrigger(const tsql::CreateTriggerStmt& s) {
  const String schema = Conn.SchemaFor(s.trigger, s.line);
  const String name = s.trigger.Object();
  if (schema == storage::Session::TempSchema)
    throw Failure(NotSupported, 16, "A trigger cannot be created among the temporary tables.");
  if (name.empty() || name.size() > 255)
    throw Failure(103, 15, "The identifier that starts with '" + name.substr(0, 30) + "' is too long.");
  if (name.rfind("cat_", 0) == 0 || catalog::IsSystemTableName(name) || catalog::FindObjectId(Db(), schema, name))
    throw Failure(2714, 16, "There is already an object named '" + name + "' in the database.");
  const TableInfo table = MustFindTable(s.table, s.line);
  if (table.schema != schema)
    throw Failure(NotSupported, 16, "A trigger must be created in the database of its table '" + table.name + "'.");
  TableInfo object;
  object.name = name;
  Atomically(s.line, [&] {
    catalog::AddTable(Db(), schema, object, "TR");
    catalog::AddComments(Db(), schema, object.id, s.text);
    catalog::TriggerInfo trigger;
    trigger.id = object.id;
    trigger.tableId = table.id;
    trigger.events = (s.onInsert ? catalog::teInsert : 0) | (s.onUpdate ? catalog::teUpdate : 0) |
                     (s.onDelete ? catalog::teDelete : 0);
    catalog::AddTrigger(Db(), schema, trigger);
  });
  Succeed(-1);
}

// Starts keeping the rows a statement on `table` changes in two temporary
// tables, through a temporary SQLite trigger, and describes them as the
// read-only tables `inserted` and `deleted`. `drop` gets the SQL that
// stops the keeping and the SQL that removes the tables.
Connection::Impl::ChangedRows Batch::Impl::StartCapture(const TableInfo& table, int event, int line, String& stop, String& drop) {
  const String n = std::to_string(++CaptureSerial);
  const String inserted = "tsql_inserted_" + n, deleted = "tsql_deleted_" + n, capture = "tsql_capture_" + n;
  String columns, newRow, oldRow;
  for (const auto& c : table.columns) {
    columns += (columns.empty() ? "" : ", ") + QuoteName(c.name);
    newRow += (newRow.empty() ? "NEW." : ", NEW.") + QuoteName(c.name);
    oldRow += (oldRow.empty() ? "OLD." : ", OLD.") + QuoteName(c.name);
  }
  Connection::Impl::ChangedRows rows;
  auto describe = [&](const String& sqlName, const char* name, TableInfo& info) {
    Exec("CREATE TEMP TABLE " + QuoteName(sqlName) + " AS SELECT * FROM " + table.QualifiedName() + " WHERE 0", line);
    info = table;
    info.id = 0;
    info.name = name;
    info.schema = storage::Session::TempSchema;
    info.kind = TableInfo::Kind::System;
    info.source = "SELECT " + columns + " FROM temp." + QuoteName(sqlName);
  };
  describe(inserted, "inserted", rows.inserted);
  describe(deleted, "deleted", rows.deleted);
  // A temporary trigger's body names the temporary tables without a schema.
  String body;
  if (event != catalog::teDelete) body += "INSERT INTO " + QuoteName(inserted) + " SELECT " + newRow + "; ";
  if (event != catalog::teInsert) body += "INSERT INTO " + QuoteName(deleted) + " SELECT " + oldRow + "; ";
  const char* when = event == catalog::teInsert ? "INSERT" : event == catalog::teUpdate ? "UPDATE" : "DELETE";
  Exec("CREATE TEMP TRIGGER " + QuoteName(capture) + " AFTER " + when + " ON " + table.QualifiedName() + " BEGIN " +
           body + "END",
       line);
  stop = "DROP TRIGGER temp." + QuoteName(capture);
  drop = "DROP TABLE temp." + QuoteName(inserted) + "; DROP TABLE temp." + QuoteName(deleted);
  return rows;
}

// Runs an insert, update or delete atomically with the checks of the
// rules bound to its columns and the triggers of its table on its event;
// gives the rows it changed. A trigger already running is not fired again
// by its own body's changes.
long Batch::Impl::ChangeAndFire(const TableInfo& table, int event, const BoundQuery& q, int line, const String& database,
                   const std::vector<int>& ruledColumns) {
  std::vector<catalog::TriggerInfo> triggers;
  if (table.schema != storage::Session::TempSchema)
    for (auto& t : catalog::TriggersOf(Db(), table.schema, table.id, event)) {
      bool running = false;
      for (const auto& call : Calls) running = running || call->triggerId == t.id;
      if (!running) triggers.push_back(std::move(t));
    }
  const auto rules = event == catalog::teDelete ? std::vector<catalog::Binding>() : RulesOf(table, ruledColumns);
  long rows = 0;
  if (triggers.empty() && rules.empty()) {
    Atomically(line, [&] { rows = Change(q, line); });
    return rows;
  }
  Atomically(line, [&] {
    String stop, drop;
    const auto changed = StartCapture(table, event, line, stop, drop);
    rows = Change(q, line);
    Exec(stop, line);
    for (const auto& rule : rules) CheckRule(table, database, rule, changed, line);
    Conn.LastRowCount = rows;
    for (const auto& t : triggers) FireTrigger(table, t, changed, line);
    Exec(drop, line);
  });
  return rows;
}

// Runs a trigger's body to its end, inside its firing statement: the
// statement fails when the body fails, raises an error or rolls back
// (which also ends the client's transaction and the batch).
void Batch::Impl::FireTrigger(const TableInfo& table, const catalog::TriggerInfo& trigger,
                 const Connection::Impl::ChangedRows& changed, int line) {
  constexpr int DeepestNesting = 16;
  if (Conn.NestLevel >= DeepestNesting)
    throw Failure(217, 16, "Maximum stored procedure nesting level exceeded (limit " + std::to_string(DeepestNesting) + ").");
  const String text = catalog::CommentsOf(Db(), table.schema, trigger.id);
  auto& parsed = ProcedureTexts[text];
  if (!parsed) parsed = std::make_shared<const tsql::ParseResult>(tsql::ParseBatch(text));
  if (!parsed->ok || parsed->batch.statements.size() != 1 ||
      parsed->batch.statements[0]->kind != tsql::StmtKind::CreateTrigger)
    throw Failure(NotSupported, 16, "The definition of trigger '" + trigger.name + "' cannot be read.");
  const auto& definition = static_cast<const tsql::CreateTriggerStmt&>(*parsed->batch.statements[0]);
  auto call = std::make_shared<Call>();
  call->parsed = parsed;
  call->name = trigger.name;
  call->triggerId = trigger.id;
  call->callerVariables = std::move(Conn.Variables);
  Conn.Variables.clear();
  ++Conn.NestLevel;
  Calls.push_back(call);
  Conn.Triggered.push_back(changed);
  const StatementReport report = Report;
  const ArithmeticSettings arithmetic = Conn.Arith;
  Frame frame;
  for (const auto& stmt : definition.body) frame.stmts.push_back(stmt.get());
  frame.call = call;
  const std::size_t depth = Frames.size();
  Frames.push_back(std::move(frame));
  while (Frames.size() > depth && !RollbackInTrigger && !Cancelled) {
    if (Conn.Stopping()) Cancel();
    else Step();
  }
  Report = report;
  Conn.Arith = arithmetic;
  Conn.Triggered.pop_back();
  if (RollbackInTrigger) {
    RollbackInTrigger = false;
    while (Frames.size() > depth) {
      std::shared_ptr<Call> inner = std::move(Frames.back().call);
      Frames.pop_back();
      if (!inner) continue;
      Conn.Variables = std::move(inner->callerVariables);
      Calls.pop_back();
      --Conn.NestLevel;
    }
    sqlite3_exec(Db(), "ROLLBACK", nullptr, nullptr, nullptr);
    Conn.TranCount = 0;
    Conn.Savepoints.clear();
    StatementFailure f = Failure(3609, 16, "The transaction ended in the trigger. The batch has been aborted.");
    f.endsBatch = true;
    throw f;
  }
  if (Cancelled || Frames.size() < depth) throw Reported(true);
  if (call->failed) throw Reported(false);
}

// CREATE DEFAULT and CREATE RULE: the object and its text; its value or
// condition is read again where it applies.
void Batch::Impl::RunCreateDefault(const tsql::CreateDefaultStmt& s) {
  const String schema = Conn.SchemaFor(s.object, s.line);
  const String name = s.object.Object();
  if (schema == storage::Session::TempSchema)
    throw Failure(NotSupported, 16, "A default or rule cannot be created among the temporary tables.");
  if (name.empty() || name.size() > 255)
    throw Failure(103, 15, "The identifier that starts with '" + name.substr(0, 30) + "' is too long.");
  if (name.rfind("cat_", 0) == 0 || catalog::IsSystemTableName(name) || catalog::FindObjectId(Db(), schema, name))
    throw Failure(2714, 16, "There is already an object named '" + name + "' in the database.");
  TableInfo object;
  object.name = name;
  Atomically(s.line, [&] {
    catalog::AddTable(Db(), schema, object, s.kind == tsql::StmtKind::CreateRule ? "R" : "D");
    catalog::AddComments(Db(), schema, object.id, s.text);
  });
  Succeed(-1);
}

// The CREATE DEFAULT or CREATE RULE statement of object `id`, parsed anew.
tsql::ParseResult Batch::Impl::ReadDefinition(const String& schema, int id, tsql::StmtKind kind) {
  tsql::ParseResult parsed = tsql::ParseBatch(catalog::CommentsOf(Db(), schema, id));
  if (!parsed.ok || parsed.batch.statements.size() != 1 || parsed.batch.statements[0]->kind != kind ||
      !static_cast<const tsql::CreateDefaultStmt&>(*parsed.batch.statements[0]).value)
    throw Failure(NotSupported, 16, "The definition of a default or rule cannot be read.");
  return parsed;
}

// sp_bindefault and sp_bindrule: the object named first to the column
// 'table.column' named second (a new binding replacing the old).
bool Batch::Impl::RunBind(const tsql::ExecuteStmt& e, const String& proc) {
  const bool rule = proc == "sp_bindrule";
  if (e.args.size() > 3) throw Failure(8144, 16, "Procedure " + proc + " has too many arguments specified.");
  const String objectName = Trim(ProcArgument(e, 0, rule ? "@rulename" : "@defname").value_or(String()));
  const String target = Trim(ProcArgument(e, 1, "@objname").value_or(String()));
  if (objectName.empty() || target.empty())
    throw Failure(201, 16, "Procedure " + proc + " expects parameter " + (objectName.empty() ? (rule ? "@rulename" : "@defname") : "@objname") +
                               ", which was not supplied.");
  const String schema = Conn.Session.SchemaOf(Conn.Session.CurrentDatabase());
  const auto object = catalog::FindObjectId(Db(), schema, objectName, rule ? "R" : "D");
  if (!object)
    throw Failure(rule ? 15017 : 15016, 16, String("No such ") + (rule ? "rule" : "default") + " '" + objectName +
                                                "' exists in the current database.");
  const auto dot = target.rfind('.');
  std::optional<TableInfo> table;
  if (dot != String::npos && dot > 0) {
    const tsql::ObjectName tableName = binder::ObjectNameFromText(target.substr(0, dot));
    if (!tableName.Object().empty() && tableName.Object()[0] != '#' && tableName.Qualifier(2).empty())
      table = catalog::FindTable(Db(), schema, tableName.Object());
  }
  const int column = table ? table->ColumnIndex(Trim(target.substr(dot + 1))) : -1;
  if (!table || table->kind != TableInfo::Kind::Table || column < 0)
    throw Failure(15104, 16, "'" + target + "' is not a column of a table of the current database.");
  catalog::Binding binding;
  binding.tableId = table->id;
  binding.colid = table->columns[static_cast<std::size_t>(column)].colid;
  binding.kind = rule ? "R" : "D";
  binding.object = *object;
  Atomically(e.line, [&] { catalog::Bind(Db(), schema, binding); });
  Message(0, 10, e.line, rule ? "Rule bound to table column." : "Default bound to column.");
  SucceedAsProcedure();
  return true;
}

// The table as an INSERT sees it: a column with a default bound to it
// takes that default's value (getdate() stays the time of each insert).
TableInfo Batch::Impl::WithBoundDefaults(const TableInfo& table, int line) {
  if (table.kind != TableInfo::Kind::Table || table.schema == storage::Session::TempSchema) return table;
  TableInfo out = table;
  // The plan shown is the insert's, not that of a default's value.
  const bool plan = std::exchange(Report.planPending, false);
  for (const auto& binding : catalog::BindingsOf(Db(), table.schema, table.id)) {
    if (binding.kind != "D") continue;
    for (auto& c : out.columns) {
      if (c.colid != binding.colid) continue;
      const tsql::ParseResult parsed = ReadDefinition(table.schema, binding.object, tsql::StmtKind::CreateDefault);
      const tsql::Expr& value = *static_cast<const tsql::CreateDefaultStmt&>(*parsed.batch.statements[0]).value;
      if (value.kind == tsql::ExprKind::FunctionCall && !value.name.empty() && LowerCase(value.name.back()) == "getdate") {
        c.defaultKind = catalog::ColumnInfo::Default::GetDate;
        continue;
      }
      binder::Binder b(Conn);
      const Value v = Scalar(b.ScalarAs(value, c.type, line), line);
      c.defaultKind = v.IsNull() ? catalog::ColumnInfo::Default::None : catalog::ColumnInfo::Default::Value;
      c.defaultValue = DefaultText(v, c.type);
    }
  }
  Report.planPending = plan;
  return out;
}

// The rules bound to the table's columns (only those of `columns`, when
// given).
std::vector<catalog::Binding> Batch::Impl::RulesOf(const TableInfo& table, const std::vector<int>& columns) {
  std::vector<catalog::Binding> out;
  if (table.schema == storage::Session::TempSchema) return out;
  for (auto& binding : catalog::BindingsOf(Db(), table.schema, table.id)) {
    if (binding.kind != "R") continue;
    bool wanted = columns.empty();
    for (int colid : columns) wanted = wanted || colid == binding.colid;
    if (wanted) out.push_back(std::move(binding));
  }
  return out;
}

// The rule's variable stands for the column's value in each new row.
void Batch::Impl::VariablesToColumn(tsql::Expr& e, const String& column) {
  if (e.kind == tsql::ExprKind::Variable) {
    e.kind = tsql::ExprKind::Column;
    e.name = {column};
    e.text.clear();
  }
  for (auto& a : e.args)
    if (a) VariablesToColumn(*a, column);
  if (e.operand) VariablesToColumn(*e.operand, column);
  if (e.elseResult) VariablesToColumn(*e.elseResult, column);
}

// Fails the statement (513) when a new row's value breaks the rule: the
// rule's condition is read over `inserted`, its variable the column.
void Batch::Impl::CheckRule(const TableInfo& table, const String& database, const catalog::Binding& rule,
               const Connection::Impl::ChangedRows& changed, int line) {
  const catalog::ColumnInfo* column = nullptr;
  for (const auto& c : table.columns)
    if (c.colid == rule.colid) column = &c;
  if (column == nullptr) return;
  tsql::ParseResult parsed = ReadDefinition(table.schema, rule.object, tsql::StmtKind::CreateRule);
  auto& condition = static_cast<tsql::CreateDefaultStmt&>(*parsed.batch.statements[0]).value;
  VariablesToColumn(*condition, column->name);
  tsql::SelectStmt check;
  check.query = std::make_unique<tsql::QuerySpec>();
  tsql::SelectItem one;
  one.expr = std::make_unique<tsql::Expr>();
  one.expr->kind = tsql::ExprKind::IntegerLiteral;
  one.expr->text = "1";
  check.query->items.push_back(std::move(one));
  auto from = std::make_unique<tsql::TableRef>();
  from->name.parts = {"inserted"};
  check.query->from.push_back(std::move(from));
  auto broken = std::make_unique<tsql::Expr>();
  broken->kind = tsql::ExprKind::Unary;
  broken->text = "not";
  broken->args.push_back(std::move(condition));
  check.query->where = std::move(broken);
  Conn.Triggered.push_back(changed);
  BoundQuery q;
  try {
    binder::Binder b(Conn);
    q = b.Select(check);
  } catch (...) {
    Conn.Triggered.pop_back();
    throw;
  }
  Conn.Triggered.pop_back();
  Prepared stmt(Prepare(q.sql + " LIMIT 1", q.params, line));
  const int rc = sqlite3_step(stmt.Get());
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) throw FromSqlite(sqlite3_extended_errcode(Db()), line);
  if (rc == SQLITE_ROW)
    throw Failure(513, 16, "A column insert or update conflicts with a rule bound to the column. The command is aborted. "
                           "The conflict occurred in database '" + database + "', table '" + table.name +
                           "', column '" + column->name + "'.");
}

}  // namespace server::executor
