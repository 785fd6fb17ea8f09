// The platform's simple message dialog and its common dialogs: open, save
// and print. A dialog's Execute shows it modally (on the user-interface
// thread, through Synchronize when called from a worker) and returns true
// when the user confirms; a TDialogRecorder (DialogSeam.h) answers in the
// user's place. Relies on Forms.h for the application's title.
#pragma once

#include <utility>
#include <vector>

#include "Component.h"
#include "SysUtils.h"

// Shows `text` with an OK button under the application's title and waits
// until it is closed.
void ShowMessage(const String& text);

// One choice of a filter: "Text files (*.txt)|*.txt" gives the description
// "Text files (*.txt)" and the patterns {"*.txt"} (patterns are separated by
// ';' in the platform's form).
struct TFileFilter {
  String Description;
  std::vector<String> Patterns;
  friend bool operator==(const TFileFilter&, const TFileFilter&) = default;
};

// Splits a filter string of the platform's form (description|patterns|...).
// A trailing description without patterns is dropped; empty patterns
// become "*".
std::vector<TFileFilter> ParseFilter(const String& filter);

class TCommonDialog : public TComponent {
 public:
  using TComponent::TComponent;
  // Shows the dialog; true when the user confirmed.
  virtual bool Execute() = 0;
  const String& Title() const { return FTitle; }
  void SetTitle(const String& value) { FTitle = value; }

 private:
  String FTitle;
};

enum TOpenOption {
  ofReadOnly,
  ofOverwritePrompt,
  ofHideReadOnly,
  ofNoChangeDir,
  ofShowHelp,
  ofNoValidate,
  ofAllowMultiSelect,
  ofExtensionDifferent,
  ofPathMustExist,
  ofFileMustExist,
  ofCreatePrompt,
  ofShareAware,
  ofNoReadOnlyReturn,
  ofNoTestFileCreate,
  ofNoNetworkButton,
  ofNoLongNames,
  ofOldStyleDialog,
  ofNoDereferenceLinks,
  ofEnableIncludeNotify,
  ofEnableSizing,
};
using TOpenOptions = Set<TOpenOption>;

class TOpenDialog : public TCommonDialog {
 public:
  explicit TOpenDialog(TComponent* owner);
  bool Execute() override;
  // The file chosen last; the dialog proposes it when shown again.
  const String& FileName() const { return FFileName; }
  void SetFileName(const String& value) { FFileName = value; }
  const String& Filter() const { return FFilter; }
  void SetFilter(const String& value) { FFilter = value; }
  // 1-based index of the chosen filter.
  int FilterIndex() const { return FFilterIndex; }
  void SetFilterIndex(int value) { FFilterIndex = value; }
  const String& InitialDir() const { return FInitialDir; }
  void SetInitialDir(const String& value) { FInitialDir = value; }
  // Added to a file name typed without an extension; empty: none.
  const String& DefaultExt() const { return FDefaultExt; }
  void SetDefaultExt(const String& value) { FDefaultExt = value; }
  TOpenOptions Options() const { return FOptions; }
  void SetOptions(TOpenOptions value) { FOptions = value; }
  // Whether this dialog saves (asks before replacing with ofOverwritePrompt).
  virtual bool IsSaveDialog() const { return false; }
  // The chosen name with DefaultExt added when it has no extension.
  String WithDefaultExt(const String& name) const;

 private:
  String FFileName;
  String FFilter;
  int FFilterIndex = 1;
  String FInitialDir;
  String FDefaultExt;
  TOpenOptions FOptions{ofHideReadOnly, ofEnableSizing};
};

class TSaveDialog : public TOpenDialog {
 public:
  using TOpenDialog::TOpenDialog;
  bool IsSaveDialog() const override { return true; }
};

enum TPrintDialogOption { poPrintToFile, poPageNums, poSelection, poWarning, poHelp, poDisablePrintToFile };
using TPrintDialogOptions = Set<TPrintDialogOption>;

// Chooses the printer of the next jobs (Printer()->PrinterIndex) or, for
// printing to a file, its OutputFile.
class TPrintDialog : public TCommonDialog {
 public:
  using TCommonDialog::TCommonDialog;
  bool Execute() override;
  int Copies() const { return FCopies; }
  void SetCopies(int value) { FCopies = value; }
  TPrintDialogOptions Options() const { return FOptions; }
  void SetOptions(TPrintDialogOptions value) { FOptions = value; }

 private:
  int FCopies = 0;
  TPrintDialogOptions FOptions;
};
