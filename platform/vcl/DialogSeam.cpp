// The dialog recorder: a stack of live recorders, the newest answering.
#include "DialogSeam.h"

namespace {

// Allocated and never deleted, so the lock stays usable by a recorder destroyed during static
// destruction.
std::mutex& StackLock() {
  static auto* lock = new std::mutex;
  return *lock;
}

// Head of the recorder stack; each recorder reaches the one below it through its FPrevious.
TDialogRecorder*& Newest() {
  static TDialogRecorder* newest = nullptr;
  return newest;
}

}  // namespace

TDialogRecorder::TDialogRecorder() {
  std::lock_guard<std::mutex> guard(StackLock());
  // The new recorder becomes the head and keeps the old head, possibly null, to restore later.
  FPrevious = std::exchange(Newest(), this);
}

TDialogRecorder::~TDialogRecorder() {
  std::lock_guard<std::mutex> guard(StackLock());
  // Only a recorder still at the head restores its predecessor; destroying one below the head
  // leaves the head as it is.
  if (Newest() == this) Newest() = FPrevious;
}

TDialogRecorder* CurrentDialogRecorder() {
  std::lock_guard<std::mutex> guard(StackLock());
  return Newest();
}

void TDialogRecorder::SetAnswer(TAnswer answer) {
  std::lock_guard<std::mutex> guard(FLock);
  FAnswer = std::move(answer);
}

std::vector<TDialogRecord> TDialogRecorder::Records() const {
  std::lock_guard<std::mutex> guard(FLock);
  return FRecords;
}

void TDialogRecorder::Clear() {
  std::lock_guard<std::mutex> guard(FLock);
  FRecords.clear();
}

int TDialogRecorder::Answer(TDialogRequest& request, int unanswered) {
  request.Thread = std::this_thread::get_id();
  TAnswer answer;
  std::size_t index;
  {
    std::lock_guard<std::mutex> guard(FLock);
    TDialogRecord record;
    // Copies the request into the record's base part; Result stays 0 until the answer returns.
    static_cast<TDialogRequest&>(record) = request;
    FRecords.push_back(record);
    index = FRecords.size() - 1;
    // The answer is copied, so a SetAnswer during the call does not replace the function being
    // run.
    answer = FAnswer;
  }
  // Answered outside the lock: the answer may raise a dialog of its own.
  int result = answer ? answer(request) : unanswered;
  std::lock_guard<std::mutex> guard(FLock);
  // A Clear during the answer may have removed the record; then the result is only returned.
  if (index < FRecords.size()) {
    FRecords[index].Result = result;
    // Pointers to the form or dialog are only good while it is answered.
    FRecords[index].Form = nullptr;
    FRecords[index].Dialog = nullptr;
    FRecords[index].Menu = nullptr;
  }
  return result;
}

std::optional<int> AnswerModalForm(TCustomForm& form) {
  TDialogRecorder* recorder = CurrentDialogRecorder();
  if (!recorder) return std::nullopt;
  TDialogRequest request;
  request.Kind = dkModalForm;
  request.Form = &form;
  request.Caption = form.Caption();
  request.ClassName = form.ClassName();
  int result = recorder->Answer(request, mrNone);
  // A modal result already on the form, such as one set by a button the answer pressed, wins over
  // the answer's return value.
  if (form.ModalResult() != mrNone) return form.ModalResult();
  return result;
}

void SendKey(TWinControl& control, Word key, bool shift) { WidgetSet().SendKey(control, key, shift); }
