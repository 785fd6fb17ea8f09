// Internals of the window feed, shared by its sources and its tests: the
// per-user directory and its checks, the names of a window's published
// entries, and the wire format of a message.
//
// A message is a fixed header followed by cbData bytes; the answer is a fixed
// reply. All fields are in the byte order of the machine, since both ends run
// on it. The receiver checks every field before it trusts a length.
#pragma once

#include <sys/types.h>

#include <cstdint>

#include "SysUtils.h"
#include "WindowMessages.h"

namespace win_internal {

// The environment variable that names the directory.
constexpr const char* WindowsDirVariable = "CTLIB_WINDOWS_DIR";

// True when `path` is a directory (not a symbolic link) owned by `owner` that
// no group or other user can open. `why` says what is wrong otherwise.
bool CheckPrivateDirectory(const String& path, uid_t owner, String* why = nullptr);

// The directory chosen from the three sources in order (explicitDir, then
// "ctlib-windows" under runtimeDir, then "ctlib-windows-<uid>" under
// tmpBase), created with mode 0700 when missing and checked. Empty when the
// chosen directory is refused; a refused directory is never replaced by the
// next source. Null or empty sources are passed over.
String ResolveWindowDirectory(const char* explicitDir, const char* runtimeDir, const String& tmpBase);

// The directory of the current environment (ResolveWindowDirectory of
// CTLIB_WINDOWS_DIR, XDG_RUNTIME_DIR and /tmp); empty when refused.
String WindowDirectory();

// The entries a window publishes in the directory.
String WindowSocketName(HWND window);  // "w" + 16 hex digits + ".sock"
String WindowInfoName(HWND window);    // "w" + 16 hex digits + ".info"
// The window of an info entry's name; null for any other name.
HWND WindowOfInfoName(const char* name);

// The published description of a window: class, caption and the process
// that owns it. Encode gives the file's bytes; Decode refuses anything that
// Encode could not have made.
struct WindowInfo {
  String ClassName;
  String Caption;
  pid_t Process = 0;
};
String EncodeWindowInfo(const WindowInfo& info);
bool DecodeWindowInfo(const String& bytes, WindowInfo& info);
constexpr std::size_t MaxWindowInfoSize = 64 * 1024;

constexpr std::uint32_t MessageMagic = 0x4D43574B;  // "KWCM"
constexpr std::uint32_t ReplyMagic = 0x5243574B;    // "KWCR"
constexpr std::uint16_t WireVersion = 1;

struct MessageHeader {
  std::uint32_t Magic;
  std::uint16_t Version;
  std::uint16_t Reserved;  // 0
  std::uint32_t Msg;
  std::uint32_t CbData;
  std::uint64_t WParam;
  std::uint64_t DwData;
};
static_assert(sizeof(MessageHeader) == 32, "the header has no padding");

struct ReplyHeader {
  std::uint32_t Magic;
  std::uint16_t Version;
  std::uint16_t Reserved;  // 0
  std::int64_t Result;
};
static_assert(sizeof(ReplyHeader) == 16, "the reply has no padding");

// Sends over the window's socket even when the window belongs to this
// process, so that a test can drive the listener from inside one process.
// Otherwise as SendMessageA. Never on the user-interface thread for a window
// of this process: the listener would wait for the thread that waits for it.
LRESULT SendMessageThroughSocket(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
// The same, telling whether the window's process answered (DeliverMessage).
bool DeliverThroughSocket(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam, LRESULT& result);

}  // namespace win_internal
