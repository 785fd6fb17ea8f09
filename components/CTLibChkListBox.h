// TCTLibChkListBox: a check-list box that carries the query properties of
// the bound lists but never runs its SQL: its query properties and run
// events are stored only. What it does have is the horizontal extent of
// the list box (a measured width that only Clear changes, so it stays 0)
// and LoadSqlFromFile. Like the other bound lists it is a query owner: a
// query the program creates with the box as owner copies its message texts
// and server message into it. Relies on the platform's check-list box.
#pragma once

#include "CTlib_Components.h"
#include "CheckLst.h"
#include "libct.h"

class TCTLibChkListBox : public TCheckListBox {
 public:
  explicit TCTLibChkListBox(TComponent* AOwner);
  ~TCTLibChkListBox() override;
  // Names the control, then enters ChkListBoxList.
  void SetName(const String& NewName) override;

  // ---- Published properties, stored only ---------------------------------
  const String& Sql() const { return FSql; }
  void SetSql(const String& value) { FSql = value; }
  const CTObjectname& DbName() const { return FDbName; }
  void SetDbName(const CTObjectname& value) { FDbName = value; }
  const CTObjectname& TableName() const { return FTableName; }
  void SetTableName(const CTObjectname& value) { FTableName = value; }
  const CTObjectname& FieldName() const { return FFieldName; }
  void SetFieldName(const CTObjectname& value) { FFieldName = value; }
  const CTObjectname& CheckFieldName() const { return FCheckFieldName; }
  void SetCheckFieldName(const CTObjectname& value) { FCheckFieldName = value; }
  const String& CheckValue() const { return FCheckValue; }
  void SetCheckValue(const String& value) { FCheckValue = value; }
  bool AutoSize() const { return FAutoSize; }
  void SetAutoSize(bool value) { FAutoSize = value; }
  bool TrimResults() const { return FTrimResults; }
  void SetTrimResults(bool value) { FTrimResults = value; }
  bool Monitor() const { return FMonitor; }
  void SetMonitor(bool value) { FMonitor = value; }
  TMsgDialogs MsgDialogs() const { return FMsgDialogs; }
  void SetMsgDialogs(TMsgDialogs value) { FMsgDialogs = value; }
  TShowDbMessages ShowDbMessages() const { return FShowDbMessages; }
  void SetShowDbMessages(TShowDbMessages value) { FShowDbMessages = value; }
  const AboutString& About() const { return FAbout; }
  void SetAbout(const AboutString& value) { FAbout = value; }

  // ---- The list's own behaviour ------------------------------------------
  // On: the extent becomes the measured width; off: no extent, the list
  // scrolled to its left edge.
  bool HorizontalScrollbar() const { return FHorizontalScrollbar; }
  void SetHorizontalScrollbar(bool value);
  // Empties the items; with HorizontalScrollbar on also resets the measured
  // width and removes the extent.
  void Clear() override;
  // Sql := the text of the file, its lines kept as lines (ReadSqlFile); a
  // file that cannot be read raises EInOutError and leaves Sql empty.
  void LoadSqlFromFile(const String& FileName);

  // ---- What a query it owns reports ---------------------------------------
  const String& ErrorText() const { return FErrorText; }
  void SetErrorText(const String& value) { FErrorText = value; }
  const String& MessageText() const { return FMessageText; }
  void SetMessageText(const String& value) { FMessageText = value; }
  const CS_SERVERMSG& ServerMsg() const { return FServerMsg; }
  void SetServerMsg(const CS_SERVERMSG& value) { FServerMsg = value; }

  // Never fired.
  TBeforeExecEvent BeforeExec;
  TAfterExecEvent AfterExec;
  TOnItemAddEvent OnItemAdd;
  TOnDbErrorEvent OnDbError;
  TAfterDbErrorEvent AfterDbError;
  TOnDbMessageEvent OnDbMessage;
  TAfterDbMessageEvent AfterDbMessage;

 private:
  String FSql;
  CTObjectname FDbName;
  CTObjectname FTableName;
  CTObjectname FFieldName;
  CTObjectname FCheckFieldName;
  String FCheckValue;
  bool FAutoSize = false;
  bool FTrimResults = false;
  bool FMonitor = false;
  TMsgDialogs FMsgDialogs;
  TShowDbMessages FShowDbMessages{smDbMsg, smDbErr};
  AboutString FAbout;
  bool FHorizontalScrollbar = true;
  int FMaxExtent = 0;
  String FErrorText;
  String FMessageText;
  CS_SERVERMSG FServerMsg{};
};
