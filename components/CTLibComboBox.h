// TCTLibComboBox: a combo box that fills its items from column 1 of one
// SELECT run through a temporary TCTLibQuery on the connection named by
// DbName. A fill never opens a connection: on a closed one Execute returns
// 0 and changes nothing. Runs on the user-interface thread. Relies on
// TCTLibQuery, TCTLibDatabase and the platform's combo box.
#pragma once

#include "CTlib_Components.h"
#include "StdCtrls.h"
#include "libct.h"

class TCTLibComboBox : public TComboBox {
 public:
  explicit TCTLibComboBox(TComponent* AOwner);
  ~TCTLibComboBox() override;
  // Names the control, then enters ComboBoxList.
  void SetName(const String& NewName) override;

  // ---- Published properties ----------------------------------------------
  const String& Sql() const { return FSql; }
  void SetSql(const String& value) { FSql = value; }
  const CTObjectname& DbName() const { return FDbName; }
  void SetDbName(const CTObjectname& value) { FDbName = value; }
  const CTObjectname& TableName() const { return FTableName; }
  void SetTableName(const CTObjectname& value) { FTableName = value; }
  // A column list of the generated SELECT, as the program writes it.
  const CTObjectname& FieldName() const { return FFieldName; }
  void SetFieldName(const CTObjectname& value) { FFieldName = value; }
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
  // Set by each fill to whether its query read rows.
  bool RowsReturned() const { return FRowsReturned; }
  void SetRowsReturned(bool value) { FRowsReturned = value; }
  // Column 1 of the last row added; published, read only.
  const String& CurrValue() const { return FCurrValue; }
  // The combo box's current text; published, read only.
  const String& Value() const { return Text(); }
  const AboutString& About() const { return FAbout; }
  void SetAbout(const AboutString& value) { FAbout = value; }

  TBeforeExecEvent BeforeExec;
  TAfterExecEvent AfterExec;
  TOnItemAddEvent OnItemAdd;
  TOnDbErrorEvent OnDbError;
  TAfterDbErrorEvent AfterDbError;
  TOnDbMessageEvent OnDbMessage;
  TAfterDbMessageEvent AfterDbMessage;

  // Fills the items: 0 when the connection is not open, else the result of
  // the query's Execute.
  int Execute();
  // Sql := the text of the file, its lines kept as lines (ReadSqlFile); a
  // file that cannot be read raises EInOutError and leaves Sql empty.
  void LoadSqlFromFile(const String& FileName);

  // ---- What the fill's query reports -------------------------------------
  const String& ErrorText() const { return FErrorText; }
  void SetErrorText(const String& value) { FErrorText = value; }
  const String& MessageText() const { return FMessageText; }
  void SetMessageText(const String& value) { FMessageText = value; }
  const CS_SERVERMSG& ServerMsg() const { return FServerMsg; }
  void SetServerMsg(const CS_SERVERMSG& value) { FServerMsg = value; }

 private:
  String FSql;
  CTObjectname FDbName;
  CTObjectname FTableName;
  CTObjectname FFieldName;
  bool FAutoSize = false;
  bool FTrimResults = false;
  bool FMonitor = false;
  TMsgDialogs FMsgDialogs;
  TShowDbMessages FShowDbMessages{smDbMsg, smDbErr};
  bool FRowsReturned = false;
  String FCurrValue;
  AboutString FAbout;
  String FErrorText;
  String FMessageText;
  CS_SERVERMSG FServerMsg{};
};
