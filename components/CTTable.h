// TCTTable: the dataset of one server table. It writes its own SQL: when it
// opens it reads the table's columns and its indexes from the server's
// catalogue (by the connection's dialect), takes the columns of one index as
// the key, and opens the base dataset's row cursor on a SELECT of the table
// ordered by the key. Edits, inserts and deletes posted through the dataset
// framework go to the server as prepared statements with positional
// parameters, each in its own transaction, before the record cache changes;
// with CheckDups a counting SELECT makes sure, when an edit or a delete
// begins, that the record still matches exactly one row.
//
// Every name the dataset puts into SQL goes in as it stands when the server
// reads it as one plain identifier, and as a delimited identifier otherwise;
// values go in only as parameters, and key values are bound from the exact
// values of the record's snapshot. The Filter text is the application's own
// SQL condition and goes into the SELECT as it stands.
//
// Used on the user-interface thread only. Relies on TCTDataSet and the
// connection found by DbName.
#pragma once

#include <memory>
#include <vector>

#include "CTDataSet.h"

// One row of the index catalogue: a key column of an index.
struct TCTIndexColumn {
  CTObjectname IndexName;
  std::int16_t IndexId = 0;
  std::int32_t Status = 0;
  CTObjectname ColumnName;
};

class TCTTable : public TCTDataSet {
 public:
  explicit TCTTable(TComponent* AOwner);
  ~TCTTable() override;

  // ---- Published properties ------------------------------------------------
  const CTObjectname& TableName() const { return FTableName; }
  // Keeps the first 30 characters, trimmed; an open dataset keeps the
  // table it was opened on until it closes.
  void SetTableName(const CTObjectname& value);
  const CTObjectname& IndexName() const { return FIndexName; }
  // Keeps the value (30 characters, untrimmed) and chooses the key at once.
  void SetIndexName(const CTObjectname& value);
  bool DefaultIndex() const { return FDefaultIndex; }
  void SetDefaultIndex(bool value) { FDefaultIndex = value; }
  bool CheckDups() const { return FCheckDups; }
  void SetCheckDups(bool value) { FCheckDups = value; }
  bool CachedUpdates() const { return FCachedUpdates; }
  void SetCachedUpdates(bool value) { FCachedUpdates = value; }
  TSortDirection SortDirection() const { return FSortDirection; }
  void SetSortDirection(TSortDirection value) { FSortDirection = value; }
  int GetFetchRows() const { return FFetchRows; }
  void SetFetchRows(int value) { FFetchRows = value; }

  // ---- What the last open found ------------------------------------------------
  const std::vector<TCTIndexColumn>& IndexList() const { return FIndexList; }
  const TStringList& IndexNames() const { return FIndexNames; }
  const TStringList& KeyFields() const { return FKeyFields; }
  int KeyCount() const { return FKeyCount; }
  // The table as every statement names it, fixed when the dataset opens.
  const String& QualifiedTableName() const { return FQualifiedName; }
  // The row cursor's SELECT as last built.
  String SelectText() const { return Trim(FSQL.Text()); }

  // True when exactly one row of the table matches the record's snapshot;
  // raises otherwise.
  bool CheckSingleRecord();

 protected:
  int GetRecordCount() override { return TCTDataSet::GetRecordCount(); }
  void InternalDelete() override;
  void InternalOpen() override;
  void WriteCachedRecord(PChar Buffer, int Index) override;
  void InsertCachedRecord(int Index, PChar Buffer) override;
  void OpenResultCursor(const String& SortWord) override;
  void SaveOldRecordForEdit() override;
  void SaveOldRecordForDelete() override;
  void ObtainColumns(const String& SQL) override;

  void ObtainIndexes();
  void ServerInsert();
  void ServerUpdate();
  void ServerDelete();

 private:
  class TStatement;
  struct TWriteTexts;

  void FixTableNames();
  String IndexQuery() const;
  String ColumnOf(const TField* Field) const;
  std::vector<TField*> DataFields() const;
  std::vector<TField*> WhereFields() const;
  void AddKeyConditions(TStatement& Sql, const char* KeyPrefix, const char* AllFieldsPrefix);
  void RunWrite(const TStatement& Sql, const TWriteTexts& Texts);
  void RollbackQuietly();
  // The rows the connection's last statement affected (@@rowcount); -1
  // when the server gives no count.
  int LastStatementRowCount();
  bool FieldChanged(TField* Field);
  void AddParam(const String& Name, TField* Field, const Variant& Value);
  bool IsDialect(int Index) const;

  CTObjectname FTableName;
  CTObjectname FIndexName;
  bool FDefaultIndex = true;
  bool FCheckDups = true;
  bool FCachedUpdates = false;

  std::vector<TCTIndexColumn> FIndexList;
  TStringList FIndexNames;
  TStringList FKeyFields;
  int FKeyCount = 0;
  String FOrderByFields;
  ShortString<2> FTableSep;
  String FQualifiedName;
  String FObjectName;
  // The column names of the data fields, by field number (index 0 unused).
  std::vector<String> FColumnNames;

  CS_COMMAND* FIndexCommand = nullptr;
  CS_COMMAND* FCountCommand = nullptr;
};
