// The message window. See u_ctlib_message.h.
#include "u_ctlib_message.h"

#include "Published.h"

namespace {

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
T* Tf_ctlib_message::Part(const char* name) {
  auto* part = dynamic_cast<T*>(FindComponent(name));
  if (!part) throw EReadError(String("The message window has no component ") + name);
  return part;
}

Tf_ctlib_message::Tf_ctlib_message(TComponent* AOwner) : TForm(AOwner) {
  ReadFormResource();
  ToolBar1 = Part<TToolBar>("ToolBar1");
  btn_copy = Part<TToolButton>("btn_copy");
  btn_selectall = Part<TToolButton>("btn_selectall");
  btn_print = Part<TToolButton>("btn_print");
  pn_bottom = Part<TPanel>("pn_bottom");
  btn_close = Part<TButton>("btn_close");
  m_message = Part<TRichEdit>("m_message");
  il_msgs = Part<TImageList>("il_msgs");
}

void Tf_ctlib_message::btn_closeClick(TObject*) { Close(); }

void Tf_ctlib_message::FormDeactivate(TObject*) { Close(); }

void Tf_ctlib_message::btn_copyClick(TObject*) { m_message->CopyToClipboard(); }

void Tf_ctlib_message::btn_selectallClick(TObject*) { m_message->SelectAll(); }

void Tf_ctlib_message::btn_printClick(TObject*) { m_message->Print(CTLibMessagePrintTitle); }

void Tf_ctlib_message::m_messageEnter(TObject*) { btn_close->SetFocus(); }
