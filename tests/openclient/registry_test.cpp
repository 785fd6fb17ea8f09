// The registry that turns a caller's handle into its live structure: a
// handle removed is not found again, even while a call still holds its
// structure and even on a thread that found it just before; registries of
// one kind of structure keep their own handles.
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <thread>

#include "OpenClientInt.h"

namespace {

struct Item {
  int value = 0;
};
using Items = oc::Registry<Item, Item>;

TEST(RegistryTest, ARemovedHandleIsNotFoundWhileItsStructureLives) {
  Items registry;
  auto held = std::make_shared<Item>(Item{7});
  Item* handle = registry.Add(held);
  for (int call = 0; call < 3; ++call) EXPECT_EQ(registry.Find(handle), held) << call;
  EXPECT_TRUE(registry.Remove(handle));
  EXPECT_EQ(registry.Find(handle), nullptr);
  EXPECT_FALSE(registry.Remove(handle));
  // Added again, the same structure is found again.
  EXPECT_EQ(registry.Add(held), handle);
  EXPECT_EQ(registry.Find(handle), held);
  EXPECT_EQ(registry.Find(nullptr), nullptr);
}

TEST(RegistryTest, RegistriesOfOneKindKeepTheirOwnHandles) {
  Items first, second;
  auto item = std::make_shared<Item>(Item{1});
  Item* handle = first.Add(item);
  ASSERT_EQ(first.Find(handle), item);
  EXPECT_EQ(second.Find(handle), nullptr);
  auto other = std::make_shared<Item>(Item{2});
  Item* other_handle = second.Add(other);
  EXPECT_EQ(second.Find(other_handle), other);
  EXPECT_EQ(first.Find(other_handle), nullptr);
  EXPECT_EQ(first.Find(handle), item);
}

TEST(RegistryTest, ARemovalOnAnotherThreadIsSeenByTheThreadThatFoundTheHandle) {
  Items registry;
  auto held = std::make_shared<Item>(Item{3});
  Item* handle = registry.Add(held);
  std::promise<void> found, removed;
  auto worker = std::async(std::launch::async, [&] {
    const bool before = registry.Find(handle) == held && registry.Find(handle) == held;
    found.set_value();
    removed.get_future().wait();
    return before && registry.Find(handle) == nullptr;
  });
  found.get_future().wait();
  EXPECT_TRUE(registry.Remove(handle));
  removed.set_value();
  EXPECT_TRUE(worker.get());
}

// A program may free its handles from an object destroyed with its thread
// (or with the process), after the thread's own record of its last lookup
// is gone: lookups, removals and new handles then still work. Built with
// AddressSanitizer, the record used after its end shows as a heap error.
struct LookupsAtThreadEnd {
  Items* registry = nullptr;
  Item* first = nullptr;
  std::shared_ptr<Item> second;
  std::promise<bool>* result = nullptr;
  ~LookupsAtThreadEnd() {
    if (registry == nullptr) return;
    bool ok = registry->Find(first) != nullptr;
    ok = registry->Remove(first) && ok;
    Item* added = registry->Add(second);
    ok = registry->Find(added) == second && registry->Find(first) == nullptr && ok;
    result->set_value(ok);
  }
};

TEST(RegistryTest, LookupsStillWorkWhileTheThreadEnds) {
  Items registry;
  auto first = std::make_shared<Item>(Item{1});
  Item* handle = registry.Add(first);
  first.reset();  // the registry holds the only owner
  std::promise<bool> result;
  std::thread([&] {
    // Made before the thread's first lookup, so destroyed after its record.
    thread_local LookupsAtThreadEnd atEnd;
    atEnd.first = handle;
    atEnd.second = std::make_shared<Item>(Item{2});
    atEnd.result = &result;
    atEnd.registry = &registry;
    EXPECT_NE(registry.Find(handle), nullptr);
  }).join();
  EXPECT_TRUE(result.get_future().get());
}

}  // namespace
