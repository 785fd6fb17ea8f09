// The window-system calls of the platform that the components use directly:
// message boxes with their flag and result constants, the warning beep, and
// the active window that boxes are owned by.
//
// Every box and beep passes through the seam of MessageBoxSeam.h, so a test
// (or the windowing layer, with a real dialog) decides what is shown and what
// the user answers. With nothing installed a box is written to stderr and
// answered with its default button. Relies on rtl only.
#pragma once

#include "SysUtils.h"

// An opaque window handle. Null stands for "no owner window" (the desktop).
struct HWND__;
using HWND = HWND__*;

using UINT = unsigned int;
using BOOL = int;

// ---------------------------------------------------------------------------
// Message-box flags: buttons (MB_TYPEMASK), icon (MB_ICONMASK), default button
// (MB_DEFMASK) and modality (MB_MODEMASK), or-ed together.

constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_OKCANCEL = 0x00000001;
constexpr UINT MB_ABORTRETRYIGNORE = 0x00000002;
constexpr UINT MB_YESNOCANCEL = 0x00000003;
constexpr UINT MB_YESNO = 0x00000004;
constexpr UINT MB_RETRYCANCEL = 0x00000005;
constexpr UINT MB_CANCELTRYCONTINUE = 0x00000006;

constexpr UINT MB_ICONHAND = 0x00000010;
constexpr UINT MB_ICONSTOP = MB_ICONHAND;
constexpr UINT MB_ICONERROR = MB_ICONHAND;
constexpr UINT MB_ICONQUESTION = 0x00000020;
constexpr UINT MB_ICONEXCLAMATION = 0x00000030;
constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr UINT MB_ICONASTERISK = 0x00000040;
constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;

constexpr UINT MB_DEFBUTTON1 = 0x00000000;
constexpr UINT MB_DEFBUTTON2 = 0x00000100;
constexpr UINT MB_DEFBUTTON3 = 0x00000200;

constexpr UINT MB_APPLMODAL = 0x00000000;
constexpr UINT MB_SYSTEMMODAL = 0x00001000;
constexpr UINT MB_TASKMODAL = 0x00002000;

constexpr UINT MB_TYPEMASK = 0x0000000F;
constexpr UINT MB_ICONMASK = 0x000000F0;
constexpr UINT MB_DEFMASK = 0x00000F00;
constexpr UINT MB_MODEMASK = 0x00003000;

// Results: the button the user chose. 0 means the box could not be shown.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
constexpr int IDTRYAGAIN = 10;
constexpr int IDCONTINUE = 11;

// The top-level window that has the focus of this program, or null when none
// has (always null until the windowing layer reports its windows). Safe to
// call from any thread.
HWND GetActiveWindow();

// Records `window` as the active window, as the windowing layer does when one
// of its windows is activated; returns the window active before.
HWND SetActiveWindow(HWND window);

// Shows a modal message box owned by `parent` and returns the button chosen.
// A null text or caption shows as empty text and the caption "Error". Safe to
// call from any thread. Returns 0 for a button combination that does not
// exist (a type above MB_CANCELTRYCONTINUE).
int MessageBoxA(HWND parent, const char* text, const char* caption, UINT flags);

// Plays the warning sound of the given kind (0, an MB_ICON... value, or
// 0xFFFFFFFF for the simple beep). Always succeeds.
BOOL MessageBeep(UINT type);

// The result of pressing the default button of a box with these flags: the
// button MB_DEFBUTTONn names, or the first when the box has fewer buttons.
// 0 for a button combination that does not exist.
int MessageBoxDefaultResult(UINT flags);
