// The fault points behind OpenClientTesting.h. A countdown per armed
// routine; the atomic count of armed routines keeps the check of every
// library call to one load while nothing is armed.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>
#include <string>

#include "OpenClientInt.h"
#include "OpenClientTesting.h"

namespace {

// Every exported call of the three libraries, sorted for the lookup.
const char* const kRoutines[] = {
    "blk_alloc",   "blk_bind",     "blk_describe", "blk_done",
    "blk_drop",    "blk_init",     "blk_rowxfer",  "cs_config",
    "cs_convert",  "cs_ctx_alloc", "cs_ctx_drop",  "cs_loc_alloc",
    "cs_loc_drop", "cs_locale",    "ct_bind",      "ct_callback",
    "ct_cancel",   "ct_close",     "ct_cmd_alloc", "ct_cmd_drop",
    "ct_cmd_props", "ct_command",  "ct_con_alloc", "ct_con_drop",
    "ct_con_props", "ct_config",   "ct_connect",   "ct_cursor",
    "ct_debug",    "ct_describe",  "ct_diag",      "ct_dynamic",
    "ct_exit",     "ct_fetch",     "ct_get_data",  "ct_init",
    "ct_options",  "ct_param",     "ct_res_info",  "ct_results",
    "ct_send",     "ct_setparam",
};

// Binary search with strcmp ordering, so kRoutines must stay sorted by strcmp or lookups can miss
// names that are in the table.
[[maybe_unused]] bool KnownRoutine(const char* routine) {
  return std::binary_search(
      std::begin(kRoutines), std::end(kRoutines), routine,
      [](const char* a, const char* b) { return std::strcmp(a, b) < 0; });
}

std::atomic<int> g_armed{0};
std::mutex g_mutex;
// Holds the calls left before each armed routine fails; std::less<> lets find take a const char*
// directly, and g_armed is kept equal to its size.
std::map<std::string, int, std::less<>> g_countdown;

}  // namespace

namespace oc {

bool FaultInjected(const char* routine) {
#if OC_FAULT_HOOKS
  // With nothing armed, this relaxed load lets every check return without taking the mutex.
  if (g_armed.load(std::memory_order_relaxed) == 0) return false;
  std::lock_guard lock(g_mutex);
  auto it = g_countdown.find(routine);
  if (it == g_countdown.end()) return false;
  // Armed with n = 3, the first two calls leave 2 and then 1 and return false; the third reaches
  // 0, erases the entry and fails once.
  if (--it->second > 0) return false;
  g_countdown.erase(it);
  g_armed.fetch_sub(1, std::memory_order_relaxed);
  return true;
#else
  (void)routine;
  return false;
#endif
}

}  // namespace oc

extern "C" int oc_fail_call(const char* routine, int n) {
#if OC_FAULT_HOOKS
  // Returns 0 without arming for a null name, n below 1 or a name not in kRoutines.
  if (routine == nullptr || n < 1 || !KnownRoutine(routine)) return 0;
  std::lock_guard lock(g_mutex);
  auto [it, inserted] = g_countdown.insert_or_assign(routine, n);
  (void)it;
  // Rearming a routine replaces its countdown without counting it twice in g_armed.
  if (inserted) g_armed.fetch_add(1, std::memory_order_relaxed);
  return 1;
#else
  (void)routine;
  (void)n;
  return 0;
#endif
}

// Runs whether or not OC_FAULT_HOOKS is set, and zeroes the count to match the emptied map.
extern "C" void oc_fail_reset(void) {
  std::lock_guard lock(g_mutex);
  g_countdown.clear();
  g_armed.store(0, std::memory_order_relaxed);
}
