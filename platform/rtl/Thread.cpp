// Threads and the Synchronize queue. One queue for the process, guarded by
// one mutex: Changed wakes the user-interface thread (a step was queued,
// a thread ended, a waiter was released); StepDone wakes the threads whose
// steps have run. A thread's state lives in a shared block so that a waiter
// keeps it after a FreeOnTerminate thread has deleted itself.
#include "Thread.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

std::function<void()> WakeMainThread;

namespace {

std::atomic<std::thread::id> MainThread{std::this_thread::get_id()};

struct SyncRequest {
  std::function<void()> Step;
  std::exception_ptr Error;
  bool Done = false;
};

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
    try {
      request->Step();
    } catch (...) {
      request->Error = std::current_exception();
    }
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
    if (serve) RunQueuedSteps();
    std::unique_lock<std::mutex> lock(TheQueue().Mutex);
    auto wakeUp = [&] { return (serve && !TheQueue().Requests.empty()) || ready(); };
    if (limited) {
      if (!TheQueue().Changed.wait_until(lock, deadline, wakeUp)) return false;
    } else {
      TheQueue().Changed.wait(lock, wakeUp);
    }
    if (!(serve && !TheQueue().Requests.empty())) return true;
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
  if (!FThread.joinable()) return;
  if (FState->FreedByRun || std::this_thread::get_id() == FThread.get_id()) {
    // The run deletes its own object and goes on to its end without it.
    FThread.detach();
    return;
  }
  Terminate();
  auto state = FState;
  ServeSynchronizeUntil([state] { return state->Ended.load(); });
  FThread.join();
}

void TThread::AfterConstruction() {
  if (!FCreateSuspended && !FState->Started) Start();
}

void TThread::Start() {
  if (FState->Started.exchange(true)) throw EThread("Cannot call Start on a running or finished thread");
  FThread = std::thread(&TThread::Run, this, FState);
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
  if (std::this_thread::get_id() == FThread.get_id())
    throw EThread("A thread cannot wait for itself");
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
