// Vorbisk's main window, Tf_main: the log of the monitor feed.
//
// Every WM_COPYDATA message sent to the window is one line of trace text of
// a component: it becomes a numbered, time-stamped entry of the list box
// lb_sqlstatement ("number TAB time TAB text"), or a line of the recording
// file while a recording runs; nothing happens while btn_pause is down. The
// list holds the log and nothing else does. The window copies, saves and
// prints entries, records texts to a file and shows the about box.
//
// The line layouts of copy, print and save are free functions, so that they
// can be checked without a window. Relies on the vcl (forms, controls,
// dialogs, printer, clipboard), rtl's file writer and the win layer's
// WM_COPYDATA record.
#pragma once

#include <memory>
#include <string_view>

#include "ComCtrls.h"
#include "Dialogs.h"
#include "ExtCtrls.h"
#include "FileUtils.h"
#include "Forms.h"
#include "ImgList.h"
#include "Menus.h"
#include "StdCtrls.h"

// The three fields of a log entry, cut at its first and second TAB; the
// text is everything after the second TAB. A missing TAB leaves the later
// fields empty.
struct TLogEntryFields {
  String Number;
  String Time;
  String Text;
};
TLogEntryFields SplitLogEntry(const String& entry);
// The text field alone, as a view of the entry.
std::string_view EntryText(std::string_view entry);

// The part of a received text that a selection covers in a memo showing
// it, which writes each of its line breaks (CR LF, a lone CR or a lone LF)
// as CR LF: `from` and `to` are byte offsets into the memo's text `shown`.
// When `shown` is not the received text so written, the selection of
// `shown` itself.
String ReceivedSelection(std::string_view received, std::string_view shown, std::size_t from, std::size_t to);

// The copy and print line of an entry: the number (its first 5 characters)
// padded to 9, the time (its first 12) padded to 13, then the text.
String CopyLine(const String& entry);
// The save line of an entry, without its line end: the number, the time
// right-aligned in a field of 15 minus the number's length, three blanks
// and the text.
String SaveLine(const String& entry);

// The text a copy-data record carries: its bytes up to the first zero byte
// and never beyond cbData; no data gives the empty text. Not trimmed.
String CopyDataText(const void* data, std::size_t count);

class Tf_main : public TForm {
 public:
  explicit Tf_main(TComponent* owner);
  ~Tf_main() override;

  // The window's components, from its resource.
  TToolBar* ToolBar1 = nullptr;
  TToolButton* btn_exit = nullptr;
  TToolButton* btn_print = nullptr;
  TToolButton* btn_save = nullptr;
  TToolButton* btn_copy = nullptr;
  TToolButton* btn_clear = nullptr;
  TToolButton* btn_stayontop = nullptr;
  TToolButton* btn_pause = nullptr;
  TToolButton* btn_startrecording = nullptr;
  TToolButton* btn_endrecording = nullptr;
  TPanel* Panel1 = nullptr;
  TLabel* Label1 = nullptr;
  TLabel* Label3 = nullptr;
  TListBox* lb_sqlstatement = nullptr;
  TSplitter* Splitter1 = nullptr;
  TMemo* m_sql = nullptr;
  TMemo* m_copy = nullptr;
  TSaveDialog* dl_save = nullptr;
  TPrintDialog* PrintDialog1 = nullptr;
  TImageList* ImageList1 = nullptr;
  TMainMenu* MainMenu1 = nullptr;
  TPopupMenu* PopupMenu1 = nullptr;

  // Hands WM_COPYDATA to WMCopyData.
  void WndProc(TMessage& Message) override;
  // Takes one feed text: Result 1 when it was logged or recorded, 0 while
  // paused.
  void WMCopyData(TMessage& Message);

  void FormCreate(TObject* Sender);
  void Exit1Click(TObject* Sender);
  void Clearlog1Click(TObject* Sender);
  void lb_sqlstatementClick(TObject* Sender);
  void btn_stayontopClick(TObject* Sender);
  void Selectall1Click(TObject* Sender);
  void Copy1Click(TObject* Sender);
  void Savelog1Click(TObject* Sender);
  void Print1Click(TObject* Sender);
  void btn_startrecordingClick(TObject* Sender);
  void btn_endrecordingClick(TObject* Sender);
  void About1Click(TObject* Sender);

  // Writes one text and CR LF to the recording file. When that or the
  // flush that may follow fails, the text is among the unflushed ones that
  // RecordingFailed or End Recording put in the log.
  void WriteRecordLine(const String& Text);
  bool Recording() const { return FRecording; }
  // Ends a running recording as the program ends. When its last texts
  // cannot be written, says so on the standard error stream (no window is
  // left to show it) and gives false.
  bool EndRecordingAtExit();

 private:
  template <class T>
  T* Part(const char* name);
  void AlignHeadings();
  // The selected text of the detail view as it was received.
  String DetailSelection() const;
  // The entry the detail view shows, -1 for none.
  int FDetailEntry = -1;
  // Appends one entry and makes it the list's current one.
  void AddLogEntry(const String& text);

  bool FRecording = false;
  std::unique_ptr<TTextFileWriter> FRecordFile;
  String FRecordFileName;  // the dialog may have named another file since
  // The texts recorded since the file's buffer was last handed to the
  // system: if the file fails, they go to the log instead of being lost.
  std::vector<String> FUnflushed;
  std::size_t FUnflushedBytes = 0;
  void RecordingFailed(const EInOutError& error);
  // Leaves the recording state (flag and button) and hands back the texts
  // that may not have reached the file.
  std::vector<String> StopRecording();
};

extern Tf_main* f_main;
