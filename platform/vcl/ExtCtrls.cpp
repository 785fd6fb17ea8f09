// Panel, bevel, splitter, image and radio group.
#include "ExtCtrls.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "FileUtils.h"

// Starts at 185 by 41 pixels at the parent's origin.
TCustomPanel::TCustomPanel(TComponent* owner) : TCustomControl(owner) {
  TControl::SetBounds(0, 0, 185, 41);
}

// The client area depends on bevels and border, so aligned children are laid out again after each
// such change.
void TCustomPanel::Restyle() {
  Changed(wcStyle);
  AlignControls();
}

void TCustomPanel::SetBevelInner(TPanelBevel value) {
  FBevelInner = value;
  Restyle();
}
void TCustomPanel::SetBevelOuter(TPanelBevel value) {
  FBevelOuter = value;
  Restyle();
}
void TCustomPanel::SetBevelWidth(int value) {
  // A width of 0 or less becomes 1.
  FBevelWidth = std::max(value, 1);
  Restyle();
}
void TCustomPanel::SetBorderWidth(int value) {
  // A negative border becomes 0.
  FBorderWidth = std::max(value, 0);
  Restyle();
}
void TCustomPanel::SetBorderStyle(TBorderStyle value) {
  // Any style other than bsNone is stored as bsSingle.
  FBorderStyle = value == bsNone ? bsNone : bsSingle;
  Restyle();
}
// AdjustClientRect ignores the alignment, so only a restyle is needed, with no new layout of the
// children.
void TCustomPanel::SetAlignment(TAlignment value) {
  FAlignment = value;
  Changed(wcStyle);
}

// Each frame part that is present takes its width from every side. Example: BorderWidth 2,
// bsSingle, both bevels set and BevelWidth 1 give 2+1+1+1 = 5, so (0,0,185,41) becomes
// (5,5,180,36); the defaults give an inset of 1.
void TCustomPanel::AdjustClientRect(TRect& rect) const {
  int inset = FBorderWidth + (FBorderStyle == bsSingle ? 1 : 0);
  if (FBevelOuter != bvNone) inset += FBevelWidth;
  if (FBevelInner != bvNone) inset += FBevelWidth;
  rect.Left += inset;
  rect.Top += inset;
  rect.Right -= inset;
  rect.Bottom -= inset;
}

TBevel::TBevel(TComponent* owner) : TGraphicControl(owner) { TControl::SetBounds(0, 0, 50, 50); }

void TBevel::SetShape(TBevelShape value) {
  FShape = value;
  Changed(wcStyle);
}

void TBevel::SetStyle(TBevelStyle value) {
  FStyle = value;
  Changed(wcStyle);
}

// A new splitter is aligned left, three pixels wide, with the horizontal-split cursor.
TSplitter::TSplitter(TComponent* owner) : TGraphicControl(owner) {
  FAlign = alLeft;
  FCursor = crHSplit;
  TControl::SetBounds(0, 0, 3, 100);
}

void TSplitter::SetBeveled(bool value) {
  FBeveled = value;
  Changed(wcStyle);
}

// The first visible sibling in Controls order with the same alignment whose edge touches the
// splitter's is chosen. Example for alLeft: a splitter at Left 100 matches a control at Left 0
// with Width 100.
TControl* TSplitter::FindControl() const {
  if (!FParent) return nullptr;
  for (int i = 0; i < FParent->ControlCount(); ++i) {
    TControl* c = FParent->Controls(i);
    // Skips the splitter itself, hidden controls and those aligned otherwise; with any alignment
    // other than the four sides nothing matches.
    if (c == this || !c->Visible() || c->Align() != FAlign) continue;
    switch (FAlign) {
      case alTop: if (c->Top() + c->Height() == FTop) return c; break;
      case alBottom: if (c->Top() == FTop + FHeight) return c; break;
      case alLeft: if (c->Left() + c->Width() == FLeft) return c; break;
      case alRight: if (c->Left() == FLeft + FWidth) return c; break;
      default: break;
    }
  }
  return nullptr;
}

// For alTop and alLeft the control lies before the splitter, so a positive delta grows it; for
// alBottom and alRight it lies after, so it shrinks. Example: alLeft, Width 100, delta -80,
// MinSize 30 gives max(20, 30) = 30.
void TSplitter::WSDragged(int delta) {
  TControl* control = FindControl();
  // Without a bordered control or movement nothing changes and OnMoved is not fired.
  if (!control || delta == 0) return;
  switch (FAlign) {
    case alTop: control->SetHeight(std::max(control->Height() + delta, FMinSize)); break;
    case alBottom: control->SetHeight(std::max(control->Height() - delta, FMinSize)); break;
    case alLeft: control->SetWidth(std::max(control->Width() + delta, FMinSize)); break;
    case alRight: control->SetWidth(std::max(control->Width() - delta, FMinSize)); break;
    default: return;
  }
  // Fired after the resize, also when MinSize held the size.
  if (OnMoved) OnMoved(this);
}

TImage::TImage(TComponent* owner) : TGraphicControl(owner) { TControl::SetBounds(0, 0, 105, 105); }

void TImage::SetPictureData(const TBytes& data) {
  FPicture.SetData(data);
  Changed(wcContents);
}

void TImage::SetStretch(bool value) {
  FStretch = value;
  Changed(wcStyle);
}

void TImage::SetCenter(bool value) {
  FCenter = value;
  Changed(wcStyle);
}

// Reads the whole file in 64 KiB chunks; a file that cannot be opened throws the error from errno
// and leaves the previous data in place.
void TPicture::LoadFromFile(const String& fileName) {
  FILE* file = std::fopen(LocalPath(fileName).c_str(), "rb");
  if (!file) throw InOutErrorFromErrno(errno);
  TBytes data;
  unsigned char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) data.insert(data.end(), buffer, buffer + n);
  std::fclose(file);
  FData = std::move(data);
}

// Every change of Items notifies the group with wcContents through this callback.
TCustomRadioGroup::TCustomRadioGroup(TComponent* owner)
    : TCustomGroupBox(owner), FItems([this] { Changed(wcContents); }) {}

void TCustomRadioGroup::SetItemIndex(int value) {
  // Out-of-range values mean no choice. Example: with three items, 3 or -5 become -1.
  if (value < -1 || value >= FItems.Count()) value = -1;
  // An unchanged index sends no notification and no Click.
  if (value == FItemIndex) return;
  FItemIndex = value;
  Changed(wcSelection);
  // While loading, the stored ItemIndex is applied without firing Click.
  if (!ComponentState().Contains(csLoading)) Click();
}

void TCustomRadioGroup::SetColumns(int value) {
  // Example: 0 becomes 1 and 20 becomes 16.
  FColumns = std::clamp(value, 1, 16);
  Changed(wcStyle);
}

// The user's choice takes the same path as code, with its range check and Click.
void TCustomRadioGroup::WSItemChosen(int index) { SetItemIndex(index); }

namespace {
// Runs once at static initialisation, with RegisterStdControls first; every Default below equals
// the field's initializer in ExtCtrls.h.
[[maybe_unused]] const bool kRegistered = [] {
  RegisterStdControls();
  RegisterEnumIdents<TPanelBevel>({{"bvNone", bvNone}, {"bvLowered", bvLowered}, {"bvRaised", bvRaised}, {"bvSpace", bvSpace}});
  RegisterEnumIdents<TBevelShape>({{"bsBox", bsBox}, {"bsFrame", bsFrame}, {"bsTopLine", bsTopLine},
                                   {"bsBottomLine", bsBottomLine}, {"bsLeftLine", bsLeftLine},
                                   {"bsRightLine", bsRightLine}, {"bsSpacer", bsSpacer}});
  RegisterEnumIdents<TBevelStyle>({{"bsLowered", bsLowered}, {"bsRaised", bsRaised}});
  RegisterEnumIdents<TResizeStyle>({{"rsNone", rsNone}, {"rsLine", rsLine}, {"rsUpdate", rsUpdate}, {"rsPattern", rsPattern}});
  PublishedProperties<TCustomPanel, TCustomControl>()
      .Prop("Caption", &TControl::Caption, &TControl::SetCaption)
      .Prop("BevelInner", &TCustomPanel::BevelInner, &TCustomPanel::SetBevelInner).Default(bvNone)
      .Prop("BevelOuter", &TCustomPanel::BevelOuter, &TCustomPanel::SetBevelOuter).Default(bvRaised)
      .Prop("BevelWidth", &TCustomPanel::BevelWidth, &TCustomPanel::SetBevelWidth).Default(1)
      .Prop("BorderWidth", &TCustomPanel::BorderWidth, &TCustomPanel::SetBorderWidth).Default(0)
      .Prop("BorderStyle", &TCustomPanel::BorderStyle, &TCustomPanel::SetBorderStyle).Default(bsNone)
      .Prop("Alignment", &TCustomPanel::Alignment, &TCustomPanel::SetAlignment).Default(taCenter);
  RegisterClass<TPanel, TCustomPanel>("TPanel");
  RegisterClass<TBevel, TGraphicControl>("TBevel")
      .Prop("Shape", &TBevel::Shape, &TBevel::SetShape).Default(bsBox)
      .Prop("Style", &TBevel::Style, &TBevel::SetStyle).Default(bsLowered);
  RegisterClass<TSplitter, TGraphicControl>("TSplitter")
      .Prop("Beveled", &TSplitter::Beveled, &TSplitter::SetBeveled).Default(false)
      .Prop("MinSize", &TSplitter::MinSize, &TSplitter::SetMinSize).Default(30)
      .Prop("ResizeStyle", &TSplitter::ResizeStyle, &TSplitter::SetResizeStyle).Default(rsPattern)
      .Prop("OnMoved", &TSplitter::OnMoved);
  // Picture.Data has no member getter, so a lambda reads the bytes through Picture().
  RegisterClass<TImage, TGraphicControl>("TImage")
      .Prop("Picture.Data", [](const TImage& i) { return i.Picture().Data(); }, &TImage::SetPictureData)
      .Prop("Stretch", &TImage::Stretch, &TImage::SetStretch).Default(false)
      .Prop("Center", &TImage::Center, &TImage::SetCenter).Default(false)
      .Prop("Transparent", &TImage::Transparent, &TImage::SetTransparent).Default(false);
  PublishedProperties<TCustomRadioGroup, TCustomGroupBox>()
      .Prop("Items.Strings", &TCustomRadioGroup::ItemsStrings, &TCustomRadioGroup::SetItemsStrings)
      .Prop("ItemIndex", &TCustomRadioGroup::ItemIndex, &TCustomRadioGroup::SetItemIndex).Default(-1)
      .Prop("Columns", &TCustomRadioGroup::Columns, &TCustomRadioGroup::SetColumns).Default(1);
  RegisterClass<TRadioGroup, TCustomRadioGroup>("TRadioGroup");
  return true;
}();
}  // namespace
