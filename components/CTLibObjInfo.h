// TCTLibObjInfo: answers about a server's catalogue. Which databases,
// objects of a type, users, groups, datatypes, segments and indexes exist,
// which columns make up an index, the source text of a procedure, view,
// trigger, default or rule, and a table as a CREATE TABLE statement. Each
// answer comes from one or two catalogue statements run through an internal
// TCTLibQuery made for the call on the connection named by DbName.
//
// List answers are returned in Items, which the component owns: each list
// operation clears it first (after its DbName check), so callers read or
// copy it before the next call. Text put into a statement stays one text
// literal (single quotes doubled) or, for a table name, must read as a
// plain name of at most three parts.
//
// Everything runs on the caller's thread. Relies on TCTLibBase, TCTLibQuery
// and TCTLibDatabase (for the dialect, Rdbms).
#pragma once

#include <memory>

#include "CTLibBase.h"
#include "Classes.h"
#include "libct.h"

// S followed by as many Ch as make it Width characters long; S unchanged
// when it has Width characters or more.
String PadRight(const String& S, char Ch, int Width);

// Whether a table name may stand in a statement as a name: one to three
// parts joined by dots, each of letters (bytes from 0x80 up included),
// digits and _ # @ $, where only a middle part may be empty.
bool IsTableNameAccepted(std::string_view Name);

class TCTLibObjInfo : public TCTLibBase {
 public:
  explicit TCTLibObjInfo(TComponent* AOwner);
  ~TCTLibObjInfo() override;

  TStringList* GetDatabases();
  // The type code is the argument's first 2 characters, upper-cased and
  // trimmed.
  TStringList* GetObjects(const ShortString<2>& ObjType);
  TStringList* GetUsers();
  TStringList* GetGroups();
  TStringList* GetSystemTypes();
  TStringList* GetUserTypes();
  TStringList* GetSegments();
  // Each entry: the table name, a dot and the index name.
  TStringList* GetIndexes();
  // IndexName as GetIndexes gives it; the key columns in key order.
  TStringList* GetIndexColumns(const String& IndexName);
  TStringList* GetTableDDL(const ShortString<60>& TableName);
  // Raises ECTLibException for an object that is none of a procedure,
  // view, trigger, default or rule.
  void GetObjectText(const ShortString<60>& ObjName, String& Text);

  const CS_SERVERMSG& ServerMsg() const { return FServerMsg; }
  void SetServerMsg(const CS_SERVERMSG& value) { FServerMsg = value; }

 private:
  std::unique_ptr<TCTLibQuery> NewQuery(bool TrimResults);
  bool IsSqlAnywhere() const;
  TStringList* RunList(const String& Statement, bool TraceAfterExecute = false);
  String ColumnLine(const TCTLibQuery& Query, int Index) const;

  std::unique_ptr<TStringList> FItems;
  CS_SERVERMSG FServerMsg{};
};
