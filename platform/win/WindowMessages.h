// Top-level windows that other processes of the same user can find by class
// and caption, and WM_COPYDATA sent to them: the one window message that
// crosses process boundaries.
//
// The windowing layer registers each top-level window with a handle from
// AllocateWindowHandle, its class name, its caption and a handler. A
// registered window is published as a Unix-domain socket in a per-user
// directory that only its user can open, with its class and caption in a
// file beside it; FindWindow reads those files, SendMessage connects to the
// socket. Incoming messages are read by a listener thread of the process and
// handed to the handler on the user-interface thread through
// TThread::Synchronize, or, once the windowing layer watches the
// connections (SetWindowConnectionWatch), read by the user-interface
// thread's event loop itself; the sender waits for the handler's result. A
// send to a window of the sending process goes straight to its handler
// (through Synchronize when sent from a worker thread).
//
// The directory is the value of CTLIB_WINDOWS_DIR when that is set (so that
// every test and every run of the programs can have its own), else
// "ctlib-windows" under XDG_RUNTIME_DIR, else /tmp/ctlib-windows-<uid>. It
// is created with mode 0700 and used only while it is a real directory owned
// by the user and closed to everybody else; otherwise windows are not
// published and FindWindow sees only the windows of its own process.
//
// Relies on rtl (Thread.h) and POSIX sockets; no toolkit.
#pragma once

#include <cstdint>
#include <functional>

#include "SysUtils.h"
#include "WinApi.h"

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using ULONG_PTR = std::uintptr_t;
using DWORD = std::uint32_t;
using PVOID = void*;

constexpr UINT WM_COPYDATA = 0x004A;

// The record a WM_COPYDATA message points at with its lParam: a marker of the
// sender's choosing, the byte count of the data, and the data. On the
// receiving side lpData points at exactly cbData bytes (null when cbData is
// 0), valid while the handler runs.
struct COPYDATASTRUCT {
  ULONG_PTR dwData;
  DWORD cbData;
  PVOID lpData;
};
using PCOPYDATASTRUCT = COPYDATASTRUCT*;

// The largest cbData that crosses to another process; a bigger message is not
// sent (SendMessage answers 0) and a receiver refuses one.
constexpr DWORD MaxCopyDataSize = 16u * 1024u * 1024u;

// A window's handler of WM_COPYDATA. Runs on the user-interface thread.
using TWindowMessageHandler = std::function<LRESULT(UINT Msg, WPARAM wParam, LPARAM lParam)>;

// A new window handle, never null, unique among the live processes of the
// machine (the process id and a counter). The windowing layer takes one for
// every window it creates, top-level or not. Any thread.
HWND AllocateWindowHandle();

// Registers `Window` as a top-level window with its class name and caption,
// and publishes it to the other processes of the user. The window can be
// found and sent to from this process in any case; the result says whether
// it was published too (false when the per-user directory is refused or the
// socket cannot be made). A handle registered already is left as it is and
// gives false. Class names and captions hold no zero byte.
bool RegisterTopLevelWindow(HWND Window, const String& ClassName, const String& Caption,
                            TWindowMessageHandler Handler);

// Changes the caption a registered window is found by. False when the window
// is not registered or its published caption could not be rewritten.
bool SetWindowCaption(HWND Window, const String& Caption);

// Withdraws the window: from now on it is not found, a message for it that
// has not reached its handler yet is answered 0, and its published entry is
// removed. Safe from any thread, also from within the window's own handler.
void UnregisterTopLevelWindow(HWND Window);

// The first top-level window, of this process or of another process of the
// user, whose class name equals lpClassName without regard to case and whose
// caption equals lpWindowName exactly; a null argument matches every window.
// Windows that have gone away are skipped and their published entries
// removed. Null when none matches.
HWND FindWindowA(const char* lpClassName, const char* lpWindowName);
inline HWND FindWindow(const char* lpClassName, const char* lpWindowName) {
  return FindWindowA(lpClassName, lpWindowName);
}

// Sends a message to a top-level window and waits for its handler's result.
// Only WM_COPYDATA reaches a handler; lParam then points at a COPYDATASTRUCT
// whose data the receiver gets copied. Answers 0 for another message, an
// unknown or withdrawn window, a window whose process has died or dies while
// handling, a record over MaxCopyDataSize, and a handler that raises. Any
// thread; the calling thread waits meanwhile.
LRESULT SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
inline LRESULT SendMessage(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  return SendMessageA(hWnd, Msg, wParam, lParam);
}
// SendMessage that tells whether the window got the message: true once its
// handler has answered, with the answer in *Result (0 for a handler that
// raises); false when the window is unknown, withdrawn or gone, or the
// message was not sent (another message, a record over MaxCopyDataSize),
// so that a sender holding on to a window knows when to look it up again.
bool DeliverMessage(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam, LRESULT* Result);

// Serving on the user-interface thread's own event loop, which spares every
// message the hand-over from the listener thread. The windowing layer sets a
// watch once; from then on each connection a sender opens to a window of this
// process is given to it (on the listener thread, with the descriptor to
// watch for reading). Whenever the descriptor is readable, the loop calls
// ServeWindowConnection on the user-interface thread; once that answers
// false the loop stops watching and calls EndWindowConnection, which closes
// the descriptor and frees the connection. Connections accepted before the
// watch was set, and every connection of a process without one, are served
// by the listener thread through TThread::Synchronize.
struct TWindowConnection;
using TWindowConnectionWatch = std::function<void(TWindowConnection* Connection, int Fd)>;
void SetWindowConnectionWatch(TWindowConnectionWatch Watch);
// Reads what has arrived and answers every complete message through its
// window's handler, and goes on with the messages that follow at once, as a
// sender's lines of one burst do, for at most 15 ms. False when the
// connection is finished: the peer closed it, it sent something malformed,
// or its window was withdrawn.
bool ServeWindowConnection(TWindowConnection* Connection);
void EndWindowConnection(TWindowConnection* Connection);
