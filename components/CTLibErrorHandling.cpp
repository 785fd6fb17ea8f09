// CTLibErrorHandling: reading, choosing, formatting, storing, showing and
// finishing a report of a connection's queued server messages, and the
// table of message targets by class.
//
// Every step that touches the user interface or a component (its events, a
// box, the message window) runs through Synchronize, which on the
// user-interface thread runs it at once and on a worker runs it there while
// the worker waits; an exception it raises comes back to the caller.
#include "CTLibErrorHandling.h"

#include <cstring>
#include <functional>
#include <memory>

#include "Forms.h"
#include "Graphics.h"
#include "Published.h"
#include "Thread.h"
#include "WinApi.h"
#include "u_ctlib_message.h"

namespace {

constexpr const char* CRLF = "\r\n";

// Never freed: a background run's query may still report while the
// program's static objects are being destroyed at exit.
TClassRows<TDbMessageTarget>& Targets() {
  static auto* table = new TClassRows<TDbMessageTarget>;
  return *table;
}

void OnUserInterface(std::function<void()> step) { TThread::Synchronize(nullptr, std::move(step)); }

void Fire(TNotifyEvent* event, TObject* sender) {
  if (event && *event) OnUserInterface([event, sender] { (*event)(sender); });
}

// The message window, created, filled, shown modally and freed. Its owner
// is looked up on the user-interface thread, where the forms live: a form
// read on a worker may be gone by the time the window is shown.
void ShowMessageWindow(const std::function<TComponent*()>& ownerOf, const String& caption, const String& text,
                       TColor panel) {
  OnUserInterface([&] {
    auto window = std::make_unique<Tf_ctlib_message>(ownerOf());
    window->SetCaption(caption);
    window->m_message->SetText(text);
    window->pn_bottom->SetColor(panel);
    window->ShowModal();
  });
}

void ShowBox(const String& text, const char* caption, UINT icon) {
  OnUserInterface([&] { MessageBoxA(GetActiveWindow(), text.c_str(), caption, icon); });
}

// Step 4.4 of a report: the first error of the queue.
void HandleError(CS_CONNECTION* connection, const CS_SERVERMSG& msg, const CS_CLIENTMSG& client,
                 const String& text, TObject* sender, const TDbMessageTarget* target,
                 bool raiseOnError, bool enhErr, bool showErr) {
  TDbMessageEvents events;
  if (target) {
    OnUserInterface([&] {
      target->StoreError(sender, text, msg);
      events = target->Events(sender);
    });
  }
  Fire(events.OnDbError, sender);
  ClearDiagMessages(connection, msg, client);

  if (showErr && enhErr) {
    OnUserInterface([] { MessageBeep(0); });
    ShowMessageWindow([] { return Screen->ActiveForm(); }, CTLibErrorCaption, text, CTLibErrorPanelColor);
  } else if (showErr && !raiseOnError) {
    ShowBox(text, CTLibErrorCaption, MB_ICONERROR);
  }
  Fire(events.AfterDbError, sender);

  if (!raiseOnError) return;
  if (!enhErr && showErr) DatabaseError(text);
  Abort();
}

}  // namespace

void RegisterDbMessageTarget(std::type_index SenderClass, TDbMessageTarget Target) {
  Targets().Enter(SenderClass, std::move(Target));
}

const TDbMessageTarget* FindDbMessageTarget(const TObject* Sender) { return Targets().Find(Sender); }

bool IsErrorNumber(CS_INT MsgNumber) {
  return MsgNumber >= 1000 && MsgNumber != 2409 && MsgNumber != 2401 && MsgNumber != 5701;
}

bool DbMessageCounts(const CS_SERVERMSG& Msg) {
  const CS_INT number = Msg.msgnumber;
  if (number == 2409 || number == 2401 || number == 5701) return false;
  return number >= 1000 || (Msg.severity > 3 && !Trim(FieldText(Msg.text)).empty());
}

String FormatDbError(const CS_SERVERMSG& Msg, bool WithLine) {
  String line;
  if (WithLine && Msg.msgnumber != 4002) line = "Line     : " + IntToStr(Msg.line) + CRLF;
  return "Server   : " + FieldText(Msg.svrname) + CRLF + "Message  : " + IntToStr(Msg.msgnumber) + CRLF +
         "Severity : " + IntToStr(Msg.severity) + CRLF + line + CRLF + FieldText(Msg.text);
}

void ClearDiagMessages(CS_CONNECTION* Connection, CS_SERVERMSG ServerMsg, CS_CLIENTMSG ClientMsg) {
  ct_diag(Connection, CS_CLEAR, CS_SERVERMSG_TYPE, CS_UNUSED, &ServerMsg);
  ct_diag(Connection, CS_CLEAR, CS_CLIENTMSG_TYPE, CS_UNUSED, &ClientMsg);
}

void ReportDbMessages(CS_CONNECTION* Connection, CS_SERVERMSG ServerMsg, CS_CLIENTMSG ClientMsg,
                      TObject* Sender, bool RaiseOnError, bool EnhErr, bool EnhMsg, bool ShowMsg,
                      bool ShowErr) {
  const TDbMessageTarget* target = FindDbMessageTarget(Sender);
  const bool withLine = target ? target->LineNumbers : true;

  // A queue whose count cannot be read counts as empty.
  CS_INT serverCount = 0;
  if (ct_diag(Connection, CS_STATUS, CS_SERVERMSG_TYPE, CS_UNUSED, &serverCount) != CS_SUCCEED) serverCount = 0;
  CS_INT clientCount = 0;
  if (ct_diag(Connection, CS_STATUS, CS_CLIENTMSG_TYPE, CS_UNUSED, &clientCount) != CS_SUCCEED) clientCount = 0;

  String list;
  for (CS_INT i = 1; i <= serverCount; ++i) {
    CS_SERVERMSG msg{};
    if (ct_diag(Connection, CS_GET, CS_SERVERMSG_TYPE, i, &msg) != CS_SUCCEED) continue;
    if (!DbMessageCounts(msg)) continue;
    if (msg.severity < DbErrorSeverity) {
      if (list.empty()) list = "Server   : " + FieldText(msg.svrname) + CRLF;
      list += FieldText(msg.text);
      continue;
    }
    HandleError(Connection, msg, ClientMsg, FormatDbError(msg, withLine), Sender, target, RaiseOnError,
                EnhErr, ShowErr);
    return;
  }

  ClearDiagMessages(Connection, ServerMsg, ClientMsg);
  if (Trim(list).empty()) return;

  TDbMessageEvents events;
  if (target) {
    OnUserInterface([&] {
      target->StoreMessage(Sender, list);
      events = target->Events(Sender);
    });
  }
  Fire(events.OnDbMessage, Sender);
  if (ShowMsg) {
    if (EnhMsg)
      ShowMessageWindow([] { return Application; }, CTLibMessageCaption, list, clBtnFace);
    else
      ShowBox(list, CTLibMessageCaption, MB_ICONINFORMATION);
  }
  Fire(events.AfterDbMessage, Sender);
}
