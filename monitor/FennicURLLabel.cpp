// TFennicURLLabel and its published properties.
#include "FennicURLLabel.h"

#include "Forms.h"
#include "Published.h"
#include "ShellApi.h"

TFennicURLLabel::TFennicURLLabel(TComponent* owner) : TLabel(owner) {
  // The handler captures this, so a click reaches URLClick of the label that installed it.
  OnClick = [this](TObject* sender) { URLClick(sender); };
  SetCursor(crHandPoint);
  Font().SetColor(clBlue);
  FAbout = "Press ... to Display";
}

void TFennicURLLabel::SetURL(const String& value) {
  FURL = value;
  if (value.empty()) return;
  SetHint("Connect to " + value);
  SetShowHint(true);
  SetParentShowHint(false);
}

void TFennicURLLabel::URLClick(TObject*) {
  // Only a form has a window handle of its own on this platform.
  auto* form = dynamic_cast<TCustomForm*>(Owner());
  HWND parent = form ? form->Handle() : nullptr;
  ShellExecute(parent, "open", FURL.c_str(), "", "", SW_HIDE);
}

void RegisterFennicURLLabel() {
  // The static local runs the lambda once; the standard controls are registered first because this
  // class names TLabel as its base, and About is passed to and from the resource as a String
  // through str().
  static const bool done = [] {
    RegisterStdControls();
    RegisterClass<TFennicURLLabel, TLabel>("TFennicURLLabel")
        .Prop("About", [](const TFennicURLLabel& c) { return c.About().str(); },
              [](TFennicURLLabel& c, String v) { c.SetAbout(v); })
        .Prop("URL", &TFennicURLLabel::URL, &TFennicURLLabel::SetURL);
    return true;
  }();
  (void)done;
}
