// The private structures of the three client libraries: what a CS_CONTEXT
// and a CS_LOCALE hold, the registry that turns a caller's handle into a
// live structure, the fault points of the test switch, and the routines for
// text arguments. Callers of the libraries see only the opaque handles of
// SybType.h; this header is for libcs, libct and libblk alone.
//
// State of the calls:
// - Context level works: cs_ctx_alloc, cs_ctx_drop, cs_config, cs_loc_alloc,
//   cs_loc_drop, cs_locale, cs_convert, ct_init, ct_exit, ct_callback,
//   ct_config, ct_debug.
// - Connection level works (CtConnectionInt.h): ct_con_alloc, ct_con_props,
//   ct_connect, ct_close, ct_con_drop, ct_diag, ct_options, ct_cmd_alloc and
//   ct_cmd_drop.
// - Language commands and their results work (CtResults.cpp): ct_command
//   with CS_LANG_CMD, ct_send, ct_results, ct_res_info, ct_describe,
//   ct_bind, ct_fetch, ct_get_data, ct_cancel.
// - Cursors, dynamic statements, parameters and command properties work
//   (CtCommand.cpp): ct_cursor, ct_dynamic, ct_param, ct_setparam,
//   ct_cmd_props.
// - Bulk copy works: libblk's calls (BlkCopy.cpp) hand their work to
//   libct (BulkInt.h, CtBulk.cpp).
//
// Locking: the registry's mutex is held only while a handle is looked up;
// each structure has its own mutex for its fields. A call holds at most one
// of them at a time, except that a command's mutex may be held while its
// connection's or context's is taken (never the other way round); and no
// callback is called with a mutex held, so a handler may call back into the
// libraries.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "SybType.h"

// The limit of open connections a context has until CS_MAX_CONNECT is set.
inline constexpr CS_INT kDefaultMaxConnect = 25;

struct oc_context {
  std::mutex mutex;
  const CS_INT version;

  // CS-Library
  CS_CSLIBMSG_FUNC cs_message_cb = nullptr;
  int live_locales = 0;

  // Client-Library, valid while ct_initialised
  bool ct_initialised = false;
  CS_INT ct_version = 0;
  CS_SERVERMSG_FUNC servermsg_cb = nullptr;
  CS_CLIENTMSG_FUNC clientmsg_cb = nullptr;
  CS_COMPLETION_FUNC completion_cb = nullptr;
  CS_INT timeout = CS_NO_LIMIT;
  CS_INT max_connect = kDefaultMaxConnect;
  std::optional<std::string> ifile;  // none: the default from SYBASE
  int open_connections = 0;

  // Client-Library debugging (ct_debug): the trace file, empty for none,
  // and the flags set at context level.
  std::string debug_file;
  CS_INT debug_flags = 0;

  explicit oc_context(CS_INT v) : version(v) {}
  // Client-Library's settings as they are before ct_init and after ct_exit.
  void ResetClientLibrary();
};

struct oc_locale {
  std::mutex mutex;
  CS_CONTEXT* const owner;
  std::string charset;
  std::string language;
  std::string sortorder;

  explicit oc_locale(CS_CONTEXT* o) : owner(o) {}
};

namespace oc {

// Live structures by handle. A handle is the structure's address; a lookup
// hands out a shared owner so a concurrent drop cannot free it under a call.
//
// A program calls with one handle many times in a row (a row fetched or
// copied at a time): each thread remembers its last lookup, without owning
// what it found, and takes it again without the lock while no handle has
// been removed since. Any removal sends every thread back to the map.
template <typename Handle, typename Struct>
class Registry {
 public:
  std::shared_ptr<Struct> Find(Handle* handle) {
    if (handle == nullptr) return nullptr;
    LastFound* last = Last();
    if (last != nullptr && last->registry == this && last->handle == handle &&
        last->removals == removals_.load(std::memory_order_acquire))
      if (std::shared_ptr<Struct> item = last->item.lock()) return item;
    std::shared_ptr<Struct> item;
    std::uint64_t removals;
    {
      std::lock_guard lock(mutex_);
      auto it = live_.find(handle);
      if (it == live_.end()) return nullptr;
      item = it->second;
      removals = removals_.load(std::memory_order_relaxed);
    }
    if (last != nullptr) *last = LastFound{this, handle, removals, item};
    return item;
  }
  Handle* Add(std::shared_ptr<Struct> item) {
    Handle* handle = item.get();
    std::lock_guard lock(mutex_);
    live_.emplace(handle, std::move(item));
    return handle;
  }
  // False when the handle was not live (dropped twice, or never made).
  bool Remove(Handle* handle) {
    std::shared_ptr<Struct> last;  // freed after the lock is released
    std::lock_guard lock(mutex_);
    auto it = live_.find(handle);
    if (it == live_.end()) return false;
    last = std::move(it->second);
    live_.erase(it);
    removals_.fetch_add(1, std::memory_order_release);
    return true;
  }
  // The live structures that `keep` accepts, in no particular order.
  std::vector<std::shared_ptr<Struct>> Select(
      const std::function<bool(const Struct&)>& keep) {
    std::vector<std::shared_ptr<Struct>> out;
    std::lock_guard lock(mutex_);
    for (auto& [handle, item] : live_)
      if (keep(*item)) out.push_back(item);
    return out;
  }

 private:
  struct LastFound {
    const Registry* registry = nullptr;
    Handle* handle = nullptr;
    std::uint64_t removals = 0;  // removals_ when it was found
    std::weak_ptr<Struct> item;
  };
  // This thread's last lookup, or null once the thread's own objects are
  // gone: a program that frees its handles from a static destructor calls
  // in after that, and must not touch the destroyed record.
  struct LastHolder {
    LastFound found;
    ~LastHolder() { lastGone_ = true; }
  };
  static LastFound* Last() {
    if (lastGone_) return nullptr;
    thread_local LastHolder holder;
    return &holder.found;
  }
  static inline thread_local bool lastGone_ = false;  // trivially destroyed: readable to the end
  std::mutex mutex_;
  std::unordered_map<Handle*, std::shared_ptr<Struct>> live_;
  std::atomic<std::uint64_t> removals_{0};
};

// The live structure behind a handle, kept alive for the caller's use even
// if another thread drops the handle meanwhile; empty for NULL, a handle
// never allocated, or one already dropped.
std::shared_ptr<oc_context> AcquireContext(CS_CONTEXT* handle);
std::shared_ptr<oc_locale> AcquireLocale(CS_LOCALE* handle);

CS_CONTEXT* RegisterContext(std::shared_ptr<oc_context> context);
bool UnregisterContext(CS_CONTEXT* handle);  // false if not live
CS_LOCALE* RegisterLocale(std::shared_ptr<oc_locale> locale);
bool UnregisterLocale(CS_LOCALE* handle);

// True when the test switch says that this call of `routine` must fail.
// Costs one relaxed atomic load while nothing is armed.
bool FaultInjected(const char* routine);

// Reads a text argument of `len` bytes, or up to its zero byte for
// CS_NULLTERM; a zero byte within `len` bytes also ends the text. False for
// a NULL buffer or a negative length other than CS_NULLTERM.
bool ReadTextArgument(const CS_CHAR* buffer, CS_INT len, std::string& out);

// How a text fits the caller's buffer of `buflen` bytes.
enum class CopyResult { Copied, TooSmall, BadBuffer };

// Copies `text` and a terminating zero into `buffer`. Copied: *outlen (when
// given) is the text's length. TooSmall: nothing copied, *outlen is the
// size needed, terminator included. BadBuffer: NULL buffer or buflen < 0.
CopyResult CopyTextOut(const std::string& text, CS_CHAR* buffer, CS_INT buflen,
                       CS_INT* outlen);

}  // namespace oc

// The first statement of every exported call.
#define OC_FAULT_POINT(routine)                 \
  do {                                          \
    if (oc::FaultInjected(routine)) return CS_FAIL; \
  } while (0)
