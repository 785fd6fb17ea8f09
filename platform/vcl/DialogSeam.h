// The seam through which a test stands in for the user of every modal form,
// message box, open, save and print dialog, and reads what was shown.
//
// While a TDialogRecorder lives, ShowModal shows the form (its window exists
// when windows can be made), then calls the recorder's answer with it; the
// answer may type into the form's controls, press keys (SendKey) and return
// the modal result (or 0 to leave the result the form's own; a form still
// without one ends with mrCancel, as if its window were closed). A message
// box raised through the windowing system's box (installed by
// Application->Initialize) is answered on the user-interface thread, and an
// open, save or print dialog gets its answer in place of the toolkit's
// dialog; a pop-up menu is handed to the answer instead of opening.
// Recorders nest: the newest one answers. Relies on Forms.h.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "Forms.h"
#include "MessageBoxSeam.h"

class TCommonDialog;
class TPopupMenu;

enum TDialogKind { dkModalForm, dkMessageBox, dkOpenDialog, dkSaveDialog, dkPrintDialog, dkPopupMenu };

// What was shown.
struct TDialogRequest {
  TDialogKind Kind = dkModalForm;
  TCustomForm* Form = nullptr;      // a modal form, live while it is answered
  TCommonDialog* Dialog = nullptr;  // an open, save or print dialog, live while answered
  TPopupMenu* Menu = nullptr;       // a pop-up menu, live while answered (the answer may
                                    // click one of its items)
  int X = 0;                        // where the pop-up menu opens, on the screen
  int Y = 0;
  TMessageBoxRequest Box;           // a message box
  String Caption;                   // the form's caption, the dialog's title or the box's
  String ClassName;                 // the form's or the dialog's class
  std::thread::id Thread;           // where it was shown
};

struct TDialogRecord : TDialogRequest {
  int Result = 0;  // the modal result, the button, or 1 (confirmed) / 0
};

class TDialogRecorder {
 public:
  // Returns the modal result, the message-box button, or for a file or print
  // dialog non-zero to confirm (after setting the dialog's FileName, ...).
  using TAnswer = std::function<int(TDialogRequest& request)>;

  TDialogRecorder();
  ~TDialogRecorder();
  TDialogRecorder(const TDialogRecorder&) = delete;
  TDialogRecorder& operator=(const TDialogRecorder&) = delete;

  // Until set: a modal form keeps its own result (mrCancel when none), a box
  // gets its default button, a dialog is cancelled.
  void SetAnswer(TAnswer answer);
  std::vector<TDialogRecord> Records() const;
  void Clear();

  // Used by the forms, dialogs and the windowing system's message box.
  int Answer(TDialogRequest& request, int unanswered);

 private:
  mutable std::mutex FLock;
  TAnswer FAnswer;
  std::vector<TDialogRecord> FRecords;
  TDialogRecorder* FPrevious = nullptr;
};

// The newest live recorder, or null.
TDialogRecorder* CurrentDialogRecorder();

// For ShowModal: the recorder's answer for the shown form, or nothing when no
// recorder lives.
std::optional<int> AnswerModalForm(TCustomForm& form);

// Presses a key on the control's window as the keyboard would (Enter,
// Escape, Tab, a letter, which types it: 'A' for a), for a test's answer.
void SendKey(TWinControl& control, Word key, bool shift = false);
