// Window registration, lookup and WM_COPYDATA between processes.
//
// Three parts: the registry of this process's top-level windows (looked up
// first, and answered directly); the listener thread, which owns every
// listening socket of the process, accepts connections, and either reads
// their messages without ever blocking on one peer and hands each to its
// window's handler through TThread::Synchronize, or, once the
// user-interface thread's event loop watches connections, hands each new
// connection over to that loop; and the sending side, which finds windows
// by their info entries and keeps connections open per window for the next
// line. Relies on rtl's Synchronize and on POSIX sockets and files.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "Thread.h"
#include "WindowMessages.h"
#include "WindowMessagesInt.h"

using namespace win_internal;

static_assert(sizeof(void*) == 8, "window handles carry a process id and a counter in 64 bits");

namespace {

// ---------------------------------------------------------------------------
// Small POSIX wrappers

std::uint64_t HandleValue(HWND window) {
  return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(window));
}

pid_t ProcessOfHandle(HWND window) { return static_cast<pid_t>(HandleValue(window) >> 24); }

void CloseFd(int fd) {
  if (fd >= 0) ::close(fd);
}

// Runs `call(address, length)` with the socket address of `dir`/`name`. A path
// too long for a socket address is reached through the directory's
// descriptor under /proc/self/fd, which is short whatever the directory.
template <typename Call>
int WithSocketAddress(const String& dir, const String& name, Call call) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  String path = dir + "/" + name;
  int dirFd = -1;
  if (path.size() >= sizeof address.sun_path) {
    dirFd = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return -1;
    path = "/proc/self/fd/" + std::to_string(dirFd) + "/" + name;
    if (path.size() >= sizeof address.sun_path) {
      CloseFd(dirFd);
      errno = ENAMETOOLONG;
      return -1;
    }
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  int result = call(reinterpret_cast<sockaddr*>(&address), static_cast<socklen_t>(sizeof address));
  int saved = errno;
  CloseFd(dirFd);
  errno = saved;
  return result;
}

// Reads exactly `size` bytes; false on end of stream or failure.
bool ReceiveAll(int fd, char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::recv(fd, data, size, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Waits until something can be read from `fd` (or it is closed); false on
// failure. A sender waits for its answer here rather than in a blocking
// receive: the receiving side, taking the message off the socket, frees
// room in the sender's send buffer, and that wakes a thread asleep in a
// receive on the same socket for nothing, which costs the receiver a
// wake-up of another processor before it can run the handler. A poll for
// input alone is not woken by room to write.
bool AwaitReadable(int fd) {
  pollfd p{fd, POLLIN, 0};
  for (;;) {
    int ready = ::poll(&p, 1, -1);
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
}

// Replaces `dir`/`name` with `bytes` in one step (a temporary file renamed
// over it), so that a reader sees the old or the new content, never a part.
bool ReplaceFile(const String& dir, const String& name, const String& bytes) {
  String target = dir + "/" + name;
  String temporary = target + ".tmp";
  ::unlink(temporary.c_str());
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  bool written = true;
  const char* at = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0 && written) {
    ssize_t n = ::write(fd, at, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) written = false;
    else at += n, left -= static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) written = false;
  if (!written || ::rename(temporary.c_str(), target.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

// Reads a published info entry: a regular file no larger than any entry can
// be, not followed through a link.
bool ReadInfoEntry(int dirFd, const char* name, WindowInfo& info) {
  int fd = ::openat(dirFd, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  String bytes;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 &&
            static_cast<std::size_t>(st.st_size) <= MaxWindowInfoSize;
  if (ok) {
    bytes.resize(static_cast<std::size_t>(st.st_size));
    std::size_t have = 0;
    while (have < bytes.size()) {
      ssize_t n = ::read(fd, bytes.data() + have, bytes.size() - have);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      have += static_cast<std::size_t>(n);
    }
    ok = have == bytes.size();
  }
  CloseFd(fd);
  return ok && DecodeWindowInfo(bytes, info);
}

bool ClassNamesEqual(const String& a, const char* b) {
  std::size_t length = std::strlen(b);
  if (a.size() != length) return false;
  for (std::size_t i = 0; i < length; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool Matches(const String& className, const String& caption, const char* wantedClass, const char* wantedCaption) {
  if (wantedClass && !ClassNamesEqual(className, wantedClass)) return false;
  if (wantedCaption && caption != wantedCaption) return false;
  return true;
}

// ---------------------------------------------------------------------------
// The registry of this process's windows

struct LocalWindow {
  HWND Handle = nullptr;
  String ClassName;  // guarded by the registry's mutex, as Caption
  String Caption;
  TWindowMessageHandler Handler;  // fixed at registration
  String Directory;               // where it is published; empty when it is not
  int ListenFd = -1;              // handed to the listener, which closes it
  std::atomic<bool> Closed{false};
};
using WindowPtr = std::shared_ptr<LocalWindow>;

struct Registry {
  std::mutex Mutex;
  std::vector<WindowPtr> Windows;  // in the order of registration
};

// Never destroyed: the listener and late senders may use it while the
// process exits.
Registry& TheRegistry() {
  static auto* registry = new Registry;
  return *registry;
}

WindowPtr FindLocal(HWND window) {
  std::lock_guard<std::mutex> lock(TheRegistry().Mutex);
  for (auto& w : TheRegistry().Windows)
    if (w->Handle == window) return w;
  return nullptr;
}

// The handler's answer, on the user-interface thread. A withdrawn window and
// a handler that raises answer 0.
LRESULT CallHandler(LocalWindow& window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (window.Closed || msg != WM_COPYDATA || !window.Handler) return 0;
  try {
    return window.Handler(msg, wParam, lParam);
  } catch (...) {
    return 0;
  }
}

// Removes the published entries of windows still registered when the
// program ends, so that they do not linger until somebody cleans them up.
struct PublishedEntriesAtExit {
  ~PublishedEntriesAtExit() {
    std::lock_guard<std::mutex> lock(TheRegistry().Mutex);
    for (auto& w : TheRegistry().Windows) {
      if (w->Directory.empty()) continue;
      ::unlink((w->Directory + "/" + WindowInfoName(w->Handle)).c_str());
      ::unlink((w->Directory + "/" + WindowSocketName(w->Handle)).c_str());
    }
  }
} AtExit;

// ---------------------------------------------------------------------------
// Reading connections

constexpr std::size_t MaxConnections = 64;
constexpr int ListenBacklog = 64;

// The bytes received on a connection and not handled yet. Messages are
// handed to their handler where they lie, so a message costs no copy and no
// allocation; the buffer grows for a large message and shrinks after it.
class TReceiveBuffer {
 public:
  static constexpr std::size_t Usual = 64 * 1024;
  char* Data() { return FData.get(); }
  std::size_t Size() const { return FSize; }
  // Room for at least `wanted` bytes in all, the bytes held kept.
  void Reserve(std::size_t wanted) {
    wanted = std::max(wanted, Usual);
    if (wanted <= FCapacity) return;
    std::unique_ptr<char[]> larger(new char[wanted]);
    if (FSize) std::memcpy(larger.get(), FData.get(), FSize);
    FData = std::move(larger);
    FCapacity = wanted;
  }
  char* End() { return FData.get() + FSize; }
  std::size_t Free() const { return FCapacity - FSize; }
  void Grew(std::size_t count) { FSize += count; }
  // Drops the first `count` bytes.
  void Consume(std::size_t count) {
    if (count && count < FSize) std::memmove(FData.get(), FData.get() + count, FSize - count);
    FSize -= count;
  }
  // A buffer grown for a large message goes back to its usual size once
  // that has been handled.
  void Settle() {
    if (FCapacity > 4 * Usual && FSize <= Usual) {
      std::unique_ptr<char[]> usual(new char[Usual]);
      if (FSize) std::memcpy(usual.get(), FData.get(), FSize);
      FData = std::move(usual);
      FCapacity = Usual;
    }
  }

 private:
  std::unique_ptr<char[]> FData;
  std::size_t FCapacity = 0;
  std::size_t FSize = 0;
};

}  // namespace

// An accepted connection to one of this process's windows.
struct TWindowConnection {
  WindowPtr Window;
  int Fd = -1;
  TReceiveBuffer Pending;  // bytes received and not yet handled
  bool Busy = false;       // a message of it is being handled (user-interface thread)
};

namespace {

bool Reply(int fd, LRESULT result) {
  ReplyHeader reply{ReplyMagic, WireVersion, 0, result};
  return ::send(fd, &reply, sizeof reply, MSG_NOSIGNAL | MSG_DONTWAIT) == static_cast<ssize_t>(sizeof reply);
}

// Runs `dispatch` on each complete message: the header, the data (exactly
// the announced bytes, where they lie in the connection's buffer, untouched
// until dispatch returns) and the record pointing at it; dispatch answers
// the sender and gives false when that failed.
using TDispatch = bool (*)(TWindowConnection& c, const MessageHeader& header, COPYDATASTRUCT& record);

// Reads what has arrived and answers every complete message. False when the
// connection is to be dropped: end of stream, failure, or a malformed
// message.
bool ServeConnection(TWindowConnection& c, TDispatch dispatch) {
  TReceiveBuffer& pending = c.Pending;
  pending.Reserve(pending.Size() + 1);
  ssize_t n = ::recv(c.Fd, pending.End(), pending.Free(), 0);
  if (n < 0) return errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK;
  if (n == 0) return false;
  pending.Grew(static_cast<std::size_t>(n));
  std::size_t at = 0;
  bool sound = true;
  for (;;) {
    const std::size_t left = pending.Size() - at;
    if (left < sizeof(MessageHeader)) break;
    MessageHeader header;
    std::memcpy(&header, pending.Data() + at, sizeof header);
    if (header.Magic != MessageMagic || header.Version != WireVersion || header.Reserved != 0 ||
        header.CbData > MaxCopyDataSize) {
      sound = false;
      break;
    }
    const std::size_t total = sizeof header + header.CbData;
    if (left < total) {
      // The rest of a large message comes in the next reads, into room
      // made for it now.
      pending.Consume(at);
      pending.Reserve(total);
      return true;
    }
    char* data = pending.Data() + at + sizeof header;
    at += total;
    COPYDATASTRUCT record{static_cast<ULONG_PTR>(header.DwData), header.CbData, header.CbData ? data : nullptr};
    if (!dispatch(c, header, record)) {
      sound = false;
      break;
    }
  }
  pending.Consume(sound ? at : pending.Size());
  pending.Settle();
  return sound;
}

// On the user-interface thread: the handler right here.
bool DispatchHere(TWindowConnection& c, const MessageHeader& header, COPYDATASTRUCT& record) {
  if (header.Msg != WM_COPYDATA || c.Window->Closed) return Reply(c.Fd, 0);
  LRESULT result = CallHandler(*c.Window, header.Msg, static_cast<WPARAM>(header.WParam),
                               reinterpret_cast<LPARAM>(&record));
  return Reply(c.Fd, result);
}

// Connections are handed to the user-interface thread's loop once it
// watches them; the listener serves them itself until then.
struct ConnectionWatch {
  std::mutex Mutex;
  TWindowConnectionWatch Watch;
  std::atomic<std::size_t> Handed{0};  // connections handed over and not yet ended
};
ConnectionWatch& TheWatch() {
  static auto* watch = new ConnectionWatch;  // never destroyed, as the registry
  return *watch;
}

// ---------------------------------------------------------------------------
// The listener

class Listener {
 public:
  static Listener& Instance() {
    static auto* listener = new Listener;  // never destroyed, its thread is detached
    return *listener;
  }

  // Takes over the window's listening socket.
  void Add(const WindowPtr& window) {
    {
      std::lock_guard<std::mutex> lock(FMutex);
      FAdded.push_back(window);
    }
    Wake();
  }

  // Makes the thread drop what belongs to withdrawn windows.
  void Wake() {
    char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(FWakeWrite, &byte, 1);  // a full pipe wakes it as well
  }

 private:
  struct Endpoint {
    WindowPtr Window;
    int Fd;
  };
  using Connection = TWindowConnection;

  Listener() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) fds[0] = fds[1] = -1;
    FWakeRead = fds[0];
    FWakeWrite = fds[1];
    std::thread([this] { Run(); }).detach();
  }

  void Run() {
    std::vector<pollfd> polled;
    for (;;) {
      polled.clear();
      polled.push_back({FWakeRead, POLLIN, 0});
      for (auto& e : FEndpoints) polled.push_back({e.Fd, POLLIN, 0});
      for (auto& c : FConnections) polled.push_back({c->Fd, POLLIN, 0});
      int ready = ::poll(polled.data(), polled.size(), -1);
      if (ready < 0) {
        if (errno == EINTR) continue;
        return;  // cannot happen with valid descriptors
      }
      // Endpoints and connections change below; remember who was polled.
      std::size_t endpointCount = FEndpoints.size();
      std::vector<Connection*> polledConnections;
      for (auto& c : FConnections) polledConnections.push_back(c.get());

      for (std::size_t i = 0; i < endpointCount; ++i)
        if (polled[1 + i].revents) Accept(FEndpoints[i]);
      for (std::size_t i = 0; i < polledConnections.size(); ++i) {
        Connection* c = polledConnections[i];
        if (polled[1 + endpointCount + i].revents && !Serve(*c)) Drop(c);
      }
      if (polled[0].revents) TakeChanges();
    }
  }

  void TakeChanges() {
    char drain[64];
    while (::read(FWakeRead, drain, sizeof drain) > 0) {
    }
    std::vector<WindowPtr> added;
    {
      std::lock_guard<std::mutex> lock(FMutex);
      added.swap(FAdded);
    }
    for (auto& w : added) FEndpoints.push_back({w, w->ListenFd});
    for (std::size_t i = 0; i < FEndpoints.size();) {
      if (FEndpoints[i].Window->Closed) {
        CloseFd(FEndpoints[i].Fd);
        FEndpoints.erase(FEndpoints.begin() + static_cast<std::ptrdiff_t>(i));
      } else {
        ++i;
      }
    }
    for (std::size_t i = 0; i < FConnections.size();) {
      if (FConnections[i]->Window->Closed) Drop(FConnections[i].get());
      else ++i;
    }
  }

  void Accept(Endpoint& endpoint) {
    for (;;) {
      int fd = ::accept4(endpoint.Fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd < 0) {
        if (errno == EINTR) continue;
        return;  // EAGAIN: no more waiting; anything else: try at the next wake-up
      }
      // The directory keeps other users out already; the peer's credentials
      // are checked all the same before a byte of it is read.
      ucred peer{};
      socklen_t length = sizeof peer;
      bool trusted = ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == ::geteuid();
      if (!trusted || FConnections.size() + TheWatch().Handed >= MaxConnections || endpoint.Window->Closed) {
        CloseFd(fd);
        continue;
      }
      auto connection = std::make_unique<Connection>();
      connection->Window = endpoint.Window;
      connection->Fd = fd;
      {
        std::lock_guard<std::mutex> lock(TheWatch().Mutex);
        if (TheWatch().Watch) {
          ++TheWatch().Handed;
          TheWatch().Watch(connection.release(), fd);
          continue;
        }
      }
      FConnections.push_back(std::move(connection));
    }
  }

  bool Serve(Connection& c) { return ServeConnection(c, &Dispatch); }

  // Runs the handler on the user-interface thread and answers the sender.
  // The step answers it itself, so that the sender goes on while this
  // thread is still waking up; the connection is not touched by this thread
  // meanwhile. False when the answer could not be sent.
  static bool Dispatch(Connection& c, const MessageHeader& header, COPYDATASTRUCT& record) {
    if (header.Msg != WM_COPYDATA || c.Window->Closed) return Reply(c.Fd, 0);
    bool answered = false, sent = false;
    try {
      TThread::Synchronize(nullptr, [&] {
        LRESULT result = CallHandler(*c.Window, header.Msg, static_cast<WPARAM>(header.WParam),
                                     reinterpret_cast<LPARAM>(&record));
        answered = true;
        sent = Reply(c.Fd, result);
      });
    } catch (...) {
      // Only the queue itself can raise here; the handler's exceptions are caught.
    }
    return answered ? sent : Reply(c.Fd, 0);
  }

  void Drop(Connection* c) {
    for (auto it = FConnections.begin(); it != FConnections.end(); ++it) {
      if (it->get() != c) continue;
      CloseFd(c->Fd);
      FConnections.erase(it);
      return;
    }
  }

  int FWakeRead = -1;
  int FWakeWrite = -1;
  std::mutex FMutex;
  std::vector<WindowPtr> FAdded;
  // Owned by the thread alone.
  std::vector<Endpoint> FEndpoints;
  std::vector<std::unique_ptr<Connection>> FConnections;
};

// ---------------------------------------------------------------------------
// Publishing

// Makes the window's socket and info entry. A file already at the socket's
// name is left from a dead process that had this process's id.
bool Publish(LocalWindow& window, const String& dir) {
  String socketName = WindowSocketName(window.Handle);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  ::unlink((dir + "/" + socketName).c_str());
  bool bound = WithSocketAddress(dir, socketName, [fd](const sockaddr* a, socklen_t l) { return ::bind(fd, a, l); }) == 0 &&
               ::listen(fd, ListenBacklog) == 0;
  WindowInfo info{window.ClassName, window.Caption, ::getpid()};
  if (!bound || !ReplaceFile(dir, WindowInfoName(window.Handle), EncodeWindowInfo(info))) {
    CloseFd(fd);
    ::unlink((dir + "/" + socketName).c_str());
    return false;
  }
  window.ListenFd = fd;
  window.Directory = dir;
  return true;
}

// ---------------------------------------------------------------------------
// The sending side: connections kept per window for the next message

constexpr std::size_t MaxIdlePerWindow = 4;
constexpr std::size_t MaxIdleInAll = 32;

// Connections that wait for the next message, in fixed slots, so that taking
// one for a line and giving it back afterwards costs no allocation.
struct ConnectionPool {
  struct Slot {
    std::uint64_t Window = 0;  // 0: free
    int Fd = -1;
  };
  std::mutex Mutex;
  Slot Slots[MaxIdleInAll];
  std::size_t NextEvicted = 0;  // the slot given up when all are taken
};
ConnectionPool& ThePool() {
  static auto* pool = new ConnectionPool;  // never destroyed, as the registry
  return *pool;
}

// An idle connection is sound while nothing can be read from it: the
// receiver never writes unasked, so readable means closed.
bool StillOpen(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 0) == 0;
}

enum class ConnectResult { Connected, Gone, Failed };

// A kept connection to the window, taken out of the pool; -1 when none is
// kept (or, with `checked`, none is sound: those found closed are let go).
int TakeIdle(std::uint64_t window, bool checked) {
  std::lock_guard<std::mutex> lock(ThePool().Mutex);
  for (auto& slot : ThePool().Slots) {
    if (slot.Window != window) continue;
    int candidate = slot.Fd;
    slot = {};
    if (!checked || StillOpen(candidate)) return candidate;
    CloseFd(candidate);
  }
  return -1;
}

// A connection to the window's socket: an idle one when one is kept, else a
// new one. Gone: nothing listens at the window's socket (any more). The
// directory is looked up (null `dir`) only when a new one is needed. With
// `checked` an idle connection is taken only while it is sound; without, it
// is taken as it is and `*idle` says so, for a sender that tries it and
// falls back to a new connection when the write fails, sparing every line a
// look at the connection first.
ConnectResult TakeConnection(HWND window, const String* dir, int& fd, bool checked = true, bool* idle = nullptr) {
  if (idle) *idle = false;
  fd = TakeIdle(HandleValue(window), checked);
  if (fd >= 0) {
    if (idle) *idle = true;
    return ConnectResult::Connected;
  }
  String found = dir ? String() : WindowDirectory();
  if (!dir && found.empty()) return ConnectResult::Failed;
  const String& where = dir ? *dir : found;
  fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return ConnectResult::Failed;
  int status;
  do {
    status = WithSocketAddress(where, WindowSocketName(window),
                               [&](const sockaddr* a, socklen_t l) { return ::connect(fd, a, l); });
  } while (status != 0 && errno == EINTR);
  if (status == 0) return ConnectResult::Connected;
  int reason = errno;
  CloseFd(fd);
  fd = -1;
  return reason == ECONNREFUSED || reason == ENOENT ? ConnectResult::Gone : ConnectResult::Failed;
}

void ReturnConnection(HWND window, int fd) {
  const std::uint64_t handle = HandleValue(window);
  std::lock_guard<std::mutex> lock(ThePool().Mutex);
  ConnectionPool& pool = ThePool();
  std::size_t kept = 0;
  ConnectionPool::Slot* free = nullptr;
  for (auto& slot : pool.Slots) {
    if (slot.Window == handle) ++kept;
    else if (slot.Window == 0 && !free) free = &slot;
  }
  if (kept >= MaxIdlePerWindow) {
    CloseFd(fd);
    return;
  }
  // Connections to windows that went away and are never looked up again
  // would hold their slots forever; once every slot is taken, the closed
  // ones are let go, and failing that, the slots are given up in turn.
  if (!free) {
    for (auto& slot : pool.Slots) {
      if (StillOpen(slot.Fd)) continue;
      CloseFd(slot.Fd);
      slot = {};
      if (!free) free = &slot;
    }
  }
  if (!free) {
    free = &pool.Slots[pool.NextEvicted];
    pool.NextEvicted = (pool.NextEvicted + 1) % MaxIdleInAll;
    CloseFd(free->Fd);
  }
  *free = {handle, fd};
}

// Removes the entries of a window whose socket has no listener, once its
// process is known to have ended: a live process (even one that has just
// exited and not been reaped) keeps its entries, and an entry whose handle
// does not carry its own process id is not ours to judge.
void CleanUpStale(int dirFd, HWND window, const WindowInfo& info) {
  if (info.Process <= 0 || ProcessOfHandle(window) != info.Process) return;
  if (::kill(info.Process, 0) == 0 || errno != ESRCH) return;
  ::unlinkat(dirFd, WindowInfoName(window).c_str(), 0);
  ::unlinkat(dirFd, WindowSocketName(window).c_str(), 0);
}

HWND FindPublished(const char* wantedClass, const char* wantedCaption) {
  String dir = WindowDirectory();
  if (dir.empty()) return nullptr;
  DIR* listing = ::opendir(dir.c_str());
  if (!listing) return nullptr;
  HWND found = nullptr;
  const pid_t self = ::getpid();
  while (!found) {
    dirent* entry = ::readdir(listing);
    if (!entry) break;
    HWND window = WindowOfInfoName(entry->d_name);
    WindowInfo info;
    if (!window || !ReadInfoEntry(::dirfd(listing), entry->d_name, info)) continue;
    // This process's windows were looked at in the registry already.
    if (info.Process == self || !Matches(info.ClassName, info.Caption, wantedClass, wantedCaption)) continue;
    int fd = -1;
    switch (TakeConnection(window, &dir, fd)) {
      case ConnectResult::Connected:
        ReturnConnection(window, fd);
        found = window;
        break;
      case ConnectResult::Gone:
        CleanUpStale(::dirfd(listing), window, info);
        break;
      case ConnectResult::Failed:
        break;
    }
  }
  ::closedir(listing);
  return found;
}

}  // namespace

// ---------------------------------------------------------------------------
// Public calls

HWND AllocateWindowHandle() {
  static std::atomic<std::uint32_t> counter{0};
  std::uint32_t serial;
  do {
    serial = (counter.fetch_add(1) + 1) & 0xFFFFFF;
  } while (serial == 0);
  std::uint64_t value = static_cast<std::uint64_t>(::getpid()) << 24 | serial;
  return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(value));
}

bool RegisterTopLevelWindow(HWND Window, const String& ClassName, const String& Caption,
                            TWindowMessageHandler Handler) {
  if (!Window) return false;
  auto window = std::make_shared<LocalWindow>();
  window->Handle = Window;
  window->ClassName = ClassName;
  window->Caption = Caption;
  window->Handler = std::move(Handler);
  {
    std::lock_guard<std::mutex> lock(TheRegistry().Mutex);
    for (auto& w : TheRegistry().Windows)
      if (w->Handle == Window) return false;
    TheRegistry().Windows.push_back(window);
  }
  String dir = WindowDirectory();
  if (dir.empty()) return false;
  bool published;
  {
    std::lock_guard<std::mutex> lock(TheRegistry().Mutex);
    // Published under the lock so that a caption change cannot slip between.
    published = !window->Closed && Publish(*window, dir);
  }
  if (published) Listener::Instance().Add(window);
  return published;
}

bool SetWindowCaption(HWND Window, const String& Caption) {
  std::lock_guard<std::mutex> lock(TheRegistry().Mutex);
  for (auto& w : TheRegistry().Windows) {
    if (w->Handle != Window) continue;
    w->Caption = Caption;
    if (w->Directory.empty()) return true;
    return ReplaceFile(w->Directory, WindowInfoName(w->Handle), EncodeWindowInfo({w->ClassName, w->Caption, ::getpid()}));
  }
  return false;
}

void UnregisterTopLevelWindow(HWND Window) {
  WindowPtr window;
  {
    std::lock_guard<std::mutex> lock(TheRegistry().Mutex);
    auto& windows = TheRegistry().Windows;
    for (auto it = windows.begin(); it != windows.end(); ++it) {
      if ((*it)->Handle != Window) continue;
      window = *it;
      windows.erase(it);
      break;
    }
    if (!window) return;
    window->Closed = true;
    if (!window->Directory.empty()) {
      // The info entry goes first, so that no one finds a window whose
      // socket has gone.
      ::unlink((window->Directory + "/" + WindowInfoName(Window)).c_str());
      ::unlink((window->Directory + "/" + WindowSocketName(Window)).c_str());
    }
  }
  // The listener closes the socket and the window's connections.
  if (!window->Directory.empty()) Listener::Instance().Wake();
}

HWND FindWindowA(const char* lpClassName, const char* lpWindowName) {
  {
    std::lock_guard<std::mutex> lock(TheRegistry().Mutex);
    for (auto& w : TheRegistry().Windows)
      if (Matches(w->ClassName, w->Caption, lpClassName, lpWindowName)) return w->Handle;
  }
  return FindPublished(lpClassName, lpWindowName);
}

bool DeliverMessage(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam, LRESULT* Result) {
  LRESULT ignored = 0;
  LRESULT& result = Result ? *Result : ignored;
  result = 0;
  if (!hWnd || Msg != WM_COPYDATA) return false;
  WindowPtr local = FindLocal(hWnd);
  if (!local) return win_internal::DeliverThroughSocket(hWnd, Msg, wParam, lParam, result);
  // A window of this process: its handler directly on the user-interface
  // thread, through Synchronize from a worker, so that neither waits for a
  // listener that waits for it.
  if (IsMainThread()) {
    result = CallHandler(*local, Msg, wParam, lParam);
    return true;
  }
  try {
    TThread::Synchronize(nullptr, [&] { result = CallHandler(*local, Msg, wParam, lParam); });
  } catch (...) {
    result = 0;
  }
  return true;
}

LRESULT SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  DeliverMessage(hWnd, Msg, wParam, lParam, &result);
  return result;
}

LRESULT win_internal::SendMessageThroughSocket(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  DeliverThroughSocket(hWnd, Msg, wParam, lParam, result);
  return result;
}

namespace {

// Header and data in one write, gathered where they lie; a large record the
// socket takes in parts is written on from where it stopped.
bool SendHeaderAndData(int fd, const MessageHeader& header, const COPYDATASTRUCT& record) {
  iovec parts[2] = {{const_cast<MessageHeader*>(&header), sizeof header}, {record.lpData, record.cbData}};
  msghdr message{};
  message.msg_iov = parts;
  message.msg_iovlen = record.cbData ? 2 : 1;
  while (message.msg_iovlen > 0) {
    ssize_t n = ::sendmsg(fd, &message, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    auto sent = static_cast<std::size_t>(n);
    while (message.msg_iovlen > 0 && sent >= message.msg_iov->iov_len) {
      sent -= message.msg_iov->iov_len;
      ++message.msg_iov;
      --message.msg_iovlen;
    }
    if (message.msg_iovlen > 0) {
      message.msg_iov->iov_base = static_cast<char*>(message.msg_iov->iov_base) + sent;
      message.msg_iov->iov_len -= sent;
    }
  }
  return true;
}

}  // namespace

bool win_internal::DeliverThroughSocket(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  result = 0;
  if (!hWnd || Msg != WM_COPYDATA || lParam == 0) return false;
  const auto* record = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
  if (record->cbData > MaxCopyDataSize || (record->cbData > 0 && !record->lpData)) return false;
  MessageHeader header{MessageMagic, WireVersion, 0, Msg, record->cbData, static_cast<std::uint64_t>(wParam),
                       static_cast<std::uint64_t>(record->dwData)};
  int fd = -1;
  bool idle = false;
  bool sent = false;
  // An idle connection whose window has closed it refuses the write at
  // once, before the window could have read anything: the message then goes
  // over a new connection.
  for (int attempt = 0; attempt < 2 && !sent; ++attempt) {
    if (TakeConnection(hWnd, nullptr, fd, attempt > 0, &idle) != ConnectResult::Connected) return false;
    sent = SendHeaderAndData(fd, header, *record);
    if (!sent) {
      CloseFd(fd);
      if (!idle) return false;
    }
  }
  if (!sent) return false;
  ReplyHeader reply{};
  if (!AwaitReadable(fd) || !ReceiveAll(fd, reinterpret_cast<char*>(&reply), sizeof reply) || reply.Magic != ReplyMagic ||
      reply.Version != WireVersion) {
    CloseFd(fd);
    return false;
  }
  ReturnConnection(hWnd, fd);
  result = static_cast<LRESULT>(reply.Result);
  return true;
}

void SetWindowConnectionWatch(TWindowConnectionWatch Watch) {
  std::lock_guard<std::mutex> lock(TheWatch().Mutex);
  TheWatch().Watch = std::move(Watch);
}

namespace {

// A burst is served for at most this long before the loop gets its turn
// (painting, other senders, timers) ...
constexpr auto BurstBudget = std::chrono::milliseconds(15);
// ... and ends when no message follows within this gap: a sender's
// answer, its wake-up and its next line take a few tens of microseconds.
constexpr auto BurstGap = std::chrono::microseconds(60);

// Whether something can be read from `fd` within BurstGap, looked for
// without sleeping: a sleep and a wake-up would cost more than the gap.
bool NextMessageComing(int fd) {
  const auto until = std::chrono::steady_clock::now() + BurstGap;
  pollfd p{fd, POLLIN, 0};
  do {
    if (::poll(&p, 1, 0) > 0) return true;
  } while (std::chrono::steady_clock::now() < until);
  return false;
}

}  // namespace

bool ServeWindowConnection(TWindowConnection* Connection) {
  assert(Connection && IsMainThread());
  // A handler that runs an event loop of its own may see the descriptor
  // readable again: what is read then waits for the handler to return.
  if (Connection->Busy) return true;
  if (Connection->Window->Closed) return false;
  Connection->Busy = true;
  bool sound = ServeConnection(*Connection, &DispatchHere);
  // A sender that feeds lines one after another sends the next as soon as
  // it has the answer: it is taken here, before the loop goes to sleep,
  // while the burst lasts and within a bound that keeps the window painted.
  const auto start = std::chrono::steady_clock::now();
  while (sound && !Connection->Window->Closed && NextMessageComing(Connection->Fd) &&
         std::chrono::steady_clock::now() - start < BurstBudget)
    sound = ServeConnection(*Connection, &DispatchHere);
  Connection->Busy = false;
  return sound && !Connection->Window->Closed;
}

void EndWindowConnection(TWindowConnection* Connection) {
  if (!Connection) return;
  CloseFd(Connection->Fd);
  delete Connection;
  --TheWatch().Handed;
}
