// CTLibErrorHandling: the one routine that reads a connection's queue of
// inline diagnostics for every component (ReportDbMessages), the emptying of
// both queues (ClearDiagMessages), the number test used in choosing
// messages (IsErrorNumber), and the table of rows by class (TClassRows) that
// the message targets and the query's owners are kept in.
//
// Where the texts of a report go, and whose message events fire, depends on
// the sender's exact class (its typeid). Each component class that reports
// enters its own row in the table of message targets when its unit is
// loaded (RegisterDbMessageTarget); a sender of a class without a row has nothing
// stored and no event fired, and is shown and raised all the same.
//
// Boxes, the message window and the events run on the user-interface thread
// (through Synchronize) while a calling worker waits. Relies on libct's
// ct_diag, the message window Tf_ctlib_message and the win layer's boxes.
#pragma once

#include <cassert>
#include <functional>
#include <map>
#include <mutex>
#include <typeindex>
#include <typeinfo>
#include <utility>

#include "CTlib_Components.h"
#include "libct.h"

// The severity from which a server message is an error.
inline constexpr CS_INT DbErrorSeverity = 11;

// Captions of what the reporting shows.
inline constexpr const char* CTLibErrorCaption = "CT-Library error";
inline constexpr const char* CTLibMessageCaption = "CT-Library message";

// The colour of the message window's bottom panel for an error (red 153,
// green 6, blue 57).
inline constexpr int CTLibErrorPanelColor = 0x00390699;

// A table of rows by the exact class (typeid) of an object, as the tables of
// message targets and of query owners keep them. Rows are entered while
// units load and never removed, so a row found stays valid after the lock is
// released.
template <class Row>
class TClassRows {
 public:
  // Enters the row of a class. A class registers once: a row another thread
  // may be reading is never replaced, so a second entry keeps the first.
  void Enter(std::type_index Class, Row Target) {
    std::lock_guard lock(FLock);
    [[maybe_unused]] const bool entered = FRows.try_emplace(Class, std::move(Target)).second;
    assert(entered && "a class enters its row once");
  }
  // The row of the object's exact class, or null for a class without one
  // (and for no object).
  template <class Object>
  const Row* Find(const Object* Of) {
    if (!Of) return nullptr;
    std::lock_guard lock(FLock);
    auto row = FRows.find(std::type_index(typeid(*Of)));
    return row == FRows.end() ? nullptr : &row->second;
  }

 private:
  std::mutex FLock;
  std::map<std::type_index, Row> FRows;
};

// The four message events of a sender; a null pointer is an event the class
// does not have.
struct TDbMessageEvents {
  TOnDbErrorEvent* OnDbError = nullptr;
  TAfterDbErrorEvent* AfterDbError = nullptr;
  TOnDbMessageEvent* OnDbMessage = nullptr;
  TAfterDbMessageEvent* AfterDbMessage = nullptr;
};

// One row of the table of message targets: what a sender of the class keeps
// of a report and which events it has. The sender handed to each function is
// of the row's exact class.
struct TDbMessageTarget {
  // Whether an error text of this class carries its line-number line.
  bool LineNumbers = true;
  std::function<void(TObject* Sender, const String& Text, const CS_SERVERMSG& Msg)> StoreError;
  std::function<void(TObject* Sender, const String& Text)> StoreMessage;
  std::function<TDbMessageEvents(TObject* Sender)> Events;
};

// Enters the row of a class, once per class; a second entry keeps the
// first. Called while units load, before any report runs.
void RegisterDbMessageTarget(std::type_index SenderClass, TDbMessageTarget Target);
// The row of the sender's exact class, or null for a class without one (and
// for no sender).
const TDbMessageTarget* FindDbMessageTarget(const TObject* Sender);

// The row of a class T that has the setters SetErrorText(String),
// SetServerMsg(CS_SERVERMSG) and SetMessageText(String) and the event members
// OnDbError, AfterDbError, OnDbMessage and AfterDbMessage.
template <class T>
TDbMessageTarget DbMessageTargetOf(bool LineNumbers) {
  TDbMessageTarget target;
  target.LineNumbers = LineNumbers;
  target.StoreError = [](TObject* sender, const String& text, const CS_SERVERMSG& msg) {
    T& component = dynamic_cast<T&>(*sender);
    component.SetErrorText(text);
    component.SetServerMsg(msg);
  };
  target.StoreMessage = [](TObject* sender, const String& text) {
    dynamic_cast<T&>(*sender).SetMessageText(text);
  };
  target.Events = [](TObject* sender) {
    T& component = dynamic_cast<T&>(*sender);
    return TDbMessageEvents{&component.OnDbError, &component.AfterDbError, &component.OnDbMessage,
                            &component.AfterDbMessage};
  };
  return target;
}

// True when MsgNumber is 1000 or more and none of 2409, 2401 and 5701.
bool IsErrorNumber(CS_INT MsgNumber);

// Whether ReportDbMessages counts a server message: its number is none of
// 2409, 2401 and 5701, and either the number is 1000 or more or the severity
// is above 3 and the text, trimmed, is not empty.
bool DbMessageCounts(const CS_SERVERMSG& Msg);

// The error text of a server message: the server, number and severity lines,
// the line-number line when WithLine is on (never for message 4002), a line
// break and the server's text.
String FormatDbError(const CS_SERVERMSG& Msg, bool WithLine);

// Clears the server-message and then the client-message queue of the
// connection; results are ignored and the records are not changed.
void ClearDiagMessages(CS_CONNECTION* Connection, CS_SERVERMSG ServerMsg, CS_CLIENTMSG ClientMsg);

// Reads the connection's queued server messages (client messages are only
// counted and cleared): stops at the first error, stores its text on the
// Sender, fires its events, shows it by EnhErr and ShowErr, then raises
// EDatabaseError, aborts silently (EAbort) or returns, by RaiseOnError;
// without an error, stores and shows the collected informational texts by
// EnhMsg and ShowMsg. Both queues are empty afterwards unless an event
// handler raised. The records passed are only scratch copies.
void ReportDbMessages(CS_CONNECTION* Connection, CS_SERVERMSG ServerMsg, CS_CLIENTMSG ClientMsg,
                      TObject* Sender, bool RaiseOnError, bool EnhErr, bool EnhMsg, bool ShowMsg,
                      bool ShowErr);
