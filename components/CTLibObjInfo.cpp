// TCTLibObjInfo: the catalogue statements of both dialects, the common run
// of a list operation, the object text, the CREATE TABLE text of a table,
// and the class's registration.
#include "CTLibObjInfo.h"

#include "CTLibDatabase.h"
#include "CTLibExceptions.h"
#include "CTLibQuery.h"
#include "CTLibSqlText.h"
#include "CTLib_DbCheck.h"
#include "Published.h"

namespace {

// Registration runs once, during static initialisation. The owner row entered here is what a
// TCTLibQuery's OwnerTarget finds for a query owned by a TCTLibObjInfo, so the internal queries'
// SetErrorText, SetMessageText and SetServerMsg reach this component.
[[maybe_unused]] const bool registered = [] {
  RegisterClass<TCTLibObjInfo, TCTLibBase>("TCTLibObjInfo");
  RegisterQueryOwner(typeid(TCTLibObjInfo), QueryOwnerTargetOf<TCTLibObjInfo>(true));
  return true;
}();

// This is the only entry GetTableDDL leaves in Items when it refuses a name or when the statement
// describes no columns.
constexpr const char* NotAvailable = "/* Data not available */";

// Every byte from 0x80 up passes, so a name in a multi-byte encoding is accepted byte by byte. A
// dot is not a name byte, so a dot can only appear as the separator that IsTableNameAccepted
// splits on.
bool IsNameByte(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '#' ||
         c == '@' || c == '$' || c >= 0x80;
}

// Each entry is the table name, a dot and the index name. Rows with indid 0 are left out, and only
// objects of type 'U' and 'S' count.
String GetIndexesSybase() {
  return String("SELECT so.name + '.' + si.name FROM ") + "sysobjects so," +
         "sysindexes si WHERE so.id = si.id  AND si.indid<> 0 AND so.type IN ('U','S') ORDER BY so.name,si.indid";
}

String GetIndexesAnywhere() {
  return "SELECT trim(st.table_name + '.' + si.index_name) FROM SYSINDEX si, SYSTABLE st WHERE st.table_id = "
         "si.table_id ORDER BY si.index_id";
}

// IndexName is matched against so.name + '.' + x.name, the shape GetIndexes returns. It enters the
// statement as one quoted literal. Columns come in colid order, up to the index's key count.
String IndexColumnsSybase(const String& IndexName) {
  return String("SELECT INDEX_COL(so.name , x.indid, c.colid)") + " FROM " + "sysindexes x," + " " +
         "syscolumns c," + " " + "sysobjects so" + " WHERE x.id = object_id (so.name)" +
         " AND indid BETWEEN 1 AND 254" + " AND x.id = c.id" + " AND so.id = x.id" + " AND c.colid <= x.keycnt" +
         " AND INDEX_COL(so.name, x.indid, c.colid)<>''" + " AND so.name + " + "'.'" + " + x.name = " +
         QuotedLiteral(IndexName) + " ORDER BY x.name, x.indid," + " c.colid ASC";
}

// This uses the same table-dot-index matching as the Sybase form, read from the SQL Anywhere
// catalogue. The columns come out ordered by `sequence`.
String IndexColumnsAnywhere(const String& IndexName) {
  return String("SELECT sc.column_name") + " FROM SYSTABLE st," + " SYSIXCOL sic," + " SYSCOLUMN sc," +
         " SYSINDEX si" + " WHERE st.table_id = sc.table_id" + " AND si.table_id = sc.table_id" +
         " AND si.index_id = sic.index_id" + " AND sc.table_id = sic.table_id" +
         " AND sc.column_id = sic.column_id" + " AND st.table_name + " + "'.'" + " + si.index_name = " +
         QuotedLiteral(IndexName) + " ORDER BY sequence";
}

// The client library describes varchar and varbinary columns, and the
// national character types, by the codes of char and binary; the column's
// user type (its systypes number) tells the declared type apart.
String DeclaredTypeName(const TCTLibQuery& Query, std::uint8_t Index) {
  // An index with no column gives user type 0, which falls to the default. GetColTypeName then
  // gives an empty name for it.
  switch (Query.GetColUserType(Index)) {
    case 1: return "char";
    case 2:
    case 18: return "varchar";  // 18: sysname, a varchar(30)
    case 3: return "binary";
    case 4: return "varbinary";
    case 24: return "nchar";
    case 25: return "nvarchar";
    default: return Query.GetColTypeName(Index);
  }
}

// The comparison is exact and case-sensitive. Only these six names get a length in ColumnLine.
bool IsSizedType(const String& TypeName) {
  for (const char* sized : {"char", "varchar", "binary", "varbinary", "nchar", "nvarchar"})
    if (TypeName == sized) return true;
  return false;
}

}  // namespace

// Width is compared with CharacterCount of S. The signed cast means a negative Width returns S
// unchanged. Example: "ab" padded with ' ' to width 5 gives "ab" and three blanks.
String PadRight(const String& S, char Ch, int Width) {
  const auto length = static_cast<long long>(CharacterCount(S));
  if (length >= Width) return S;
  return S + String(static_cast<std::size_t>(Width - length), Ch);
}

// Every dot starts a new part and empty parts are kept. So "a..b" gives a, an empty part and b,
// while ".a", "a." and an empty Name each yield an empty end part.
bool IsTableNameAccepted(std::string_view Name) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const std::size_t dot = Name.find('.', start);
    parts.push_back(Name.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  // A fourth part is refused before any byte is checked.
  if (parts.size() > 3) return false;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    // With one part, that part is both the first and the last, so it must not be empty.
    const bool middle = i > 0 && i + 1 < parts.size();
    if (parts[i].empty() && !middle) return false;
    for (unsigned char c : parts[i])
      if (!IsNameByte(c)) return false;
  }
  return true;
}

// FItems lives as long as the component. Every list operation returns this same pointer, so the
// contents change under earlier callers.
TCTLibObjInfo::TCTLibObjInfo(TComponent* AOwner) : TCTLibBase(AOwner), FItems(std::make_unique<TStringList>()) {}

TCTLibObjInfo::~TCTLibObjInfo() = default;

// ---------------------------------------------------------------------------
// The common run

std::unique_ptr<TCTLibQuery> TCTLibObjInfo::NewQuery(bool TrimResults) {
  // The query is owned by this component, so its message texts come here through the owner row. It
  // is a read-only cursor on the database named by LookupName, and it is destroyed when the caller
  // drops it.
  auto query = std::make_unique<TCTLibQuery>(this);
  query->SetIsCursor(true);
  query->SetReadOnly(true);
  query->SetTrimResults(TrimResults);
  HandOnMessageSettings(*query);
  query->SetDbName(LookupName());
  return query;
}

// A DbName with no database found, or any Rdbms other than the SQL Anywhere name, is read as the
// Sybase dialect.
bool TCTLibObjInfo::IsSqlAnywhere() const {
  const TCTLibDatabase* db = FindDatabase(LookupName());
  return db && db->Rdbms() == RdbmsNames[1];  // "SQLAnywhere"
}

// Items is cleared only after CheckDbName passes, so a failing check leaves the previous list in
// place. An exception from Execute leaves Items empty. Values are read with TrimResults on, so
// surrounding blanks are removed.
TStringList* TCTLibObjInfo::RunList(const String& Statement, bool TraceAfterExecute) {
  CheckDbName(LookupName());
  FItems->Clear();
  auto query = NewQuery(true);
  query->SetSql(Statement);
  if (!TraceAfterExecute) MonitorTrace("SQL Execute: " + Statement);
  query->Execute();
  if (TraceAfterExecute) MonitorTrace("SQL Execute: " + Statement);
  while (query->Next()) FItems->Add(query->GetValue(1));
  return FItems.get();
}

// ---------------------------------------------------------------------------
// The lists

TStringList* TCTLibObjInfo::GetDatabases() {
  // This is the only list traced after its Execute rather than before.
  return RunList("SELECT name FROM master..sysdatabases ORDER BY name", true);
}

TStringList* TCTLibObjInfo::GetObjects(const ShortString<2>& ObjType) {
  // Trimming after upper-casing makes "u " and "U" the same code. QuotedLiteral keeps the code a
  // single literal.
  const String code = Trim(UpperCase(ObjType.str()));
  return RunList(String("SELECT name FROM ") + "sysobjects WHERE type = " + QuotedLiteral(code) + " ORDER BY name");
}

// Users are the sysusers rows whose gid and uid differ; GetGroups takes the rows where they are
// equal.
TStringList* TCTLibObjInfo::GetUsers() {
  return RunList(String("SELECT name FROM ") + "sysusers WHERE gid<>uid ORDER BY name");
}

TStringList* TCTLibObjInfo::GetGroups() {
  return RunList(String("SELECT name FROM ") + "sysusers WHERE gid=uid ORDER BY name");
}

TStringList* TCTLibObjInfo::GetSystemTypes() {
  // This takes usertype 0 to 99, the complement of GetUserTypes.
  return RunList(String("SELECT name FROM ") + "systypes WHERE usertype < 100 ORDER BY name");
}

TStringList* TCTLibObjInfo::GetUserTypes() {
  // User types are numbered from 100, so the first one belongs here.
  return RunList(String("SELECT name FROM ") + "systypes WHERE usertype >= 100 ORDER BY name");
}

TStringList* TCTLibObjInfo::GetSegments() {
  return RunList(String("SELECT name FROM ") + "syssegments ORDER BY name");
}

TStringList* TCTLibObjInfo::GetIndexes() {
  return RunList(IsSqlAnywhere() ? GetIndexesAnywhere() : GetIndexesSybase());
}

TStringList* TCTLibObjInfo::GetIndexColumns(const String& IndexName) {
  // Any dialect but SQL Anywhere reads the Sybase catalogue, as GetIndexes.
  return RunList(IsSqlAnywhere() ? IndexColumnsAnywhere(IndexName) : IndexColumnsSybase(IndexName));
}

// ---------------------------------------------------------------------------
// The object text

void TCTLibObjInfo::GetObjectText(const ShortString<60>& ObjName, String& Text) {
  // The trimmed name is cut back to 60 characters before it enters either statement.
  CheckDbName(LookupName());
  // Trimming is off here, so blanks at the edges of the syscomments chunks survive when they are
  // joined.
  auto query = NewQuery(false);
  const String name = ShortString<60>(Trim(ObjName.str())).str();
  try {
    const String typeSql = String("SELECT type FROM ") + "sysobjects WHERE name = " + QuotedLiteral(name);
    query->SetSql(typeSql);
    MonitorTrace("SQL Execute: " + typeSql);
    query->Execute();
    String type;
    while (query->Next()) type = ShortString<2>(Trim(query->GetValue(1))).str();
    if (type != "P" && type != "V" && type != "R" && type != "D" && type != "TR")
      throw ECTLibException("Object is not a Stored Procedure, View ,Trigger, Default or Rule!");

    // Text is cleared only after the type check. A refused object therefore leaves the caller's
    // Text as it was, trimmed by the catch.
    Text.clear();
    const String textSql = String("SELECT text FROM ") + "syscomments WHERE id=object_id(" + QuotedLiteral(name) + ")";
    query->SetSql(textSql);
    MonitorTrace("SQL Execute: " + textSql);
    query->Execute();
    while (query->Next()) Text += query->GetValue(1);
  } catch (...) {
    // Even on failure, whatever Text holds is trimmed before the exception goes on.
    Text = Trim(Text);
    throw;
  }
  Text = Trim(Text);
}

// ---------------------------------------------------------------------------
// The CREATE TABLE text

String TCTLibObjInfo::ColumnLine(const TCTLibQuery& Query, int Index) const {
  const auto i = static_cast<std::uint8_t>(Index);
  const bool timestamp = Query.ColIsTimestamp(i);
  const String typeName = DeclaredTypeName(Query, i);
  // The name is padded to 30 characters after a leading blank, and the type starts at character
  // 32. Example: an int column "id" that cannot be null gives " id", then 28 blanks and "int" (34
  // characters), padded to 60, then "NOT NULL".
  String line = " " + PadRight(Query.GetColName(i), ' ', 30);
  line += timestamp ? String("timestamp") : typeName;
  // Every character and binary column carries its length, so that the text
  // recreates the same table; a timestamp, binary underneath, has a length
  // of its own.
  if (!timestamp && IsSizedType(typeName)) line += "(" + IntToStr(Query.GetColMaxLength(i)) + ")";
  // Example: a numeric column of precision 10 and scale 2 gives "numeric(10,2)".
  if (typeName == "numeric" || typeName == "decimal")
    line += "(" + IntToStr(Query.GetColPrecision(i)) + "," + IntToStr(Query.GetColScale(i)) + ")";
  if (Query.ColIsIdentity(i)) line += " identity";
  // Trimming before padding keeps the null flag at character 61, unless the line is already longer
  // than 60.
  line = PadRight(TrimRight(line), ' ', 60);
  line += Query.ColCanBeNull(i) ? "NULL" : "NOT NULL";
  return line;
}

TStringList* TCTLibObjInfo::GetTableDDL(const ShortString<60>& TableName) {
  CheckDbName(LookupName());
  FItems->Clear();
  const String name = TableName.str();
  // The name is pasted unquoted into the statement, so it is checked before any query is made.
  if (!IsTableNameAccepted(name)) {
    FItems->Add(NotAvailable);
    return FItems.get();
  }
  auto query = NewQuery(true);
  // WHERE 1=2 returns no rows, so only the column descriptions of the table are read.
  const String statement = "SELECT * FROM " + name + " WHERE 1=2";
  query->SetSql(statement);
  MonitorTrace("SQL Execute: " + statement);
  query->DescribeColumns();
  const int count = query->ColCount();
  if (count <= 0) {
    FItems->Add(NotAvailable);
    return FItems.get();
  }
  FItems->Add("CREATE TABLE " + name);
  FItems->Add("(");
  // Every column line but the last ends with a comma. With three columns, lines one and two get
  // one.
  for (int i = 1; i <= count; ++i) FItems->Add(TrimRight(ColumnLine(*query, i)) + (i < count ? "," : ""));
  FItems->Add(")");
  return FItems.get();
}
