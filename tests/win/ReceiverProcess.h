// Test support for the window feed: a private windows directory for each
// test, and a receiving process (test_receiver) driven over its standard
// input and read on its standard output. Used by the win and the components
// tests.
#pragma once

#include <sys/types.h>

#include "SysUtils.h"
#include "WindowMessages.h"

// A fresh directory of mode 0700 named by CTLIB_WINDOWS_DIR while the object
// lives; removed with its entries afterwards.
class ScopedWindowsDir {
 public:
  ScopedWindowsDir();
  ~ScopedWindowsDir();
  const String& Path() const { return FPath; }
  // The names of the entries in it, sorted.
  std::vector<String> Entries() const;

 private:
  String FPath;
  String FOldValue;
  bool FHadValue = false;
};

// One message as the receiver reported it.
struct ReceivedMessage {
  UINT Msg = 0;
  WPARAM WParam = 0;
  ULONG_PTR DwData = 0;
  DWORD CbData = 0;
  bool NullData = false;
  String Data;  // exactly CbData bytes unless NullData
};

// How the receiver's messages reach its handler: handed over by the
// listener thread through Synchronize, or read by the receiver's own event
// loop, which watches its connections as a toolkit's loop does.
enum class ReceiverServing { Listener, EventLoop };

class ReceiverProcess {
 public:
  // Starts the receiver and waits until its window is published; Window()
  // stays null when it did not come up.
  ReceiverProcess(const String& className, const String& caption, int answer = 1, bool quiet = false,
                  ReceiverServing serving = ReceiverServing::Listener);
  ~ReceiverProcess();
  ReceiverProcess(const ReceiverProcess&) = delete;
  ReceiverProcess& operator=(const ReceiverProcess&) = delete;

  HWND Window() const { return FWindow; }
  pid_t Pid() const { return FPid; }

  // The next line of its output, waiting up to timeoutMs; false at its end
  // or when nothing came.
  bool ReadLine(String& line, int timeoutMs = 20000);
  // The next message report; false when the next line is not one.
  bool NextMessage(ReceivedMessage& message);
  // Sends a command and waits for its acknowledgement; true when it came.
  bool Command(const String& command);
  // The number of messages it has handled so far; -1 when its output is not
  // the expected reply (a message report came first, or nothing came).
  int MessageCount();
  // Ends it with SIGKILL and waits until it has died; `reap` also collects
  // it, so that its process id is gone, else it stays a zombie.
  void Kill(bool reap = true);
  // True when it is still running (not exited, not killed).
  bool Running();

 private:
  void Reap();

  pid_t FPid = -1;
  int FIn = -1;
  int FOut = -1;
  HWND FWindow = nullptr;
  String FBuffered;
  bool FReaped = false;
};
