// Data definition: CREATE TABLE (and the table a SELECT INTO makes), CREATE
// INDEX, CREATE VIEW, DROP of tables, views, procedures, triggers, defaults
// and rules, DROP INDEX, CREATE and DROP DATABASE, each checked against the
// catalogue and run atomically (in a transaction of its own or under a
// savepoint of the client's).
//
// Relies on the batch run (EngineInt.h), the binder, the catalogue and the
// storage server.
#include "executor/EngineInt.h"

namespace server::executor {

// The SQLite table and its unique indexes, and their catalogue entries.
void Batch::Impl::CreateTable(const String& schema, TableInfo& table, const std::vector<catalog::IndexInfo>& indexes, int line) {
  // A name must be 1 to 255 characters long; otherwise error 103 quotes its first 30 characters.
  if (table.name.size() > 255 || table.name.empty())
    throw Failure(103, 15, "The identifier that starts with '" + table.name.substr(0, 30) + "' is too long.");
  // Names starting with cat_ and names of system tables are refused as if they already existed, so
  // no user table can take a catalogue table's name.
  if (table.name.rfind("cat_", 0) == 0 || catalog::IsSystemTableName(table.name) ||
      catalog::FindTable(Db(), schema, table.name))
    throw Failure(2714, 16, "There is already an object named '" + table.name + "' in the database.");
  String sql = "CREATE TABLE " + QuoteName(schema) + "." + QuoteName(table.name) + " (";
  for (std::size_t i = 0; i < table.columns.size(); ++i) {
    const auto& c = table.columns[i];
    // A float or real column has no affinity: SQLite writes a REAL-affinity
    // value without a fraction as an integer, and -0.0 would come back as
    // 0.0. The values it is given are doubles already (the binder converts
    // to the column's type). Money and numeric are kept as their exact keys
    // (catalog/Exact.h), which no affinity may turn into a number.
    const bool floating = c.type.code == catalog::tcFloat || c.type.code == catalog::tcReal;
    const bool exact = c.type.IsMoney() || c.type.IsExactDecimal();
    // The mapping runs as follows: integer types get INTEGER; float, real, money and exact
    // decimals get BLOB; other numbers get REAL; binaries get BLOB; and everything else gets TEXT.
    const char* affinity = c.type.IsInteger()  ? "INTEGER"
                           : floating || exact ? "BLOB"
                           : c.type.IsNumber() ? "REAL"
                           : c.type.IsBinary() ? "BLOB"
                                               : "TEXT";
    // An identity column becomes INTEGER PRIMARY KEY, so SQLite assigns its values and RunChange
    // reads the last one back through sqlite3_last_insert_rowid for @@identity.
    sql += (i ? ", " : "") + QuoteName(c.name) + " " + (c.identity ? "INTEGER PRIMARY KEY" : affinity);
    if (!c.nullable) sql += " NOT NULL";
  }
  Exec(sql + ")", line);
  // The indexes below take table.id, and it is read only after the table has been catalogued here.
  catalog::AddTable(Db(), schema, table);
  // Each index is copied, so the caller's list keeps its ids unchanged.
  for (auto index : indexes) {
    index.id = table.id;
    CreateIndex(schema, table, index, line);
  }
}

void Batch::Impl::CreateIndex(const String& schema, const TableInfo& table, catalog::IndexInfo& index, int line) {
  String keys;
  for (const auto& k : index.keys) keys += (keys.empty() ? "" : ", ") + QuoteName(k);
  // The SQLite index name is derived from the table id and the index name, so two tables of one
  // schema may each have an index with the same name.
  const String sql = String("CREATE ") + ((index.status & catalog::isUnique) ? "UNIQUE " : "") + "INDEX " +
                     QuoteName(schema) + "." + QuoteName(catalog::SqliteIndexName(table.id, index.name)) + " ON " +
                     QuoteName(table.name) + " (" + keys + ")";
  try {
    Exec(sql, line);
  } catch (const StatementFailure& f) {
    // When existing rows hold a duplicate key, SQLite's duplicate failure (2601) becomes 1505
    // naming the index; every other failure passes through unchanged.
    if (f.number == 2601)
      throw Failure(1505, 16, "Create unique index aborted on duplicate key.  Primary key is '" + index.name + "'");
    throw;
  }
  // The index is catalogued only once the SQLite index exists, so a failed creation leaves no
  // catalogue entry.
  catalog::AddIndex(Db(), schema, index);
}

// The type of column number `position` of a table of `schema`: a built-in
// type, else a user type of the table's database (of the current one for a
// temporary table), which the column takes as its base type with the user
// type's number; `typeAllowsNulls` then says what sp_addtype gave it for a
// column that says neither NULL nor NOT NULL.
TypeInfo Batch::Impl::ColumnType(const String& schema, const tsql::ColumnDef& def, int position,
                                  bool& typeAllowsNulls) {
  // The flag is reset first, so a built-in type always reports false.
  typeAllowsNulls = false;
  String error;
  // Built-in types are tried first. A non-empty error means the name was recognised but its length
  // or scale was rejected, which gives 2756; an empty error falls through to the user types.
  if (auto type = tc::TypeFromDeclaration(def.type.name, def.type.length, def.type.scale, error)) return *type;
  if (!error.empty()) throw Failure(2756, 16, error);
  // For a temporary table, user types are looked up in the current database's schema.
  const String typesSchema =
      schema == storage::Session::TempSchema ? Conn.Session.SchemaOf(Conn.Session.CurrentDatabase()) : schema;
  const auto userType = catalog::FindUserType(Db(), typesSchema, def.type.name);
  if (!userType) throw Failure(2715, 16, "Can't find type '" + def.type.name + "'.");
  // A user type carries its own width, so any length or scale written with it gives 2716, naming
  // the column's 1-based position.
  if (def.type.length || def.type.scale)
    throw Failure(2716, 16, "Column or parameter #" + std::to_string(position) +
                                ": Cannot specify a column width on data type '" + userType->name + "'.");
  typeAllowsNulls = userType->allowNulls;
  return userType->type;
}

void Batch::Impl::RunCreateTable(const tsql::CreateTableStmt& s) {
  const String schema = Conn.SchemaFor(s.table, s.line);
  TableInfo table;
  table.name = s.table.Object();
  std::vector<catalog::IndexInfo> indexes;
  auto addConstraint = [&](const tsql::Constraint& k, const std::vector<String>& cols) {
    if (k.kind != tsql::Constraint::PrimaryKey && k.kind != tsql::Constraint::Unique)
      throw Failure(NotSupported, 16, "CHECK and FOREIGN KEY constraints are not supported by the embedded server.");
    catalog::IndexInfo index;
    const bool pk = k.kind == tsql::Constraint::PrimaryKey;
    // A primary key is clustered unless it says otherwise, while a unique constraint is clustered
    // only when CLUSTERED is written.
    const bool clustered = k.clustering == tsql::Clustering::Clustered ||
                           (pk && k.clustering == tsql::Clustering::Unspecified);
    index.status = catalog::isUnique | (pk ? catalog::isPrimaryKey : 0) | (clustered ? catalog::isClustered : 0);
    // Unnamed constraints get table_pk or table_uqN, where N is one more than the count of indexes
    // so far. For table t with a primary key and then a unique constraint, the names are t_pk and
    // t_uq2.
    index.name = !k.name.empty() ? k.name : table.name + (pk ? "_pk" : "_uq" + std::to_string(indexes.size() + 1));
    index.keys = cols;
    for (const auto& c : cols) {
      const int i = table.ColumnIndex(c);
      if (i < 0) throw Failure(1911, 16, "Column name '" + c + "' does not exist in target table.");
      // Primary key columns become NOT NULL whatever they declared.
      if (pk) table.columns[i].nullable = false;
    }
    indexes.push_back(index);
  };
  int identities = 0;
  for (const auto& def : s.columns) {
    if (table.ColumnIndex(def.name) >= 0)
      throw Failure(2705, 16, "Column names in each table must be unique. Column name '" + def.name + "' in table '" +
                                  table.name + "' is specified more than once.");
    bool typeAllowsNulls = false;
    const TypeInfo type =
        ColumnType(schema, def, static_cast<int>(table.columns.size()) + 1, typeAllowsNulls);
    catalog::ColumnInfo c;
    c.name = def.name;
    c.type = type;
    // A column is nullable when NULL is written, when it is a timestamp, or when nothing is
    // written and its user type allows nulls. A built-in type with nothing written is NOT NULL.
    c.nullable = def.nullability == tsql::Nullability::Null || type.timestamp ||
                 (def.nullability == tsql::Nullability::Unspecified && typeAllowsNulls);
    c.identity = def.identity;
    if (c.identity) {
      // Identity needs an integer type other than bit, or an exact decimal of scale 0:
      // numeric(10,0) passes, while numeric(10,2) and bit are refused.
      if (!(type.IsInteger() || (type.IsExactDecimal() && type.scale == 0)) || type.code == tc::tcBit)
        throw Failure(2749, 16, "Identity column '" + def.name + "' must be of type numeric with scale zero or an integer type.");
      if (++identities > 1)
        throw Failure(2744, 16, "Multiple identity columns are specified for table '" + table.name + "'. Only one identity column per table is allowed.");
      c.nullable = false;
    }
    if (def.defaultValue) {
      const auto& d = *def.defaultValue;
      // getdate() is recorded as a kind of default and is not evaluated here.
      if (d.kind == tsql::ExprKind::FunctionCall && !d.name.empty() && LowerCase(d.name.back()) == "getdate") {
        c.defaultKind = catalog::ColumnInfo::Default::GetDate;
      } else if (d.kind != tsql::ExprKind::NullLiteral) {
        // Any other default is evaluated once now, converted to the column's type, and stored as
        // text. A default that evaluates to NULL leaves the column without a default.
        binder::Binder b(Conn);
        const Value v = Scalar(b.ScalarAs(d, c.type, def.line), def.line);
        if (!v.IsNull()) {
          c.defaultKind = catalog::ColumnInfo::Default::Value;
          c.defaultValue = DefaultText(v, c.type);
        }
      }
    }
    table.columns.push_back(c);
  }
  // Constraints are added only after every column exists, so a table constraint can name any
  // column. Column constraints come before table constraints, which gives them the lower numbers
  // in default names.
  for (const auto& def : s.columns)
    for (const auto& k : def.constraints) addConstraint(k, {def.name});
  for (const auto& k : s.constraints) addConstraint(k, k.columns);
  // Every check has already run, and CreateTable's own failures occur inside Atomically, so a
  // failed creation leaves nothing of the table behind.
  Atomically(s.line, [&] { CreateTable(schema, table, indexes, s.line); });
  Succeed(-1);
}

// The view's SELECT is bound once here to check it and to give the view
// its columns; its text is what later statements read it through.
void Batch::Impl::RunCreateView(const tsql::CreateViewStmt& s) {
  const String schema = Conn.SchemaFor(s.view, s.line);
  if (schema == storage::Session::TempSchema)
    throw Failure(NotSupported, 16, "A view cannot be created among the temporary tables.");
  TableInfo view;
  view.name = s.view.Object();
  if (view.name.empty() || view.name.size() > 255)
    throw Failure(103, 15, "The identifier that starts with '" + view.name.substr(0, 30) + "' is too long.");
  // These are the same name rules CreateTable applies to tables, since a view shares their
  // namespace.
  if (view.name.rfind("cat_", 0) == 0 || catalog::IsSystemTableName(view.name) ||
      catalog::FindTable(Db(), schema, view.name))
    throw Failure(2714, 16, "There is already an object named '" + view.name + "' in the database.");
  if (!s.query || s.query->query->into || !s.query->compute.empty())
    throw Failure(NotSupported, 16, "A view's SELECT may not hold INTO or COMPUTE.");
  binder::Binder b(Conn);
  const BoundQuery q = b.Select(*s.query);
  if (!q.assignTo.empty())
    throw Failure(NotSupported, 16, "A view's SELECT may not assign variables.");
  // A column list of the wrong length gives 8158, whether it has too many names or too few.
  if (!s.columns.empty() && s.columns.size() != q.columns.size())
    throw Failure(8158, 16, "'" + view.name + "' has more columns than were specified in the column list.");
  for (std::size_t i = 0; i < q.columns.size(); ++i) {
    catalog::ColumnInfo c;
    // A name from the column list overrides the select list's name. An unnamed result column, such
    // as an expression without an alias, gives 4511.
    c.name = s.columns.empty() ? q.columns[i].name : s.columns[i];
    if (c.name.empty())
      throw Failure(4511, 16, "Create View or Function failed because no column name was specified for column " +
                                  std::to_string(i + 1) + ".");
    if (view.ColumnIndex(c.name) >= 0)
      throw Failure(4506, 16, "Column names in each view must be unique. Column name '" + c.name + "' in view '" +
                                  view.name + "' is specified more than once.");
    c.type = q.columns[i].type;
    c.nullable = q.columns[i].nullable;
    view.columns.push_back(c);
  }
  Atomically(s.line, [&] {
    // A view is only a catalogue entry of type V with its text stored; no SQLite object is created
    // for it.
    catalog::AddTable(Db(), schema, view, "V");
    catalog::AddComments(Db(), schema, view.id, s.text);
  });
  Succeed(-1);
}

void Batch::Impl::RunCreateIndex(const tsql::CreateIndexStmt& s) {
  const TableInfo table = MustFindTable(s.table, s.line);
  catalog::IndexInfo index;
  index.id = table.id;
  index.name = s.name;
  index.status = (s.unique ? catalog::isUnique : 0) | (s.clustering == tsql::Clustering::Clustered ? catalog::isClustered : 0);
  for (const auto& c : s.columns) {
    // An unknown key column raises a BindError marked unknownObject, not a Failure.
    if (table.ColumnIndex(c.name) < 0) {
      BindError e;
      e.number = 207;
      e.line = s.line;
      e.text = "Invalid column name '" + c.name + "'.";
      e.unknownObject = true;
      throw e;
    }
    index.keys.push_back(c.name);
  }
  if (catalog::FindIndex(Db(), table.schema, table.id, s.name))
    throw Failure(1913, 16, "There is already an index on table '" + table.name + "' named '" + s.name + "'.");
  // A clustered index is refused when the table already has any clustered index, including one
  // made by a primary key.
  if (index.status & catalog::isClustered)
    for (const auto& other : catalog::IndexesOf(Db(), table.schema, table.id))
      if (other.status & catalog::isClustered)
        throw Failure(1902, 16, "Cannot create more than one clustered index on table '" + table.name + "'.");
  Atomically(s.line, [&] { CreateIndex(table.schema, table, index, s.line); });
  Succeed(-1);
}

void Batch::Impl::RunDrop(const tsql::DropStmt& s) {
  if (s.what == tsql::DropStmt::Database) {
    // Each database is dropped on its own, not atomically, so if a later name fails, the earlier
    // ones stay dropped.
    for (const auto& name : s.names) DropDatabase(name.Object());
    return Succeed(-1);
  }
  if (s.what == tsql::DropStmt::Procedure || s.what == tsql::DropStmt::Trigger || s.what == tsql::DropStmt::Default ||
      s.what == tsql::DropStmt::Rule) {
    // The catalogue type code used for the lookup. The temporary schema never holds these objects,
    // so a name there is reported as not existing.
    const char* type = s.what == tsql::DropStmt::Procedure ? "P"
                       : s.what == tsql::DropStmt::Trigger ? "TR"
                       : s.what == tsql::DropStmt::Default ? "D"
                                                           : "R";
    const char* what = s.what == tsql::DropStmt::Procedure ? "procedure"
                       : s.what == tsql::DropStmt::Trigger ? "trigger"
                       : s.what == tsql::DropStmt::Default ? "default"
                                                           : "rule";
    for (const auto& name : s.names) {
      const String schema = Conn.SchemaFor(name, s.line);
      auto id = schema == storage::Session::TempSchema ? std::nullopt
                                                       : catalog::FindObjectId(Db(), schema, name.Object(), type);
      if (!id)
        throw Failure(3701, 11, String("Cannot drop the ") + what + " '" + name.Object() +
                                    "', because it doesn't exist in the system catalogs.");
      // Each name is removed in its own atomic step, so earlier names stay dropped if a later one
      // fails.
      Atomically(s.line, [&] { catalog::RemoveTable(Db(), schema, *id); });
    }
    return Succeed(-1);
  }
  if (s.what != tsql::DropStmt::Table && s.what != tsql::DropStmt::View)
    throw Failure(NotSupported, 16, "This statement is not supported by the embedded server.");
  const bool view = s.what == tsql::DropStmt::View;
  for (const auto& name : s.names) {
    auto table = Conn.FindTable(name);
    const auto wanted = view ? TableInfo::Kind::View : TableInfo::Kind::Table;
    // System tables are refused before any other check.
    if (table && table->kind == TableInfo::Kind::System) throw Failure(259, 16, AdHocUpdates);
    // A kind mismatch is checked before existence, so DROP VIEW on a table gives 3705, not 3701.
    if (table && table->kind != wanted)
      throw Failure(3705, 16, String("Cannot use DROP ") + (view ? "VIEW" : "TABLE") + " with '" + name.Object() +
                                  "' because '" + name.Object() + "' is a " + (view ? "table" : "view") +
                                  ". Use DROP " + (view ? "TABLE" : "VIEW") + ".");
    if (!table)
      throw Failure(3701, 11, String("Cannot drop the ") + (view ? "view" : "table") + " '" + name.Object() +
                                  "', because it doesn't exist in the system catalogs.");
    Atomically(s.line, [&] {
      // A view has no SQLite table, so only its catalogue entry is removed.
      if (!view) Exec("DROP TABLE " + table->QualifiedName(), s.line);
      catalog::RemoveTable(Db(), table->schema, table->id);
    });
  }
  Succeed(-1);
}

void Batch::Impl::RunDropIndex(const tsql::DropIndexStmt& s) {
  for (const auto& target : s.indexes) {
    const TableInfo table = MustFindTable(target.table, s.line);
    auto index = catalog::FindIndex(Db(), table.schema, table.id, target.index);
    if (!index)
      throw Failure(3703, 11, "Cannot drop the index '" + table.name + "." + target.index + "', because it doesn't exist in the system catalogs.");
    Atomically(s.line, [&] {
      // The SQLite index is found through the same derived name that CreateIndex gave it.
      Exec("DROP INDEX " + QuoteName(table.schema) + "." + QuoteName(catalog::SqliteIndexName(table.id, index->name)), s.line);
      catalog::RemoveIndex(Db(), table.schema, table.id, index->indid);
    });
  }
  Succeed(-1);
}

void Batch::Impl::RunCreateDatabase(const tsql::CreateDatabaseStmt& s) {
  // Refused while the client's connection has a transaction open, since the database is made
  // outside any transaction.
  if (Conn.TranCount > 0)
    throw Failure(226, 16, "CREATE DATABASE command not allowed within multi-statement transaction.");
  try {
    Conn.Server->CreateDatabase(s.database);
  } catch (const storage::StorageError& e) {
    // Storage failures map to the server's messages; other kinds are rethrown unchanged.
    if (e.Kind() == storage::StorageErrorKind::AlreadyExists)
      throw Failure(1801, 16, "Database '" + s.database + "' already exists.");
    if (e.Kind() == storage::StorageErrorKind::InvalidName)
      throw Failure(102, 15, "Incorrect syntax near '" + s.database + "'.");
    throw;
  }
  Succeed(-1);
}

void Batch::Impl::DropDatabase(const String& name) {
  if (Conn.TranCount > 0)
    throw Failure(226, 16, "DROP DATABASE command not allowed within multi-statement transaction.");
  // The current database is compared case-insensitively, so `drop database Sales` while using
  // sales is refused.
  if (LowerCase(name) == LowerCase(Conn.Session.CurrentDatabase()))
    throw Failure(3702, 16, "Cannot drop the database '" + name + "' because it is currently in use.");
  try {
    // The database is first detached from this session and only then dropped in storage. A storage
    // refusal because it is still in use elsewhere gives 3702.
    Conn.Session.Detach(name);
    Conn.Server->DropDatabase(name);
  } catch (const storage::StorageError& e) {
    if (e.Kind() == storage::StorageErrorKind::NotFound || e.Kind() == storage::StorageErrorKind::InvalidName)
      throw Failure(3701, 11, "Cannot drop the database '" + name + "', because it doesn't exist in the system catalogs.");
    if (e.Kind() == storage::StorageErrorKind::InUse || e.Kind() == storage::StorageErrorKind::NotPermitted)
      throw Failure(3702, 16, "Cannot drop the database '" + name + "' because it is currently in use.");
    throw;
  }
}

}  // namespace server::executor
