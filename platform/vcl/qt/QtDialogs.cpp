// Dialogs and printing: the open, save and print dialogs, message boxes
// (and the message-box seam that puts them on the user-interface thread),
// and plain-text print jobs to a printer or a PDF file.
#include <QApplication>
#include <QFileDialog>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <algorithm>
#include <cmath>

#include "../DialogSeam.h"
#include "../Dialogs.h"
#include "../Printers.h"
#include "MessageBoxSeam.h"
#include "QtWidgetSetInt.h"
#include "Thread.h"

using namespace qt_internal;

namespace {

class TQtPrintJob : public TPrintJob {
 public:
  explicit TQtPrintJob(const TPrintJobSettings& settings) : FPrinter(QPrinter::HighResolution) {
    FPrinter.setDocName(Q(settings.Title));
    if (!settings.OutputFile.empty()) {
      FPrinter.setOutputFormat(QPrinter::PdfFormat);
      FPrinter.setOutputFileName(Q(settings.OutputFile));
    } else if (!settings.PrinterName.empty()) {
      FPrinter.setPrinterName(Q(settings.PrinterName));
    }
    FPrinter.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
    if (!FPainter.begin(&FPrinter))
      throw EInOutError("Cannot print to " +
                        (settings.OutputFile.empty() ? String("the printer") : settings.OutputFile));
    QFont font = ToQFont(settings.Font);
    // Points at the printer's resolution: the screen font's size on paper.
    font.setPointSizeF(std::max(std::abs(settings.Font.Height()) * 72.0 / ScreenPixelsPerInch, 6.0));
    FPainter.setFont(font);
    QFontMetrics metrics(FPainter.font(), &FPrinter);
    FLineHeight = metrics.lineSpacing();
    FAscent = metrics.ascent();
    FPageHeight = FPrinter.pageLayout().paintRectPixels(FPrinter.resolution()).height();
  }
  ~TQtPrintJob() override {
    if (FPainter.isActive()) {
      // A job dropped without Finish still ends its document cleanly.
      FPainter.end();
    }
  }
  void WriteLine(const String& line) override {
    if (FY + FLineHeight > FPageHeight && FY > 0) NewPage();
    FPainter.drawText(0, FY + FAscent, ExpandTabs(Q(line)));
    FY += FLineHeight;
  }
  void NewPage() override {
    if (!FPrinter.newPage()) throw EInOutError("The printer could not begin a new page");
    ++FPage;
    FY = 0;
  }
  int PageNumber() const override { return FPage; }
  void Finish() override {
    if (!FPainter.end()) throw EInOutError("The print job could not be completed");
  }

 private:
  QPrinter FPrinter;
  QPainter FPainter;
  int FLineHeight = 1;
  int FAscent = 0;
  int FPageHeight = 1;
  int FY = 0;
  int FPage = 1;
};

QString QtFilter(const TFileFilter& filter) {
  QString patterns;
  for (const String& p : filter.Patterns) patterns += (patterns.isEmpty() ? "" : " ") + Q(p);
  QString description = Q(filter.Description);
  return description.contains('(') ? description + " (" + patterns + ")" : description + " (" + patterns + ")";
}

// The message box behind MessageBoxA once the windowing system runs: on the
// user-interface thread, answered by a test's recorder when one lives.
class TQtMessageBoxSeam : public TMessageBoxSeam {
 public:
  int ShowMessageBox(const TMessageBoxRequest& box) override {
    if (!IsMainThread()) {
      int result = 0;
      TThread::Synchronize(nullptr, [&] { result = ShowMessageBox(box); });
      return result;
    }
    if (TDialogRecorder* recorder = CurrentDialogRecorder()) {
      TDialogRequest request;
      request.Kind = dkMessageBox;
      request.Box = box;
      request.Caption = box.Caption;
      request.ClassName = "TMessageForm";
      return recorder->Answer(request, MessageBoxDefaultResult(box.Flags));
    }
    return WidgetSet().ShowMessageBox(box);
  }
  void Beep(UINT type) override {
    if (!IsMainThread()) {
      TThread::Synchronize(nullptr, [&] { Beep(type); });
      return;
    }
    WidgetSet().Beep(type);
  }
};

}  // namespace

namespace qt_internal {

bool ExecuteQtDialog(TCommonDialog& dialog) {
  if (auto* open = dynamic_cast<TOpenDialog*>(&dialog)) {
    QFileDialog box(QApplication::activeWindow(), Q(open->Title()), Q(open->InitialDir()));
    box.setAcceptMode(open->IsSaveDialog() ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    box.setFileMode(open->IsSaveDialog() ? QFileDialog::AnyFile
                    : open->Options().Contains(ofAllowMultiSelect) ? QFileDialog::ExistingFiles
                    : open->Options().Contains(ofFileMustExist)  ? QFileDialog::ExistingFile
                                                                 : QFileDialog::AnyFile);
    box.setOption(QFileDialog::DontConfirmOverwrite, !open->Options().Contains(ofOverwritePrompt));
    box.setOption(QFileDialog::DontUseNativeDialog, true);
    QStringList filters;
    for (const TFileFilter& f : ParseFilter(open->Filter())) filters << QtFilter(f);
    if (!filters.isEmpty()) {
      box.setNameFilters(filters);
      int index = std::clamp(open->FilterIndex(), 1, static_cast<int>(filters.size())) - 1;
      box.selectNameFilter(filters[index]);
    }
    if (!open->FileName().empty()) box.selectFile(Q(open->FileName()));
    if (box.exec() != QDialog::Accepted || box.selectedFiles().isEmpty()) return false;
    open->SetFileName(S(box.selectedFiles().first()));
    open->SetFilterIndex(static_cast<int>(filters.indexOf(box.selectedNameFilter())) + 1);
    return true;
  }
  if (dynamic_cast<TPrintDialog*>(&dialog)) {
    QPrinter printer;
    QPrintDialog box(&printer, QApplication::activeWindow());
    if (box.exec() != QDialog::Accepted) return false;
    if (!printer.outputFileName().isEmpty()) {
      Printer()->SetOutputFile(S(printer.outputFileName()));
      Printer()->SetPrinterIndex(-1);
    } else {
      Printer()->SetOutputFile(String());
      auto names = QtPrinterNames();
      auto it = std::find(names.begin(), names.end(), S(printer.printerName()));
      Printer()->SetPrinterIndex(it == names.end() ? -1 : static_cast<int>(it - names.begin()));
    }
    return true;
  }
  return false;
}

int ShowQtMessageBox(const TMessageBoxRequest& request) {
  QMessageBox box(QApplication::activeWindow());
  box.setWindowTitle(Q(request.Caption));
  box.setText(Q(request.Text));
  switch (request.Flags & MB_ICONMASK) {
    case MB_ICONHAND: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONEXCLAMATION: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONASTERISK: box.setIcon(QMessageBox::Information); break;
    default: box.setIcon(QMessageBox::NoIcon); break;
  }
  struct TChoice {
    int Id;
    const char* Text;
  };
  static const std::vector<std::vector<TChoice>> kRows = {
      {{IDOK, "OK"}},
      {{IDOK, "OK"}, {IDCANCEL, "Cancel"}},
      {{IDABORT, "&Abort"}, {IDRETRY, "&Retry"}, {IDIGNORE, "&Ignore"}},
      {{IDYES, "&Yes"}, {IDNO, "&No"}, {IDCANCEL, "Cancel"}},
      {{IDYES, "&Yes"}, {IDNO, "&No"}},
      {{IDRETRY, "&Retry"}, {IDCANCEL, "Cancel"}},
      {{IDCANCEL, "Cancel"}, {IDTRYAGAIN, "&Try Again"}, {IDCONTINUE, "&Continue"}}};
  UINT type = request.Flags & MB_TYPEMASK;
  if (type >= kRows.size()) return 0;
  int fallback = MessageBoxDefaultResult(request.Flags);
  std::vector<std::pair<QPushButton*, int>> buttons;
  for (const TChoice& choice : kRows[type]) {
    QPushButton* button = box.addButton(choice.Text, QMessageBox::ActionRole);
    buttons.emplace_back(button, choice.Id);
    if (choice.Id == fallback) box.setDefaultButton(button);
    if (choice.Id == IDCANCEL || (type == MB_OK && choice.Id == IDOK)) box.setEscapeButton(button);
  }
  box.exec();
  for (auto& [button, id] : buttons)
    if (box.clickedButton() == button) return id;
  return buttons.size() == 1 ? buttons[0].second : IDCANCEL;
}

std::unique_ptr<TPrintJob> StartQtPrintJob(const TPrintJobSettings& settings) {
  return std::make_unique<TQtPrintJob>(settings);
}

std::vector<String> QtPrinterNames() {
  std::vector<String> names;
  for (const QString& name : QPrinterInfo::availablePrinterNames()) names.push_back(S(name));
  return names;
}

void InstallQtMessageBoxSeam() { SetMessageBoxSeam(std::make_shared<TQtMessageBoxSeam>()); }

}  // namespace qt_internal
