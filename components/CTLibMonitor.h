// CTLibMonitor: the sending side of the SQL monitor feed. Each trace line of
// a component whose Monitor property is on travels as one WM_COPYDATA to the
// monitor's main window (class "tf_main", caption "Kestrune"); the window
// found is kept while it takes the lines, and looked up again for a line it
// does not take; when none exists the line is dropped. The feed is best
// effort: nothing that happens on it reaches the component.
//
// Relies on the win layer's FindWindow and SendMessage, and on the form
// layer for the window of an owner form.
#pragma once

#include <functional>

#include "Component.h"
#include "SysUtils.h"
#include "WindowMessages.h"

// The dwData of every feed message.
constexpr ULONG_PTR MonitorFeedTag = 99;

// How the monitor's main window is found.
constexpr const char* MonitorWindowClass = "tf_main";
constexpr const char* MonitorWindowCaption = "Kestrune";

// Sends Text to the monitor, with SenderWnd as wParam, and returns once the
// monitor has handled it; its answer is not used. The record carries
// MonitorFeedTag, the length of Text plus one, and a buffer of that many
// bytes holding Text and a zero byte; a Text holding a zero byte is cut
// there in the buffer while the count still covers the whole Text. True
// when the monitor took the message; false when no monitor window exists or
// Text is too long for a message (MaxCopyDataSize bytes or more with its
// zero byte: 16 MiB), which is then not sent. Never raises; any thread.
bool SendToMonitor(HWND SenderWnd, const String& Text) noexcept;

// The rule of every component's MonitorTrace: when Monitor is on and the
// component has an Owner, Text goes to the monitor with the owner's window
// handle as the sender; otherwise nothing happens. OwnerWindow gives that
// handle (creating the window first when the owner is a windowed control
// without one yet) and is called only when a line is sent; an empty
// OwnerWindow, or one giving null, stands for an owner that is not a
// windowed control, and the sender is then 0. Never raises.
void MonitorTraceLine(bool Monitor, const TComponent* Owner, const std::function<HWND()>& OwnerWindow,
                      const String& Text) noexcept;

// The OwnerWindow of a component whose owner may be a form: the form's
// window handle, the window created first (not shown) when the form has
// none yet, on the user-interface thread, unless the form is being freed;
// null for any other owner.
HWND FormWindowOf(TComponent* Owner);
