// The installed message-box seam and the test recorder.
//
// The seam pointer is guarded by one mutex and copied out before use, so a
// box raised on a worker thread runs on the seam without holding the lock and
// a seam may be replaced while another thread's box is open.
#include "MessageBoxSeam.h"

#include <utility>

namespace {

// Never destroyed: components freed at the end of the program (those the
// application object owns) may still raise a box.
std::mutex& SeamLock() {
  static auto* lock = new std::mutex;
  return *lock;
}

std::shared_ptr<TMessageBoxSeam>& SeamSlot() {
  static auto* seam = new std::shared_ptr<TMessageBoxSeam>;
  return *seam;
}

}  // namespace

std::shared_ptr<TMessageBoxSeam> CurrentMessageBoxSeam() {
  std::lock_guard<std::mutex> guard(SeamLock());
  return SeamSlot();
}

std::shared_ptr<TMessageBoxSeam> SetMessageBoxSeam(std::shared_ptr<TMessageBoxSeam> seam) {
  std::lock_guard<std::mutex> guard(SeamLock());
  return std::exchange(SeamSlot(), std::move(seam));
}

// ---------------------------------------------------------------------------
// TMessageBoxRecorder

class TMessageBoxRecorder::TState : public TMessageBoxSeam {
 public:
  int ShowMessageBox(const TMessageBoxRequest& box) override {
    std::uint64_t sequence;
    TAnswer answer;
    {
      std::lock_guard<std::mutex> guard(FLock);
      TRecordedMessageBox record;
      static_cast<TMessageBoxRequest&>(record) = box;
      record.Thread = std::this_thread::get_id();
      record.Sequence = sequence = FNextSequence++;
      FBoxes.push_back(std::move(record));
      answer = FAnswer;
    }
    // Answered outside the lock: the answer may take time or raise a box.
    int result = answer ? answer(box) : MessageBoxDefaultResult(box.Flags);
    std::lock_guard<std::mutex> guard(FLock);
    // Found again by its number: other threads may have added boxes, or
    // Clear() removed this one, while it was open.
    for (auto it = FBoxes.rbegin(); it != FBoxes.rend(); ++it) {
      if (it->Sequence == sequence) {
        it->Result = result;
        break;
      }
    }
    return result;
  }

  void Beep(UINT type) override {
    std::lock_guard<std::mutex> guard(FLock);
    FBeeps.push_back({type, std::this_thread::get_id(), FNextSequence++});
  }

  mutable std::mutex FLock;
  TAnswer FAnswer;
  std::vector<TRecordedMessageBox> FBoxes;
  std::vector<TRecordedBeep> FBeeps;
  std::uint64_t FNextSequence = 0;
};

TMessageBoxRecorder::TMessageBoxRecorder() : FState(std::make_shared<TState>()) {
  FPrevious = SetMessageBoxSeam(FState);
}

TMessageBoxRecorder::~TMessageBoxRecorder() { SetMessageBoxSeam(std::move(FPrevious)); }

void TMessageBoxRecorder::SetAnswer(TAnswer answer) {
  std::lock_guard<std::mutex> guard(FState->FLock);
  FState->FAnswer = std::move(answer);
}

void TMessageBoxRecorder::AnswerAlways(int result) {
  SetAnswer([result](const TMessageBoxRequest&) { return result; });
}

std::vector<TRecordedMessageBox> TMessageBoxRecorder::Boxes() const {
  std::lock_guard<std::mutex> guard(FState->FLock);
  return FState->FBoxes;
}

std::vector<TRecordedBeep> TMessageBoxRecorder::Beeps() const {
  std::lock_guard<std::mutex> guard(FState->FLock);
  return FState->FBeeps;
}

void TMessageBoxRecorder::Clear() {
  std::lock_guard<std::mutex> guard(FState->FLock);
  FState->FBoxes.clear();
  FState->FBeeps.clear();
}
