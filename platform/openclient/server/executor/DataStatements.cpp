// The data statements: SELECT (a row result, or assignments to variables),
// SELECT INTO, INSERT, UPDATE, DELETE and TRUNCATE TABLE, each bound to SQLite
// SQL; the changes keep their table's defaults and rules and fire its
// triggers.
//
// Relies on the batch run (EngineInt.h), the binder and the catalogue.
#include "executor/EngineInt.h"

namespace server::executor {

void Batch::Impl::RunSelect(const tsql::SelectStmt& s) {
  binder::Binder b(Conn);
  BoundQuery q = b.Select(s);
  if (!s.compute.empty() && (s.query->into || !q.assignTo.empty()))
    throw Failure(NotSupported + 3, 16, "A SELECT with INTO or variable assignments may not hold COMPUTE.");
  if (s.query->into) return RunSelectInto(s, std::move(q));
  if (!q.assignTo.empty()) {
    Prepared stmt(Prepare(q.sql, q.params, s.line));
    long rows = 0;
    for (;;) {
      const int rc = sqlite3_step(stmt.Get());
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) throw FromSqlite(sqlite3_extended_errcode(Db()), s.line);
      ++rows;
      for (std::size_t i = 0; i < q.assignTo.size(); ++i)
        Conn.Variables[q.assignTo[i]].second = StoredValue(stmt.Get(), static_cast<int>(i));
      if (Conn.Opts.rowcount > 0 && rows >= Conn.Opts.rowcount) break;
    }
    Account(stmt.Get());
    Conn.LastRowCount = rows;
    // Inside a procedure an assignment is no command of its own and no change.
    if (!Calls.empty()) Conn.LastError = 0;
    else Succeed(rows);
    return;
  }
  if (InTrigger())
    throw Failure(NotSupported, 16, "A SELECT in a trigger may assign variables but not return rows on this server.");
  auto compute = s.compute.empty() ? nullptr : std::make_unique<ComputePlan>(s, q.columns, Conn.Opts);
  OpenRows(std::move(q), s.line, std::move(compute));
}

void Batch::Impl::RunSelectInto(const tsql::SelectStmt& s, BoundQuery q) {
  const tsql::ObjectName& target = *s.query->into;
  TableInfo table;
  table.name = target.Object();
  for (std::size_t i = 0; i < q.columns.size(); ++i) {
    const auto& c = q.columns[i];
    if (c.name.empty())
      throw Failure(8155, 16, "No column name was specified for column " + std::to_string(i + 1) + " of '" + table.name + "'.");
    catalog::ColumnInfo column;
    column.name = c.name;
    column.type = c.type;
    column.nullable = c.nullable;
    table.columns.push_back(column);
  }
  const String schema = Conn.SchemaFor(target, s.line);
  long rows = 0;
  Atomically(s.line, [&] {
    CreateTable(schema, table, {}, s.line);
    BoundQuery fill;
    fill.sql = "INSERT INTO " + table.QualifiedName() + " SELECT * FROM (" + q.sql + ")";
    fill.params = q.params;
    rows = Change(fill, s.line);
  });
  Conn.LastRowCount = rows;
  Succeed(rows);
}

// Runs a bound INSERT, UPDATE or DELETE with its triggers (nothing under
// `set fmtonly on`) and reports its row count; an insert into a table with
// an identity column also sets @@identity.
void Batch::Impl::RunChange(const TableInfo& table, int event, const BoundQuery& q, int line,
                            const String& database, const std::vector<int>& setColumns) {
  if (Conn.Opts.fmtonly) return Succeed(-1);
  const long rows = ChangeAndFire(table, event, q, line, database, setColumns);
  bool identity = false;
  for (const auto& c : table.columns) identity = identity || c.identity;
  if (event == catalog::teInsert && identity && rows > 0) Conn.LastIdentity = sqlite3_last_insert_rowid(Db());
  Conn.LastRowCount = rows;
  Succeed(rows);
}

void Batch::Impl::RunInsert(const tsql::InsertStmt& s) {
  const TableInfo table = MustFindTable(s.table, s.line);
  binder::Binder b(Conn);
  const BoundQuery q = b.Insert(s, WithBoundDefaults(table, s.line));
  RunChange(table, catalog::teInsert, q, s.line, DatabaseOf(s.table));
}

void Batch::Impl::RunUpdate(const tsql::UpdateStmt& s) {
  const TableInfo table = MustFindTable(s.table, s.line);
  binder::Binder b(Conn);
  const BoundQuery q = b.Update(s, table, Conn.Opts.rowcount);
  std::vector<int> setColumns;
  for (const auto& set : s.sets) {
    const int i = table.ColumnIndex(set.column.back());
    if (i >= 0) setColumns.push_back(table.columns[static_cast<std::size_t>(i)].colid);
  }
  RunChange(table, catalog::teUpdate, q, s.line, DatabaseOf(s.table), setColumns);
}

void Batch::Impl::RunDelete(const tsql::DeleteStmt& s) {
  const TableInfo table = MustFindTable(s.table, s.line);
  binder::Binder b(Conn);
  const BoundQuery q = b.Delete(s, table, Conn.Opts.rowcount);
  RunChange(table, catalog::teDelete, q, s.line, DatabaseOf(s.table));
}

void Batch::Impl::RunTruncate(const tsql::TruncateStmt& s) {
  const TableInfo table = MustFindTable(s.table, s.line);
  Atomically(s.line, [&] { Exec("DELETE FROM " + table.QualifiedName(), s.line); });
  Succeed(-1);
}

// The database a statement's table name reaches.
String Batch::Impl::DatabaseOf(const tsql::ObjectName& name) const {
  const String db = name.Qualifier(2);
  return db.empty() ? Conn.Session.CurrentDatabase() : db;
}

}  // namespace server::executor
