// Reading and writing the catalogue tables of one schema.
#include "catalog/Catalog.h"

#include "catalog/Exact.h"

#include <sqlite3.h>

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cstdio>

namespace server::catalog {
namespace {

// The layout of a file's values, version 1: money and numeric as exact
// keys. A file without it is an older server's (UpgradeStoredValues).
constexpr const char* LayoutSql =
    "CREATE TABLE IF NOT EXISTS %s.cat_layout(version INTEGER NOT NULL);"
    "INSERT INTO %s.cat_layout SELECT 1 WHERE NOT EXISTS (SELECT 1 FROM %s.cat_layout)";

// Each text is formatted with the quoted schema by snprintf. Every table is created IF NOT EXISTS,
// so running them again is harmless. A fresh schema also gets its cat_layout row at version 1,
// which marks its values as already in key form.
const char* const CreateSql[] = {
    "CREATE TABLE IF NOT EXISTS %s.cat_objects(id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE,"
    " type TEXT NOT NULL, crdate TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS %s.cat_columns(id INTEGER NOT NULL, colid INTEGER NOT NULL,"
    " name TEXT NOT NULL, type INTEGER NOT NULL, usertype INTEGER NOT NULL, length INTEGER NOT NULL,"
    " prec INTEGER NOT NULL, scale INTEGER NOT NULL, status INTEGER NOT NULL,"
    " default_kind INTEGER NOT NULL, default_value, PRIMARY KEY(id, colid))",
    "CREATE TABLE IF NOT EXISTS %s.cat_indexes(id INTEGER NOT NULL, indid INTEGER NOT NULL,"
    " name TEXT NOT NULL, status INTEGER NOT NULL, keys TEXT NOT NULL, PRIMARY KEY(id, indid))",
    "CREATE TABLE IF NOT EXISTS %s.cat_comments(id INTEGER NOT NULL, colid INTEGER NOT NULL,"
    " text TEXT NOT NULL, PRIMARY KEY(id, colid))",
    "CREATE TABLE IF NOT EXISTS %s.cat_users(uid INTEGER PRIMARY KEY, gid INTEGER NOT NULL,"
    " suid INTEGER NOT NULL, name TEXT NOT NULL UNIQUE)",
    "CREATE TABLE IF NOT EXISTS %s.cat_types(usertype INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE,"
    " type INTEGER NOT NULL, length INTEGER NOT NULL, prec INTEGER NOT NULL, scale INTEGER NOT NULL,"
    " allownulls INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS %s.cat_triggers(id INTEGER PRIMARY KEY, table_id INTEGER NOT NULL,"
    " events INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS %s.cat_bindings(id INTEGER NOT NULL, colid INTEGER NOT NULL, kind TEXT NOT NULL,"
    " object INTEGER NOT NULL, PRIMARY KEY(id, colid, kind))",
    LayoutSql,
};

// How many of the catalogue tables a schema has.
constexpr int CatalogueTables = sizeof CreateSql / sizeof CreateSql[0];

// A prepared statement finalized at scope end; failures throw SqliteError.
class Stmt {
 public:
  // `must`: a failure to prepare throws; otherwise Ok() tells.
  Stmt(sqlite3* db, const String& sql, bool must = true) : FDb(db) {
    // On failure sqlite3_prepare_v2 leaves FStmt null. Ok() reports that state and the code is
    // kept for PrepareCode, and with must set the failure throws instead.
    const int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &FStmt, nullptr);
    if (rc != SQLITE_OK) FPrepareCode = rc;
    if (must && rc != SQLITE_OK) throw SqliteError(rc, sqlite3_errmsg(db));
  }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
  // Finalizing a null statement does nothing, so a statement that failed to prepare is destroyed
  // without harm.
  ~Stmt() { sqlite3_finalize(FStmt); }
  // False when the statement could not be prepared (a missing table).
  bool Ok() const { return FStmt != nullptr; }
  int PrepareCode() const { return FPrepareCode; }
  Stmt& Bind(int i, const String& v) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so the String may be gone before Step runs.
    sqlite3_bind_text(FStmt, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Stmt& Bind(int i, sqlite3_int64 v) {
    sqlite3_bind_int64(FStmt, i, v);
    return *this;
  }
  // Returns true for each row and false at the end; any other result throws with the connection's
  // message. Reset allows the statement to run again and keeps the bound values.
  bool Step() {
    const int rc = sqlite3_step(FStmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw SqliteError(rc, sqlite3_errmsg(FDb));
  }
  sqlite3_int64 Int(int c) const { return sqlite3_column_int64(FStmt, c); }
  String Text(int c) const {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(FStmt, c));
    // A NULL column reads as an empty string; IsNull tells the two apart.
    return p ? String(p, static_cast<std::size_t>(sqlite3_column_bytes(FStmt, c))) : String();
  }
  bool IsNull(int c) const { return sqlite3_column_type(FStmt, c) == SQLITE_NULL; }
  sqlite3_stmt* Handle() const { return FStmt; }
  void Reset() { sqlite3_reset(FStmt); }

 private:
  sqlite3* FDb;
  sqlite3_stmt* FStmt = nullptr;
  int FPrepareCode = SQLITE_OK;
};

// A missing table fails prepare with the generic SQLITE_ERROR, so the message text is what
// identifies it. Callers use this to treat a schema that has no catalogue yet as empty rather than
// as an error.
bool IsMissingTable(int code, sqlite3* db) {
  return code == SQLITE_ERROR && String(sqlite3_errmsg(db)).find("no such table") != String::npos;
}

}  // namespace

namespace {

void ExecOrThrow(sqlite3* db, const String& sql) {
  char* error = nullptr;
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
  if (rc == SQLITE_OK) return;
  // sqlite3_exec allocates its message, so it is copied before being freed, and a fixed text
  // stands in when there is none.
  const String message = error ? error : "the statement failed";
  sqlite3_free(error);
  throw SqliteError(rc, message);
}

// An older server's value of a money or numeric column (a REAL, or text
// its affinity kept) as the key it has now; nothing when it is no number.
std::optional<ExactKey> UpgradedKey(sqlite3_stmt* stmt, int column, int scale, bool money) {
  std::optional<Exact> exact;
  // A REAL is converted by ExactFromStoredReal at the column's scale, and any other value is
  // parsed from its text. A NULL has no text, and a value that does not parse as a number gives
  // nothing, so its row is left unchanged.
  if (sqlite3_column_type(stmt, column) == SQLITE_FLOAT) {
    exact = ExactFromStoredReal(sqlite3_column_double(stmt, column), scale, money);
  } else {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    if (text != nullptr) exact = ParseExact(std::string_view(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, column))), scale, true);
  }
  if (!exact) return std::nullopt;
  return KeyOf(*exact);
}

void UpgradeColumn(sqlite3* db, const String& schema, const String& table, const String& column, int scale,
                   bool money) {
  const String target = QuoteName(schema) + "." + QuoteName(table);
  std::vector<std::pair<sqlite3_int64, ExactKey>> changes;
  {
    sqlite3_stmt* read = nullptr;
    // Only values SQLite stores as real or text need the change; integers, blobs and NULL are left
    // alone.
    const String sql = "SELECT rowid, " + QuoteName(column) + " FROM " + target + " WHERE typeof(" + QuoteName(column) +
                       ") IN ('real', 'text')";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &read, nullptr) != SQLITE_OK) {
      sqlite3_finalize(read);
      throw SqliteError(sqlite3_errcode(db), sqlite3_errmsg(db));
    }
    // All the changes are collected and the reader is finalized before any row is written, so no
    // cursor is still walking the table it updates.
    while (sqlite3_step(read) == SQLITE_ROW)
      if (const auto key = UpgradedKey(read, 1, scale, money)) changes.emplace_back(sqlite3_column_int64(read, 0), *key);
    sqlite3_finalize(read);
  }
  Stmt write(db, "UPDATE " + target + " SET " + QuoteName(column) + " = ?1 WHERE rowid = ?2");
  for (const auto& [rowid, key] : changes) {
    // The key lives in `changes` until Step has run, so SQLITE_STATIC is enough. The statement is
    // reset after each row so the next row can be bound.
    sqlite3_bind_blob(write.Handle(), 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    write.Bind(2, rowid).Step();
    write.Reset();
  }
}

}  // namespace

// Runs only for a schema that has cat_columns but no cat_layout, that is, a catalogue written
// before the key layout. It finds the money and numeric columns of user tables, rewrites their
// values as keys and then writes the layout row, all under one savepoint.
void UpgradeStoredValues(sqlite3* db, const String& schema) {
  const String q = QuoteName(schema);
  bool layout = false, catalogue = false;
  {
    Stmt tables(db, "SELECT name FROM " + q + ".sqlite_master WHERE type = 'table' AND name IN ('cat_columns', 'cat_layout')");
    while (tables.Step()) (tables.Text(0) == "cat_layout" ? layout : catalogue) = true;
  }
  if (layout || !catalogue) return;
  struct Column {
    String table, name;
    int scale;
    bool money;
  };
  std::vector<Column> columns;
  {
    // Identity columns are the tables' INTEGER rowids and stay so.
    Stmt find(db, "SELECT o.name, c.name, c.type, c.scale FROM " + q + ".cat_columns c JOIN " + q +
                      ".cat_objects o ON o.id = c.id WHERE o.type = 'U' AND c.type IN (?1, ?2, ?3, ?4)"
                      " AND (c.status & ?5) = 0");
    // Identity columns are excluded by the status bit, whatever their type.
    find.Bind(1, tcMoney).Bind(2, tcMoney4).Bind(3, tcNumeric).Bind(4, tcDecimal).Bind(5, csIdentity);
    while (find.Step()) {
      const int code = static_cast<int>(find.Int(2));
      const bool money = code == tcMoney || code == tcMoney4;
      // Money is always at scale 4; numeric and decimal columns take their scale from the
      // catalogue.
      columns.push_back({find.Text(0), find.Text(1), money ? 4 : static_cast<int>(find.Int(3)), money});
    }
  }
  ExecOrThrow(db, "SAVEPOINT cat_upgrade");
  try {
    for (const Column& c : columns) UpgradeColumn(db, schema, c.table, c.name, c.scale, c.money);
    char sql[512];
    // LayoutSql has three %s, and each is the quoted schema.
    std::snprintf(sql, sizeof sql, LayoutSql, q.c_str(), q.c_str(), q.c_str());
    ExecOrThrow(db, sql);
    ExecOrThrow(db, "RELEASE cat_upgrade");
  } catch (...) {
    // On any failure the savepoint is rolled back and released, so no column is left
    // half-converted and no layout row is written; the original exception is then rethrown.
    sqlite3_exec(db, "ROLLBACK TO cat_upgrade; RELEASE cat_upgrade", nullptr, nullptr, nullptr);
    throw;
  }
}

// Returns at once only when all nine tables exist. The upgrade must run before the tables are
// created: creating cat_layout first would make UpgradeStoredValues see a layout and skip the
// conversion.
void EnsureCatalogue(sqlite3* db, const String& schema) {
  {
    // Reading first keeps a schema that has them all free of write locks.
    Stmt count(db, "SELECT count(*) FROM " + QuoteName(schema) +
                       ".sqlite_master WHERE type = 'table' AND name IN ('cat_objects', 'cat_columns',"
                       " 'cat_indexes', 'cat_comments', 'cat_users', 'cat_types', 'cat_triggers', 'cat_bindings',"
                       " 'cat_layout')");
    if (count.Step() && count.Int(0) == CatalogueTables) return;
  }
  UpgradeStoredValues(db, schema);
  for (const char* text : CreateSql) {
    char sql[512];
    const String q = QuoteName(schema);
    // Texts with a single %s ignore the two extra arguments.
    std::snprintf(sql, sizeof sql, text, q.c_str(), q.c_str(), q.c_str());
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
      const String message = error ? error : "catalogue creation failed";
      sqlite3_free(error);
      throw SqliteError(rc, message);
    }
  }
}

namespace {

// The names of a list kept by an earlier catalogue, ',' between them.
std::vector<String> SplitCommaKeys(const String& keys) {
  // An empty text gives no names. Empty entries are kept: "a,,b" gives "a", "", "b", and "a," ends
  // with an empty name.
  std::vector<String> out;
  std::size_t start = 0;
  while (start <= keys.size() && !keys.empty()) {
    const std::size_t comma = keys.find(',', start);
    out.push_back(keys.substr(start, comma == String::npos ? String::npos : comma - start));
    if (comma == String::npos) break;
    start = comma + 1;
  }
  return out;
}

// The names of a list in the form JoinKeys writes; false when the text is
// not in that form.
bool ReadJoinedKeys(const String& text, std::vector<String>& out) {
  if (text.size() < 2 || text.front() != '[' || text.back() != ']') return false;
  const std::size_t end = text.size() - 1;
  std::size_t at = 1;
  while (at < end) {
    if (at > 1 && text[at++] != ',') return false;
    if (at >= end || text[at++] != '"') return false;
    String name;
    for (;; ++at) {
      if (at >= end) return false;
      const char c = text[at];
      if (c == '"') break;
      if (c != '\\') {
        name += c;
      } else if (at + 1 < end && (text[at + 1] == '"' || text[at + 1] == '\\')) {
        name += text[++at];
      } else if (at + 5 < end && text.compare(at + 1, 3, "u00") == 0 && std::isxdigit(static_cast<unsigned char>(text[at + 4])) &&
                 std::isxdigit(static_cast<unsigned char>(text[at + 5]))) {
        name += static_cast<char>(std::stoi(text.substr(at + 4, 2), nullptr, 16));
        at += 5;
      } else {
        return false;
      }
    }
    ++at;  // the closing quote
    out.push_back(std::move(name));
  }
  return true;
}

}  // namespace

String JoinKeys(const std::vector<String>& keys) {
  String out = "[";
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i > 0) out += ',';
    out += '"';
    for (const char c : keys[i]) {
      if (c == '"' || c == '\\') {
        out += '\\';
        out += c;
      } else if (static_cast<unsigned char>(c) < 0x20) {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
        out += escaped;
      } else {
        out += c;
      }
    }
    out += '"';
  }
  return out + "]";
}

std::vector<String> SplitKeys(const String& keys) {
  std::vector<String> names;
  // The bracketed form is tried first, and text not in that form is read as an earlier catalogue's
  // comma list.
  if (ReadJoinedKeys(keys, names)) return names;
  return SplitCommaKeys(keys);
}

// Doubles each double quote inside the name, so a"b becomes "a""b".
String QuoteName(const String& name) {
  String out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// Compares names exactly, case included, and gives -1 when no column matches.
int TableInfo::ColumnIndex(const String& column) const {
  for (std::size_t i = 0; i < columns.size(); ++i)
    if (columns[i].name == column) return static_cast<int>(i);
  return -1;
}

String TableInfo::QualifiedName() const { return QuoteName(schema) + "." + QuoteName(name); }

std::optional<TableInfo> FindTable(sqlite3* db, const String& schema, const String& name) {
  const String q = QuoteName(schema);
  // Only tables ('U') and views ('V') are found. A schema without cat_objects gives nothing, and
  // any other prepare failure throws.
  Stmt object(db, "SELECT id, name, type FROM " + q + ".cat_objects WHERE name = ?1 AND type IN ('U', 'V')", false);
  if (!object.Ok()) {
    if (IsMissingTable(object.PrepareCode(), db)) return std::nullopt;
    throw SqliteError(object.PrepareCode(), sqlite3_errmsg(db));
  }
  object.Bind(1, name);
  if (!object.Step()) return std::nullopt;
  TableInfo table;
  table.id = static_cast<int>(object.Int(0));
  table.name = object.Text(1);
  table.schema = schema;
  if (object.Text(2) == "V") {
    table.kind = TableInfo::Kind::View;
    // A view's stored SELECT is the concatenation of its comment rows.
    table.source = CommentsOf(db, schema, table.id);
  }
  Stmt cols(db, "SELECT colid, name, type, usertype, length, prec, scale, status, default_kind,"
                       " default_value FROM " + q + ".cat_columns WHERE id = ?1 ORDER BY colid");
  cols.Bind(1, table.id);
  while (cols.Step()) {
    ColumnInfo c;
    c.colid = static_cast<int>(cols.Int(0));
    c.name = cols.Text(1);
    c.type.code = static_cast<int>(cols.Int(2));
    c.type.usertype = static_cast<int>(cols.Int(3));
    c.type.length = static_cast<int>(cols.Int(4));
    c.type.precision = static_cast<int>(cols.Int(5));
    c.type.scale = static_cast<int>(cols.Int(6));
    // usertype 80 marks a timestamp column.
    c.type.timestamp = c.type.usertype == 80;
    const int status = static_cast<int>(cols.Int(7));
    c.nullable = (status & csNullable) != 0;
    c.identity = (status & csIdentity) != 0;
    c.defaultKind = static_cast<ColumnInfo::Default>(cols.Int(8));
    c.defaultValue = cols.Text(9);
    table.columns.push_back(std::move(c));
  }
  return table;
}

std::optional<TableInfo> FindTableById(sqlite3* db, const String& schema, int id) {
  // Any prepare failure gives nothing here, and the table is then loaded again by the name found.
  Stmt object(db, "SELECT name FROM " + QuoteName(schema) + ".cat_objects WHERE id = ?1 AND type IN ('U', 'V')", false);
  if (!object.Ok()) return std::nullopt;
  object.Bind(1, id);
  if (!object.Step()) return std::nullopt;
  return FindTable(db, schema, object.Text(0));
}

void AddTable(sqlite3* db, const String& schema, TableInfo& table, const String& type) {
  EnsureCatalogue(db, schema);
  const String q = QuoteName(schema);
  // The new id is the larger of FirstObjectId and one above the highest id so far. Because id is
  // the INTEGER PRIMARY KEY, last_insert_rowid gives it back.
  Stmt object(db, "INSERT INTO " + q + ".cat_objects(id, name, type, crdate)"
                         " VALUES (max(?3, (SELECT coalesce(max(id), 0) + 1 FROM " + q + ".cat_objects)), ?1, ?2,"
                         " strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime'))");
  object.Bind(1, table.name).Bind(2, type).Bind(3, static_cast<sqlite3_int64>(FirstObjectId)).Step();
  table.id = static_cast<int>(sqlite3_last_insert_rowid(db));
  table.schema = schema;
  for (std::size_t i = 0; i < table.columns.size(); ++i) {
    ColumnInfo& c = table.columns[i];
    // Columns are numbered 1, 2, ... in vector order, and the numbers are written back into the
    // caller's table.
    c.colid = static_cast<int>(i) + 1;
    Stmt col(db, "INSERT INTO " + q + ".cat_columns VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)");
    col.Bind(1, table.id).Bind(2, c.colid).Bind(3, c.name).Bind(4, c.type.code).Bind(5, c.type.usertype);
    col.Bind(6, c.type.length).Bind(7, c.type.precision).Bind(8, c.type.scale).Bind(9, c.Status());
    col.Bind(10, static_cast<sqlite3_int64>(c.defaultKind));
    // A default of another kind leaves parameter 11 unbound, so default_value is stored as NULL.
    if (c.defaultKind == ColumnInfo::Default::Value) col.Bind(11, c.defaultValue);
    col.Step();
  }
}

std::optional<String> FindObjectName(sqlite3* db, const String& schema, std::int64_t id) {
  Stmt s(db, "SELECT name FROM " + QuoteName(schema) + ".cat_objects WHERE id = ?1", false);
  if (!s.Ok()) return std::nullopt;
  s.Bind(1, static_cast<sqlite3_int64>(id));
  if (!s.Step()) return std::nullopt;
  return s.Text(0);
}

std::optional<int> FindObjectId(sqlite3* db, const String& schema, const String& name, const String& type) {
  // An empty type matches objects of any type.
  Stmt s(db, "SELECT id FROM " + QuoteName(schema) + ".cat_objects WHERE name = ?1 AND (?2 = '' OR type = ?2)", false);
  if (!s.Ok()) {
    if (IsMissingTable(s.PrepareCode(), db)) return std::nullopt;
    throw SqliteError(s.PrepareCode(), sqlite3_errmsg(db));
  }
  s.Bind(1, name).Bind(2, type);
  if (!s.Step()) return std::nullopt;
  return static_cast<int>(s.Int(0));
}

void RemoveTable(sqlite3* db, const String& schema, int id) {
  EnsureCatalogue(db, schema);
  const String q = QuoteName(schema);
  // A table's triggers go with it, and so do the bindings of its columns or
  // to the default or rule removed.
  const String triggersOfTable = " IN (SELECT id FROM " + q + ".cat_triggers WHERE table_id = ?1)";
  // The triggers' own object and comment rows are found through cat_triggers, so they must go
  // before the cat_triggers rows are deleted.
  for (const String& where : {".cat_objects WHERE id" + triggersOfTable, ".cat_comments WHERE id" + triggersOfTable}) {
    Stmt s(db, "DELETE FROM " + q + where);
    s.Bind(1, id).Step();
  }
  // Bindings go both when they belong to the table's columns (id) and when they point to the
  // removed object as a default or rule (object).
  for (const char* table : {".cat_objects WHERE id = ?1", ".cat_columns WHERE id = ?1", ".cat_indexes WHERE id = ?1",
                            ".cat_comments WHERE id = ?1", ".cat_triggers WHERE id = ?1 OR table_id = ?1",
                            ".cat_bindings WHERE id = ?1 OR object = ?1"}) {
    Stmt s(db, "DELETE FROM " + q + table);
    s.Bind(1, id).Step();
  }
}

std::vector<IndexInfo> IndexesOf(sqlite3* db, const String& schema, int tableId) {
  std::vector<IndexInfo> out;
  Stmt s(db, "SELECT indid, name, status, keys FROM " + QuoteName(schema) + ".cat_indexes WHERE id = ?1 ORDER BY indid", false);
  if (!s.Ok()) return out;
  s.Bind(1, tableId);
  while (s.Step()) {
    IndexInfo i;
    i.id = tableId;
    i.indid = static_cast<int>(s.Int(0));
    i.name = s.Text(1);
    i.status = static_cast<int>(s.Int(2));
    i.keys = SplitKeys(s.Text(3));
    out.push_back(std::move(i));
  }
  return out;
}

std::optional<IndexInfo> FindIndex(sqlite3* db, const String& schema, int tableId, const String& name) {
  for (auto& index : IndexesOf(db, schema, tableId))
    if (index.name == name) return index;
  return std::nullopt;
}

void AddIndex(sqlite3* db, const String& schema, IndexInfo& index) {
  EnsureCatalogue(db, schema);
  // A clustered index always takes indid 1. Any other index takes one above the highest indid in
  // use, and at least 2: with indids 1 and 3 in use the next is 4, and with none it is 2.
  int next = 2;
  for (const auto& other : IndexesOf(db, schema, index.id)) next = std::max(next, other.indid + 1);
  index.indid = (index.status & isClustered) ? 1 : next;
  Stmt s(db, "INSERT INTO " + QuoteName(schema) + ".cat_indexes VALUES (?1, ?2, ?3, ?4, ?5)");
  s.Bind(1, index.id).Bind(2, index.indid).Bind(3, index.name).Bind(4, index.status).Bind(5, JoinKeys(index.keys)).Step();
}

void RemoveIndex(sqlite3* db, const String& schema, int tableId, int indid) {
  Stmt s(db, "DELETE FROM " + QuoteName(schema) + ".cat_indexes WHERE id = ?1 AND indid = ?2");
  s.Bind(1, tableId).Bind(2, indid).Step();
}

void AddComments(sqlite3* db, const String& schema, int id, const String& text) {
  EnsureCatalogue(db, schema);
  std::size_t start = 0;
  // The text is stored in numbered pieces, and an empty text writes no rows. Utf8PrefixLength
  // limits each piece to 255, and the minimum of 1 makes the loop always advance.
  for (int colid = 1; start < text.size(); ++colid) {
    const String rest = text.substr(start);
    const std::size_t n = std::max<std::size_t>(1, Utf8PrefixLength(rest, 255));
    Stmt s(db, "INSERT INTO " + QuoteName(schema) + ".cat_comments VALUES (?1, ?2, ?3)");
    s.Bind(1, id).Bind(2, colid).Bind(3, rest.substr(0, n)).Step();
    start += n;
  }
}

String CommentsOf(sqlite3* db, const String& schema, int id) {
  String text;
  Stmt s(db, "SELECT text FROM " + QuoteName(schema) + ".cat_comments WHERE id = ?1 ORDER BY colid", false);
  if (!s.Ok()) return text;
  s.Bind(1, id);
  while (s.Step()) text += s.Text(0);
  return text;
}

std::vector<UserInfo> UsersOf(sqlite3* db, const String& schema) {
  // public (uid 0) and dbo (uid 1) are always listed first, whether or not cat_users exists.
  std::vector<UserInfo> out{{0, 0, -2, "public"}, {1, 0, 1, "dbo"}};
  Stmt s(db, "SELECT uid, gid, suid, name FROM " + QuoteName(schema) + ".cat_users ORDER BY uid", false);
  if (!s.Ok()) return out;
  while (s.Step())
    out.push_back({static_cast<int>(s.Int(0)), static_cast<int>(s.Int(1)), static_cast<int>(s.Int(2)), s.Text(3)});
  return out;
}

std::optional<UserInfo> FindUser(sqlite3* db, const String& schema, const String& name) {
  for (auto& u : UsersOf(db, schema))
    if (u.name == name) return u;
  return std::nullopt;
}

void AddUser(sqlite3* db, const String& schema, UserInfo& user, bool group) {
  EnsureCatalogue(db, schema);
  const String q = QuoteName(schema);
  // Users take uids from 3 up to below 16384, and groups from 16384 up. The next uid is one above
  // the highest in that range, or the range's first value when the range is empty.
  const int first = group ? 16384 : 3;
  Stmt next(db, "SELECT coalesce(max(uid) + 1, ?1) FROM " + q + ".cat_users WHERE uid >= ?1 AND uid < ?2");
  next.Bind(1, first).Bind(2, group ? 2147483647 : 16384);
  next.Step();
  user.uid = static_cast<int>(next.Int(0));
  // A group is its own gid and has suid -2.
  if (group) user.gid = user.uid, user.suid = -2;
  Stmt s(db, "INSERT INTO " + q + ".cat_users VALUES (?1, ?2, ?3, ?4)");
  s.Bind(1, user.uid).Bind(2, user.gid).Bind(3, user.suid).Bind(4, user.name).Step();
}

void RemoveUser(sqlite3* db, const String& schema, int uid) {
  Stmt s(db, "DELETE FROM " + QuoteName(schema) + ".cat_users WHERE uid = ?1");
  s.Bind(1, uid).Step();
}

std::optional<UserTypeInfo> FindUserType(sqlite3* db, const String& schema, const String& name) {
  Stmt s(db, "SELECT usertype, name, type, length, prec, scale, allownulls FROM " + QuoteName(schema) +
                 ".cat_types WHERE name = ?1", false);
  if (!s.Ok()) return std::nullopt;
  s.Bind(1, name);
  if (!s.Step()) return std::nullopt;
  UserTypeInfo t;
  t.usertype = static_cast<int>(s.Int(0));
  t.name = s.Text(1);
  t.type = MakeType(static_cast<int>(s.Int(2)), static_cast<int>(s.Int(3)), static_cast<int>(s.Int(4)),
                    static_cast<int>(s.Int(5)));
  // The stored length replaces whatever length MakeType gave.
  t.type.length = static_cast<int>(s.Int(3));
  t.type.usertype = t.usertype;
  t.allowNulls = s.Int(6) != 0;
  return t;
}

void AddUserType(sqlite3* db, const String& schema, UserTypeInfo& type) {
  EnsureCatalogue(db, schema);
  const String q = QuoteName(schema);
  Stmt next(db, "SELECT coalesce(max(usertype) + 1, 100) FROM " + q + ".cat_types");
  next.Step();
  // User-defined types are numbered from 100 up.
  type.usertype = std::max(100, static_cast<int>(next.Int(0)));
  Stmt s(db, "INSERT INTO " + q + ".cat_types VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
  s.Bind(1, type.usertype).Bind(2, type.name).Bind(3, type.type.code).Bind(4, type.type.length);
  s.Bind(5, type.type.precision).Bind(6, type.type.scale).Bind(7, type.allowNulls ? 1 : 0).Step();
}

void AddTrigger(sqlite3* db, const String& schema, const TriggerInfo& trigger) {
  EnsureCatalogue(db, schema);
  Stmt s(db, "INSERT INTO " + QuoteName(schema) + ".cat_triggers VALUES (?1, ?2, ?3)");
  s.Bind(1, trigger.id).Bind(2, trigger.tableId).Bind(3, trigger.events).Step();
}

std::vector<TriggerInfo> TriggersOf(sqlite3* db, const String& schema, int tableId, int event) {
  std::vector<TriggerInfo> out;
  const String q = QuoteName(schema);
  // `event` is a bit mask: triggers whose events share any bit with it are listed in id order. The
  // join to cat_objects supplies their names, so a trigger without an object row is left out.
  Stmt s(db, "SELECT t.id, o.name, t.events FROM " + q + ".cat_triggers t JOIN " + q +
                 ".cat_objects o ON o.id = t.id WHERE t.table_id = ?1 AND (t.events & ?2) <> 0 ORDER BY t.id", false);
  if (!s.Ok()) return out;
  s.Bind(1, tableId).Bind(2, event);
  while (s.Step()) out.push_back({static_cast<int>(s.Int(0)), s.Text(1), tableId, static_cast<int>(s.Int(2))});
  return out;
}

void Bind(sqlite3* db, const String& schema, const Binding& binding) {
  EnsureCatalogue(db, schema);
  // The key is (id, colid, kind), so binding the same kind to a column again replaces the earlier
  // object.
  Stmt s(db, "INSERT OR REPLACE INTO " + QuoteName(schema) + ".cat_bindings VALUES (?1, ?2, ?3, ?4)");
  s.Bind(1, binding.tableId).Bind(2, binding.colid).Bind(3, binding.kind).Bind(4, binding.object).Step();
}

void Unbind(sqlite3* db, const String& schema, int tableId, int colid, const String& kind) {
  EnsureCatalogue(db, schema);
  Stmt s(db, "DELETE FROM " + QuoteName(schema) + ".cat_bindings WHERE id = ?1 AND colid = ?2 AND kind = ?3");
  s.Bind(1, tableId).Bind(2, colid).Bind(3, kind).Step();
}

std::vector<Binding> BindingsOf(sqlite3* db, const String& schema, int tableId) {
  std::vector<Binding> out;
  Stmt s(db, "SELECT colid, kind, object FROM " + QuoteName(schema) + ".cat_bindings WHERE id = ?1 ORDER BY colid, kind",
         false);
  if (!s.Ok()) return out;
  s.Bind(1, tableId);
  while (s.Step()) out.push_back({tableId, static_cast<int>(s.Int(0)), s.Text(1), static_cast<int>(s.Int(2))});
  return out;
}

// The table id keeps equal index names on different tables distinct in SQLite: index pk of table
// 42 becomes ix_42_pk.
String SqliteIndexName(int tableId, const String& index) { return "ix_" + std::to_string(tableId) + "_" + index; }

}  // namespace server::catalog
