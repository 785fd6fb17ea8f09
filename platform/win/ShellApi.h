// The shell's "open" of an address: the desktop's opener (xdg-open) started
// on it, the way a click on a link opens it in the user's browser.
//
// The address reaches the opener as one argument of its own, never through
// a command interpreter, so blanks, quotes and ';' in it are only text. A
// test installs a seam that receives the argument vector instead of a
// program being started. Relies on rtl and POSIX process calls.
#pragma once

#include <functional>
#include <vector>

#include "SysUtils.h"
#include "WinApi.h"

using HINSTANCE = void*;

constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOW = 5;

// Results of ShellExecute not above 32: what went wrong.
constexpr int SE_ERR_FNF = 2;        // empty address, or one the opener would take for an option
constexpr int SE_ERR_OOM = 8;        // the opener could not be started
constexpr int SE_ERR_NOASSOC = 31;   // an operation other than "open"

// Starts the opener on lpFile for lpOperation "open" (a null operation means
// "open" too) and returns at once without waiting for it; the result is
// above 32 when the opener started. lpParameters is not passed on (an
// address takes none); a non-empty lpDirectory becomes the opener's working
// directory; hwnd and nShowCmd do not change what happens.
HINSTANCE ShellExecuteA(HWND hwnd, const char* lpOperation, const char* lpFile, const char* lpParameters,
                        const char* lpDirectory, int nShowCmd);
inline HINSTANCE ShellExecute(HWND hwnd, const char* lpOperation, const char* lpFile, const char* lpParameters,
                              const char* lpDirectory, int nShowCmd) {
  return ShellExecuteA(hwnd, lpOperation, lpFile, lpParameters, lpDirectory, nShowCmd);
}

// The program start that ShellExecute asks for: the argument vector (the
// opener's name first) and the working directory (empty: the caller's).
struct TShellCommand {
  std::vector<String> Arguments;
  String Directory;
};
// A seam answers true when it took the command. Installing an empty function
// restores the real start. Install before the calls it is to catch.
using TShellSeam = std::function<bool(const TShellCommand& Command)>;
void SetShellSeam(TShellSeam Seam);
