// The per-user directory that windows are published in, the names of the
// entries a window publishes there, and the format of its info entry.
//
// The directory is trusted only while it is a real directory of the user
// with no access for anybody else: then no other user can list, replace or
// connect to what is in it. Relies on POSIX file calls.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "WindowMessagesInt.h"

namespace win_internal {

namespace {

constexpr const char InfoMagic[] = "KWCWIN1";  // with its zero byte

// Creates `path` with mode 0700 when nothing is there. An existing entry is
// left to the check that follows, as is a failure to create it.
void CreatePrivateDirectory(const String& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 && errno == ENOENT) ::mkdir(path.c_str(), 0700);
}

String HandleDigits(HWND window) {
  char digits[17];
  std::snprintf(digits, sizeof digits, "%016" PRIx64,
                static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(window)));
  return digits;
}

}  // namespace

bool CheckPrivateDirectory(const String& path, uid_t owner, String* why) {
  auto refuse = [why](const char* reason) {
    if (why) *why = reason;
    return false;
  };
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return refuse("does not exist");
  if (S_ISLNK(st.st_mode)) return refuse("is a symbolic link");
  if (!S_ISDIR(st.st_mode)) return refuse("is not a directory");
  if (st.st_uid != owner) return refuse("belongs to another user");
  if ((st.st_mode & 077) != 0) return refuse("is open to other users");
  if ((st.st_mode & 0700) != 0700) return refuse("is not usable by its owner");
  return true;
}

String ResolveWindowDirectory(const char* explicitDir, const char* runtimeDir, const String& tmpBase) {
  String path;
  if (explicitDir && *explicitDir) {
    path = explicitDir;
  } else if (runtimeDir && *runtimeDir) {
    path = String(runtimeDir) + "/ctlib-windows";
  } else {
    path = tmpBase + "/ctlib-windows-" + std::to_string(::geteuid());
  }
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  CreatePrivateDirectory(path);
  return CheckPrivateDirectory(path, ::geteuid()) ? path : String();
}

String WindowDirectory() {
  return ResolveWindowDirectory(std::getenv(WindowsDirVariable), std::getenv("XDG_RUNTIME_DIR"), "/tmp");
}

String WindowSocketName(HWND window) { return "w" + HandleDigits(window) + ".sock"; }

String WindowInfoName(HWND window) { return "w" + HandleDigits(window) + ".info"; }

HWND WindowOfInfoName(const char* name) {
  // Exactly "w", 16 lower-case hex digits, ".info".
  if (!name || std::strlen(name) != 22 || name[0] != 'w' || std::strcmp(name + 17, ".info") != 0) return nullptr;
  std::uint64_t value = 0;
  for (int i = 1; i <= 16; ++i) {
    char c = name[i];
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else return nullptr;
    value = value << 4 | static_cast<std::uint64_t>(digit);
  }
  return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(value));
}

// Layout: the magic with its zero byte, the process id in decimal, a zero
// byte, the class name, a zero byte, the caption, a zero byte.
String EncodeWindowInfo(const WindowInfo& info) {
  String bytes(InfoMagic, sizeof InfoMagic);
  bytes += std::to_string(info.Process);
  bytes.push_back('\0');
  bytes += info.ClassName;
  bytes.push_back('\0');
  bytes += info.Caption;
  bytes.push_back('\0');
  return bytes;
}

bool DecodeWindowInfo(const String& bytes, WindowInfo& info) {
  if (bytes.size() > MaxWindowInfoSize || bytes.size() < sizeof InfoMagic) return false;
  if (bytes.compare(0, sizeof InfoMagic, InfoMagic, sizeof InfoMagic) != 0) return false;
  String fields[3];
  std::size_t at = sizeof InfoMagic;
  for (auto& field : fields) {
    std::size_t end = bytes.find('\0', at);
    if (end == String::npos) return false;
    field = bytes.substr(at, end - at);
    at = end + 1;
  }
  if (at != bytes.size()) return false;
  const String& pid = fields[0];
  if (pid.empty() || pid.size() > 10 || pid[0] == '0') return false;
  long long value = 0;
  for (char c : pid) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value > 0x7FFFFFFF) return false;
  info.Process = static_cast<pid_t>(value);
  info.ClassName = fields[1];
  info.Caption = fields[2];
  return true;
}

}  // namespace win_internal
