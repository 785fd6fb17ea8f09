// ShowMessage, the filter parser and the common dialogs.
#include "Dialogs.h"

#include "DialogSeam.h"
#include "Forms.h"
#include "Published.h"
#include "Thread.h"
#include "WinApi.h"

// The box has no owner window and one OK button, and shows the application's title as its caption.
void ShowMessage(const String& text) {
  MessageBoxA(nullptr, text.c_str(), Application->Title().c_str(), MB_OK);
}

// Splits on every '|' first, then reads the parts in pairs as description and patterns. Example:
// "Text|*.txt; *.log|All|" gives the parts Text, "*.txt; *.log", All and an empty one, hence
// {Text, {*.txt, *.log}} and {All, {*}}; an empty filter gives no choices.
std::vector<TFileFilter> ParseFilter(const String& filter) {
  std::vector<String> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t bar = filter.find('|', start);
    parts.push_back(filter.substr(start, bar == String::npos ? String::npos : bar - start));
    if (bar == String::npos) break;
    start = bar + 1;
  }
  std::vector<TFileFilter> result;
  // Steps two parts at a time, so an odd last part, a description without patterns, is never read.
  for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
    TFileFilter choice;
    choice.Description = parts[i];
    std::size_t from = 0;
    const String& patterns = parts[i + 1];
    for (;;) {
      std::size_t semi = patterns.find(';', from);
      // Each pattern is trimmed; empty ones, from ";;" or a trailing ';', are skipped.
      String pattern = Trim(patterns.substr(from, semi == String::npos ? String::npos : semi - from));
      if (!pattern.empty()) choice.Patterns.push_back(pattern);
      if (semi == String::npos) break;
      from = semi + 1;
    }
    if (choice.Patterns.empty()) choice.Patterns.push_back("*");
    // A pair with both parts empty, as in "||", is dropped instead of becoming a "*" choice.
    if (choice.Description.empty() && parts[i + 1].empty()) continue;
    result.push_back(std::move(choice));
  }
  return result;
}

namespace {

// Runs the dialog on the user-interface thread: through the recorder when a
// test answers, else through the widget set.
bool RunDialog(TCommonDialog& dialog, TDialogKind kind) {
  // From a worker the call reruns itself on the user-interface thread; result is captured by
  // reference, which relies on Synchronize returning only after the lambda ran.
  if (!IsMainThread()) {
    bool result = false;
    TThread::Synchronize(nullptr, [&] { result = RunDialog(dialog, kind); });
    return result;
  }
  // With a recorder the widget set's dialog is never shown; unanswered is 0, so with no answer set
  // the dialog counts as cancelled, and any non-zero answer confirms it.
  if (TDialogRecorder* recorder = CurrentDialogRecorder()) {
    TDialogRequest request;
    request.Kind = kind;
    request.Dialog = &dialog;
    request.Caption = dialog.Title();
    request.ClassName = dialog.ClassName();
    return recorder->Answer(request, 0) != 0;
  }
  return WidgetSet().ExecuteDialog(dialog);
}

}  // namespace

TOpenDialog::TOpenDialog(TComponent* owner) : TCommonDialog(owner) {}

// Only a dot after the last '/' counts as an extension. With DefaultExt "txt" or ".txt": "notes"
// gives "notes.txt", "notes.md" stays, and "v1.2/notes" gives "v1.2/notes.txt"; an empty name
// stays empty.
String TOpenDialog::WithDefaultExt(const String& name) const {
  if (FDefaultExt.empty() || name.empty()) return name;
  std::size_t slash = name.rfind('/');
  std::size_t dot = name.rfind('.');
  if (dot != String::npos && (slash == String::npos || dot > slash)) return name;
  return name + "." + (FDefaultExt[0] == '.' ? FDefaultExt.substr(1) : FDefaultExt);
}

bool TOpenDialog::Execute() {
  bool confirmed = RunDialog(*this, IsSaveDialog() ? dkSaveDialog : dkOpenDialog);
  // The extension is added only on confirmation, to whatever FileName the dialog or the recorder's
  // answer left.
  if (confirmed) FFileName = WithDefaultExt(FFileName);
  return confirmed;
}

bool TPrintDialog::Execute() { return RunDialog(*this, dkPrintDialog); }

namespace {
// Runs once when this file's statics are initialised; each Default given below equals the matching
// field's initializer in Dialogs.h.
[[maybe_unused]] const bool kRegistered = [] {
  RegisterEnumIdents<TOpenOption>({{"ofReadOnly", ofReadOnly}, {"ofOverwritePrompt", ofOverwritePrompt},
                                   {"ofHideReadOnly", ofHideReadOnly}, {"ofNoChangeDir", ofNoChangeDir},
                                   {"ofShowHelp", ofShowHelp}, {"ofNoValidate", ofNoValidate},
                                   {"ofAllowMultiSelect", ofAllowMultiSelect},
                                   {"ofExtensionDifferent", ofExtensionDifferent},
                                   {"ofPathMustExist", ofPathMustExist}, {"ofFileMustExist", ofFileMustExist},
                                   {"ofCreatePrompt", ofCreatePrompt}, {"ofShareAware", ofShareAware},
                                   {"ofNoReadOnlyReturn", ofNoReadOnlyReturn},
                                   {"ofNoTestFileCreate", ofNoTestFileCreate},
                                   {"ofNoNetworkButton", ofNoNetworkButton}, {"ofNoLongNames", ofNoLongNames},
                                   {"ofOldStyleDialog", ofOldStyleDialog},
                                   {"ofNoDereferenceLinks", ofNoDereferenceLinks},
                                   {"ofEnableIncludeNotify", ofEnableIncludeNotify},
                                   {"ofEnableSizing", ofEnableSizing}});
  RegisterEnumIdents<TPrintDialogOption>({{"poPrintToFile", poPrintToFile}, {"poPageNums", poPageNums},
                                          {"poSelection", poSelection}, {"poWarning", poWarning},
                                          {"poHelp", poHelp}, {"poDisablePrintToFile", poDisablePrintToFile}});
  PublishedProperties<TCommonDialog, TComponent>();
  RegisterClass<TOpenDialog, TCommonDialog>("TOpenDialog")
      .Prop("Title", &TCommonDialog::Title, &TCommonDialog::SetTitle)
      .Prop("FileName", &TOpenDialog::FileName, &TOpenDialog::SetFileName)
      .Prop("Filter", &TOpenDialog::Filter, &TOpenDialog::SetFilter)
      .Prop("FilterIndex", &TOpenDialog::FilterIndex, &TOpenDialog::SetFilterIndex).Default(1)
      .Prop("InitialDir", &TOpenDialog::InitialDir, &TOpenDialog::SetInitialDir)
      .Prop("DefaultExt", &TOpenDialog::DefaultExt, &TOpenDialog::SetDefaultExt)
      .Prop("Options", &TOpenDialog::Options, &TOpenDialog::SetOptions);
  // TSaveDialog adds no properties of its own and is registered with TOpenDialog as its base.
  RegisterClass<TSaveDialog, TOpenDialog>("TSaveDialog");
  RegisterClass<TPrintDialog, TCommonDialog>("TPrintDialog")
      .Prop("Copies", &TPrintDialog::Copies, &TPrintDialog::SetCopies).Default(0)
      .Prop("Options", &TPrintDialog::Options, &TPrintDialog::SetOptions);
  return true;
}();
}  // namespace
