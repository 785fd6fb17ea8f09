// The printer: plain-text print jobs that page themselves. BeginDoc opens a
// job on the printer chosen (PrinterIndex, -1 for the default one);
// WriteLine prints one line below the last and begins a new page when the
// page is full; EndDoc completes the job. When the system has no printer, or
// OutputFile is set, the job is written as a PDF file instead: OutputFile,
// or else the job's title (its characters outside letters, digits, blank,
// '.', '_' and '-' replaced by '_') with ".pdf" in the home directory.
// Failures raise EInOutError. Relies on WidgetSet.h.
#pragma once

#include <memory>
#include <vector>

#include "Graphics.h"
#include "WidgetSet.h"

class TPrinter {
 public:
  std::vector<String> Printers() const { return WidgetSet().PrinterNames(); }
  int PrinterIndex() const { return FPrinterIndex; }
  void SetPrinterIndex(int value) { FPrinterIndex = value; }
  const String& Title() const { return FTitle; }
  void SetTitle(const String& value) { FTitle = value; }
  const String& OutputFile() const { return FOutputFile; }
  void SetOutputFile(const String& value) { FOutputFile = value; }
  TFont& Font() { return FFont; }

  // EInOutError "Printing in progress" while a job is open.
  void BeginDoc();
  void WriteLine(const String& line);
  void NewPage();
  void EndDoc();
  // Drops the open job.
  void Abort() { FJob.reset(); }
  bool Printing() const { return FJob != nullptr; }
  int PageNumber() const { return FJob ? FJob->PageNumber() : 0; }
  // The file a job of this title is written to when no printer exists.
  String DefaultOutputFile() const;

 private:
  void CheckPrinting() const;
  int FPrinterIndex = -1;
  String FTitle;
  String FOutputFile;
  TFont FFont;
  std::unique_ptr<TPrintJob> FJob;
};

TPrinter* Printer();
