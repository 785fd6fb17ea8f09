// The monitor feed's sender and the window of an owner control. The text
// buffer is made for each line and freed when the message returns, so
// concurrent senders share nothing; a control's window handle is given on
// the user-interface thread through Synchronize.
#include "CTLibMonitor.h"

#include <cstring>
#include <vector>

#include "Forms.h"
#include "Thread.h"

void SendToMonitor(HWND SenderWnd, const String& Text) noexcept {
  try {
    HWND monitor = FindWindow(MonitorWindowClass, MonitorWindowCaption);
    if (!monitor) return;
    // A line the window layer would refuse anyway is not copied first.
    if (Text.size() >= MaxCopyDataSize) return;
    const DWORD count = static_cast<DWORD>(Text.size() + 1);
    std::vector<char> buffer(count, '\0');
    const void* zero = std::memchr(Text.data(), '\0', Text.size());
    std::size_t kept = zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - Text.data()) : Text.size();
    std::memcpy(buffer.data(), Text.data(), kept);
    COPYDATASTRUCT record{MonitorFeedTag, count, buffer.data()};
    SendMessage(monitor, WM_COPYDATA, reinterpret_cast<WPARAM>(SenderWnd), reinterpret_cast<LPARAM>(&record));
  } catch (...) {
    // The feed never disturbs the component that traces.
  }
}

void MonitorTraceLine(bool Monitor, const TComponent* Owner, const std::function<HWND()>& OwnerWindow,
                      const String& Text) noexcept {
  if (!Monitor || !Owner) return;
  HWND sender = nullptr;
  try {
    if (OwnerWindow) sender = OwnerWindow();
  } catch (...) {
    return;  // no window for the owner: the line is dropped, as any failed send
  }
  SendToMonitor(sender, Text);
}

HWND FormWindowOf(TComponent* Owner) {
  auto* control = dynamic_cast<TWinControl*>(Owner);
  if (!control) return nullptr;
  // Windows are made and published on the user-interface thread only, and
  // never for a control that is being freed.
  if (!control->Handle() && !control->ComponentState().Contains(csDestroying))
    TThread::Synchronize(nullptr, [control] { control->HandleNeeded(); });
  return control->Handle();
}
