// The application object: the program's title, its handler of exceptions that
// reach the message loop, and the hook through which the windowing layer runs
// pending events.
//
// Application is created before main and freed after it; components created
// with it as owner (message windows, forms) are freed with it at the latest.
// An exception is shown through MessageBoxA (WinApi.h), so a test answers it
// with a TMessageBoxRecorder. Relies on Component.h and the win layer.
#pragma once

#include <functional>

#include "Component.h"

// A handler of exceptions that reach the application: the sender and the
// exception.
using TExceptionEvent = std::function<void(TObject* Sender, const Exception& E)>;

class TApplication : public TComponent {
 public:
  explicit TApplication(TComponent* owner);

  // The caption of the application's boxes; the program file's name without
  // its extension while none is set.
  String Title() const;
  void SetTitle(const String& value) { FTitle = value; }

  // Replaces the box of HandleException when assigned.
  TExceptionEvent OnException;

  // Handles the exception being caught; call it inside a catch block. EAbort
  // is swallowed without a word; any other exception goes to OnException when
  // assigned, else to ShowException. Other C++ exceptions are handled as an
  // Exception with their what() text. Outside a catch block it does nothing.
  void HandleException(TObject* Sender);

  // The box of an unhandled exception: its message, with a full stop added
  // when it does not end in one (or in another character up to '.'), under
  // the title, with MB_OK and MB_ICONSTOP.
  void ShowException(const Exception& E);

  // Runs the events waiting in the windowing layer's queue and returns. Runs
  // nothing until a windowing layer installs its pump.
  void ProcessMessages();

  // The windowing layer's way of running pending events for ProcessMessages;
  // an empty function removes it.
  void SetMessagePump(std::function<void()> pump) { FMessagePump = std::move(pump); }

 private:
  String FTitle;
  std::function<void()> FMessagePump;
};

// The application object of the program.
extern TApplication* const Application;
