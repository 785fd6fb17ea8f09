// Components for the tests of the component model and form resources: each
// records what is done to it in one shared log and counts its live
// instances, so a test sees the order of setters, notifications, Loaded and
// destruction, and that nothing is left behind.
#pragma once

#include <vector>

#include "Component.h"
#include "Published.h"

enum TProbeAlign { alNone, alTop, alBottom, alClient };
enum TProbeOption { poFirst, poSecond, poThird };
enum TProbeFontStyle { fsBold, fsItalic, fsUnderline };

// The shared log; tests clear it in SetUp.
std::vector<String>& ProbeLog();

String StateText(TComponentState state);

struct TProbeFont {
  String Name = "MS Sans Serif";
  int Height = -11;
  Set<TProbeFontStyle> Style;
  int Color = 0;
};

// A component with a published property of every kind.
class TProbe : public TComponent {
 public:
  explicit TProbe(TComponent* owner);
  ~TProbe() override;

  static int Live;  // instances alive

  const String& Caption() const { return FCaption; }
  void SetCaption(const String& value);
  int Count() const { return FCount; }
  // Refuses negative counts with EDatabaseError, as a component's own check.
  void SetCount(int value);
  double Ratio() const { return FRatio; }
  void SetRatio(double value);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool value);
  TProbeAlign Align() const { return FAlign; }
  void SetAlign(TProbeAlign value);
  Set<TProbeOption> Options() const { return FOptions; }
  void SetOptions(Set<TProbeOption> value);
  const std::vector<String>& Lines() const { return FLines; }
  void SetLines(const std::vector<String>& value);
  const TBytes& Data() const { return FData; }
  void SetData(const TBytes& value);
  TProbe* Buddy() const { return FBuddy; }
  void SetBuddy(TProbe* value);
  TProbeFont& Font() { return FFont; }
  const TProbeFont& Font() const { return FFont; }
  std::uint8_t Small() const { return FSmall; }
  void SetSmall(std::uint8_t value) { FSmall = value; }

  TNotifyEvent OnClick;

  TComponent* Parent = nullptr;  // from SetParentComponent
  bool FailInLoaded = false;

  void Loaded() override;
  void SetParentComponent(TComponent* parent) override;

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  void Record(const String& what) const;

  String FCaption;
  int FCount = 0;
  double FRatio = 0;
  bool FEnabled = true;
  TProbeAlign FAlign = alNone;
  Set<TProbeOption> FOptions{poFirst};
  std::vector<String> FLines;
  TBytes FData;
  TProbe* FBuddy = nullptr;
  TProbeFont FFont;
  std::uint8_t FSmall = 0;
};

// Derives TProbe's properties and adds one of its own.
class TProbePanel : public TProbe {
 public:
  using TProbe::TProbe;
  int BevelWidth() const { return FBevelWidth; }
  void SetBevelWidth(int value) { FBevelWidth = value; }

 private:
  int FBevelWidth = 1;
};

// A component whose Loaded raises, to test the undoing of a read.
class TFailingProbe : public TProbe {
 public:
  using TProbe::TProbe;
  void Loaded() override;
};

// A form class: the root of resources, with published methods.
class TProbeForm : public TProbe {
 public:
  using TProbe::TProbe;
  void btn_okClick(TObject* Sender);
  void FormCreate(TObject* Sender);
  int Answer(int question) { return question + 1; }

  std::vector<TObject*> Clicked;
};

// The form of the compiled test resource.
class TEmbeddedForm : public TProbe {
 public:
  using TProbe::TProbe;
};

// Colour identifiers for Font.Color.
const TIdentMap& ProbeColors();

constexpr int clBtnFace = 0x7F00000F;
