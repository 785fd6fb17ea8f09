// The system tables as SELECTs over the catalogue tables. Every text put
// into these SELECTs is the server's own (schema names are quoted, the
// constant rows are written from the tables below); nothing a client sent
// reaches them.
#include "catalog/SystemTables.h"

#include <cctype>

namespace server::catalog {
namespace {

// One column of a system table as the tables below declare it, in the order it is numbered: `code`
// is the client library's datatype code that both `StorageType` and `SpecType` read.
struct ColumnSpec {
  const char* name;
  int code;
  int length;  // 0: the type's own
  bool nullable;
};

// `id` is the object id that the constant rows of sysobjects, syscolumns and sysindexes give this
// table. Its columns get colids 1, 2, … in vector order, both in `Build` and in `SysColumns`, so
// the two always agree.
struct TableSpec {
  int id;
  const char* name;
  bool otherDialect;  // SQL Anywhere's names, matched without regard to case
  std::vector<ColumnSpec> columns;
};

// Never destroyed: a query on another thread may still read them while the
// program's static destructors run at exit.
const std::vector<TableSpec>& Specs() {
  // A function-local static, so the list is built once, on the first call. The order of entries is
  // the order of the constant rows that every UNION below appends, and the first table whose name
  // matches wins in `FindSpec`.
  static const auto* specs = new std::vector<TableSpec>{
      {1, "sysobjects", false,
       {{"name", tcVarChar, 255, false}, {"id", tcInt, 0, false}, {"uid", tcInt, 0, false},
        {"type", tcChar, 2, false}, {"userstat", tcSmallInt, 0, false}, {"sysstat", tcSmallInt, 0, false},
        {"indexdel", tcSmallInt, 0, false}, {"schemacnt", tcSmallInt, 0, false}, {"sysstat2", tcInt, 0, false},
        {"crdate", tcDateTime, 0, false}, {"expdate", tcDateTime, 0, false}, {"deltrig", tcInt, 0, false},
        {"instrig", tcInt, 0, false}, {"updtrig", tcInt, 0, false}, {"seltrig", tcInt, 0, false},
        {"ckfirst", tcInt, 0, false}, {"cache", tcSmallInt, 0, false}, {"audflags", tcInt, 0, true},
        {"objspare", tcInt, 0, false}, {"loginame", tcVarChar, 30, true}}},
      {2, "sysindexes", false,
       {{"name", tcVarChar, 255, false}, {"id", tcInt, 0, false}, {"indid", tcSmallInt, 0, false},
        {"doampg", tcInt, 0, false}, {"ioampg", tcInt, 0, false}, {"oampgtrips", tcInt, 0, false},
        {"status2", tcSmallInt, 0, false}, {"ipgtrips", tcInt, 0, false}, {"first", tcInt, 0, false},
        {"root", tcInt, 0, false}, {"distribution", tcInt, 0, false}, {"usagecnt", tcSmallInt, 0, false},
        {"segment", tcSmallInt, 0, false}, {"status", tcSmallInt, 0, false},
        {"maxrowsperpage", tcSmallInt, 0, false}, {"minlen", tcSmallInt, 0, false},
        {"maxlen", tcSmallInt, 0, false}, {"maxirow", tcSmallInt, 0, false}, {"keycnt", tcSmallInt, 0, false},
        {"crdate", tcDateTime, 0, true}}},
      {3, "syscolumns", false,
       {{"id", tcInt, 0, false}, {"number", tcSmallInt, 0, false}, {"colid", tcSmallInt, 0, false},
        {"status", tcTinyInt, 0, false}, {"type", tcTinyInt, 0, false}, {"length", tcInt, 0, false},
        {"offset", tcSmallInt, 0, false}, {"usertype", tcSmallInt, 0, false}, {"cdefault", tcInt, 0, false},
        {"domain", tcInt, 0, false}, {"name", tcVarChar, 255, false}, {"printfmt", tcVarChar, 255, true},
        {"prec", tcTinyInt, 0, true}, {"scale", tcTinyInt, 0, true}}},
      {4, "systypes", false,
       {{"uid", tcInt, 0, false}, {"usertype", tcSmallInt, 0, false}, {"variable", tcBit, 0, false},
        {"allownulls", tcBit, 0, false}, {"type", tcTinyInt, 0, false}, {"length", tcInt, 0, false},
        {"tdefault", tcInt, 0, false}, {"domain", tcInt, 0, false}, {"name", tcVarChar, 255, false},
        {"printfmt", tcVarChar, 255, true}, {"prec", tcTinyInt, 0, true}, {"scale", tcTinyInt, 0, true},
        {"ident", tcTinyInt, 0, true}, {"hierarchy", tcTinyInt, 0, true}}},
      {6, "syscomments", false,
       {{"id", tcInt, 0, false}, {"number", tcSmallInt, 0, false}, {"colid", tcSmallInt, 0, false},
        {"texttype", tcSmallInt, 0, false}, {"language", tcSmallInt, 0, false}, {"text", tcVarChar, 255, true},
        {"colid2", tcSmallInt, 0, false}, {"status", tcSmallInt, 0, true}}},
      {10, "sysusers", false,
       {{"suid", tcInt, 0, false}, {"uid", tcInt, 0, false}, {"gid", tcInt, 0, false},
        {"name", tcVarChar, 30, false}, {"environ", tcVarChar, 255, true}}},
      {7, "syssegments", false,
       {{"segment", tcSmallInt, 0, false}, {"name", tcVarChar, 255, false}, {"status", tcSmallInt, 0, true}}},
      {30, "sysdatabases", false,
       {{"name", tcVarChar, 255, false}, {"dbid", tcSmallInt, 0, false}, {"suid", tcInt, 0, false},
        {"status", tcSmallInt, 0, false}, {"version", tcSmallInt, 0, false}, {"logptr", tcInt, 0, false},
        {"crdate", tcDateTime, 0, false}, {"dumptrdate", tcDateTime, 0, false}, {"status2", tcSmallInt, 0, false},
        {"audflags", tcInt, 0, false}, {"deftabaud", tcInt, 0, false}, {"defvwaud", tcInt, 0, false},
        {"defpraud", tcInt, 0, false}, {"status3", tcInt, 0, false}, {"status4", tcInt, 0, false}}},
      {50, "SYSTABLE", true,
       {{"table_id", tcInt, 0, false}, {"file_id", tcSmallInt, 0, false}, {"count", tcInt, 0, false},
        {"creator", tcInt, 0, false}, {"table_name", tcVarChar, 128, false}, {"table_type", tcVarChar, 10, false},
        {"view_def", tcVarChar, 255, true}, {"remarks", tcVarChar, 255, true}}},
      {51, "SYSCOLUMN", true,
       {{"table_id", tcInt, 0, false}, {"column_id", tcInt, 0, false}, {"pkey", tcChar, 1, false},
        {"domain_id", tcSmallInt, 0, false}, {"nulls", tcChar, 1, false}, {"width", tcSmallInt, 0, false},
        {"scale", tcSmallInt, 0, false}, {"estimate", tcInt, 0, false}, {"max_identity", tcInt, 0, false},
        {"column_name", tcVarChar, 128, false}, {"remarks", tcVarChar, 255, true},
        {"default", tcVarChar, 255, true}, {"check", tcVarChar, 255, true}, {"user_type", tcSmallInt, 0, true},
        {"format_str", tcChar, 128, true}, {"column_type", tcChar, 1, false}}},
      {52, "SYSINDEX", true,
       {{"table_id", tcInt, 0, false}, {"index_id", tcInt, 0, false}, {"root", tcInt, 0, false},
        {"file_id", tcSmallInt, 0, false}, {"unique", tcChar, 1, false}, {"creator", tcInt, 0, false},
        {"index_name", tcVarChar, 128, false}, {"remarks", tcVarChar, 255, true}}},
      {53, "SYSIXCOL", true,
       {{"table_id", tcInt, 0, false}, {"index_id", tcInt, 0, false}, {"sequence", tcSmallInt, 0, false},
        {"column_id", tcInt, 0, false}, {"order", tcChar, 1, false}}},
  };
  return *specs;
}

// The server's storage type numbers (systypes.type, syscolumns.type) by
// the client library's datatype code.
int StorageType(int code) {
  // Unknown codes fall to 0, the same value the SQL form below gives in its ELSE. For example, a
  // column declared `tcInt` is reported with type 56.
  switch (code) {
    case tcChar: return 47;
    case tcBinary: return 45;
    case tcText: return 35;
    case tcImage: return 34;
    case tcTinyInt: return 48;
    case tcSmallInt: return 52;
    case tcInt: return 56;
    case tcReal: return 59;
    case tcFloat: return 62;
    case tcBit: return 50;
    case tcDateTime: return 61;
    case tcDateTime4: return 58;
    case tcMoney: return 60;
    case tcMoney4: return 122;
    case tcNumeric: return 63;
    case tcDecimal: return 55;
    case tcVarChar: return 39;
    case tcVarBinary: return 37;
    default: return 0;
  }
}

// The same as an SQL expression over a column holding the client's code.
String StorageTypeSql(const String& column) {
  // `column` is spliced in as raw SQL, so it must already be a valid expression; `SysColumns` and
  // `SysTypes` pass the bare column name `type`.
  String sql = "(CASE " + column;
  // This list has to name the same codes as the switch above. A code left out here would read 0
  // for catalogue rows while `StorageType` still gives the constant rows its number.
  for (int code : {tcChar, tcBinary, tcText, tcImage, tcTinyInt, tcSmallInt, tcInt, tcReal, tcFloat, tcBit,
                   tcDateTime, tcDateTime4, tcMoney, tcMoney4, tcNumeric, tcDecimal, tcVarChar, tcVarBinary})
    sql += " WHEN " + std::to_string(code) + " THEN " + std::to_string(StorageType(code));
  return sql + " ELSE 0 END)";
}

// Makes an SQL string literal by doubling each single quote, so `it's` becomes `'it''s'`. Every
// name from the tables below passes through here before it is spliced in.
String Literal(const String& text) {
  String out = "'";
  for (char c : text) {
    if (c == '\'') out += '\'';
    out += c;
  }
  return out + "'";
}

// Used both for `TableInfo` columns in `Build` and for the constant syscolumns rows, so a system
// table's reported length and usertype match the columns it actually exposes.
TypeInfo SpecType(const ColumnSpec& c) { return MakeType(c.code, c.length); }

// The server's own datatypes: usertype, name, client code, length, variable.
struct BuiltInType {
  // `storage` is what systypes.type shows for this entry. `prec` is nonzero only for the numeric
  // and decimal families, and it decides whether `SysTypes` writes a precision and scale or two
  // NULLs.
  int usertype;
  const char* name;
  int storage;
  int length;
  bool variable;
  int prec;
};
// These rows are appended after the database's own cat_types rows in systypes. Usertypes are not
// contiguous (there is no 9 and timestamp is 80), so nothing may index this array by usertype.
const BuiltInType BuiltInTypes[] = {
    {1, "char", 47, 255, false, 0},        {2, "varchar", 39, 255, true, 0},
    {3, "binary", 45, 255, false, 0},      {4, "varbinary", 37, 255, true, 0},
    {5, "tinyint", 48, 1, false, 0},       {6, "smallint", 52, 2, false, 0},
    {7, "int", 56, 4, false, 0},           {8, "float", 62, 8, false, 0},
    {10, "numeric", 63, 35, false, 18},    {11, "money", 60, 8, false, 0},
    {12, "datetime", 61, 8, false, 0},     {13, "intn", 38, 4, false, 0},
    {14, "floatn", 109, 8, false, 0},      {15, "datetimn", 111, 8, false, 0},
    {16, "bit", 50, 1, false, 0},          {17, "moneyn", 110, 8, false, 0},
    {18, "sysname", 39, 30, true, 0},      {19, "text", 35, 16, false, 0},
    {20, "image", 34, 16, false, 0},       {21, "smallmoney", 122, 4, false, 0},
    {22, "smalldatetime", 58, 4, false, 0}, {23, "real", 59, 4, false, 0},
    {24, "nchar", 47, 255, false, 0},      {25, "nvarchar", 39, 255, true, 0},
    {26, "decimal", 55, 35, false, 18},    {27, "decimaln", 106, 35, false, 18},
    {28, "numericn", 108, 35, false, 18},  {80, "timestamp", 37, 8, true, 0},
};

// Already quoted, so it can be spliced straight into a SELECT as the crdate and expdate of each
// system table.
const char* const SystemDate = "'1900-01-01 00:00:00.000'";

// sysobjects' deltrig, instrig or updtrig: for a table the (newest) trigger
// that fires on `event`, 0 when none; a trigger holds its table's id in
// deltrig.
String TriggerIdSql(const String& q, int event) {
  // A correlated subquery on the outer alias `o` of `SysObjects`. `event` is a bit tested with
  // `&`, and the callers pass 1 for instrig, 2 for updtrig and 4 for deltrig. `max(x.id)` picks
  // the largest id, and coalesce turns no match into 0.
  const String table = "coalesce((SELECT max(x.id) FROM " + q + ".cat_triggers x WHERE x.table_id = o.id AND (x.events & " +
                       std::to_string(event) + ") <> 0), 0)";
  // Only deltrig carries the extra case for trigger objects; instrig and updtrig use the plain
  // table lookup for every row.
  if (event != 4) return table;
  // For a row of type 'TR' this reads the table_id of that trigger's own cat_triggers row, and
  // every other object gets the trigger lookup.
  return "(CASE WHEN o.type = 'TR' THEN (SELECT x.table_id FROM " + q + ".cat_triggers x WHERE x.id = o.id) ELSE " +
         table + " END)";
}

// The first SELECT maps the database's cat_objects under alias `o`, which `TriggerIdSql` needs.
// Each system table then adds one constant row of type 'S' with the same 20 columns by position.
String SysObjects(const String& q, bool master) {
  String sql =
      "SELECT name AS \"name\", id AS \"id\", 1 AS \"uid\", type AS \"type\", 0 AS \"userstat\","
      " 0 AS \"sysstat\", 0 AS \"indexdel\", 0 AS \"schemacnt\", 0 AS \"sysstat2\", crdate AS \"crdate\","
      " crdate AS \"expdate\", " + TriggerIdSql(q, 4) + " AS \"deltrig\", " + TriggerIdSql(q, 1) +
      " AS \"instrig\", " + TriggerIdSql(q, 2) + " AS \"updtrig\", 0 AS \"seltrig\","
      " 0 AS \"ckfirst\", 0 AS \"cache\", 0 AS \"audflags\", 0 AS \"objspare\", NULL AS \"loginame\" FROM " +
      q + ".cat_objects o";
  for (const auto& t : Specs()) {
    // Skipped outside master so that sysobjects lists sysdatabases only where `Build` can build
    // it, since `Build` returns nothing for it when `masterSchema` is empty.
    if (!master && String(t.name) == "sysdatabases") continue;
    sql += " UNION ALL SELECT " + Literal(t.name) + ", " + std::to_string(t.id) + ", 1, 'S', 0, 0, 0, 0, 0, " +
           SystemDate + ", " + SystemDate + ", 0, 0, 0, 0, 0, 0, 0, 0, NULL";
  }
  return sql;
}

// syscolumns' cdefault ('D') or domain ('R'): the id of the default or rule
// bound to the column, 0 when none.
String BoundObjectSql(const String& q, const char* kind) {
  // Correlated on the outer alias `c` of `SysColumns`. `kind` is spliced inside quotes unescaped,
  // so it must be one of the fixed one-letter constants the callers pass.
  return "coalesce((SELECT b.object FROM " + q + ".cat_bindings b WHERE b.id = c.id AND b.colid = c.colid AND b.kind = '" +
         kind + "'), 0)";
}

String SysColumns(const String& q) {
  // The catalogue's own columns come first, with their client codes turned into storage numbers.
  // prec and scale are shown only where the stored type code is 16 or 17, and are NULL otherwise.
  String sql = "SELECT id AS \"id\", 0 AS \"number\", colid AS \"colid\", status AS \"status\", " +
               StorageTypeSql("type") +
               " AS \"type\", length AS \"length\", 0 AS \"offset\", usertype AS \"usertype\", " +
               BoundObjectSql(q, "D") + " AS \"cdefault\", " + BoundObjectSql(q, "R") +
               " AS \"domain\", name AS \"name\", NULL AS \"printfmt\","
               " (CASE WHEN type IN (16, 17) THEN prec END) AS \"prec\","
               " (CASE WHEN type IN (16, 17) THEN scale END) AS \"scale\" FROM " +
               q + ".cat_columns c";
  for (const auto& t : Specs()) {
    // Restarts at 1 for each table, exactly as `Build` numbers `ColumnInfo::colid`.
    int colid = 0;
    for (const auto& c : t.columns) {
      const TypeInfo type = SpecType(c);
      // There are 14 values in syscolumns order. The status is `csNullable` for a nullable column
      // and 0 otherwise, cdefault and domain are 0, and printfmt, prec and scale are NULL.
      sql += " UNION ALL SELECT " + std::to_string(t.id) + ", 0, " + std::to_string(++colid) + ", " +
             std::to_string(c.nullable ? csNullable : 0) + ", " + std::to_string(StorageType(c.code)) + ", " +
             std::to_string(type.length) + ", 0, " + std::to_string(type.usertype) + ", 0, 0, " +
             Literal(c.name) + ", NULL, NULL, NULL";
    }
  }
  return sql;
}

// Each system table's clustered index (indid 1, status 0x10), named after
// the table, on the system segment, as the server's own tables have it.
String SystemIndexRows(bool master) {
  // Each row begins with " UNION ALL", so the result can only follow an existing SELECT;
  // `SysIndexes` appends it last.
  String sql;
  for (const auto& t : Specs()) {
    if (!master && String(t.name) == "sysdatabases") continue;
    sql += " UNION ALL SELECT " + Literal(t.name) + ", " + std::to_string(t.id) +
           ", 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 0, 0, 0, 0, 1, " + SystemDate;
  }
  return sql;
}

// The number of keys of a cat_indexes row, from its kept list (SplitKeys;
// the executor's tsql_keycount).
String KeyCountSql(const String& keys) { return "tsql_keycount(" + keys + ")"; }

// There are three parts. The first is every cat_indexes row, taking crdate from its owner. The
// second is an indid 0 row for each user table ('U') that has no indid 1 index. The third is the
// system tables' rows. status2 is 2 when status has bit 2048 set. For example, a nonclustered
// index on two keys gives keycnt 3, and a clustered one gives 2.
String SysIndexes(const String& q, bool master) {
  // Index 0 stands for a table without a clustered index, 1 for a
  // clustered one; keycnt counts one more for a nonclustered index.
  const String n = KeyCountSql("i.keys");
  return "SELECT i.name AS \"name\", i.id AS \"id\", i.indid AS \"indid\", 0 AS \"doampg\", 0 AS \"ioampg\","
         " 0 AS \"oampgtrips\", (CASE WHEN i.status & 2048 THEN 2 ELSE 0 END) AS \"status2\", 0 AS \"ipgtrips\","
         " 0 AS \"first\", 0 AS \"root\", 0 AS \"distribution\", 0 AS \"usagecnt\", 1 AS \"segment\","
         " i.status AS \"status\", 0 AS \"maxrowsperpage\", 0 AS \"minlen\", 0 AS \"maxlen\", 0 AS \"maxirow\","
         " (CASE WHEN i.indid = 1 THEN " + n + " ELSE " + n + " + 1 END) AS \"keycnt\", o.crdate AS \"crdate\""
         " FROM " + q + ".cat_indexes i JOIN " + q + ".cat_objects o ON o.id = i.id"
         " UNION ALL SELECT o.name, o.id, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, o.crdate FROM " +
         q + ".cat_objects o WHERE o.type = 'U' AND NOT EXISTS (SELECT 1 FROM " + q +
         ".cat_indexes x WHERE x.id = o.id AND x.indid = 1)" + SystemIndexRows(master);
}

String SysTypes(const String& q) {
  // uid is always 1. variable is 1 only for stored type codes 18 and 19. Rows of cat_types come
  // before the built-in ones, and UNION ALL keeps a name that appears in both.
  String sql = "SELECT 1 AS \"uid\", usertype AS \"usertype\", (CASE WHEN type IN (18, 19) THEN 1 ELSE 0 END)"
               " AS \"variable\", allownulls AS \"allownulls\", " + StorageTypeSql("type") +
               " AS \"type\", length AS \"length\", 0 AS \"tdefault\", 0 AS \"domain\", name AS \"name\","
               " NULL AS \"printfmt\", (CASE WHEN type IN (16, 17) THEN prec END) AS \"prec\","
               " (CASE WHEN type IN (16, 17) THEN scale END) AS \"scale\", 0 AS \"ident\", 0 AS \"hierarchy\" FROM " +
               q + ".cat_types";
  for (const auto& b : BuiltInTypes)
    sql += " UNION ALL SELECT 1, " + std::to_string(b.usertype) + ", " + std::to_string(b.variable ? 1 : 0) +
           ", 0, " + std::to_string(b.storage) + ", " + std::to_string(b.length) + ", 0, 0, " + Literal(b.name) +
           ", NULL, " + (b.prec ? std::to_string(b.prec) + ", 0" : String("NULL, NULL")) + ", 0, 0";
  return sql;
}

String SysComments(const String& q) {
  // texttype and the status columns are constants. `Build` marks (id, colid) as the stored order,
  // so an object's text pieces come back in sequence.
  return "SELECT id AS \"id\", 0 AS \"number\", colid AS \"colid\", 1 AS \"texttype\", 0 AS \"language\","
         " text AS \"text\", 0 AS \"colid2\", 0 AS \"status\" FROM " + q + ".cat_comments";
}

String SysUsers(const String& q) {
  // The rows for 'public' (uid 0) and 'dbo' (uid 1) always come first. UNION ALL does not merge
  // them with cat_users rows, so a catalogue user with the same uid appears twice.
  return "SELECT -2 AS \"suid\", 0 AS \"uid\", 0 AS \"gid\", 'public' AS \"name\", NULL AS \"environ\""
         " UNION ALL SELECT 1, 1, 0, 'dbo', NULL"
         " UNION ALL SELECT suid, uid, gid, name, NULL FROM " + q + ".cat_users";
}

String SysSegments() {
  // Constant rows that read no schema, so they are the same in every database.
  return "SELECT 0 AS \"segment\", 'system' AS \"name\", 0 AS \"status\""
         " UNION ALL SELECT 1, 'default', 1 UNION ALL SELECT 2, 'logsegment', 0";
}

String SysDatabases(const String& master) {
  // `master` is the quoted master schema from `Build`, and every database listed there gets the
  // same constant flags.
  return "SELECT name AS \"name\", dbid AS \"dbid\", 1 AS \"suid\", 0 AS \"status\", 1 AS \"version\","
         " 0 AS \"logptr\", crdate AS \"crdate\", crdate AS \"dumptrdate\", 0 AS \"status2\", 0 AS \"audflags\","
         " 0 AS \"deftabaud\", 0 AS \"defvwaud\", 0 AS \"defpraud\", 0 AS \"status3\", 0 AS \"status4\" FROM " +
         master + ".srv_databases";
}

// The position of a column in an index's key list, 0 for the first (the
// executor's tsql_keypos).
String KeyPositionSql(const String& keys, const String& column) {
  // `KeyMemberSql` below treats a NULL from this function as "not in the key list".
  return "tsql_keypos(" + keys + ", " + column + ")";
}

String KeyMemberSql(const String& keys, const String& column) {
  // Yields true or false, used as a join condition and an EXISTS filter so that only key columns
  // take part.
  return "(" + KeyPositionSql(keys, column) + " IS NOT NULL)";
}

String SysTable(const String& q) {
  // Lists only user tables ('U') and views ('V'); the system tables themselves never appear here.
  // V maps to VIEW and anything else to BASE.
  return "SELECT id AS \"table_id\", 0 AS \"file_id\", 0 AS \"count\", 1 AS \"creator\", name AS \"table_name\","
         " (CASE type WHEN 'V' THEN 'VIEW' ELSE 'BASE' END) AS \"table_type\", NULL AS \"view_def\","
         " NULL AS \"remarks\" FROM " + q + ".cat_objects WHERE type IN ('U', 'V')";
}

String SysColumn(const String& q) {
  // pkey is 'Y' when the column's name is in the key list of any index on its table with status
  // bit 2048 set. nulls follows bit 8 of the column's status. domain_id and user_type both show
  // the column's usertype.
  return "SELECT c.id AS \"table_id\", c.colid AS \"column_id\", (CASE WHEN EXISTS (SELECT 1 FROM " + q +
         ".cat_indexes i WHERE i.id = c.id AND (i.status & 2048) <> 0 AND " + KeyMemberSql("i.keys", "c.name") +
         ") THEN 'Y' ELSE 'N' END) AS \"pkey\", c.usertype AS \"domain_id\","
         " (CASE WHEN c.status & 8 THEN 'Y' ELSE 'N' END) AS \"nulls\", c.length AS \"width\", c.scale AS \"scale\","
         " 0 AS \"estimate\", 0 AS \"max_identity\", c.name AS \"column_name\", NULL AS \"remarks\","
         " NULL AS \"default\", NULL AS \"check\", c.usertype AS \"user_type\", NULL AS \"format_str\","
         " 'R' AS \"column_type\" FROM " + q + ".cat_columns c";
}

String SysIndex(const String& q) {
  // unique is 'Y' when bit 2 of the index status is set.
  return "SELECT id AS \"table_id\", indid AS \"index_id\", 0 AS \"root\", 0 AS \"file_id\","
         " (CASE WHEN status & 2 THEN 'Y' ELSE 'N' END) AS \"unique\", 1 AS \"creator\", name AS \"index_name\","
         " NULL AS \"remarks\" FROM " + q + ".cat_indexes";
}

String SysIxCol(const String& q) {
  // Gives one row per index and key-column pair. sequence is the 0-based key position, so a
  // two-key index yields sequences 0 and 1.
  return "SELECT i.id AS \"table_id\", i.indid AS \"index_id\", " + KeyPositionSql("i.keys", "c.name") +
         " AS \"sequence\", c.colid AS \"column_id\", 'A' AS \"order\" FROM " + q + ".cat_indexes i JOIN " + q +
         ".cat_columns c ON c.id = i.id AND " + KeyMemberSql("i.keys", "c.name");
}

// Compares byte by byte with `tolower`, casting to unsigned char so that bytes above 127 are valid
// arguments. The loop stops at the shorter string, and the return demands that both end together,
// so "systable" matches "SYSTABLE" but "SYSTAB" does not.
bool SameNoCase(const String& a, const char* b) {
  String::size_type i = 0;
  for (; i < a.size() && b[i] != '\0'; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return i == a.size() && b[i] == '\0';
}

// Names from the other dialect match in any case. The rest need the exact spelling, so
// "SysObjects" finds nothing while "systable" finds SYSTABLE.
const TableSpec* FindSpec(const String& name) {
  for (const auto& t : Specs())
    if (t.otherDialect ? SameNoCase(name, t.name) : name == t.name) return &t;
  return nullptr;
}

// The schema is quoted once and reused by every source builder. Whether a master schema was given
// decides both whether sysdatabases can be built and whether sysobjects and sysindexes list it.
std::optional<TableInfo> Build(const TableSpec& t, const String& schema, const String& masterSchema) {
  const String q = QuoteName(schema);
  const String n = t.name;
  TableInfo table;
  table.id = t.id;
  table.name = t.name;
  table.schema = schema;
  table.kind = TableInfo::Kind::System;
  int colid = 0;
  for (const auto& c : t.columns) {
    ColumnInfo column;
    column.name = c.name;
    column.type = SpecType(c);
    column.colid = ++colid;
    column.nullable = c.nullable;
    table.columns.push_back(std::move(column));
  }
  // Dispatches on the spec's exact name, which is the spelling in the table list even when the
  // caller matched it without regard to case.
  if (n == "sysobjects") table.source = SysObjects(q, !masterSchema.empty());
  else if (n == "syscolumns") table.source = SysColumns(q);
  else if (n == "sysindexes") table.source = SysIndexes(q, !masterSchema.empty());
  else if (n == "systypes") table.source = SysTypes(q);
  else if (n == "syscomments") table.source = SysComments(q);
  else if (n == "sysusers") table.source = SysUsers(q);
  else if (n == "syssegments") table.source = SysSegments();
  else if (n == "sysdatabases") {
    // sysdatabases exists only where a master schema is known; everywhere else the lookup yields
    // nothing, just as an unknown name does.
    if (masterSchema.empty()) return std::nullopt;
    table.source = SysDatabases(QuoteName(masterSchema));
  } else if (n == "SYSTABLE") table.source = SysTable(q);
  else if (n == "SYSCOLUMN") table.source = SysColumn(q);
  else if (n == "SYSINDEX") table.source = SysIndex(q);
  else if (n == "SYSIXCOL") table.source = SysIxCol(q);
  // An index's key columns are kept in key order, and an object's source
  // text in the order of its pieces.
  if (n == "SYSIXCOL") table.storedOrder = {"table_id", "index_id", "sequence"};
  else if (n == "syscomments") table.storedOrder = {"id", "colid"};
  return table;
}

}  // namespace

// Returns nothing for an unknown name, and also for sysdatabases when `masterSchema` is empty.
std::optional<TableInfo> SystemTable(const String& name, const String& schema, const String& masterSchema) {
  const TableSpec* t = FindSpec(name);
  if (t == nullptr) return std::nullopt;
  return Build(*t, schema, masterSchema);
}

// A linear scan that returns the first table whose id matches; the ids in the table list are
// distinct.
std::optional<TableInfo> SystemTableById(int id, const String& schema, const String& masterSchema) {
  for (const auto& t : Specs())
    if (t.id == id) return Build(t, schema, masterSchema);
  return std::nullopt;
}

// Checks the name only, so sysdatabases counts as a system table name even where `SystemTable`
// would build nothing for it.
bool IsSystemTableName(const String& name) { return FindSpec(name) != nullptr; }

}  // namespace server::catalog
