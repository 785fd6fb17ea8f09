// TFennicURLLabel: a label that shows an address in blue under a hand
// cursor and opens it with the system shell's "open" when clicked. The
// address reaches the shell as one argument, never through a command line.
// Relies on the vcl's TLabel and the win layer's ShellExecute.
#pragma once

#include "StdCtrls.h"

class TFennicURLLabel : public TLabel {
 public:
  explicit TFennicURLLabel(TComponent* owner);

  // Design-time text only; at most 20 characters.
  const ShortString<20>& About() const { return FAbout; }
  void SetAbout(const ShortString<20>& value) { FAbout = value; }
  const String& URL() const { return FURL; }
  // Stores the address; a non-empty one becomes the hint "Connect to "
  // followed by it, shown on its own (ShowHint on, ParentShowHint off).
  void SetURL(const String& value);

  // The click handler the constructor installs: the shell's "open" of URL.
  void URLClick(TObject* Sender);

 private:
  ShortString<20> FAbout;
  String FURL;
};

// Registers the class for form resources; repeated calls do nothing.
void RegisterFennicURLLabel();
