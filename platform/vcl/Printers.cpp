// TPrinter: jobs through the widget set.
#include "Printers.h"

#include <cctype>

// One printer is created on first call and shared by every caller.
TPrinter* Printer() {
  static TPrinter printer;
  return &printer;
}

// For example, the title "Q3/Report" gives "Q3_Report", so the file is "$HOME/Q3_Report.pdf", or
// "./Q3_Report.pdf" when HOME is empty. An empty title gives "print".
String TPrinter::DefaultOutputFile() const {
  String name;
  for (char c : FTitle.empty() ? String("print") : FTitle) {
    // isalnum receives the byte as unsigned char, because a negative char would be outside its
    // defined range.
    unsigned char u = static_cast<unsigned char>(c);
    name += std::isalnum(u) || c == ' ' || c == '.' || c == '_' || c == '-' ? c : '_';
  }
  // A name of dots only would name a directory.
  if (name.find_first_not_of('.') == String::npos) name = "print";
  String home = GetEnvironmentVariable("HOME");
  return (home.empty() ? String(".") : home) + "/" + name + ".pdf";
}

void TPrinter::BeginDoc() {
  if (FJob) throw EInOutError("Printing in progress");
  TPrintJobSettings settings;
  settings.Title = FTitle;
  settings.Font = FFont;
  auto names = Printers();
  // An index of -1, or one past the list, leaves PrinterName empty, and the widget set then picks
  // its default.
  if (FPrinterIndex >= 0 && FPrinterIndex < static_cast<int>(names.size()))
    settings.PrinterName = names[static_cast<std::size_t>(FPrinterIndex)];
  settings.OutputFile = FOutputFile;
  if (settings.OutputFile.empty() && names.empty()) settings.OutputFile = DefaultOutputFile();
  FJob = WidgetSet().StartPrintJob(settings);
  if (!FJob) throw EInOutError("Printer is not available");
}

void TPrinter::CheckPrinting() const {
  if (!FJob) throw EInOutError("Printer is not printing");
}

void TPrinter::WriteLine(const String& line) {
  CheckPrinting();
  FJob->WriteLine(line);
}

void TPrinter::NewPage() {
  CheckPrinting();
  FJob->NewPage();
}

void TPrinter::EndDoc() {
  CheckPrinting();
  // The job is moved out before Finish, so Printing() is false afterwards even if Finish throws.
  auto job = std::move(FJob);
  job->Finish();
}
