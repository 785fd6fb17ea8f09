// The probe components and their registration.
#include "probe_components.h"

#include <stdexcept>

// A function-local static, so the log is built on its first use and every probe, form and test
// writes to the same vector.
std::vector<String>& ProbeLog() {
  static std::vector<String> log;
  return log;
}

// Adds one letter for each flag it knows, always in the order L, R, D, so a component that is both
// loading and reading shows "LR". Any other flag in the state is ignored, and a state with none of
// the three gives "-" so a log line never ends in empty brackets.
String StateText(TComponentState state) {
  String text;
  if (state.Contains(csLoading)) text += "L";
  if (state.Contains(csReading)) text += "R";
  if (state.Contains(csDestroying)) text += "D";
  return text.empty() ? "-" : text;
}

// Raised in the TProbe constructor and lowered in its destructor. The derived probes inherit that
// constructor, so they are counted too, and PublishedTest's TearDown expects the count back at
// zero.
int TProbe::Live = 0;

TProbe::TProbe(TComponent* owner) : TComponent(owner) { ++Live; }

// The record is written from the destructor while the TComponent base is still alive, so Name and
// ComponentState still answer.
TProbe::~TProbe() {
  --Live;
  Record("destroyed");
}

// Each line reads "<name> <what> [<state>]", with "?" for an unnamed component. For example, a
// probe named "probe" that gets a caption while loading logs "probe Caption [L]".
void TProbe::Record(const String& what) const {
  ProbeLog().push_back((Name().empty() ? String("?") : Name()) + " " + what + " [" +
                       StateText(ComponentState()) + "]");
}

// Each setter stores first and logs after, so a setter's line in the log means the value was
// taken. BadValueTest relies on this when it expects an empty log.
void TProbe::SetCaption(const String& value) {
  FCaption = value;
  Record("Caption");
}

void TProbe::SetCount(int value) {
  // The check comes before the store, so when DatabaseError raises, neither FCount nor the log
  // changes.
  if (value < 0) DatabaseError("Count must not be negative", this);
  FCount = value;
  Record("Count");
}

void TProbe::SetRatio(double value) {
  FRatio = value;
  Record("Ratio");
}

void TProbe::SetEnabled(bool value) {
  FEnabled = value;
  Record("Enabled");
}

void TProbe::SetAlign(TProbeAlign value) {
  FAlign = value;
  Record("Align");
}

void TProbe::SetOptions(Set<TProbeOption> value) {
  FOptions = value;
  Record("Options");
}

void TProbe::SetLines(const std::vector<String>& value) {
  FLines = value;
  Record("Lines");
}

void TProbe::SetData(const TBytes& value) {
  FData = value;
  Record("Data");
}

void TProbe::SetBuddy(TProbe* value) {
  // An unchanged buddy returns at once, so setting the same reference twice neither logs nor asks
  // for a second free notification.
  if (FBuddy == value) return;
  FBuddy = value;
  // This asks the new buddy to notify this probe when it goes. Notification then clears FBuddy, so
  // the pointer never outlives its target.
  if (value) value->FreeNotification(this);
  Record("Buddy=" + (value ? value->Name() : String("nil")));
}

void TProbe::Loaded() {
  TComponent::Loaded();
  // The log shows whether the buddy reference was already resolved when loading ended. Because the
  // FailInLoaded throw comes after this record, the log also shows that Loaded ran before it
  // failed.
  Record(String("Loaded buddy=") + (FBuddy ? FBuddy->Name() : String("nil")));
  if (FailInLoaded) throw std::runtime_error("Loaded failed");
}

void TProbe::SetParentComponent(TComponent* parent) {
  // The parent is kept in the public Parent field, where tests inspect it.
  Parent = parent;
  Record("parent=" + (parent ? parent->Name() : String("nil")));
}

void TProbe::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  // The base handler runs first. A removed buddy is then dropped, and every insert and remove is
  // logged with the other component's name, or "?" if it has none.
  if (operation == opRemove && component == FBuddy) FBuddy = nullptr;
  Record(String(operation == opInsert ? "insert " : "remove ") +
         (component->Name().empty() ? String("?") : component->Name()));
}

void TFailingProbe::Loaded() {
  // The probe's Loaded runs first, including its log line and FailInLoaded check. DatabaseError is
  // then raised unconditionally, so a TFailingProbe never finishes loading.
  TProbe::Loaded();
  DatabaseError("cannot finish loading", this);
}

// Records each Sender, so a test can check that an event bound by method name reached this form
// with the right sender.
void TProbeForm::btn_okClick(TObject* Sender) { Clicked.push_back(Sender); }

// Logs a bare "FormCreate" without Record's name and state format.
void TProbeForm::FormCreate(TObject*) { ProbeLog().push_back("FormCreate"); }

const TIdentMap& ProbeColors() {
  // A value equal to one of these reads back as its identifier. For example, Font.Color 0xFF reads
  // as clRed.
  static const TIdentMap colors = {{"clBlack", 0}, {"clRed", 0xFF}, {"clBtnFace", clBtnFace}};
  return colors;
}

namespace {

// The lambda runs once while this file's statics are initialized, so the identifiers and classes
// are registered before any test looks them up.
[[maybe_unused]] const bool kRegistered = [] {
  RegisterEnumIdents<TProbeAlign>(
      {{"alNone", alNone}, {"alTop", alTop}, {"alBottom", alBottom}, {"alClient", alClient}});
  RegisterEnumIdents<TProbeOption>(
      {{"poFirst", poFirst}, {"poSecond", poSecond}, {"poThird", poThird}});
  RegisterEnumIdents<TProbeFontStyle>(
      {{"fsBold", fsBold}, {"fsItalic", fsItalic}, {"fsUnderline", fsUnderline}});

  // Default gives the value that is not stored, Ratio has no default and is always stored, and
  // Small is never stored. The dotted Font names reach the nested font through lambdas, and only
  // Font.Color accepts the colour identifiers.
  RegisterClass<TProbe, TComponent>("TProbe")
      .Prop("Caption", &TProbe::Caption, &TProbe::SetCaption)
      .Prop("Count", &TProbe::Count, &TProbe::SetCount).Default(0)
      .Prop("Ratio", &TProbe::Ratio, &TProbe::SetRatio)
      .Prop("Enabled", &TProbe::Enabled, &TProbe::SetEnabled).Default(true)
      .Prop("Align", &TProbe::Align, &TProbe::SetAlign).Default(alNone)
      .Prop("Options", &TProbe::Options, &TProbe::SetOptions).Default(Set<TProbeOption>{poFirst})
      .Prop("Lines.Strings", &TProbe::Lines, &TProbe::SetLines)
      .Prop("Data", &TProbe::Data, &TProbe::SetData)
      .Prop("Buddy", &TProbe::Buddy, &TProbe::SetBuddy)
      .Prop("OnClick", &TProbe::OnClick)
      .Prop("Small", &TProbe::Small, &TProbe::SetSmall).NotStored()
      .Prop("Font.Name", [](const TProbe& p) { return p.Font().Name; },
            [](TProbe& p, const String& v) { p.Font().Name = v; })
      .Prop("Font.Height", [](const TProbe& p) { return p.Font().Height; },
            [](TProbe& p, int v) { p.Font().Height = v; })
      .Prop("Font.Style", [](const TProbe& p) { return p.Font().Style; },
            [](TProbe& p, Set<TProbeFontStyle> v) { p.Font().Style = v; })
      .Prop("Font.Color", [](const TProbe& p) { return p.Font().Color; },
            [](TProbe& p, int v) { p.Font().Color = v; }).Idents(ProbeColors());
  // The redeclared Enabled keeps its place in the inherited list and changes only the default. The
  // panel's FEnabled field still starts true, so a new panel's Enabled counts as stored.
  RegisterClass<TProbePanel, TProbe>("TProbePanel")
      .Prop("BevelWidth", &TProbePanel::BevelWidth, &TProbePanel::SetBevelWidth).Default(1)
      // Registered again: a panel's Enabled defaults to False.
      .Prop("Enabled", &TProbe::Enabled, &TProbe::SetEnabled).Default(false);
  RegisterClass<TFailingProbe, TProbe>("TFailingProbe");
  // Published by name so that an event can be bound to one of them by identifier. Answer takes and
  // returns int, which does not fit OnClick, so binding it is refused.
  RegisterClass<TProbeForm, TProbe>("TProbeForm")
      .Method("btn_okClick", &TProbeForm::btn_okClick)
      .Method("FormCreate", &TProbeForm::FormCreate)
      .Method("Answer", &TProbeForm::Answer);
  // Registered without properties of its own, so it can be created by class name and carries all
  // of TProbe's properties.
  RegisterClass<TEmbeddedForm, TProbe>("TEmbeddedForm");
  return true;
}();

}  // namespace
