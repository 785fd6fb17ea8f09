// TCTTable: the qualified table name, the index catalogue of both dialects,
// the choice of the key, the row SELECT, the row check and the INSERT,
// UPDATE and DELETE in their transactions.
#include "CTTable.h"

#include <cmath>

#include "CTLibDatabase.h"
#include "CTLibErrorHandling.h"
#include "CTLibSqlText.h"
#include "CTLib_DbCheck.h"
#include "DateUtils.h"
#include "Published.h"

namespace {

[[maybe_unused]] const bool registered = [] {
  RegisterClass<TCTTable, TCTDataSet>("TCTTable")
      .Prop("TableName", &TCTTable::TableName, &TCTTable::SetTableName)
      .Prop("IndexName", &TCTTable::IndexName, &TCTTable::SetIndexName)
      .Prop("DefaultIndex", &TCTTable::DefaultIndex, &TCTTable::SetDefaultIndex)
      .Default(true)
      .Prop("CheckDups", &TCTTable::CheckDups, &TCTTable::SetCheckDups)
      .Default(true)
      .Prop("CachedUpdates", &TCTTable::CachedUpdates, &TCTTable::SetCachedUpdates)
      .Prop("SortDirection", &TCTTable::SortDirection, &TCTTable::SetSortDirection)
      .Prop("FetchRows", &TCTTable::GetFetchRows, &TCTTable::SetFetchRows);
  RegisterDbMessageTarget(typeid(TCTTable), DbMessageTargetOf<TCTTable>(true));
  return true;
}();

const char* const InvalidTableName = "Invalid TableName";
const char* const MultipleRecords = "Multiple records found, but only one expected";

// The parts of a table name between its dots.
std::vector<String> NameParts(const String& Name) {
  std::vector<String> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = Name.find('.', start);
    parts.push_back(Name.substr(start, dot == String::npos ? String::npos : dot - start));
    if (dot == String::npos) return parts;
    start = dot + 1;
  }
}

// Text between single quotes in a catalogue query: the quote doubled.
String InLiteral(const String& Text) {
  const String quoted = QuotedLiteral(Text);
  return quoted.substr(1, quoted.size() - 2);
}

}  // namespace

// A statement built twice at once: with positional placeholders, the text
// the server prepares, and with named ones, the text the trace shows. The
// server never sees a name in a placeholder, so no name can shift a value
// into another column.
class TCTTable::TStatement {
 public:
  explicit TStatement(const String& Start) : FPositional(Start), FNamed(Start) {}
  void Add(const String& Text) {
    FPositional += Text;
    FNamed += Text;
  }
  void AddPlaceholder(const String& ParamName) {
    FPositional += "?";
    FNamed += ":" + SqlIdentifier(ParamName);
  }
  const String& Positional() const { return FPositional; }
  const String& Named() const { return FNamed; }

 private:
  String FPositional;
  String FNamed;
};

// The messages of one kind of write.
struct TCTTable::TWriteTexts {
  const char* NotChanged;  // no row was affected
  const char* Failed;      // the execution failed
  bool RollbackAfterFailedBegin;
  bool FindsRowByKey;      // an UPDATE or DELETE, which the key limits to one row
};

// ---------------------------------------------------------------------------
// Life cycle and properties

TCTTable::TCTTable(TComponent* AOwner) : TCTDataSet(AOwner) {}

TCTTable::~TCTTable() { CloseForDestruction(); }

void TCTTable::SetTableName(const CTObjectname& value) { FTableName = Trim(value.str()); }

void TCTTable::SetIndexName(const CTObjectname& value) {
  FIndexName = value;
  CTObjectname effective = value;
  if (Trim(value.str()).empty() && FDefaultIndex && FIndexNames.Count() > 0) effective = FIndexNames[0];
  FKeyFields.Clear();
  FOrderByFields.clear();
  for (const TCTIndexColumn& entry : FIndexList) {
    if (!(entry.IndexName == effective.str())) continue;
    FKeyFields.Add(entry.ColumnName);
    FOrderByFields += (FOrderByFields.empty() ? "" : ",") + entry.ColumnName.str();
  }
  FKeyCount = FKeyFields.Count();
}

bool TCTTable::IsDialect(int Index) const {
  const TCTLibDatabase* db = FindDatabase(DbName());
  return db && db->Rdbms() == RdbmsNames[static_cast<std::size_t>(Index)];
}

// ---------------------------------------------------------------------------
// Opening

void TCTTable::InternalOpen() {
  FTableSep = FTableName.str().find('.') != String::npos ? "." : "..";
  if (Trim(FTableName.str()).empty()) DatabaseError(InvalidTableName, this);
  TCTDataSet::InternalOpen();
}

void TCTTable::FixTableNames() {
  const String table = Trim(FTableName.str());
  FTableSep = table.find('.') != String::npos ? "." : "..";
  const std::vector<String> parts = NameParts(table);
  // A name part that is empty, or a third part, names no table this
  // dataset could read and change.
  if (table.empty() || parts.size() > 2) DatabaseError(InvalidTableName, this);
  String tablePart;
  for (const String& part : parts) {
    if (Trim(part).empty()) DatabaseError(InvalidTableName, this);
    tablePart += (tablePart.empty() ? "" : ".") + SqlIdentifier(part);
  }
  const String database = Trim(FDatabaseName.str());
  // Without a database name the table name alone names the table in the
  // connection's current database.
  FQualifiedName = database.empty() ? tablePart : SqlIdentifier(database) + FTableSep.str() + tablePart;
  FObjectName = parts.back();
}

void TCTTable::ObtainColumns(const String&) {
  FixTableNames();
  FSQL.Clear();
  FSQL.Add("SELECT * FROM " + FQualifiedName);
  TCTDataSet::ObtainColumns(Trim(FSQL.Text()));
  // The row SELECT names each column as the server reads it.
  FColumnNames.assign(1, String());
  FColumnList.clear();
  for (int i = 1; i <= FBoundCount; ++i) {
    const String& name = FColumns[static_cast<std::size_t>(i)].Name;
    FColumnNames.push_back(name);
    FColumnList += (i > 1 ? ", " : "") + SqlIdentifier(name);
  }
  CheckDbName(DbName());
  ObtainIndexes();
}

String TCTTable::IndexQuery() const {
  const String n = InLiteral(FObjectName);
  if (IsDialect(0))
    return "SELECT x.name, x.indid, x.status, INDEX_COL('" + n + "', x.indid, c.colid) FROM sysindexes x, syscolumns c "
           "WHERE x.id = object_id ('" + n + "') AND indid BETWEEN 1 AND 254 AND x.id = c.id  "
           "AND c.colid <= x.keycnt AND INDEX_COL('" + n + "', x.indid, c.colid)<>'' ORDER BY x.name, x.indid, "
           "c.colid ASC";
  if (IsDialect(1))
    return "SELECT index_name, si.index_id, status = 1, column_name FROM SYSTABLE st, SYSIXCOL sic, SYSCOLUMN sc, "
           "SYSINDEX si WHERE st.table_id = sc.table_id AND si.table_id = sc.table_id AND si.index_id = "
           "sic.index_id AND sc.table_id = sic.table_id AND sc.column_id = sic.column_id AND st.table_name = '" +
           n + "'";
  return String();
}

void TCTTable::ObtainIndexes() {
  MonitorTrace("Flow : ** Start of obtaining index **");
  if (Trim(FTableName.str()).empty()) DatabaseError(InvalidTableName, this);
  FIndexList.clear();
  FIndexNames.Clear();
  FKeyFields.Clear();
  const String query = IndexQuery();
  MonitorTrace(query);
  AllocCommand(FIndexCommand);
  FCursorName = Name() + TimeTag() + "_defcur";
  ColData columns;
  RecData binds;
  int count = 0;
  auto finish = [&] {
    FreeColumnBinds(binds, count);
    CloseCommand(FIndexCommand);
    if (FIndexCommand) ct_cmd_drop(FIndexCommand);
    FIndexCommand = nullptr;
  };
  try {
    if (!FIndexCommand || OpenCursorCommand(FIndexCommand, FCursorName, query) == 0) Abort();
    DescribeAndBindColumns(FIndexCommand, false, columns, binds, count);
    auto text = [&](int column) {
      return column <= count && binds[static_cast<std::size_t>(column)].Buffer
                 ? Trim(binds[static_cast<std::size_t>(column)].Buffer)
                 : String();
    };
    while (FetchRow(FIndexCommand, 0) == CS_SUCCEED) {
      TCTIndexColumn entry;
      entry.IndexName = text(1);
      entry.IndexId = static_cast<std::int16_t>(StrToInt(text(2)));
      entry.Status = StrToInt(text(3));
      entry.ColumnName = text(4);
      FIndexList.push_back(entry);
      if (FIndexNames.IndexOf(entry.IndexName) < 0) FIndexNames.Add(entry.IndexName);
    }
    MonitorTrace("Flow : ** End of obtaining index **");
  } catch (...) {
    finish();
    throw;
  }
  finish();
}

void TCTTable::OpenResultCursor(const String& SortWord) {
  SetIndexName(FIndexName);
  if (Trim(FColumnList).empty()) DatabaseError("Field List invalid", this);
  FSQL.Clear();
  FSQL.Add("SELECT " + FColumnList + " FROM " + FQualifiedName);
  const String filter = Trim(Filter());
  if (Filtered() && !filter.empty()) FSQL.Add(" WHERE " + filter);
  if (FKeyCount > 0) {
    // The direction word stands after every key column: after the last
    // alone it would turn only that column round.
    String order;
    for (int i = 0; i < FKeyCount; ++i)
      order += (i > 0 ? "," : "") + SqlIdentifier(FKeyFields[i]) + (SortWord.empty() ? "" : " " + SortWord);
    const int last = FSQL.Count() - 1;
    FSQL.SetStrings(last, FSQL[last] + " ORDER BY " + order);
  }
  TCTDataSet::OpenResultCursor(SortWord);
}

// ---------------------------------------------------------------------------
// Fields in statements

String TCTTable::ColumnOf(const TField* Field) const {
  const int n = Field->FieldNo();
  if (n > 0 && n < static_cast<int>(FColumnNames.size())) return SqlIdentifier(FColumnNames[static_cast<std::size_t>(n)]);
  return SqlIdentifier(Field->FieldName());
}

std::vector<TField*> TCTTable::DataFields() const {
  std::vector<TField*> fields;
  for (int i = 0; i < FieldCount(); ++i)
    if (Fields(i)->FieldKind() == fkData && Fields(i)->FieldNo() > 0) fields.push_back(Fields(i));
  return fields;
}

std::vector<TField*> TCTTable::WhereFields() const {
  std::vector<TField*> fields;
  for (int i = 0; i < FKeyCount; ++i) {
    TField* field = FindField(FKeyFields[i]);
    // A key column without a field (a type the dataset skipped) leaves
    // the key incomplete: the record is then found by all its data.
    if (!field) return {};
    if (field->FieldKind() == fkData) fields.push_back(field);
  }
  return fields;
}

void TCTTable::AddParam(const String& ParamName, TField* Field, const Variant& Value) {
  TParam* param = FParams->CreateParam(Field->DataType(), ParamName, ptInput);
  param->SetValue(Value);
}

void TCTTable::AddKeyConditions(TStatement& Sql, const char* KeyPrefix, const char* AllFieldsPrefix) {
  std::vector<TField*> fields = WhereFields();
  const bool byKey = !fields.empty();
  if (!byKey) fields = DataFields();
  for (TField* field : fields) {
    // The snapshot's exact value: its text would lose a float's last digits
    // and a time's milliseconds, and could not tell NULL from ''.
    const Variant old = GetOldFieldValue(field);
    const String column = ColumnOf(field);
    if (old.IsNull()) {
      Sql.Add(" AND " + column + " IS NULL");
      continue;
    }
    const String name = (byKey ? KeyPrefix : AllFieldsPrefix) + field->FieldName();
    Sql.Add(" AND " + column + "=");
    Sql.AddPlaceholder(name);
    AddParam(name, field, old);
  }
}

// ---------------------------------------------------------------------------
// The row check

void TCTTable::SaveOldRecordForEdit() {
  TCTDataSet::SaveOldRecordForDelete();  // the snapshot, read-only or not
  if (FCheckDups) CheckSingleRecord();
}

void TCTTable::SaveOldRecordForDelete() {
  TCTDataSet::SaveOldRecordForDelete();
  if (FCheckDups) CheckSingleRecord();
}

bool TCTTable::CheckSingleRecord() {
  FParams = std::make_unique<TParams>();
  ColData columns;
  RecData binds;
  int count = 0;
  bool prepared = false;
  auto finish = [&] {
    if (prepared) {
      FreeColumnBinds(binds, count);
      // Closed and dropped on both dialects: a cursor left open would keep
      // a command of the connection for each check.
      CloseCommand(FCountCommand);
      if (FCountCommand) ct_cmd_drop(FCountCommand);
      FCountCommand = nullptr;
      UnPrepare();
    }
    FStatementText.clear();
    FParams.reset();
  };
  try {
    if (Trim(FTableName.str()).empty()) DatabaseError(InvalidTableName, this);
    TSQLWaitCursor wait;
    TStatement sql("SELECT COUNT(*) FROM " + FQualifiedName + " WHERE 1=1");
    AddKeyConditions(sql, "", "where_");
    FStatementText = sql.Positional();
    AllocCommand(FCountCommand);
    prepared = true;
    Prepare();
    FCursorName = Name() + TimeTag() + "_defcur";
    if (!FCountCommand || OpenCursorCommand(FCountCommand, FCursorName, FStatementText) == 0) Abort();
    DescribeAndBindColumns(FCountCommand, false, columns, binds, count);
    String countText = "0";
    if (FetchRow(FCountCommand, 0) == CS_SUCCEED && count >= 1 && binds[1].Buffer) countText = Trim(binds[1].Buffer);
    int rows = 0;
    if (!TryStrToInt(countText, rows)) DatabaseError("Error converting Char to Int", this);
    MonitorTrace("SQL Data Out: - Count : " + countText);
    if (rows == 0) DatabaseError("No record found, but one expected", this);
    if (rows > 1) DatabaseError(MultipleRecords, this);
  } catch (...) {
    try {
      finish();
    } catch (...) {
      // The check's own failure is the one to report.
    }
    throw;
  }
  finish();
  return true;
}

// ---------------------------------------------------------------------------
// Writes

void TCTTable::WriteCachedRecord(PChar Buffer, int Index) {
  if (!FCachedUpdates) ServerUpdate();
  TCTDataSet::WriteCachedRecord(Buffer, Index);
}

void TCTTable::InsertCachedRecord(int Index, PChar Buffer) {
  if (!FCachedUpdates) ServerInsert();
  TCTDataSet::InsertCachedRecord(Index, Buffer);
}

void TCTTable::InternalDelete() {
  if (!FCachedUpdates) ServerDelete();
  TCTDataSet::InternalDelete();
}

bool TCTTable::FieldChanged(TField* Field) {
  const Variant old = GetOldFieldValue(Field);
  const bool isNull = Field->IsNull();
  if (old.IsNull() || isNull) return old.IsNull() != isNull;
  // Compared by value: the text of a time has no milliseconds, and a
  // bit's saved text is a number while its field shows True or False.
  switch (Field->DataType()) {
    case ftFloat:
    case ftCurrency: return old.AsFloat() != Field->AsFloat();
    case ftDateTime:
      return std::llround(DateTimeToMSecs(old.AsDateTime())) != std::llround(DateTimeToMSecs(Field->AsDateTime()));
    case ftBoolean: return old.AsBoolean() != Field->AsBoolean();
    default: return old.AsString() != Field->AsString();
  }
}

void TCTTable::ServerInsert() {
  MonitorTrace("Flow : ** Start of INSERT **");
  FParams = std::make_unique<TParams>();
  auto finish = [this] {
    MonitorTrace("Flow : ** End of INSERT **");
    FParams.reset();
    FStatementText.clear();
  };
  try {
    std::vector<TField*> taking;
    for (TField* field : DataFields())
      if (!Trim(field->AsString()).empty()) taking.push_back(field);
    TStatement sql("INSERT " + FQualifiedName + "(");
    for (std::size_t i = 0; i < taking.size(); ++i) sql.Add((i > 0 ? "," : "") + ColumnOf(taking[i]));
    sql.Add(") VALUES (");
    for (std::size_t i = 0; i < taking.size(); ++i) {
      if (i > 0) sql.Add(",");
      sql.AddPlaceholder(taking[i]->FieldName());
      AddParam(taking[i]->FieldName(), taking[i], taking[i]->AsVariant());
    }
    sql.Add(")");
    RunWrite(sql, {"Record was not inserted. The underlying data could have been changed since retrieval",
                   "Error encountered while inserting record", false, false});
  } catch (...) {
    finish();
    throw;
  }
  finish();
}

void TCTTable::ServerUpdate() {
  MonitorTrace("Flow : ** Start of UPDATE **");
  FParams = std::make_unique<TParams>();
  auto finish = [this] {
    FParams.reset();
    FStatementText.clear();
  };
  try {
    std::vector<TField*> changed;
    for (TField* field : DataFields())
      if (FieldChanged(field)) changed.push_back(field);
    if (changed.empty()) {
      finish();
      return;
    }
    TField* lastField = FieldCount() > 0 ? Fields(FieldCount() - 1) : nullptr;
    TStatement sql("UPDATE " + FQualifiedName + " SET ");
    for (std::size_t i = 0; i < changed.size(); ++i) {
      TField* field = changed[i];
      if (field->Text().empty()) {
        sql.Add(ColumnOf(field) + "=NULL");
      } else {
        sql.Add(ColumnOf(field) + "=");
        sql.AddPlaceholder(field->FieldName());
        AddParam(field->FieldName(), field, field->AsVariant());
      }
      if (i + 1 < changed.size()) sql.Add(",");
      if (field != lastField) sql.Add(" ");
    }
    sql.Add(" WHERE 1=1");
    AddKeyConditions(sql, "where_", "where_");
    RunWrite(sql, {"Record was not posted. The underlying data could have been changed since retrieval",
                   "Error encountered while posting record", false, true});
  } catch (...) {
    finish();
    throw;
  }
  finish();
  MonitorTrace("Flow : ** End of UPDATE **");
}

void TCTTable::ServerDelete() {
  MonitorTrace("Flow : ** Start of DELETE **");
  FParams = std::make_unique<TParams>();
  auto finish = [this] {
    MonitorTrace("Flow : ** End of delete **");
    FParams.reset();
    FStatementText.clear();
  };
  try {
    TStatement sql("DELETE " + FQualifiedName + " WHERE 1=1");
    AddKeyConditions(sql, "where_", "where_");
    RunWrite(sql, {"Record was not deleted. The underlying data could have been changed since retrieval",
                   "Error encountered while deleting record", true, true});
  } catch (...) {
    finish();
    throw;
  }
  finish();
}

int TCTTable::LastStatementRowCount() {
  // A command of its own: while the write's statement is prepared, the
  // dataset's command execution would run that statement again.
  CS_COMMAND* cmd = nullptr;
  if (ct_cmd_alloc(FConnection, &cmd) != CS_SUCCEED) DatabaseError("ct_cmd_alloc Failed", this);
  CS_INT count = -1;
  bool counted = false;
  try {
    const char* const sql = "SELECT @@rowcount";
    ct_command(cmd, CS_LANG_CMD, sql, CS_NULLTERM, CS_UNUSED);
    MonitorTrace(String("SQL Execute: ") + sql);
    ct_send(cmd);
    Report();
    CS_INT type = 0;
    while (ct_results(cmd, &type) == CS_SUCCEED) {
      Report();
      if (type != CS_ROW_RESULT) continue;
      CS_DATAFMT format{};
      format.datatype = CS_INT_TYPE;
      format.maxlength = sizeof(CS_INT);
      format.count = 1;
      CS_INT value = -1;
      ct_bind(cmd, 1, &format, &value, nullptr, nullptr);
      while (ct_fetch(cmd, CS_UNUSED, CS_UNUSED, CS_UNUSED, nullptr) == CS_SUCCEED) {
        count = value;
        counted = true;
      }
    }
    Report();
  } catch (...) {
    CancelCommand(cmd);
    ct_cmd_drop(cmd);
    throw;
  }
  CancelCommand(cmd);
  ct_cmd_drop(cmd);
  return counted ? count : -1;
}

void TCTTable::RollbackQuietly() {
  // Sent with nothing prepared (a prepared statement would run in its
  // place); its failure, such as no transaction being open after a
  // trigger's rollback, never hides the error that led here.
  try {
    if (FPrepared) UnPrepare();
  } catch (...) {
  }
  try {
    int rows = 0;
    ExecuteCommand("ROLLBACK TRAN", rows);
  } catch (...) {
  }
}

void TCTTable::RunWrite(const TStatement& Sql, const TWriteTexts& Texts) {
  FStatementText = Sql.Positional();
  int rows = 0;
  int begun = 0;
  try {
    begun = ExecuteCommand("BEGIN TRAN", rows);
  } catch (...) {
    if (Texts.RollbackAfterFailedBegin) RollbackQuietly();
    throw;
  }
  if (begun != 1) {
    if (Texts.RollbackAfterFailedBegin) RollbackQuietly();
    DatabaseError("Error encountered while beginning transaction", this);
  }
  try {
    Prepare();
  } catch (...) {
    RollbackQuietly();
    throw;
  }
  int result = 0;
  bool noRow = false;
  bool severalRows = false;
  try {
    result = ExecuteCommand(Sql.Named(), rows);
    // Under the server's nocount switch no count comes back with the
    // write: the server's count of it is asked for instead.
    if (result == 1 && !RowCountReported()) {
      rows = LastStatementRowCount();
      if (rows < 0) result = 0;  // a write whose count is unknown is not taken as done
    }
    noRow = result == 1 && rows == 0;
    // The row check at Edit or Delete saw one row; one that has come since
    // would be changed too.
    severalRows = FCheckDups && Texts.FindsRowByKey && rows > 1;
    UnPrepare();
  } catch (...) {
    RollbackQuietly();
    throw;
  }
  if (result != 1) {
    int rolledBack = 0;
    bool refused = false;
    try {
      rolledBack = ExecuteCommand("ROLLBACK TRAN", rows);
    } catch (...) {
      refused = true;  // no transaction left to end: the write's failure goes on
    }
    if (!refused && rolledBack != 1) DatabaseError("Error encountered while rolling back transaction", this);
    DatabaseError(Texts.Failed, this);
  }
  // Both dialects: a write that changed no row is no write.
  if (noRow) {
    RollbackQuietly();
    DatabaseError(Texts.NotChanged, this);
  }
  if (severalRows) {
    RollbackQuietly();
    DatabaseError(MultipleRecords, this);
  }
  int committed = 0;
  try {
    committed = ExecuteCommand("COMMIT TRAN", rows);
  } catch (...) {
    RollbackQuietly();
    throw;
  }
  if (committed != 1) {
    RollbackQuietly();
    DatabaseError("Error encountered while committing transaction", this);
  }
}
