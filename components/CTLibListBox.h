// TCTLibListBox: a list box that fills itself from one SELECT run through a
// temporary TCTLibQuery on the connection named by DbName. Each row becomes
// one line of every column's text joined by TAB, under an optional header
// of the column names; the list's horizontal extent follows the widest
// line, and AutoSize widens the control to the longest column-1 value.
//
// A fill never opens a connection: on a closed one Execute returns 0 and
// changes nothing. Runs on the user-interface thread. Relies on TCTLibQuery,
// TCTLibDatabase and the platform's list box.
#pragma once

#include "CTlib_Components.h"
#include "StdCtrls.h"
#include "libct.h"

class TCTLibListBox : public TListBox {
 public:
  explicit TCTLibListBox(TComponent* AOwner);
  ~TCTLibListBox() override;
  // Names the control, then enters ListBoxList.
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
  bool ShowHeader() const { return FShowHeader; }
  void SetShowHeader(bool value) { FShowHeader = value; }
  // Stores the value; on: the extent becomes the widest measured line; off:
  // no extent, the list scrolled to its left edge.
  bool HorizontalScrollbar() const { return FHorizontalScrollbar; }
  void SetHorizontalScrollbar(bool value);
  // Setting it true with an Sql of 2 characters or more fills the list.
  bool DesignActive() const { return FDesignActive; }
  void SetDesignActive(bool value);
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

  TBeforeExecEvent BeforeExec;
  TAfterExecEvent AfterExec;
  TOnItemAddEvent OnItemAdd;
  TOnDbErrorEvent OnDbError;
  TAfterDbErrorEvent AfterDbError;
  TOnDbMessageEvent OnDbMessage;
  TAfterDbMessageEvent AfterDbMessage;

  // ---- Filling -------------------------------------------------------------
  // Fills the list: 0 when the connection is not open, else the result of
  // the query's Execute.
  int Execute();
  // Empties the items; with HorizontalScrollbar on also forgets the widest
  // line and removes the extent.
  void Clear() override;
  // Sql := the text of the file, its lines kept as lines (ReadSqlFile); a
  // file that cannot be read raises EInOutError and leaves Sql empty.
  void LoadSqlFromFile(const String& FileName);
  // The width in pixels of Line followed by "X", in the control's font.
  int ItemExtent(const String& Line);

  // The line of the last row added, and whether the last fill read rows.
  const String& CurrValue() const { return FCurrValue; }
  bool RowsReturned() const { return FRowsReturned; }

  // ---- What the fill's query reports -------------------------------------
  const String& ErrorText() const { return FErrorText; }
  void SetErrorText(const String& value) { FErrorText = value; }
  const String& MessageText() const { return FMessageText; }
  void SetMessageText(const String& value) { FMessageText = value; }
  const CS_SERVERMSG& ServerMsg() const { return FServerMsg; }
  void SetServerMsg(const CS_SERVERMSG& value) { FServerMsg = value; }

 private:
  void Measure(TWidestText& Widest, const String& Line);
  // FMaxExtent := the widest line of the fill when that is at least as wide.
  void TakeWidest(const TWidestText& Widest);

  String FSql;
  CTObjectname FDbName;
  CTObjectname FTableName;
  CTObjectname FFieldName;
  bool FShowHeader = false;
  bool FHorizontalScrollbar = true;
  bool FDesignActive = false;
  bool FAutoSize = false;
  bool FTrimResults = false;
  bool FMonitor = false;
  TMsgDialogs FMsgDialogs;
  TShowDbMessages FShowDbMessages{smDbMsg, smDbErr};
  AboutString FAbout;

  String FCurrValue;
  bool FRowsReturned = false;
  int FMaxExtent = 0;
  String FErrorText;
  String FMessageText;
  CS_SERVERMSG FServerMsg{};
};
