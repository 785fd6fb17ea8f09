// TApplication: the title, the exception handler and the message pump hook.
#include "Forms.h"

#include <cerrno>
#include <exception>

#include "WinApi.h"

namespace {

// The object behind Application. Constructed before main by this file's
// static initialisation; code that runs in other files' static initialisers
// must not use Application.
TApplication TheApplication(nullptr);

}  // namespace

TApplication* const Application = &TheApplication;

TApplication::TApplication(TComponent* owner) : TComponent(owner) {}

String TApplication::Title() const {
  if (!FTitle.empty()) return FTitle;
  String name = program_invocation_short_name;
  auto dot = name.rfind('.');
  return dot == String::npos || dot == 0 ? name : name.substr(0, dot);
}

void TApplication::HandleException(TObject* Sender) {
  std::exception_ptr current = std::current_exception();
  if (!current) return;
  try {
    std::rethrow_exception(current);
  } catch (const EAbort&) {
    // The silent exception: whoever raised it has told the user already.
  } catch (const Exception& e) {
    if (OnException)
      OnException(Sender, e);
    else
      ShowException(e);
  } catch (const std::exception& e) {
    Exception wrapped(e.what());
    if (OnException)
      OnException(Sender, wrapped);
    else
      ShowException(wrapped);
  } catch (...) {
    Exception wrapped("Unknown exception");
    if (OnException)
      OnException(Sender, wrapped);
    else
      ShowException(wrapped);
  }
}

void TApplication::ShowException(const Exception& E) {
  String text = E.Message();
  // The platform ends the sentence for the user unless it ends in a full stop
  // or another mark that needs none.
  if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
  MessageBoxA(nullptr, text.c_str(), Title().c_str(), MB_OK | MB_ICONSTOP);
}

void TApplication::ProcessMessages() {
  if (FMessagePump) FMessagePump();
}
