// The catalogue: the declared shape of every table the server's SQL created,
// kept in tables of each database file beside the data (and in the
// connection's temporary schema for `#` tables), so that the types a client
// declared survive a restart and can later be shown as the system tables
// sysobjects, syscolumns and sysindexes.
//
//   cat_objects(id, name, type, crdate)               one row per object; type 'U'
//   cat_columns(id, colid, name, type, usertype, length, prec, scale,
//               status, default_kind, default_value)  status: 0x08 NULL allowed,
//                                                     0x80 identity
//   cat_indexes(id, indid, name, status, keys)        status: 0x2 unique,
//                                                     0x10 clustered, 0x800 primary key;
//                                                     keys: column names, ',' between
//
// The catalogue tables are created with the first table of a database. The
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

struct TableInfo {
  int id = 0;
  String name;
  String schema;  // the SQLite schema it lives in on the session's connection
  std::vector<ColumnInfo> columns;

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

// The table called `name` in `schema`, or nothing.
std::optional<TableInfo> FindTable(sqlite3* db, const String& schema, const String& name);
// The table with catalogue id `id` in `schema`, or nothing.
std::optional<TableInfo> FindTableById(sqlite3* db, const String& schema, int id);
// Records a new table; fills in its id. The SQLite table is the caller's.
void AddTable(sqlite3* db, const String& schema, TableInfo& table);
void RemoveTable(sqlite3* db, const String& schema, int id);

std::optional<IndexInfo> FindIndex(sqlite3* db, const String& schema, int tableId, const String& name);
std::vector<IndexInfo> IndexesOf(sqlite3* db, const String& schema, int tableId);
// Records an index and gives it the next indid (1 for a clustered one).
void AddIndex(sqlite3* db, const String& schema, IndexInfo& index);
void RemoveIndex(sqlite3* db, const String& schema, int tableId, int indid);

// The SQLite name of an index's SQLite object: unique per database.
String SqliteIndexName(int tableId, const String& index);

}  // namespace server::catalog
