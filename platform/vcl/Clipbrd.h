// The clipboard, as text. Goes through the widget set: the system clipboard
// when windows exist, else a store of this process, so code that copies
// still works (and can be tested) without windows. Relies on rtl.
#pragma once

#include "SysUtils.h"

class TClipboard {
 public:
  String AsText() const;
  void SetAsText(const String& text);
  bool HasText() const { return !AsText().empty(); }
  void Clear() { SetAsText(String()); }
};

// The program's clipboard.
TClipboard* Clipboard();
