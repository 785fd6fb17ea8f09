// The monitor feed's sender and the window of an owner control. The text
// buffer is made for each line (on the stack unless the line is long) and
// freed when the message returns, so concurrent senders share only the
// handle of the monitor's window; a control's window handle is given on
// the user-interface thread through Synchronize.
#include "CTLibMonitor.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Forms.h"
#include "Thread.h"

namespace {

// The monitor's window found last. Lines go to it while it answers; a line
// it does not take (the window went away, its process ended) makes the
// sender look for the window again and send the line there, so a monitor
// started anew is found on the next line. The send itself stays
// synchronous: each line has been handled once SendToMonitor returns.
std::atomic<std::uintptr_t> KnownMonitor{0};

// The longest buffer, zero byte included, that a line is built in on the
// sending thread's stack.
constexpr std::size_t ShortLineBytes = 4096;

bool Deliver(HWND monitor, HWND sender, COPYDATASTRUCT& record) {
  return DeliverMessage(monitor, WM_COPYDATA, reinterpret_cast<WPARAM>(sender), reinterpret_cast<LPARAM>(&record),
                        nullptr);
}

}  // namespace

bool SendToMonitor(HWND SenderWnd, const String& Text) noexcept {
  try {
    // A line the window layer would refuse is not sent.
    if (Text.size() >= MaxCopyDataSize) return false;
    const DWORD count = static_cast<DWORD>(Text.size() + 1);
    // A usual trace line is built on the stack; a long one on the heap.
    char shortLine[ShortLineBytes];
    std::vector<char> longLine;
    char* buffer = shortLine;
    if (count > ShortLineBytes) {
      longLine.resize(count);
      buffer = longLine.data();
    }
    const void* zero = std::memchr(Text.data(), '\0', Text.size());
    std::size_t kept = zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - Text.data()) : Text.size();
    std::memcpy(buffer, Text.data(), kept);
    std::memset(buffer + kept, 0, count - kept);
    COPYDATASTRUCT record{MonitorFeedTag, count, buffer};
    auto known = reinterpret_cast<HWND>(KnownMonitor.load(std::memory_order_relaxed));
    if (known && Deliver(known, SenderWnd, record)) return true;
    HWND monitor = FindWindow(MonitorWindowClass, MonitorWindowCaption);
    KnownMonitor.store(reinterpret_cast<std::uintptr_t>(monitor), std::memory_order_relaxed);
    return monitor && Deliver(monitor, SenderWnd, record);
  } catch (...) {
    // The feed never disturbs the component that traces.
    return false;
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
