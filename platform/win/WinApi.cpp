// MessageBoxA and MessageBeep: hand the call to the installed seam, or, with
// none, write the box to stderr and answer with its default button. The
// active window is kept here for whichever thread asks.
#include "WinApi.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include "MessageBoxSeam.h"

namespace {

// Buttons of each MB_TYPEMASK value, left to right; 0 ends a row.
constexpr int kButtons[][3] = {
    {IDOK, 0, 0},                      // MB_OK
    {IDOK, IDCANCEL, 0},               // MB_OKCANCEL
    {IDABORT, IDRETRY, IDIGNORE},      // MB_ABORTRETRYIGNORE
    {IDYES, IDNO, IDCANCEL},           // MB_YESNOCANCEL
    {IDYES, IDNO, 0},                  // MB_YESNO
    {IDRETRY, IDCANCEL, 0},            // MB_RETRYCANCEL
    {IDCANCEL, IDTRYAGAIN, IDCONTINUE} // MB_CANCELTRYCONTINUE
};
constexpr UINT kButtonRows = sizeof(kButtons) / sizeof(kButtons[0]);

std::mutex& StderrLock() {
  static auto* lock = new std::mutex;  // never destroyed, as the seam's lock
  return *lock;
}

// The fallback while no windowing layer or test has installed a seam: the box
// is not lost, and a program run without windows goes on as if the user had
// pressed the default button.
int ShowOnStderr(const TMessageBoxRequest& box) {
  std::lock_guard<std::mutex> guard(StderrLock());
  std::fprintf(stderr, "[message box] %s: %s\n", box.Caption.c_str(), box.Text.c_str());
  std::fflush(stderr);
  return MessageBoxDefaultResult(box.Flags);
}

std::atomic<HWND> ActiveWindow{nullptr};

}  // namespace

HWND GetActiveWindow() { return ActiveWindow.load(); }

HWND SetActiveWindow(HWND window) { return ActiveWindow.exchange(window); }

int MessageBoxDefaultResult(UINT flags) {
  UINT type = flags & MB_TYPEMASK;
  if (type >= kButtonRows) return 0;
  UINT index = (flags & MB_DEFMASK) >> 8;
  if (index > 2 || kButtons[type][index] == 0) index = 0;
  return kButtons[type][index];
}

int MessageBoxA(HWND parent, const char* text, const char* caption, UINT flags) {
  if ((flags & MB_TYPEMASK) >= kButtonRows) return 0;
  TMessageBoxRequest box;
  box.Parent = parent;
  box.Text = text ? text : "";
  box.Caption = caption ? caption : "Error";
  box.Flags = flags;
  if (auto seam = CurrentMessageBoxSeam()) return seam->ShowMessageBox(box);
  return ShowOnStderr(box);
}

BOOL MessageBeep(UINT type) {
  if (auto seam = CurrentMessageBoxSeam()) seam->Beep(type);
  return 1;
}
