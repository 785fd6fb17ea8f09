// Threads and the Synchronize queue. One queue for the process, guarded by
// one mutex: Changed wakes the user-interface thread (a step was queued,
// a thread ended, a waiter was released); StepDone wakes the threads whose
// steps have run. A thread's state lives in a shared block so that a waiter
// keeps it after a FreeOnTerminate thread has deleted itself.
#include "Thread.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <vector>
#include <mutex>

std::function<void()> WakeMainThread;

namespace {

std::atomic<std::thread::id> MainThread{std::this_thread::get_id()};

struct SyncRequest {
  std::function<void()> Step;
  std::exception_ptr Error;
  bool Done = false;
  std::thread::id Caller;  // the thread waiting for the step
};

// The callers of the steps the user-interface thread is running now, the
// innermost last (a step may serve the queue again). Touched on that
// thread only.
std::vector<std::thread::id>& RunningCallers() {
  static auto* callers = new std::vector<std::thread::id>;
  return *callers;
}

// The queue outlives every thread: a self-freeing run finishes after its
// object is gone, possibly while the process exits, so the queue is never
// destroyed.
struct SyncQueue {
  std::mutex Mutex;
  std::condition_variable Changed;
  std::condition_variable StepDone;
  std::deque<SyncRequest*> Requests;
};
SyncQueue& TheQueue() {
  static SyncQueue* queue = new SyncQueue;
  return *queue;
}

// The queue exists before any thread can use it.
[[maybe_unused]] const SyncQueue& QueueAtStartUp = TheQueue();

// Runs the queued steps one at a time; a step may itself serve the queue
// (a modal loop), so each request leaves the queue before it runs.
bool RunQueuedSteps() {
  bool ran = false;
  for (;;) {
    SyncRequest* request = nullptr;
    {
      std::lock_guard<std::mutex> lock(TheQueue().Mutex);
      if (TheQueue().Requests.empty()) return ran;
      request = TheQueue().Requests.front();
      TheQueue().Requests.pop_front();
    }
    RunningCallers().push_back(request->Caller);
    try {
      request->Step();
    } catch (...) {
      request->Error = std::current_exception();
    }
    RunningCallers().pop_back();
    {
      std::lock_guard<std::mutex> lock(TheQueue().Mutex);
      request->Done = true;
    }
    TheQueue().StepDone.notify_all();
    ran = true;
  }
}

}  // namespace

void SetMainThread() { MainThread.store(std::this_thread::get_id()); }

std::size_t ThreadStackSize() {
  constexpr std::size_t Least = std::size_t(8) << 20;
  rlimit limit{};
  if (::getrlimit(RLIMIT_STACK, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return Least;
  return std::max<std::size_t>(Least, static_cast<std::size_t>(limit.rlim_cur));
}

std::size_t StackSpaceLeft() {
  // The lowest address of this thread's stack, looked up once per thread.
  thread_local std::uintptr_t low = [] {
    pthread_attr_t attr;
    void* address = nullptr;
    std::size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
      pthread_attr_getstack(&attr, &address, &size);
      pthread_attr_destroy(&attr);
    }
    return reinterpret_cast<std::uintptr_t>(address);
  }();
  // The frame's own address: a local's may live outside the stack when a
  // sanitizer keeps frames on the heap.
  const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  return here > low ? here - low : 0;
}

std::thread::id MainThreadID() { return MainThread.load(); }

bool IsMainThread() { return std::this_thread::get_id() == MainThread.load(); }

bool CheckSynchronize(int timeoutMs) {
  if (!IsMainThread()) throw EThread("CheckSynchronize called from a thread that is not the main thread");
  if (timeoutMs > 0) {
    std::unique_lock<std::mutex> lock(TheQueue().Mutex);
    TheQueue().Changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [] { return !TheQueue().Requests.empty(); });
  }
  return RunQueuedSteps();
}

bool ServingStepOf(std::thread::id caller) {
  if (!IsMainThread()) return false;
  const std::vector<std::thread::id>& callers = RunningCallers();
  return std::find(callers.begin(), callers.end(), caller) != callers.end();
}

void ReleaseSynchronizeWaiters() {
  // Taking the mutex orders the change the waiter tests before its wake-up,
  // so a waiter that has just found `ready` false cannot miss it.
  { std::lock_guard<std::mutex> lock(TheQueue().Mutex); }
  TheQueue().Changed.notify_all();
}

bool ServeSynchronizeUntil(const std::function<bool()>& ready, int timeoutMs) {
  using Clock = std::chrono::steady_clock;
  const bool limited = timeoutMs >= 0;
  const auto deadline = Clock::now() + std::chrono::milliseconds(limited ? timeoutMs : 0);
  const bool serve = IsMainThread();
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(TheQueue().Mutex);
      auto wakeUp = [&] { return (serve && !TheQueue().Requests.empty()) || ready(); };
      if (limited) {
        if (!TheQueue().Changed.wait_until(lock, deadline, wakeUp)) return false;
      } else {
        TheQueue().Changed.wait(lock, wakeUp);
      }
      // Ready first: a step queued by then belongs to the caller's own
      // loop, which a wait for something else must not run ahead of it.
      if (ready() || !serve) return true;
    }
    RunQueuedSteps();
  }
}

void TThread::Synchronize(TThread*, std::function<void()> step) {
  if (!step) return;
  if (IsMainThread()) {
    step();
    return;
  }
  SyncRequest request;
  request.Step = std::move(step);
  request.Caller = std::this_thread::get_id();
  {
    std::lock_guard<std::mutex> lock(TheQueue().Mutex);
    TheQueue().Requests.push_back(&request);
  }
  TheQueue().Changed.notify_all();
  if (WakeMainThread) WakeMainThread();
  {
    std::unique_lock<std::mutex> lock(TheQueue().Mutex);
    TheQueue().StepDone.wait(lock, [&] { return request.Done; });
  }
  if (request.Error) std::rethrow_exception(request.Error);
}

// ---------------------------------------------------------------------------
// TThread

struct TThread::State {
  std::atomic<bool> Started{false};
  std::atomic<bool> Terminated{false};
  std::atomic<bool> Finished{false};  // Execute has returned
  std::atomic<bool> Ended{false};     // the run is over: OnTerminate and the deletion too
  std::atomic<bool> FreeOnTerminate{false};
  std::atomic<bool> FreedByRun{false};
  std::atomic<int> ReturnValue{0};
  std::exception_ptr Fatal;  // written by the run before Ended, read after
};

TThread::TThread(bool CreateSuspended) : FState(std::make_shared<State>()), FCreateSuspended(CreateSuspended) {}

TThread::~TThread() {
  if (!FJoinable) return;
  FJoinable = false;
  if (FState->FreedByRun || pthread_equal(pthread_self(), FHandle)) {
    // The run deletes its own object and goes on to its end without it.
    pthread_detach(FHandle);
    return;
  }
  Terminate();
  auto state = FState;
  ServeSynchronizeUntil([state] { return state->Ended.load(); });
  pthread_join(FHandle, nullptr);
}

void TThread::AfterConstruction() {
  if (!FCreateSuspended && !FState->Started) Start();
}

void TThread::Start() {
  if (FState->Started.exchange(true)) throw EThread("Cannot call Start on a running or finished thread");
  struct StartArguments {
    TThread* Self;
    std::shared_ptr<State> Shared;
  };
  auto* start = new StartArguments{this, FState};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, ThreadStackSize());
  const int rc = pthread_create(
      &FHandle, &attr,
      [](void* arg) -> void* {
        std::unique_ptr<StartArguments> start(static_cast<StartArguments*>(arg));
        Run(start->Self, std::move(start->Shared));
        return nullptr;
      },
      start);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    delete start;
    FState->Started = false;
    throw EThread("Cannot start a thread: " + String(std::strerror(rc)));
  }
  FJoinable = true;
}

bool TThread::Started() const { return FState->Started; }
void TThread::Terminate() { FState->Terminated = true; }
bool TThread::Terminated() const { return FState->Terminated; }
bool TThread::Finished() const { return FState->Finished; }
bool TThread::FreeOnTerminate() const { return FState->FreeOnTerminate; }
void TThread::SetFreeOnTerminate(bool value) { FState->FreeOnTerminate = value; }
int TThread::ReturnValue() const { return FState->ReturnValue; }
void TThread::SetReturnValue(int value) { FState->ReturnValue = value; }

std::exception_ptr TThread::FatalException() const {
  return FState->Ended ? FState->Fatal : std::exception_ptr();
}

int TThread::WaitFor() {
  auto state = FState;  // `this` may be deleted while we wait
  if (!state->Started) throw EThread("Cannot call WaitFor on a thread that has not been started");
  if (FJoinable && pthread_equal(pthread_self(), FHandle)) throw EThread("A thread cannot wait for itself");
  ServeSynchronizeUntil([state] { return state->Ended.load(); });
  return state->ReturnValue;
}

void TThread::DoTerminate() {
  if (OnTerminate) Synchronize([this] { OnTerminate(this); });
}

void TThread::Run(TThread* self, std::shared_ptr<State> state) {
  try {
    if (!state->Terminated) self->Execute();
  } catch (...) {
    state->Fatal = std::current_exception();
  }
  state->Finished = true;
  try {
    self->DoTerminate();
  } catch (...) {
    if (!state->Fatal) state->Fatal = std::current_exception();
  }
  if (state->FreeOnTerminate) {
    // The deletion runs on the user-interface thread; from here on the run
    // uses only its shared state.
    try {
      Synchronize(nullptr, [self, state] {
        state->FreedByRun = true;
        delete self;
      });
    } catch (...) {
      // A destructor that raised: the object is gone all the same.
    }
  }
  state->Ended = true;
  ReleaseSynchronizeWaiters();
}
