// The catalogue: the declared shape of every table the server's SQL created,
// kept in tables of each database file beside the data (and in the
// connection's temporary schema for `#` tables), so that the types a client
// declared survive a restart and can later be shown as the system tables
// sysobjects, syscolumns and sysindexes.
//
//   cat_objects(id, name, type, crdate)               one row per object; type 'U'
//                                                     table, 'V' view, 'P'
//                                                     procedure; ids from
//                                                     FirstObjectId up
//   cat_columns(id, colid, name, type, usertype, length, prec, scale,
//               status, default_kind, default_value)  status: 0x08 NULL allowed,
//                                                     0x80 identity
//   cat_indexes(id, indid, name, status, keys)        status: 0x2 unique,
//                                                     0x10 clustered, 0x800 primary key;
//                                                     keys: the column names as a
//                                                     JSON array of strings
//                                                     (JoinKeys, SplitKeys)
//   cat_comments(id, colid, text)                     an object's source text in
//                                                     pieces of at most 255 bytes
//   cat_users(uid, gid, suid, name)                   users and groups added to the
//                                                     database (dbo and public are
//                                                     always there and not kept)
//   cat_types(usertype, name, type, length, prec,     user datatypes, numbered from
//             scale, allownulls)                      100 up
//   cat_triggers(id, table_id, events)                a trigger's table and events:
//                                                     1 insert, 2 update, 4 delete
//   cat_bindings(id, colid, kind, object)             the default ('D') or rule ('R')
//                                                     bound to a table's column
//   cat_layout(version)                               how the file keeps its values:
//                                                     1, money and numeric as exact
//                                                     keys (Exact.h)
//
// cat_objects also holds triggers ('TR'), defaults ('D') and rules ('R'),
// each with its source text in cat_comments.
//
// The catalogue tables are created with the first table of a database. A
// file an older server wrote has no cat_layout: its money and numeric
// values are REALs, rewritten as keys when the file is first opened. The
// names the server's SQL reaches are looked up here first, so a client's
// statement can never name a catalogue table itself.
//
// Relies on the datatypes of Types.h and SQLite.
#pragma once

#include <optional>
#include <vector>

#include "catalog/Types.h"

struct sqlite3;

namespace server::catalog {

// A SQLite failure while reading or writing the catalogue.
class SqliteError : public Exception {
 public:
  SqliteError(int code, String message) : Exception(std::move(message)), FCode(code) {}
  int Code() const { return FCode; }

 private:
  int FCode;
};

enum ColumnStatus : int { csNullable = 0x08, csIdentity = 0x80 };
enum IndexStatus : int { isUnique = 0x2, isClustered = 0x10, isPrimaryKey = 0x800 };

struct ColumnInfo {
  String name;
  TypeInfo type;
  int colid = 0;
  bool nullable = false;
  bool identity = false;
  enum class Default { None, Value, GetDate } defaultKind = Default::None;
  String defaultValue;  // the stored form of a constant default

  int Status() const { return (nullable ? csNullable : 0) | (identity ? csIdentity : 0); }
};

// Object ids below this one belong to the system tables.
constexpr int FirstObjectId = 1000;

struct TableInfo {
  // A table the server's SQL created, a view (read through its stored
  // SELECT) or a system table (read through the SQL of its rows).
  enum class Kind { Table, View, System };

  int id = 0;
  String name;
  String schema;  // the SQLite schema it lives in on the session's connection
  std::vector<ColumnInfo> columns;
  Kind kind = Kind::Table;
  // View: its CREATE VIEW text. System table: the SQLite SELECT of its rows,
  // one column per entry of `columns`, named as they are.
  String source;
  // System table: the columns whose order it keeps its rows in, as a server
  // stores them on its clustered key; a query that names no order of its
  // own gives them in that order. Empty: no order of its own.
  std::vector<String> storedOrder;

  // The position of `column` (exact spelling), or -1.
  int ColumnIndex(const String& column) const;
  // The SQL text of the table's name: "schema"."name".
  String QualifiedName() const;
};

struct IndexInfo {
  int id = 0;
  int indid = 0;
  String name;
  int status = 0;
  std::vector<String> keys;
};

// Quotes an identifier for SQLite: "a""b".
String QuoteName(const String& name);

// An index's key column names as cat_indexes keeps them: a JSON array of
// strings, so that a name holding a comma stays one name.
String JoinKeys(const std::vector<String>& keys);
// The key column names of a kept list. A list that is not such an array is
// read in the form of earlier catalogues, names with ',' between.
std::vector<String> SplitKeys(const String& keys);

// The table called `name` in `schema`, or nothing.
std::optional<TableInfo> FindTable(sqlite3* db, const String& schema, const String& name);
// The table with catalogue id `id` in `schema`, or nothing.
std::optional<TableInfo> FindTableById(sqlite3* db, const String& schema, int id);
// The name of the object of any type with id `id` in `schema`.
std::optional<String> FindObjectName(sqlite3* db, const String& schema, std::int64_t id);
// Records a new table (or, with type "V", a view); fills in its id. The
// SQLite table is the caller's.
void AddTable(sqlite3* db, const String& schema, TableInfo& table, const String& type = "U");
// The id of the object called `name` of `type` ('P', 'U', ...; empty for
// any type) in `schema`, or nothing.
std::optional<int> FindObjectId(sqlite3* db, const String& schema, const String& name, const String& type = String());
// Removes an object with its columns, indexes and source text; a table's
// triggers and the bindings of its columns, or of a default or rule, go too.
void RemoveTable(sqlite3* db, const String& schema, int id);
// Creates the catalogue tables of `schema` that are missing.
// Rewrites the money and numeric values of a file an older server wrote
// (REALs) as exact keys, once; nothing for a file that has cat_layout or no
// catalogue yet. Throws SqliteError when the file cannot be written.
void UpgradeStoredValues(sqlite3* db, const String& schema);

void EnsureCatalogue(sqlite3* db, const String& schema);

// An object's source text, kept in pieces of at most 255 bytes (never cut
// inside a character), and read back whole.
void AddComments(sqlite3* db, const String& schema, int id, const String& text);
String CommentsOf(sqlite3* db, const String& schema, int id);

struct UserInfo {
  int uid = 0;
  int gid = 0;   // equal to uid for a group
  int suid = 0;  // the login's; -2 for a group
  String name;
};
// Every user and group of the database, dbo and public first.
std::vector<UserInfo> UsersOf(sqlite3* db, const String& schema);
std::optional<UserInfo> FindUser(sqlite3* db, const String& schema, const String& name);
// Adds a user (group false: the next uid from 3) or a group (the next uid
// from 16384); fills in uid, and gid for a group.
void AddUser(sqlite3* db, const String& schema, UserInfo& user, bool group);
void RemoveUser(sqlite3* db, const String& schema, int uid);

struct UserTypeInfo {
  int usertype = 0;
  String name;
  TypeInfo type;
  bool allowNulls = false;
};
std::optional<UserTypeInfo> FindUserType(sqlite3* db, const String& schema, const String& name);
// Records a user type with the next number from 100 up; fills it in.
void AddUserType(sqlite3* db, const String& schema, UserTypeInfo& type);

std::optional<IndexInfo> FindIndex(sqlite3* db, const String& schema, int tableId, const String& name);
std::vector<IndexInfo> IndexesOf(sqlite3* db, const String& schema, int tableId);
// Records an index and gives it the next indid (1 for a clustered one).
void AddIndex(sqlite3* db, const String& schema, IndexInfo& index);
void RemoveIndex(sqlite3* db, const String& schema, int tableId, int indid);

enum TriggerEvent : int { teInsert = 1, teUpdate = 2, teDelete = 4 };

struct TriggerInfo {
  int id = 0;  // its cat_objects entry, of type 'TR'
  String name;
  int tableId = 0;
  int events = 0;  // TriggerEvent bits
};
// Records a trigger whose cat_objects entry (and text) exist already.
void AddTrigger(sqlite3* db, const String& schema, const TriggerInfo& trigger);
// The triggers of a table that fire on `event`, oldest first.
std::vector<TriggerInfo> TriggersOf(sqlite3* db, const String& schema, int tableId, int event);

// A default ('D') or rule ('R') object bound to a column; one of each kind
// per column, a new binding replacing the old.
struct Binding {
  int tableId = 0;
  int colid = 0;
  String kind;
  int object = 0;
};
void Bind(sqlite3* db, const String& schema, const Binding& binding);
void Unbind(sqlite3* db, const String& schema, int tableId, int colid, const String& kind);
std::vector<Binding> BindingsOf(sqlite3* db, const String& schema, int tableId);

// The SQLite name of an index's SQLite object: unique per database.
String SqliteIndexName(int tableId, const String& index);

}  // namespace server::catalog
