// Tf_main: receiving the feed, the log list, the detail view, and the
// copy, save, print and recording commands.
#include "u_main.h"

#include <signal.h>

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstring>
#include <thread>

#include "Clipbrd.h"
#include "DateUtils.h"
#include "Printers.h"
#include "Thread.h"
#include "WinApi.h"
#include "Published.h"
#include "WindowMessages.h"
#include "u_vorbiskabout.h"

Tf_main* f_main = nullptr;

namespace {

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The first `count` characters of a UTF-8 text (a character is a lead byte
// with its continuation bytes).
String FirstChars(const String& text, std::size_t count) {
  std::size_t i = 0;
  for (std::size_t seen = 0; i < text.size(); ++i) {
    if (IsContinuationByte(text[i])) continue;
    if (seen == count) break;
    ++seen;
  }
  return text.substr(0, i);
}

std::size_t CharCount(const String& text) {
  std::size_t count = 0;
  for (char c : text)
    if (!IsContinuationByte(c)) ++count;
  return count;
}

String PadRight(const String& text, std::size_t width) {
  std::size_t length = CharCount(text);
  return length >= width ? text : text + String(width - length, ' ');
}

String PadLeft(const String& text, std::size_t width) {
  std::size_t length = CharCount(text);
  return length >= width ? text : String(width - length, ' ') + text;
}

constexpr std::size_t NumberLimit = 5;
constexpr std::size_t TimeLimit = 12;

const bool kRegistered = [] {
  RegisterClass<Tf_main, TForm>("Tf_main")
      .Method("FormCreate", &Tf_main::FormCreate)
      .Method("Exit1Click", &Tf_main::Exit1Click)
      .Method("Clearlog1Click", &Tf_main::Clearlog1Click)
      .Method("lb_sqlstatementClick", &Tf_main::lb_sqlstatementClick)
      .Method("btn_stayontopClick", &Tf_main::btn_stayontopClick)
      .Method("Selectall1Click", &Tf_main::Selectall1Click)
      .Method("Copy1Click", &Tf_main::Copy1Click)
      .Method("Savelog1Click", &Tf_main::Savelog1Click)
      .Method("Print1Click", &Tf_main::Print1Click)
      .Method("btn_startrecordingClick", &Tf_main::btn_startrecordingClick)
      .Method("btn_endrecordingClick", &Tf_main::btn_endrecordingClick)
      .Method("About1Click", &Tf_main::About1Click);
  return true;
}();

// A file command's failure as the user reads it: the file and the cause.
// Creating a file in a folder that does not exist fails as "not found",
// which names the folder, not the file.
[[noreturn]] void RaiseFileFailure(const char* action, const String& fileName, const EInOutError& error) {
  String cause = error.ErrorCode == 2 && String(action) == "create" ? String("The folder does not exist")
                                                                   : error.Message();
  if (!cause.empty() && cause.back() == '.') cause.pop_back();
  throw EInOutError("Cannot " + String(action) + " file \"" + fileName + "\". " + cause + ".", error.ErrorCode);
}

// Opens `fileName` for writing, raising a failure that names it. Only a
// regular file is written: a FIFO would hold the window (and with it every
// program whose feed waits for it) until a reader came, a device would
// take the log somewhere else than a file.
std::unique_ptr<TTextFileWriter> CreateNamed(const String& fileName) {
  try {
    return std::make_unique<TTextFileWriter>(fileName, TWriteTarget::RegularFileOnly);
  } catch (const EInOutError& e) {
    RaiseFileFailure("create", fileName, e);
  }
}

// Recorded texts are handed to the system at least every this many bytes,
// so that a failing file loses none unnoticed.
constexpr std::size_t RecordFlushBytes = 64 * 1024;

// A write past the process's file-size limit raises SIGXFSZ, which ends
// the program by default, dropping the log; ignored, the write fails with
// EFBIG and takes the path of a full disk.
void WriteFailsAtTheFileSizeLimit() { ::signal(SIGXFSZ, SIG_IGN); }

String RecordingFailureText(const String& fileName, const EInOutError& error) {
  String cause = error.Message();
  if (!cause.empty() && cause.back() == '.') cause.pop_back();
  return "Recording stopped: cannot write file \"" + fileName + "\". " + cause + ". The texts since then are in the log.";
}

}  // namespace

// ---------------------------------------------------------------------------
// Entry layouts

TLogEntryFields SplitLogEntry(const String& entry) {
  TLogEntryFields fields;
  std::size_t first = entry.find('\t');
  if (first == String::npos) {
    fields.Number = entry;
    return fields;
  }
  fields.Number = entry.substr(0, first);
  std::size_t second = entry.find('\t', first + 1);
  if (second == String::npos) {
    fields.Time = entry.substr(first + 1);
    return fields;
  }
  fields.Time = entry.substr(first + 1, second - first - 1);
  fields.Text = entry.substr(second + 1);
  return fields;
}

std::string_view EntryText(std::string_view entry) {
  std::size_t first = entry.find('\t');
  std::size_t second = first == std::string_view::npos ? first : entry.find('\t', first + 1);
  return second == std::string_view::npos ? std::string_view() : entry.substr(second + 1);
}

String ReceivedSelection(std::string_view received, std::string_view shown, std::size_t from, std::size_t to) {
  from = std::min(from, shown.size());
  to = std::clamp(to, from, shown.size());
  const String asShown(shown.substr(from, to - from));
  std::size_t i = 0, j = 0;  // in shown, in received
  std::size_t start = String::npos, end = String::npos;
  // A place inside a CR LF that stands for a lone break counts as after it.
  auto mark = [&] {
    if (start == String::npos && i >= from) start = j;
    if (end == String::npos && i >= to) end = j;
  };
  while (i < shown.size() && j < received.size()) {
    mark();
    const char c = received[j];
    if (c == '\r' || c == '\n') {
      if (shown.compare(i, 2, "\r\n") != 0) return asShown;
      j += c == '\r' && j + 1 < received.size() && received[j + 1] == '\n' ? 2 : 1;
      i += 2;
    } else {
      if (shown[i] != c) return asShown;
      ++i;
      ++j;
    }
  }
  if (i != shown.size() || j != received.size()) return asShown;  // the memo shows another text
  mark();
  return String(received.substr(start, end - start));
}

String CopyLine(const String& entry) {
  TLogEntryFields fields = SplitLogEntry(entry);
  return PadRight(FirstChars(fields.Number, NumberLimit), 9) + PadRight(FirstChars(fields.Time, TimeLimit), 13) +
         fields.Text;
}

String SaveLine(const String& entry) {
  TLogEntryFields fields = SplitLogEntry(entry);
  String number = FirstChars(fields.Number, NumberLimit);
  std::size_t field = 15 - CharCount(number);  // the number has at most 5 characters
  return number + PadLeft(FirstChars(fields.Time, TimeLimit), field) + "   " + fields.Text;
}

String CopyDataText(const void* data, std::size_t count) {
  if (!data || count == 0) return String();
  const char* bytes = static_cast<const char*>(data);
  const void* zero = std::memchr(bytes, '\0', count);
  return String(bytes, zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - bytes) : count);
}

// ---------------------------------------------------------------------------
// The window

Tf_main::Tf_main(TComponent* owner) : TForm(owner) {
  (void)kRegistered;
  WriteFailsAtTheFileSizeLimit();
  ReadFormResource();
  ToolBar1 = Part<TToolBar>("ToolBar1");
  btn_exit = Part<TToolButton>("btn_exit");
  btn_print = Part<TToolButton>("btn_print");
  btn_save = Part<TToolButton>("btn_save");
  btn_copy = Part<TToolButton>("btn_copy");
  btn_clear = Part<TToolButton>("btn_clear");
  btn_stayontop = Part<TToolButton>("btn_stayontop");
  btn_pause = Part<TToolButton>("btn_pause");
  btn_startrecording = Part<TToolButton>("btn_startrecording");
  btn_endrecording = Part<TToolButton>("btn_endrecording");
  Panel1 = Part<TPanel>("Panel1");
  Label1 = Part<TLabel>("Label1");
  Label3 = Part<TLabel>("Label3");
  lb_sqlstatement = Part<TListBox>("lb_sqlstatement");
  Splitter1 = Part<TSplitter>("Splitter1");
  m_sql = Part<TMemo>("m_sql");
  m_copy = Part<TMemo>("m_copy");
  dl_save = Part<TSaveDialog>("dl_save");
  PrintDialog1 = Part<TPrintDialog>("PrintDialog1");
  ImageList1 = Part<TImageList>("ImageList1");
  MainMenu1 = Part<TMainMenu>("MainMenu1");
  PopupMenu1 = Part<TPopupMenu>("PopupMenu1");
  AlignHeadings();
}

// "Ref No" stands over the numbers as the resource places it; "SQL
// Statement" is put over the texts, which the list draws at the tab stop
// after the time (the time starts at the first stop, after the number),
// wherever the font and the time format put that stop.
void Tf_main::AlignHeadings() {
  const int tab = lb_sqlstatement->TabStopPixels();
  TCanvas canvas;
  canvas.Font() = lb_sqlstatement->Font();
  const int timeEnd = tab + canvas.TextWidth(TimeToStr(Now()));
  Label3->SetLeft(Label1->Left() + (timeEnd / tab + 1) * tab);
}

Tf_main::~Tf_main() {
  // The recording file reaches the disk however the program ends.
  try {
    btn_endrecordingClick(this);
  } catch (...) {
  }
}

template <class T>
T* Tf_main::Part(const char* name) {
  T* part = dynamic_cast<T*>(FindComponent(name));
  assert(part && "the window's resource names every component");
  return part;
}

void Tf_main::WndProc(TMessage& Message) {
  if (Message.Msg == WM_COPYDATA)
    WMCopyData(Message);
  else
    TForm::WndProc(Message);
}

void Tf_main::WMCopyData(TMessage& Message) {
  if (btn_pause->Down()) {
    Message.Result = 0;
    return;
  }
  const auto* record = reinterpret_cast<const COPYDATASTRUCT*>(Message.LParam);
  String text = Trim(record ? CopyDataText(record->lpData, record->cbData) : String());
  Message.Result = 1;
  if (FRecording) {
    try {
      WriteRecordLine(text);
    } catch (const EInOutError& e) {
      // The text is among those RecordingFailed puts in the log.
      RecordingFailed(e);
    }
    return;
  }
  AddLogEntry(text);
}

void Tf_main::AddLogEntry(const String& text) {
  TStrings& items = lb_sqlstatement->Items();
  items.Add(IntToStr(items.Count() + 1) + "\t" + TimeToStr(Now()) + "\t" + text);
  // With multiple selection this moves the focus mark and scrolls to it,
  // leaving the selection as the user made it.
  lb_sqlstatement->SetItemIndex(items.Count() - 1);
}

void Tf_main::FormCreate(TObject*) { FRecording = false; }

void Tf_main::Exit1Click(TObject*) { Application->Terminate(); }

void Tf_main::Clearlog1Click(TObject*) {
  lb_sqlstatement->Clear();
  m_sql->Clear();
  FDetailEntry = -1;
}

void Tf_main::lb_sqlstatementClick(TObject*) {
  m_sql->Clear();
  int index = lb_sqlstatement->ItemIndex();
  FDetailEntry = index;
  if (index < 0) return;
  // Read in place: the text of an entry may be megabytes long.
  const auto& entries = static_cast<const TControlStrings&>(lb_sqlstatement->Items()).Lines();
  m_sql->SetText(String(EntryText(entries[static_cast<std::size_t>(index)])));
}

void Tf_main::btn_stayontopClick(TObject*) { SetFormStyle(btn_stayontop->Down() ? fsStayOnTop : fsNormal); }

void Tf_main::Selectall1Click(TObject*) { m_sql->SelectAll(); }

// ---------------------------------------------------------------------------
// Outputs

void Tf_main::Copy1Click(TObject*) {
  m_copy->Clear();
  if (m_sql->SelLength() > 0) {
    const String selected = DetailSelection();
    m_copy->SetText(selected);
    m_copy->SelectAll();
    // Exactly the selected characters; the memo's own text would read
    // a lone CR or LF as CR LF.
    Clipboard()->SetAsText(selected);
    return;
  }
  TStrings& lines = m_copy->Lines();
  lines.BeginUpdate();
  for (int i = 0; i < lb_sqlstatement->Count(); ++i)
    if (lb_sqlstatement->Selected(i)) lines.Add(CopyLine(lb_sqlstatement->Items()[i]));
  lines.EndUpdate();
  if (lines.Count() == 0) return;  // nothing to copy
  m_copy->SelectAll();
  Clipboard()->SetAsText(lines.Text());  // every line, the last too, ends with CR LF
}

String Tf_main::DetailSelection() const {
  const String& shown = m_sql->Text();
  // The memo counts characters as the platform does: each well-formed
  // UTF-8 sequence, and each byte that starts none.
  auto byteOffset = [&](int chars) {
    std::size_t at = 0;
    for (int seen = 0; at < shown.size() && seen < chars; ++seen)
      at += std::max<std::size_t>(Utf8SequenceLength(shown, at), 1);
    return std::min(at, shown.size());
  };
  const std::size_t from = byteOffset(m_sql->SelStart());
  const std::size_t to = byteOffset(m_sql->SelStart() + m_sql->SelLength());
  const auto& entries = static_cast<const TControlStrings&>(lb_sqlstatement->Items()).Lines();
  if (FDetailEntry < 0 || static_cast<std::size_t>(FDetailEntry) >= entries.size()) return m_sql->SelText();
  return ReceivedSelection(EntryText(entries[static_cast<std::size_t>(FDetailEntry)]), shown, from, to);
}

void Tf_main::Savelog1Click(TObject*) {
  if (!dl_save->Execute()) return;
  const String name = dl_save->FileName();
  std::unique_ptr<TTextFileWriter> file = CreateNamed(name);
  try {
    const TStrings& items = lb_sqlstatement->Items();
    for (int i = 0; i < items.Count(); ++i) file->WriteLine(SaveLine(items[i]));
    file->Close();
  } catch (const EInOutError& e) {
    RaiseFileFailure("write", name, e);
  }
}

void Tf_main::Print1Click(TObject*) {
  if (!PrintDialog1->Execute()) return;
  bool selectedOnly = lb_sqlstatement->SelCount() > 0;
  TPrinter* printer = Printer();
  printer->SetTitle("Vorbisk log");
  printer->Font().SetName("Courier New");
  printer->Font().SetSize(9);
  printer->BeginDoc();
  try {
    const TStrings& items = lb_sqlstatement->Items();
    for (int i = 0; i < items.Count(); ++i)
      if (!selectedOnly || lb_sqlstatement->Selected(i)) printer->WriteLine(CopyLine(items[i]));
    printer->EndDoc();
  } catch (...) {
    printer->Abort();
    throw;
  }
}

void Tf_main::btn_startrecordingClick(TObject* Sender) {
  if (FRecording) {
    btn_endrecordingClick(Sender);
    return;
  }
  if (!dl_save->Execute()) {
    btn_startrecording->SetDown(false);
    return;
  }
  try {
    FRecordFile = CreateNamed(dl_save->FileName());
  } catch (...) {
    btn_startrecording->SetDown(false);
    throw;
  }
  FRecordFileName = dl_save->FileName();
  FRecording = true;
  btn_startrecording->SetDown(true);
}

void Tf_main::btn_endrecordingClick(TObject*) {
  if (!FRecording) return;
  std::unique_ptr<TTextFileWriter> file = std::move(FRecordFile);
  std::vector<String> unwritten = StopRecording();
  try {
    file->Close();  // the last buffered texts are written here
  } catch (const EInOutError& e) {
    for (const String& text : unwritten) AddLogEntry(text);
    throw EInOutError(RecordingFailureText(FRecordFileName, e), e.ErrorCode);
  }
}

bool Tf_main::EndRecordingAtExit() {
  if (!FRecording) return true;
  const std::size_t unwritten = FUnflushed.size();
  try {
    btn_endrecordingClick(this);
    return true;
  } catch (const EInOutError& e) {
    std::fprintf(stderr, "Vorbisk: the recording file \"%s\" could not be written (%s); up to %zu texts are missing.\n",
                 FRecordFileName.c_str(), e.Message().c_str(), unwritten);
    return false;
  }
}

std::vector<String> Tf_main::StopRecording() {
  FRecording = false;
  btn_startrecording->SetDown(false);
  std::vector<String> unwritten = std::move(FUnflushed);
  FUnflushed.clear();
  FUnflushedBytes = 0;
  return unwritten;
}

void Tf_main::WriteRecordLine(const String& Text) {
  // Listed before it is written, so that whichever step fails (this write
  // or the flush below), the text is with the others that may not have
  // reached the file, and goes to the log with them, once.
  FUnflushed.push_back(Text);
  FRecordFile->WriteLine(Text);
  FUnflushedBytes += Text.size() + 2;
  if (FUnflushedBytes < RecordFlushBytes) return;
  FRecordFile->Flush();
  FUnflushed.clear();
  FUnflushedBytes = 0;
}

// The file failed (a full disk): the recording ends, its button comes up,
// the texts that may not have reached the file go to the log, and the user
// is told why once the sender has its answer, from the user-interface
// thread's next turn, so that no sender waits for the box.
void Tf_main::RecordingFailed(const EInOutError& error) {
  FRecordFile.reset();
  for (const String& text : StopRecording()) AddLogEntry(text);
  String message = RecordingFailureText(FRecordFileName, error);
  std::thread([message] {
    TThread::Synchronize(nullptr, [&] { MessageBoxA(nullptr, message.c_str(), "Vorbisk", MB_OK | MB_ICONERROR); });
  }).detach();
}

void Tf_main::About1Click(TObject*) {
  f_vorbiskabout = new Tf_vorbiskabout(this);
  try {
    f_vorbiskabout->ShowModal();
  } catch (...) {
    delete f_vorbiskabout;
    f_vorbiskabout = nullptr;
    throw;
  }
  delete f_vorbiskabout;
  f_vorbiskabout = nullptr;
}
