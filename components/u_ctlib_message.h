// u_ctlib_message: Tf_ctlib_message, the window in which message reporting
// shows a server error or the collected informational messages. The text
// sits in a fixed-pitch, non-wrapping, scrollable text area; a tool bar
// copies the selection, selects the whole text or prints it; OK, Escape,
// the close box or switching to another window closes it.
//
// The reporter creates one window per text (with an owner), sets its
// caption, the text of m_message and the colour of pn_bottom, shows it
// modally and frees it; all of this on the user-interface thread. Built from
// its compiled resource (u_ctlib_message.dfm). Relies on the vcl forms,
// controls, clipboard and printer.
#pragma once

#include "ComCtrls.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "ImgList.h"
#include "StdCtrls.h"

// The title of the print job of the message text.
constexpr const char* CTLibMessagePrintTitle = "Halvetta - CT-Library message";

class Tf_ctlib_message : public TForm {
 public:
  // Builds the window from its resource; EReadError when the resource lacks
  // one of the components below.
  explicit Tf_ctlib_message(TComponent* AOwner);

  TToolBar* ToolBar1 = nullptr;
  TToolButton* btn_copy = nullptr;
  TToolButton* btn_selectall = nullptr;
  TToolButton* btn_print = nullptr;
  TPanel* pn_bottom = nullptr;
  TButton* btn_close = nullptr;
  TRichEdit* m_message = nullptr;
  TImageList* il_msgs = nullptr;

  // OK: closes the window.
  void btn_closeClick(TObject* Sender);
  // The window lost activation: closes it, as OK would.
  void FormDeactivate(TObject* Sender);
  // Copies the selection of m_message to the clipboard; with nothing
  // selected the clipboard keeps what it holds.
  void btn_copyClick(TObject* Sender);
  // Selects the whole text of m_message.
  void btn_selectallClick(TObject* Sender);
  // Prints the text of m_message as the job CTLibMessagePrintTitle.
  void btn_printClick(TObject* Sender);
  // The text area hands the focus on to btn_close at once, so its text is
  // neither edited nor selected from the keyboard.
  void m_messageEnter(TObject* Sender);

 private:
  template <class T>
  T* Member(const char* name);
};
