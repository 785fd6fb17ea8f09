// The message window. See u_ctlib_message.h.
#include "u_ctlib_message.h"

#include "Published.h"

namespace {

// Registers the window class and its six handler names at static initialisation, before any window
// is read from its resource.
[[maybe_unused]] const bool kRegistered = [] {
  RegisterClass<Tf_ctlib_message, TForm>("Tf_ctlib_message")
      .Method("btn_closeClick", &Tf_ctlib_message::btn_closeClick)
      .Method("FormDeactivate", &Tf_ctlib_message::FormDeactivate)
      .Method("btn_copyClick", &Tf_ctlib_message::btn_copyClick)
      .Method("btn_selectallClick", &Tf_ctlib_message::btn_selectallClick)
      .Method("btn_printClick", &Tf_ctlib_message::btn_printClick)
      .Method("m_messageEnter", &Tf_ctlib_message::m_messageEnter);
  return true;
}();

}  // namespace

template <class T>
T* Tf_ctlib_message::Member(const char* name) {
  // A component that is missing or of another type ends construction with EReadError, so a built
  // window has all eight fields set.
  auto* member = dynamic_cast<T*>(FindComponent(name));
  if (!member) throw EReadError(String("The message window has no component ") + name);
  return member;
}

Tf_ctlib_message::Tf_ctlib_message(TComponent* AOwner) : TForm(AOwner) {
  // The resource is read first; the lookups find only what it created.
  ReadFormResource();
  ToolBar1 = Member<TToolBar>("ToolBar1");
  btn_copy = Member<TToolButton>("btn_copy");
  btn_selectall = Member<TToolButton>("btn_selectall");
  btn_print = Member<TToolButton>("btn_print");
  pn_bottom = Member<TPanel>("pn_bottom");
  btn_close = Member<TButton>("btn_close");
  m_message = Member<TRichEdit>("m_message");
  il_msgs = Member<TImageList>("il_msgs");
}

void Tf_ctlib_message::btn_closeClick(TObject*) { Close(); }

// Losing activation closes the window, so switching to another window ends it just as OK does.
void Tf_ctlib_message::FormDeactivate(TObject*) { Close(); }

void Tf_ctlib_message::btn_copyClick(TObject*) { m_message->CopyToClipboard(); }

void Tf_ctlib_message::btn_selectallClick(TObject*) { m_message->SelectAll(); }

void Tf_ctlib_message::btn_printClick(TObject*) { m_message->Print(CTLibMessagePrintTitle); }

// Each time the text area receives the focus, it passes it straight on to btn_close.
void Tf_ctlib_message::m_messageEnter(TObject*) { btn_close->SetFocus(); }
