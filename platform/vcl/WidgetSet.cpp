// The inactive widget set: what controls talk to while no windowing system
// runs. Nothing is shown; Synchronize steps are still served, text is
// measured by an estimate, the clipboard lives in the process, and a box
// goes to the message-box seam's stderr fallback.
#include "WidgetSet.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "Controls.h"
#include "Forms.h"
#include "Thread.h"
#include "WidgetSetInt.h"

namespace {

int CharCount(const String& text) {
  int count = 0;
  for (char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  return count;
}

std::atomic<TWSHandleRelease> HandleRelease{nullptr};

class TInactiveWidgetSet : public TWidgetSet {
 public:
  bool Active() const override { return false; }
  void CreateHandle(TControl&) override {}
  void DestroyHandle(TControl& control) override {
    TWSHandle* handle = control.WSHandle();
    control.SetWSHandle(nullptr);
    if (handle && HandleRelease) HandleRelease(handle);
  }
  void Changed(TControl&, TWSChange) override {}
  void RowsChanged(TControl&, TWSRowChange, int, int) override {}
  void SetFocus(TWinControl&) override {}
  void SendKey(TWinControl& control, Word key, bool shift) override {
    TShiftState state;
    if (shift) state.Include(ssShift);
    control.WSKeyDown(key, state);
  }
  void BringToFront(TCustomForm&) override {}

  void RunUntil(const std::function<bool()>& done) override {
    while (!done()) ServeSynchronizeUntil(done, 50);
  }
  void WakeUp() override { ReleaseSynchronizeWaiters(); }
  void ProcessMessages() override {
    if (IsMainThread()) CheckSynchronize(0);
  }

  // An estimate in the proportions of the platform's dialog font: half the
  // character height across a character (six tenths for a fixed pitch).
  int TextWidth(const TFont& font, const String& text) override {
    int height = font.Height() < 0 ? -font.Height() : font.Height() * 4 / 5;
    bool fixed = font.Pitch() == fpFixed || font.Name().find("Courier") != String::npos;
    return CharCount(text) * (height * (fixed ? 6 : 5) + 5) / 10;
  }
  int TextHeight(const TFont& font, const String&) override {
    int height = font.Height() < 0 ? -font.Height() : font.Height();
    return height + 2;
  }

  void SetScreenCursor(TCursor) override {}
  int ScreenWidth() override { return 1024; }
  int ScreenHeight() override { return 768; }
  String ClipboardText() override {
    std::lock_guard<std::mutex> guard(FLock);
    return FClipboard;
  }
  void SetClipboardText(const String& text) override {
    std::lock_guard<std::mutex> guard(FLock);
    FClipboard = text;
  }
  void MenuChanged(TMenu&) override {}
  void Popup(TPopupMenu&, int, int) override {}
  bool ExecuteDialog(TCommonDialog&) override { return false; }
  int ShowMessageBox(const TMessageBoxRequest& box) override {
    std::fprintf(stderr, "[message box] %s: %s\n", box.Caption.c_str(), box.Text.c_str());
    return MessageBoxDefaultResult(box.Flags);
  }
  void Beep(UINT) override {}
  std::unique_ptr<TPrintJob> StartPrintJob(const TPrintJobSettings&) override { return nullptr; }
  std::vector<String> PrinterNames() override { return {}; }

 private:
  std::mutex FLock;
  String FClipboard;
};

}  // namespace

void SetWSHandleRelease(TWSHandleRelease release) { HandleRelease = release; }

TWidgetSet& InactiveWidgetSet() {
  static auto* widgetSet = new TInactiveWidgetSet;
  return *widgetSet;
}
