// Threads of the platform: TThread runs its Execute on a thread of its own,
// and Synchronize hands steps to the user-interface thread, which runs them
// while the calling thread waits. The user-interface thread serves the
// queue whenever it calls CheckSynchronize (its event loop does, woken by
// WakeMainThread), waits in TThread::WaitFor, or waits in
// ServeSynchronizeUntil; so a worker and the user interface never wait for
// each other. Relies on the C++ thread library only.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <thread>
#include <utility>

#include "SysUtils.h"

class EThread : public Exception {
 public:
  using Exception::Exception;
};

// The user-interface thread: by default the process's first thread (the one
// that ran the program's start-up); SetMainThread makes the calling thread it.
void SetMainThread();
std::thread::id MainThreadID();
bool IsMainThread();

// The stack every thread of the platform gets: no smaller than the
// user-interface thread's (the process's stack limit), and at least 8 MiB,
// so that work a worker runs (queries among it) has the room it has there.
std::size_t ThreadStackSize();

// Bytes of the calling thread's stack still free below the current frame.
// Recursive walks of outside input (deep expressions) compare it with the
// room they need and refuse the input rather than overflow.
std::size_t StackSpaceLeft();

// Called on the queuing thread each time a step is queued, so that an event
// loop can wake up and call CheckSynchronize. Assign it before any thread
// starts (the application object does so when it is created).
extern std::function<void()> WakeMainThread;

// Runs every queued step, on the user-interface thread. When none is queued
// it first waits up to timeoutMs for one. True when at least one step ran.
// Raises EThread when called on another thread.
bool CheckSynchronize(int timeoutMs = 0);

// On the user-interface thread: serves queued steps until `ready` gives true
// or timeoutMs (negative: no limit) has passed, and says whether it is ready.
// Once `ready` gives true no further step runs: those queued meanwhile wait
// for the next CheckSynchronize.
// On another thread: waits for `ready` without serving. `ready` is tested
// each time a step has run and whenever ReleaseSynchronizeWaiters is called,
// which the code that makes it true must do. `ready` runs under the queue's
// lock: it reads flags and takes no lock of its own.
bool ServeSynchronizeUntil(const std::function<bool()>& ready, int timeoutMs = -1);
void ReleaseSynchronizeWaiters();
// Whether the user-interface thread is, at this moment and on its own stack,
// running a step that the thread `caller` waits for (false on any other
// thread). Code there that would wait for that thread must not: it would
// wait for itself.
bool ServingStepOf(std::thread::id caller);

// A thread object. Execute runs on a thread of its own from Start on; when it
// returns (or raises: the exception is kept as FatalException), DoTerminate
// fires OnTerminate on the user-interface thread, and a thread with
// FreeOnTerminate is then deleted, also on the user-interface thread, so
// that code there that holds the object sees it live until it serves the
// queue. A thread not created suspended starts when its construction has
// ended: create it with TThread::Create<T>(arguments...), or call
// AfterConstruction after new.
//
// Deleting a thread that runs sets Terminated and waits for Execute to end
// (serving the queue on the user-interface thread); a descendant whose
// Execute uses its own members waits in its own destructor (WaitFor), since
// they are gone before the base destructor runs. A FreeOnTerminate thread
// that has started is deleted by its run only.
class TThread : public TObject {
 public:
  explicit TThread(bool CreateSuspended);
  ~TThread() override;
  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;

  template <typename T, typename... Args>
  static T* Create(Args&&... args) {
    T* thread = new T(std::forward<Args>(args)...);
    thread->AfterConstruction();
    return thread;
  }
  // Starts the thread unless it was created suspended or has started.
  void AfterConstruction();

  // Starts a thread that has not started; EThread "Cannot call Start on a
  // running or finished thread" otherwise.
  void Start();
  void Resume() { Start(); }

  // True from Start on.
  bool Started() const;
  void Terminate();
  bool Terminated() const;
  bool Finished() const;
  bool FreeOnTerminate() const;
  void SetFreeOnTerminate(bool value);
  int ReturnValue() const;
  std::exception_ptr FatalException() const;

  // Waits until the thread has ended (Execute, OnTerminate and, with
  // FreeOnTerminate, the deletion) and gives its ReturnValue. On the
  // user-interface thread it serves the queue meanwhile. The object may be
  // deleted by its own FreeOnTerminate while this waits; WaitFor touches it
  // no more then. EThread when the thread has not started or waits for itself.
  int WaitFor();

  TNotifyEvent OnTerminate;

  // Runs step on the user-interface thread and waits until it has run; on
  // that thread itself it runs at once. An exception that the step raises is
  // raised again in the caller. `caller` may be null (any thread may call).
  static void Synchronize(TThread* caller, std::function<void()> step);
  void Synchronize(std::function<void()> step) { Synchronize(this, std::move(step)); }

 protected:
  virtual void Execute() = 0;
  // Fires OnTerminate through Synchronize when it is assigned.
  virtual void DoTerminate();
  void SetReturnValue(int value);

 private:
  struct State;
  static void Run(TThread* self, std::shared_ptr<State> state);

  std::shared_ptr<State> FState;
  pthread_t FHandle{};
  bool FJoinable = false;  // started and neither joined nor detached
  bool FCreateSuspended;
};
