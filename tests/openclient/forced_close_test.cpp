// A connection closed with force, or every connection of a context ended by
// ct_exit(CS_FORCE_EXIT), while other threads are inside the library on
// them: the close waits for (or cancels, then waits for) the calls in
// progress, every later call on those connections fails cleanly, and a
// program that ends with exit() while its threads still run queries ends
// with its own status. Everything goes through the published interface.
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "ServerFixture.h"

namespace {

using namespace std::chrono_literals;

// How a thread's loop of queries ended.
struct LoopEnd {
  int rounds = 0;           // queries read to their end
  std::string failed_call;  // the call that failed and ended the loop
};

// Runs `select name from sysobjects` over and over: one row fetched, the
// rest cancelled (CS_CANCEL_CURRENT), the results read to their end; stops
// at the first call that does not go on normally.
LoopEnd QueryUntilAFailure(CS_COMMAND* cmd, std::atomic<int>& rounds) {
  LoopEnd end;
  for (;;) {
    if (ct_command(cmd, CS_LANG_CMD, "select name from sysobjects", CS_NULLTERM, CS_UNUSED) != CS_SUCCEED) {
      end.failed_call = "ct_command";
      return end;
    }
    if (ct_send(cmd) != CS_SUCCEED) {
      end.failed_call = "ct_send";
      return end;
    }
    CS_INT type = 0;
    CS_RETCODE rc;
    while ((rc = ct_results(cmd, &type)) == CS_SUCCEED) {
      if (type != CS_ROW_RESULT) continue;
      const CS_RETCODE fetched = ct_fetch(cmd, CS_UNUSED, CS_UNUSED, CS_UNUSED, nullptr);
      if (fetched != CS_SUCCEED && fetched != CS_END_DATA) {
        end.failed_call = "ct_fetch";
        return end;
      }
      ct_cancel(nullptr, cmd, CS_CANCEL_CURRENT);
    }
    if (rc != CS_END_RESULTS) {
      end.failed_call = "ct_results";
      return end;
    }
    ++end.rounds;
    ++rounds;
  }
}

// After the close: nothing more can be sent or read, the command and the
// connection are let go.
void ExpectLaterCallsFailCleanly(CS_CONNECTION* c, CS_COMMAND* cmd) {
  CS_INT type = 0;
  EXPECT_EQ(ct_results(cmd, &type), CS_FAIL);
  EXPECT_EQ(ct_fetch(cmd, CS_UNUSED, CS_UNUSED, CS_UNUSED, nullptr), CS_FAIL);
  // A text the loop left unsent is cleared.
  EXPECT_EQ(ct_cancel(nullptr, cmd, CS_CANCEL_ALL), CS_SUCCEED);
  ASSERT_EQ(ct_command(cmd, CS_LANG_CMD, "select 1", CS_NULLTERM, CS_UNUSED), CS_SUCCEED);
  EXPECT_EQ(ct_send(cmd), CS_FAIL);
  EXPECT_EQ(ct_results(cmd, &type), CS_FAIL);
  EXPECT_EQ(ct_close(c, CS_UNUSED), CS_FAIL);  // not open any more
  EXPECT_EQ(ct_cancel(nullptr, cmd, CS_CANCEL_ALL), CS_SUCCEED);
  EXPECT_EQ(ct_cmd_drop(cmd), CS_SUCCEED);
}

// A context of its own, pointed at the fixture's server, with `n`
// connections logged in as sa and a command on each.
struct Workers {
  CS_CONTEXT* ctx = nullptr;
  std::vector<CS_CONNECTION*> connections;
  std::vector<CS_COMMAND*> commands;
  std::atomic<int> rounds{0};
  std::vector<std::future<LoopEnd>> loops;

  Workers(const std::string& ifile, int n) {
    EXPECT_EQ(cs_ctx_alloc(CS_VERSION_100, &ctx), CS_SUCCEED);
    EXPECT_EQ(ct_init(ctx, CS_VERSION_100), CS_SUCCEED);
    EXPECT_EQ(ct_config(ctx, CS_SET, CS_IFILE, const_cast<char*>(ifile.c_str()), CS_NULLTERM, nullptr),
              CS_SUCCEED);
    for (int i = 0; i < n; ++i) {
      CS_CONNECTION* c = nullptr;
      EXPECT_EQ(ct_con_alloc(ctx, &c), CS_SUCCEED);
      EXPECT_EQ(ct_diag(c, CS_INIT, CS_UNUSED, CS_UNUSED, nullptr), CS_SUCCEED);
      EXPECT_EQ(ct_con_props(c, CS_SET, CS_USERNAME, const_cast<char*>("sa"), CS_NULLTERM, nullptr), CS_SUCCEED);
      EXPECT_EQ(ct_con_props(c, CS_SET, CS_PASSWORD, const_cast<char*>(octest::kSaPassword), CS_NULLTERM, nullptr),
                CS_SUCCEED);
      EXPECT_EQ(ct_connect(c, "PUBS", CS_NULLTERM), CS_SUCCEED);
      CS_COMMAND* cmd = nullptr;
      EXPECT_EQ(ct_cmd_alloc(c, &cmd), CS_SUCCEED);
      connections.push_back(c);
      commands.push_back(cmd);
    }
  }
  ~Workers() {
    for (CS_CONNECTION* c : connections) ct_con_drop(c);
    cs_ctx_drop(ctx);
  }

  // One thread per command, each looping until a call fails.
  void Start() {
    for (CS_COMMAND* cmd : commands)
      loops.push_back(std::async(std::launch::async, [this, cmd] { return QueryUntilAFailure(cmd, rounds); }));
  }
  // Waits until every thread has run a few queries.
  bool Running() {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (rounds < 3 * static_cast<int>(commands.size()))
      if (std::chrono::steady_clock::now() > deadline) return false;
      else std::this_thread::sleep_for(1ms);
    return true;
  }
  // The end of thread i, given that it ends within a few seconds.
  LoopEnd End(size_t i) {
    if (loops[i].wait_for(10s) != std::future_status::ready) {
      ADD_FAILURE() << "thread " << i << " did not stop after the close";
      std::abort();  // a thread still inside the library must not outlive the test
    }
    return loops[i].get();
  }
};

class ForcedCloseTest : public octest::ServerTest {};

TEST_F(ForcedCloseTest, ForcedExitWaitsForTheCallsInProgressOnEveryConnection) {
  Workers workers(ifile, 3);
  workers.Start();
  ASSERT_TRUE(workers.Running());
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(ct_exit(workers.ctx, CS_FORCE_EXIT), CS_SUCCEED);
  for (size_t i = 0; i < workers.commands.size(); ++i) {
    const LoopEnd end = workers.End(i);
    EXPECT_GT(end.rounds, 0);
    EXPECT_NE(end.failed_call, "") << "thread " << i;
    ExpectLaterCallsFailCleanly(workers.connections[i], workers.commands[i]);
    EXPECT_EQ(ct_con_drop(workers.connections[i]), CS_SUCCEED);
  }
  workers.connections.clear();
}

// A close from another thread lands anywhere in the loop: before a send,
// among the results, between two fetches. Several rounds, each on a new
// login of the same connection structure.
TEST_F(ForcedCloseTest, ForcedCloseWaitsForTheCallInProgressOnTheConnection) {
  Workers workers(ifile, 1);
  CS_CONNECTION* c = workers.connections[0];
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    workers.rounds = 0;
    workers.loops.clear();
    workers.Start();
    ASSERT_TRUE(workers.Running());
    std::this_thread::sleep_for(std::chrono::milliseconds(5 * round));
    EXPECT_EQ(ct_close(c, CS_FORCE_CLOSE), CS_SUCCEED);
    EXPECT_NE(workers.End(0).failed_call, "");
    ExpectLaterCallsFailCleanly(c, workers.commands[0]);
    // The structure logs in again and serves a new command.
    ASSERT_EQ(ct_connect(c, "PUBS", CS_NULLTERM), CS_SUCCEED);
    ASSERT_EQ(ct_cmd_alloc(c, &workers.commands[0]), CS_SUCCEED);
  }
  EXPECT_EQ(ct_close(c, CS_FORCE_CLOSE), CS_SUCCEED);
}

// A program that calls exit() while three threads are in the middle of
// their queries: the static tables of the libraries outlive them, so the
// program ends with the status it gave.
TEST_F(ForcedCloseTest, ExitWhileOtherThreadsRunQueriesEndsWithTheProgramsStatus) {
  const std::string command = std::string("OC_CHILD_PASSWORD='") + octest::kSaPassword + "' " + EXIT_CHILD +
                              " '" + ifile + "' PUBS";
  for (int run = 0; run < 3; ++run) {
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << "run " << run << ": ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 7) << "run " << run;
  }
}

}  // namespace
