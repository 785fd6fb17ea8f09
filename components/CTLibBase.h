// TCTLibBase: what the catalogue component and the built-in-functions
// component share. It names the connection their internal queries run on
// (DbName, kept in 60 characters and cut to 30 where a connection is looked
// up), holds the message settings and message events that every internal
// query is given before it runs, the monitor switch, and the trace of a line
// to the SQL monitor with the owner's window.
//
// The class enters no registry and talks to no server itself. Relies on
// TCTLibQuery (the internal queries it sets up) and the monitor feed.
#pragma once

#include "CTlib_Components.h"
#include "Component.h"

class TCTLibQuery;

// The DbName of the catalogue and built-in-functions components.
using CTBaseObjectname = ShortString<60>;

class TCTLibBase : public TComponent {
 public:
  // ShowDbMessages starts as [smDbMsg, smDbErr].
  explicit TCTLibBase(TComponent* AOwner);
  ~TCTLibBase() override;

  // ---- Published properties ----------------------------------------------
  const CTBaseObjectname& DbName() const { return FDbName; }
  void SetDbName(const CTBaseObjectname& value) { FDbName = value; }
  bool Monitor() const { return FMonitor; }
  void SetMonitor(bool value) { FMonitor = value; }
  TMsgDialogs MsgDialogs() const { return FMsgDialogs; }
  void SetMsgDialogs(TMsgDialogs value) { FMsgDialogs = value; }
  TShowDbMessages ShowDbMessages() const { return FShowDbMessages; }
  void SetShowDbMessages(TShowDbMessages value) { FShowDbMessages = value; }
  const AboutString& About() const { return FAbout; }
  void SetAbout(const AboutString& value) { FAbout = value; }

  TOnDbErrorEvent OnDbError;
  TAfterDbErrorEvent AfterDbError;
  TOnDbMessageEvent OnDbMessage;
  TAfterDbMessageEvent AfterDbMessage;

  // ---- What the internal queries report ----------------------------------
  const String& ErrorText() const { return FErrorText; }
  void SetErrorText(const String& value) { FErrorText = value; }
  const String& MessageText() const { return FMessageText; }
  void SetMessageText(const String& value) { FMessageText = value; }

  // With Monitor on and an owner, sends Text to the SQL monitor with the
  // owner's window (made when the owner is a form without one yet), else 0.
  void MonitorTrace(const String& Text);

 protected:
  // The connection name as a connection is looked up by: its first 30
  // characters.
  CTObjectname LookupName() const { return CTObjectname(FDbName.str()); }
  // Hands the message settings and events to a query: the sets through the
  // query's setters, the four events copied.
  void HandOnMessageSettings(TCTLibQuery& Query) const;

 private:
  CTBaseObjectname FDbName;
  bool FMonitor = false;
  TMsgDialogs FMsgDialogs;
  TShowDbMessages FShowDbMessages;
  AboutString FAbout;
  String FErrorText;
  String FMessageText;
};
