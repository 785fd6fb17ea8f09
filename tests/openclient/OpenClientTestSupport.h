// Shared parts of the client-library tests: a recorder of the client
// messages the libraries send, a context fixture with both handlers
// installed, and a guard that restores environment variables.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "LibBlk.h"
#include "OpenClientTesting.h"

namespace octest {

struct Recorded {
  CS_CONTEXT* context;
  CS_CONNECTION* connection;
  CS_CLIENTMSG message;
};

// Messages received by the handlers below, from any thread.
class Recorder {
 public:
  static Recorder& Instance() {
    static Recorder recorder;
    return recorder;
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    cs_.clear();
    ct_.clear();
  }
  void AddCs(const Recorded& r) {
    std::lock_guard lock(mutex_);
    cs_.push_back(r);
  }
  void AddCt(const Recorded& r) {
    std::lock_guard lock(mutex_);
    ct_.push_back(r);
  }
  std::vector<Recorded> Cs() {
    std::lock_guard lock(mutex_);
    return cs_;
  }
  std::vector<Recorded> Ct() {
    std::lock_guard lock(mutex_);
    return ct_;
  }

 private:
  std::mutex mutex_;
  std::vector<Recorded> cs_, ct_;
};

inline CS_RETCODE RecordCsMessage(CS_CONTEXT* ctx, CS_CLIENTMSG* msg) {
  Recorder::Instance().AddCs({ctx, nullptr, *msg});
  return CS_SUCCEED;
}

inline CS_RETCODE RecordCtMessage(CS_CONTEXT* ctx, CS_CONNECTION* con,
                                             CS_CLIENTMSG* msg) {
  Recorder::Instance().AddCt({ctx, con, *msg});
  return CS_SUCCEED;
}

// A context with Client-Library initialised, a locale, and both message
// handlers recording. Every fault is disarmed before and after each test.
class ContextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    oc_fail_reset();
    Recorder::Instance().Clear();
    ASSERT_EQ(cs_ctx_alloc(CS_VERSION_100, &ctx), CS_SUCCEED);
    ASSERT_EQ(ct_init(ctx, CS_VERSION_100), CS_SUCCEED);
    ASSERT_EQ(cs_config(ctx, CS_SET, CS_MESSAGE_CB,
                        reinterpret_cast<CS_VOID*>(&RecordCsMessage), CS_UNUSED,
                        nullptr),
              CS_SUCCEED);
    ASSERT_EQ(ct_callback(ctx, nullptr, CS_SET, CS_CLIENTMSG_CB,
                          reinterpret_cast<CS_VOID*>(&RecordCtMessage)),
              CS_SUCCEED);
    ASSERT_EQ(cs_loc_alloc(ctx, &loc), CS_SUCCEED);
  }
  void TearDown() override {
    oc_fail_reset();
    if (loc) {
      EXPECT_EQ(cs_loc_drop(ctx, loc), CS_SUCCEED);
    }
    if (ctx) {
      EXPECT_EQ(ct_exit(ctx, CS_UNUSED), CS_SUCCEED);
      EXPECT_EQ(cs_ctx_drop(ctx), CS_SUCCEED);
    }
  }

  std::vector<Recorded> CsMessages() { return Recorder::Instance().Cs(); }
  std::vector<Recorded> CtMessages() { return Recorder::Instance().Ct(); }

  // The single message received by the CS-Library handler; fails otherwise.
  CS_CLIENTMSG OnlyCsMessage() {
    auto all = CsMessages();
    EXPECT_EQ(all.size(), 1u);
    return all.empty() ? CS_CLIENTMSG{} : all.back().message;
  }
  CS_CLIENTMSG OnlyCtMessage() {
    auto all = CtMessages();
    EXPECT_EQ(all.size(), 1u);
    return all.empty() ? CS_CLIENTMSG{} : all.back().message;
  }

  CS_CONTEXT* ctx = nullptr;
  CS_LOCALE* loc = nullptr;
};

// Sets or unsets environment variables for one scope, then restores them.
class EnvGuard {
 public:
  ~EnvGuard() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) setenv(it->first.c_str(), it->second->c_str(), 1);
      else unsetenv(it->first.c_str());
    }
  }
  void Set(const char* name, const char* value) {
    Save(name);
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }

 private:
  void Save(const char* name) {
    const char* old = std::getenv(name);
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace octest
