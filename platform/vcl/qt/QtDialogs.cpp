// Dialogs and printing: the open, save and print dialogs, message boxes
// (and the message-box seam that puts them on the user-interface thread),
// and plain-text print jobs to a printer or a PDF file.
#include <QAbstractFileIconProvider>
#include <QApplication>
#include <QFileInfo>
#include <QSettings>
#include <QStyle>
#include <QTemporaryDir>
#include <QTextLayout>
#include <QDir>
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
    QRect page = FPrinter.pageLayout().paintRectPixels(FPrinter.resolution());
    FPageHeight = page.height();
    FPageWidth = std::max(page.width(), 1);
  }
  ~TQtPrintJob() override {
    if (FPainter.isActive()) {
      // A job dropped without Finish still ends its document cleanly.
      FPainter.end();
    }
  }
  // A line's own line breaks print as blanks, and a line wider than the
  // page goes on over the next printed lines (at a blank where one is near,
  // else anywhere), so that nothing of it is lost past the page's edge.
  void WriteLine(const String& line) override {
    QString text = ExpandTabs(Q(line));
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    for (QChar& c : text)
      if (c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f' || c == QChar::LineSeparator ||
          c == QChar::ParagraphSeparator)
        c = u' ';
    QTextLayout layout(text, FPainter.font(), &FPrinter);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    bool any = false;
    for (QTextLine piece = layout.createLine(); piece.isValid(); piece = layout.createLine()) {
      piece.setLineWidth(FPageWidth);
      any = true;
    }
    layout.endLayout();
    if (!any) {
      NextLine();
      return;
    }
    for (int i = 0; i < layout.lineCount(); ++i) {
      NextLine();
      QTextLine piece = layout.lineAt(i);
      piece.draw(&FPainter, QPointF(-piece.x(), FY - FLineHeight + FAscent - piece.ascent() - piece.y()));
    }
  }
  // Makes room for one printed line, on a new page when this one is full;
  // FY is then the bottom of the line.
  void NextLine() {
    if (FY + FLineHeight > FPageHeight && FY > 0) NewPage();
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
  int FPageWidth = 1;
  int FY = 0;
  int FPage = 1;
};

// A filter as Qt's dialog takes it: the description, then the patterns in
// brackets for Qt to filter by. The dialog shows the description alone
// (HideNameFilterDetails), as the platform does, so a description that
// names its patterns itself shows them once.
QString QtFilter(const TFileFilter& filter) {
  QString patterns;
  for (const String& p : filter.Patterns) patterns += (patterns.isEmpty() ? "" : " ") + Q(p);
  return Q(filter.Description) + " (" + patterns + ")";
}

// The pictures and type names of the dialog's files, told by the kind of
// entry alone. Qt's own provider asks the MIME database, which opens and
// reads a file whose name says nothing (a device, a file under /proc),
// and such a read may never end. It runs on the dialog's gatherer thread:
// the icons are made beforehand, on the user-interface thread.
class TNoReadIconProvider : public QAbstractFileIconProvider {
 public:
  TNoReadIconProvider() {
    QStyle* style = QApplication::style();
    FFolder = style->standardIcon(QStyle::SP_DirIcon);
    FFile = style->standardIcon(QStyle::SP_FileIcon);
    FDrive = style->standardIcon(QStyle::SP_DriveHDIcon);
    FComputer = style->standardIcon(QStyle::SP_ComputerIcon);
  }
  QIcon icon(IconType type) const override {
    switch (type) {
      case Computer: return FComputer;
      case Drive: return FDrive;
      case Folder: return FFolder;
      default: return FFile;
    }
  }
  QIcon icon(const QFileInfo& info) const override {
    if (info.isRoot()) return FDrive;
    return info.isDir() ? FFolder : FFile;
  }
  QString type(const QFileInfo& info) const override {
    if (info.isRoot()) return QStringLiteral("Drive");
    if (info.isDir()) return QStringLiteral("Folder");
    if (!info.isFile()) return QStringLiteral("Special file");
    QString suffix = info.suffix();
    return suffix.isEmpty() ? QStringLiteral("File") : suffix.toUpper() + QStringLiteral(" file");
  }

 private:
  QIcon FFolder, FFile, FDrive, FComputer;
};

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
    // Qt's dialog lists the folder it is made with at once, before it has
    // the provider: it is made on an empty folder of its own and sent to
    // its real one after.
    TNoReadIconProvider icons;
    QTemporaryDir empty;
    QFileDialog box(QApplication::activeWindow(), Q(open->Title()), empty.isValid() ? empty.path() : QString());
    box.setIconProvider(&icons);
    box.setDirectory(open->InitialDir().empty() ? QDir::currentPath() : Q(open->InitialDir()));
    box.setAcceptMode(open->IsSaveDialog() ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    box.setFileMode(open->IsSaveDialog() ? QFileDialog::AnyFile
                    : open->Options().Contains(ofAllowMultiSelect) ? QFileDialog::ExistingFiles
                    : open->Options().Contains(ofFileMustExist)  ? QFileDialog::ExistingFile
                                                                 : QFileDialog::AnyFile);
    box.setOption(QFileDialog::DontConfirmOverwrite, !open->Options().Contains(ofOverwritePrompt));
    box.setOption(QFileDialog::DontUseNativeDialog, true);
    box.setOption(QFileDialog::HideNameFilterDetails, true);
    QStringList filters, descriptions;
    for (const TFileFilter& f : ParseFilter(open->Filter())) {
      filters << QtFilter(f);
      descriptions << Q(f.Description);
    }
    if (!filters.isEmpty()) {
      box.setNameFilters(filters);
      int index = std::clamp(open->FilterIndex(), 1, static_cast<int>(filters.size())) - 1;
      box.selectNameFilter(filters[index]);
    }
    if (!open->FileName().empty()) box.selectFile(Q(open->FileName()));
    if (box.exec() != QDialog::Accepted || box.selectedFiles().isEmpty()) return false;
    open->SetFileName(S(box.selectedFiles().first()));
    // With the details hidden Qt names the chosen filter by what it shows.
    qsizetype chosen = filters.indexOf(box.selectedNameFilter());
    if (chosen < 0) chosen = descriptions.indexOf(box.selectedNameFilter());
    open->SetFilterIndex(static_cast<int>(chosen) + 1);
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

void KeepQtSettingsOut() {
  // Qt's widget dialogs read and write a history of their own in the
  // user's configuration ("QtProject"), which no switch turns off. The
  // programs of this platform keep no settings through Qt: its user-scope
  // settings are pointed at a place that cannot hold a file, so they are
  // neither read nor written.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("/dev/null"));
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("/dev/null"));
}

void InstallQtMessageBoxSeam() { SetMessageBoxSeam(std::make_shared<TQtMessageBoxSeam>()); }

}  // namespace qt_internal
