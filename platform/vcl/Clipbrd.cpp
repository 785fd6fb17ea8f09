// TClipboard: text through the widget set.
#include "Clipbrd.h"

#include "WidgetSet.h"

String TClipboard::AsText() const { return WidgetSet().ClipboardText(); }

void TClipboard::SetAsText(const String& text) { WidgetSet().SetClipboardText(text); }

TClipboard* Clipboard() {
  static TClipboard clipboard;
  return &clipboard;
}
