// The attention flags of live commands, for ct_cancel(NULL, cmd,
// CS_CANCEL_ATTN) from a signal handler or another thread while a call of
// the command runs. A handler may interrupt a thread that holds any lock
// or is inside the allocator, so the raise takes no lock, allocates
// nothing and calls nothing that might: it finds the command's slot in a
// fixed table of atomics by the handle's address and sets the slot's flag.
// The command's calls read the flag (and the engine's progress handler,
// which stops a long statement part-way).
//
// Slots are claimed when a command is made and given back when its
// structure is freed, both from ordinary code. A slot given back is a
// tombstone: probes go on past it, and a later claim may reuse it. The
// flag lives in the table, not in the command, so a raise racing with the
// command's release never writes to freed memory.
//
// Relies on CtConnectionInt.h only.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "CtConnectionInt.h"

namespace oc::attention {
namespace {

constexpr std::size_t kSlots = 4096;  // a power of two

struct Slot {
  std::atomic<const void*> handle{nullptr};
  std::atomic<bool> raised{false};
};
static_assert(std::atomic<const void*>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);

// Zero-initialised before any code runs, so a raise during start-up or
// exit finds an empty table rather than an unconstructed one.
Slot g_slots[kSlots];
std::atomic<bool> g_overflowed{false};

// A claimed slot given back: never the address of a command.
const char g_tombstone_mark = 0;
const void* const kTombstone = &g_tombstone_mark;

std::size_t Home(const void* handle) {
  auto bits = reinterpret_cast<std::uintptr_t>(handle);
  bits ^= bits >> 17;
  bits *= 0x9E3779B97F4A7C15ull;
  return static_cast<std::size_t>(bits >> 40) & (kSlots - 1);
}

// The slot holding `handle`, or null; async-signal-safe.
Slot* Find(const void* handle) {
  const std::size_t home = Home(handle);
  for (std::size_t i = 0; i < kSlots; ++i) {
    Slot& slot = g_slots[(home + i) & (kSlots - 1)];
    const void* held = slot.handle.load(std::memory_order_acquire);
    if (held == handle) return &slot;
    if (held == nullptr) return nullptr;  // never used: the probe ends here
  }
  return nullptr;
}

}  // namespace

std::atomic<bool>* Claim(const void* handle) {
  const std::size_t home = Home(handle);
  for (std::size_t i = 0; i < kSlots; ++i) {
    Slot& slot = g_slots[(home + i) & (kSlots - 1)];
    const void* held = slot.handle.load(std::memory_order_acquire);
    if (held != nullptr && held != kTombstone) continue;
    slot.raised.store(false, std::memory_order_relaxed);
    if (slot.handle.compare_exchange_strong(held, handle, std::memory_order_acq_rel)) return &slot.raised;
  }
  g_overflowed.store(true, std::memory_order_relaxed);
  return nullptr;
}

void Release(const void* handle) {
  if (Slot* slot = Find(handle)) {
    slot->raised.store(false, std::memory_order_relaxed);
    slot->handle.store(kTombstone, std::memory_order_release);
  }
}

bool Raise(const void* handle) {
  if (handle == nullptr) return false;
  Slot* slot = Find(handle);
  if (slot == nullptr) return false;
  slot->raised.store(true, std::memory_order_release);
  return true;
}

}  // namespace oc::attention
