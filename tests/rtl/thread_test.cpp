// Threads and Synchronize: steps run on the user-interface thread while the
// worker waits; WaitFor on that thread serves them; self-freeing threads;
// exceptions carried back. The test's own thread is the user-interface
// thread. No test depends on timing: every wait ends by a condition.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>

#include <algorithm>
#include <functional>

#include <atomic>
#include <mutex>
#include <vector>

#include "Classes.h"

namespace {

// A worker whose Execute is a function given by the test.
class TFunctionThread : public TThread {
 public:
  // The body runs as Execute. createSuspended goes to TThread unchanged.
  TFunctionThread(bool createSuspended, std::function<void(TFunctionThread&)> body)
      : TThread(createSuspended), FBody(std::move(body)) {}
  ~TFunctionThread() override {
    // Execute uses FBody: stop and wait before it goes. A self-freeing run is
    // over when it deletes the object.
    if (Started() && !FreeOnTerminate()) {
      Terminate();
      WaitFor();
    }
    // Set last, so a test that sees true knows the wait above has finished.
    if (Destroyed) *Destroyed = true;
  }
  using TThread::SetReturnValue;
  using TThread::Terminated;
  // Lets a test tell that a self-freeing thread has deleted itself, which the dangling pointer
  // cannot show. It is atomic because the test reads it while the worker runs.
  std::atomic<bool>* Destroyed = nullptr;

 protected:
  void Execute() override { FBody(*this); }

 private:
  std::function<void(TFunctionThread&)> FBody;
};

// On the main thread a step runs directly instead of being queued. Its exception reaches the
// caller, and the queue stays empty.
TEST(Synchronize, OnTheMainThreadRunsAtOnce) {
  ASSERT_TRUE(IsMainThread());
  bool ran = false;
  TThread::Synchronize(nullptr, [&] { ran = true; });
  EXPECT_TRUE(ran);
  EXPECT_THROW(TThread::Synchronize(nullptr, [] { throw EConvertError("x"); }), EConvertError);
  EXPECT_FALSE(CheckSynchronize(0));  // nothing was queued
}

// Each Synchronize blocks the worker until the main thread has run the step. WaitFor on the main
// thread serves them, so all 50 run in order on the test's thread. WaitFor then returns the value
// from SetReturnValue.
TEST(TThread, WaitForServesStepsOfTheWorker) {
  std::vector<int> order;
  std::vector<std::thread::id> stepThreads;
  // The thread is created suspended, so the body is fully built before the worker can run it.
  auto thread = std::unique_ptr<TFunctionThread>(new TFunctionThread(true, [&](TFunctionThread& self) {
    for (int i = 0; i < 50; ++i)
      self.Synchronize([&, i] {
        order.push_back(i);
        stepThreads.push_back(std::this_thread::get_id());
      });
    self.SetReturnValue(7);
  }));
  thread->Start();
  EXPECT_EQ(thread->WaitFor(), 7);
  ASSERT_EQ(order.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], i);
  for (auto id : stepThreads) EXPECT_EQ(id, std::this_thread::get_id());
  EXPECT_TRUE(thread->Finished());
  // FatalException is empty because Execute returned normally.
  EXPECT_FALSE(thread->FatalException());
}

// A worker's stack is no smaller than the user-interface thread's: the
// process's stack limit, raised here above the usual 8 MiB, or 8 MiB.
TEST(TThread, AWorkersStackIsNoSmallerThanTheMainThreads) {
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_STACK, &saved), 0);
  // With 32 << 20 = 33554432 the worker stack must reach that size. With 1 MiB the 8 << 20 =
  // 8388608 floor applies instead.
  for (rlim_t wanted : {rlim_t(32) << 20, rlim_t(1) << 20}) {
    rlimit limit = saved;
    // rlim_cur may not exceed rlim_max, so the wanted value is capped.
    limit.rlim_cur = std::min(wanted, saved.rlim_max);
    ASSERT_EQ(::setrlimit(RLIMIT_STACK, &limit), 0);
    std::size_t size = 0, left = 0;
    auto thread = std::unique_ptr<TFunctionThread>(new TFunctionThread(true, [&](TFunctionThread&) {
      pthread_attr_t attr;
      void* address = nullptr;
      // The glibc pthread_getattr_np reports the stack the running thread actually has.
      ASSERT_EQ(pthread_getattr_np(pthread_self(), &attr), 0);
      pthread_attr_getstack(&attr, &address, &size);
      pthread_attr_destroy(&attr);
      left = StackSpaceLeft();
    }));
    thread->Start();
    thread->WaitFor();
    ::setrlimit(RLIMIT_STACK, &saved);
    const std::size_t expected = std::max<std::size_t>(limit.rlim_cur, std::size_t(8) << 20);
    EXPECT_GE(size, expected) << "limit " << limit.rlim_cur;
    // At most 64 KiB (65536 bytes) may already be in use when Execute starts.
    EXPECT_GT(left, size - (std::size_t(64) << 10)) << "nearly the whole stack is free at the start";
    EXPECT_LE(left, size);
  }
}

// The room left shrinks as frames are added.
TEST(StackSpaceLeft, ShrinksWithDeeperFrames) {
  const std::size_t here = StackSpaceLeft();
  std::function<std::size_t(int)> deeper = [&](int n) -> std::size_t {
    // The volatile 1 KiB array gives each frame real size. deeper(64) makes 65 frames, about 66560
    // bytes, which is more than the 65536 the check needs.
    volatile char pad[1024];
    pad[0] = static_cast<char>(n);
    // Adding pad[0] uses the array, so it cannot be optimised away.
    return n == 0 ? StackSpaceLeft() + pad[0] : deeper(n - 1);
  };
  const std::size_t below = deeper(64);
  EXPECT_LT(below + 64 * 1024, here);
  EXPECT_GT(below, 0u);
}

TEST(TThread, CreateStartsAfterConstruction) {
  std::atomic<bool> ran{false};
  // Passing false starts the thread only after the object is fully constructed, so no Start call
  // is needed.
  auto* thread = TThread::Create<TFunctionThread>(false, [&](TFunctionThread&) { ran = true; });
  thread->WaitFor();
  EXPECT_TRUE(ran);
  delete thread;
}

TEST(TThread, SuspendedThreadWaitsForStart) {
  std::atomic<bool> ran{false};
  auto* thread = TThread::Create<TFunctionThread>(true, [&](TFunctionThread&) { ran = true; });
  // WaitFor on a thread that never started raises EThread instead of blocking.
  EXPECT_THROW(thread->WaitFor(), EThread);
  EXPECT_FALSE(ran);
  thread->Resume();
  thread->WaitFor();
  EXPECT_TRUE(ran);
  // A thread already started cannot be started again.
  EXPECT_THROW(thread->Start(), EThread);
  delete thread;
  // A thread that never started is deleted without waiting.
  delete TThread::Create<TFunctionThread>(true, [&](TFunctionThread&) {});
}

// OnTerminate runs on the main thread after Execute returns and before WaitFor returns, with the
// thread object as sender.
TEST(TThread, OnTerminateRunsOnTheMainThreadAfterExecute) {
  std::atomic<bool> executed{false};
  bool executedBeforeTerminate = false;
  std::thread::id terminateThread;
  TObject* sender = nullptr;
  auto* thread = new TFunctionThread(true, [&](TFunctionThread&) { executed = true; });
  thread->OnTerminate = [&](TObject* s) {
    // Reads the flag set in Execute to prove Execute ran first.
    executedBeforeTerminate = executed;
    terminateThread = std::this_thread::get_id();
    sender = s;
  };
  thread->Start();
  thread->WaitFor();
  EXPECT_TRUE(executedBeforeTerminate);
  EXPECT_EQ(terminateThread, std::this_thread::get_id());
  EXPECT_EQ(sender, thread);
  delete thread;
}

TEST(TThread, SelfFreeingThreadWithWaitFor) {
  std::atomic<bool> destroyed{false};
  std::thread::id destroyedOn;
  auto* thread = new TFunctionThread(true, [&](TFunctionThread& self) {
    // Asks to be freed from inside Execute. The object is then deleted while the main thread is
    // inside WaitFor, and the pointer is not used after.
    self.SetFreeOnTerminate(true);
    self.Synchronize([] {});
    self.SetReturnValue(3);
  });
  thread->Destroyed = &destroyed;
  thread->OnTerminate = [&](TObject*) { destroyedOn = std::this_thread::get_id(); };
  thread->Start();
  // The object deletes itself while WaitFor runs; WaitFor does not touch it after.
  EXPECT_EQ(thread->WaitFor(), 3);
  EXPECT_TRUE(destroyed);
  // destroyedOn is set by OnTerminate, so this shows OnTerminate ran on the main thread.
  EXPECT_EQ(destroyedOn, std::this_thread::get_id());
}

TEST(TThread, SelfFreeingThreadServedByTheEventLoop) {
  std::atomic<bool> destroyed{false};
  auto* thread = new TFunctionThread(true, [&](TFunctionThread& self) { self.SetFreeOnTerminate(true); });
  thread->Destroyed = &destroyed;
  thread->Start();
  // As an event loop does: serve the queue until the deletion has run.
  while (!destroyed) CheckSynchronize(1000);
  EXPECT_TRUE(destroyed);
}

// An exception thrown by a step on the main thread is rethrown from Synchronize in the worker. The
// worker can catch it and keep synchronizing.
TEST(TThread, ExceptionInAStepIsRaisedInTheWorker) {
  std::string caught;
  bool continuedAfter = false;
  auto thread = std::make_unique<TFunctionThread>(true, [&](TFunctionThread& self) {
    try {
      self.Synchronize([] { throw EConvertError("'abc' is not a valid integer value"); });
    } catch (const EConvertError& e) {
      caught = e.Message();
    }
    self.Synchronize([&] { continuedAfter = true; });
  });
  thread->Start();
  thread->WaitFor();
  EXPECT_EQ(caught, "'abc' is not a valid integer value");
  EXPECT_TRUE(continuedAfter);
}

TEST(TThread, ExceptionEscapingExecuteIsKept) {
  // The exception does not escape WaitFor. It is kept in FatalException for a later rethrow.
  auto thread = std::make_unique<TFunctionThread>(true, [](TFunctionThread&) { throw EAbort("stopped"); });
  thread->Start();
  thread->WaitFor();
  ASSERT_TRUE(thread->FatalException());
  try {
    std::rethrow_exception(thread->FatalException());
  } catch (const EAbort& e) {
    EXPECT_EQ(e.Message(), "stopped");
  }
}

// Terminate only sets a flag, which the worker sees at its next check. WaitFor serves any step
// still pending.
TEST(TThread, TerminateStopsAWorkerThatPolls) {
  std::atomic<int> rounds{0};
  auto thread = std::make_unique<TFunctionThread>(true, [&](TFunctionThread& self) {
    while (!self.Terminated()) {
      ++rounds;
      self.Synchronize([] {});
    }
  });
  thread->Start();
  while (rounds < 3) CheckSynchronize(1000);
  EXPECT_FALSE(thread->Terminated());
  thread->Terminate();
  EXPECT_TRUE(thread->Terminated());
  thread->WaitFor();
  EXPECT_TRUE(thread->Finished());
}

TEST(TThread, DeletingARunningThreadWaitsWhileServing) {
  std::atomic<int> steps{0};
  std::atomic<bool> destroyed{false};
  auto* thread = new TFunctionThread(true, [&](TFunctionThread& self) {
    while (!self.Terminated()) self.Synchronize([&] { ++steps; });
    // Steps after the stop request still need the main thread.
    for (int i = 0; i < 5; ++i) self.Synchronize([&] { ++steps; });
  });
  thread->Destroyed = &destroyed;
  thread->Start();
  while (steps < 1) CheckSynchronize(1000);
  // The destructor calls Terminate and WaitFor, and that WaitFor serves steps, so the five steps
  // after the stop still run: at least 1 + 5 = 6.
  delete thread;
  EXPECT_TRUE(destroyed);
  EXPECT_GE(steps, 6);
}

TEST(Synchronize, FromAPlainThreadAndTheWakeHook) {
  std::atomic<int> wakes{0};
  // Called when a step is queued for the main thread. One step here gives one call.
  WakeMainThread = [&] { ++wakes; };
  std::atomic<bool> done{false};
  std::thread::id ranOn;
  std::thread worker([&] {
    TThread::Synchronize(nullptr, [&] { ranOn = std::this_thread::get_id(); });
    done = true;
    // Wakes ServeSynchronizeUntil so it checks done again after the flag is set.
    ReleaseSynchronizeWaiters();
  });
  EXPECT_TRUE(ServeSynchronizeUntil([&] { return done.load(); }));
  worker.join();
  // Reset so later steps do not call a lambda that holds this test's dead locals.
  WakeMainThread = nullptr;
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  EXPECT_EQ(wakes, 1);
}

TEST(Synchronize, ManyWorkersAtOnce) {
  std::vector<std::unique_ptr<TFunctionThread>> threads;
  // A plain int is enough because every step runs on the main thread, one at a time.
  int total = 0;  // touched on the main thread only
  for (int t = 0; t < 8; ++t)
    threads.push_back(std::make_unique<TFunctionThread>(true, [&](TFunctionThread& self) {
      for (int i = 0; i < 100; ++i) self.Synchronize([&] { ++total; });
    }));
  for (auto& t : threads) t->Start();
  // Waiting on the first thread also serves the queued steps of the other seven: 8 * 100 = 800.
  for (auto& t : threads) t->WaitFor();
  EXPECT_EQ(total, 800);
}

TEST(Synchronize, WaitOnAnotherThreadWhileTheMainThreadServes) {
  // A worker waits for another worker whose steps the main thread serves.
  std::atomic<bool> waited{false};
  auto inner = std::make_unique<TFunctionThread>(true, [](TFunctionThread& self) {
    for (int i = 0; i < 10; ++i) self.Synchronize([] {});
  });
  auto outer = std::make_unique<TFunctionThread>(true, [&](TFunctionThread&) {
    // A WaitFor off the main thread serves no steps. The inner steps run only because the main
    // thread is serving inside outer->WaitFor.
    inner->WaitFor();
    waited = true;
  });
  inner->Start();
  outer->Start();
  outer->WaitFor();
  EXPECT_TRUE(waited);
}

TEST(CheckSynchronize, OnlyOnTheMainThread) {
  std::atomic<bool> raised{false};
  std::thread other([&] {
    try {
      // Off the main thread, CheckSynchronize raises EThread.
      CheckSynchronize(0);
    } catch (const EThread&) {
      raised = true;
    }
  });
  other.join();
  EXPECT_TRUE(raised);
}

// A step queued after `ready` turned true is not run by the wait: the
// caller's own loop runs it afterwards.
TEST(ServeSynchronizeUntil, RunsNoStepOnceReady) {
  // The worker sets ready and releases waiters before it queues its step. The main thread also
  // waits until the hook shows the step is queued, so both hold before ServeSynchronizeUntil
  // starts.
  std::atomic<bool> ready{false}, queued{false};
  WakeMainThread = [&] { queued = true; };
  bool ran = false;  // touched on the main thread only
  std::thread worker([&] {
    ready = true;
    ReleaseSynchronizeWaiters();
    TThread::Synchronize(nullptr, [&] { ran = true; });
  });
  while (!queued) std::this_thread::yield();
  EXPECT_TRUE(ServeSynchronizeUntil([&] { return ready.load(); }));
  EXPECT_FALSE(ran);
  while (!ran) CheckSynchronize(1000);
  // The join comes after the step ran, because the worker stays blocked in Synchronize until then.
  worker.join();
  WakeMainThread = nullptr;
}

TEST(ServeSynchronizeUntil, GivesUpAtTheTimeout) {
  // A condition that stays false returns false after the timeout of 1. A condition already true
  // returns true even with timeout 0.
  EXPECT_FALSE(ServeSynchronizeUntil([] { return false; }, 1));
  EXPECT_TRUE(ServeSynchronizeUntil([] { return true; }, 0));
}

TEST(SetMainThread, MovesTheUserInterfaceThread) {
  std::thread::id original = MainThreadID();
  std::atomic<bool> stepRanOnNewMain{false};
  std::thread newMain([&] {
    // The calling thread becomes the one that serves steps, so a step queued from another thread
    // reports IsMainThread() as true here.
    SetMainThread();
    std::thread worker([&] {
      TThread::Synchronize(nullptr, [&] { stepRanOnNewMain = IsMainThread(); });
    });
    while (!stepRanOnNewMain) CheckSynchronize(1000);
    worker.join();
  });
  newMain.join();
  // After the join, the test thread takes the role back, and MainThreadID shows its original id
  // again.
  SetMainThread();
  EXPECT_EQ(MainThreadID(), original);
  EXPECT_TRUE(stepRanOnNewMain);
}

}  // namespace
