// The seam behind MessageBoxA and MessageBeep: one replaceable object that
// shows every box and plays every beep of the process.
//
// The windowing layer installs a seam that shows a real dialog; a test
// installs a TMessageBoxRecorder, which records every box and beep (from any
// thread) and answers each box as the test says. With no seam installed, a box
// is written to stderr and answered with its default button, and a beep is
// silent. Relies on WinApi.h for the handle and flag types.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "WinApi.h"

// What one MessageBoxA call asked for.
struct TMessageBoxRequest {
  HWND Parent = nullptr;
  String Text;
  String Caption;
  UINT Flags = 0;
};

// Shows boxes and plays beeps. Implementations are called from whichever
// thread raises the box and must be safe for that.
class TMessageBoxSeam {
 public:
  virtual ~TMessageBoxSeam() = default;
  // Shows the box and returns the button chosen (IDOK, IDYES, ...).
  virtual int ShowMessageBox(const TMessageBoxRequest& box) = 0;
  virtual void Beep(UINT type) = 0;
};

// Installs `seam` for every later box and beep and returns the one it
// replaces; null restores the stderr fallback. A box already being shown
// finishes on the seam it started on.
std::shared_ptr<TMessageBoxSeam> SetMessageBoxSeam(std::shared_ptr<TMessageBoxSeam> seam);

// The seam in use, or null for the stderr fallback.
std::shared_ptr<TMessageBoxSeam> CurrentMessageBoxSeam();

// One recorded box, with where and in what order it was raised.
struct TRecordedMessageBox : TMessageBoxRequest {
  std::thread::id Thread;
  std::uint64_t Sequence = 0;  // position among all boxes and beeps recorded
  int Result = 0;              // the answer given; 0 while the box is open
};

struct TRecordedBeep {
  UINT Type = 0;
  std::thread::id Thread;
  std::uint64_t Sequence = 0;
};

// A test's stand-in for the user: installed for its lifetime (the previous
// seam comes back when it is destroyed, so recorders nest last-in first-out).
// Answers each box with its default button until SetAnswer says otherwise.
class TMessageBoxRecorder {
 public:
  using TAnswer = std::function<int(const TMessageBoxRequest& box)>;

  TMessageBoxRecorder();
  ~TMessageBoxRecorder();
  TMessageBoxRecorder(const TMessageBoxRecorder&) = delete;
  TMessageBoxRecorder& operator=(const TMessageBoxRecorder&) = delete;

  // How later boxes are answered. The answer may be called from several
  // threads at once and runs outside the recorder's lock, so it may raise a
  // box itself.
  void SetAnswer(TAnswer answer);
  // Answers every later box with `result`.
  void AnswerAlways(int result);

  // Copies of what was recorded so far, in the order it was raised.
  std::vector<TRecordedMessageBox> Boxes() const;
  std::vector<TRecordedBeep> Beeps() const;
  void Clear();

 private:
  class TState;
  std::shared_ptr<TState> FState;
  std::shared_ptr<TMessageBoxSeam> FPrevious;
};
