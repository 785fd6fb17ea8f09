// Colours, fonts, the canvas and the identifier tables of form resources.
#include "Graphics.h"

#include <algorithm>
#include <cmath>

#include "WidgetSet.h"

// Plain colours keep their low 24 bits and system colours map through the table by their low byte;
// a system index past the table's last entry (24, clInfoBk) gives clBlack.
TColor ColorToRGB(TColor color) {
  // clSystemColor is the top bit, so only values with it set take the table path; clNone
  // (0x1FFFFFFF) comes out here as 0xFFFFFF and clDefault (0x20000000) as 0.
  if ((color & clSystemColor) == 0) return color & 0xFFFFFF;
  // The light theme's system colours, by index.
  static const TColor kSystem[] = {
      0xC8C8C8, 0xA56E3A, 0xD1B499, 0xDBCDBF, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000,
      0x000000, 0x000000, 0xB4B4B4, 0xFCF7F4, 0xABABAB, 0xFF9933, 0xFFFFFF, 0xF0F0F0,
      0xA0A0A0, 0x6D6D6D, 0x000000, 0x000000, 0xFFFFFF, 0x696969, 0xE3E3E3, 0x000000,
      0xE1FFFF};
  unsigned index = static_cast<unsigned>(color & 0xFF);
  return index < sizeof(kSystem) / sizeof(kSystem[0]) ? kSystem[index] : clBlack;
}

// Built once, on first use, and returned by reference to every caller.
const TIdentMap& ColorIdents() {
  static const TIdentMap idents = {
      {"clBlack", clBlack}, {"clMaroon", clMaroon}, {"clGreen", clGreen}, {"clOlive", clOlive},
      {"clNavy", clNavy}, {"clPurple", clPurple}, {"clTeal", clTeal}, {"clGray", clGray},
      {"clSilver", clSilver}, {"clRed", clRed}, {"clLime", clLime}, {"clYellow", clYellow},
      {"clBlue", clBlue}, {"clFuchsia", clFuchsia}, {"clAqua", clAqua}, {"clWhite", clWhite},
      {"clScrollBar", clScrollBar}, {"clBackground", clBackground}, {"clActiveCaption", clActiveCaption},
      {"clInactiveCaption", clInactiveCaption}, {"clMenu", clMenu}, {"clWindow", clWindow},
      {"clWindowFrame", clWindowFrame}, {"clMenuText", clMenuText}, {"clWindowText", clWindowText},
      {"clCaptionText", clCaptionText}, {"clHighlight", clHighlight}, {"clHighlightText", clHighlightText},
      {"clBtnFace", clBtnFace}, {"clBtnShadow", clBtnShadow}, {"clGrayText", clGrayText},
      {"clBtnText", clBtnText}, {"clBtnHighlight", clBtnHighlight}, {"clInfoText", clInfoText},
      {"clInfoBk", clInfoBk}, {"clNone", clNone}, {"clDefault", clDefault}};
  return idents;
}

const TIdentMap& CursorIdents() {
  static const TIdentMap idents = {
      {"crDefault", crDefault}, {"crNone", crNone}, {"crArrow", crArrow}, {"crCross", crCross},
      {"crIBeam", crIBeam}, {"crSizeNESW", crSizeNESW}, {"crSizeNS", crSizeNS},
      {"crSizeNWSE", crSizeNWSE}, {"crSizeWE", crSizeWE}, {"crUpArrow", crUpArrow},
      {"crHourGlass", crHourGlass}, {"crDrag", crDrag}, {"crNoDrop", crNoDrop}, {"crHSplit", crHSplit},
      {"crVSplit", crVSplit}, {"crMultiDrag", crMultiDrag}, {"crSQLWait", crSQLWait}, {"crNo", crNo},
      {"crAppStart", crAppStart}, {"crHelp", crHelp}, {"crHandPoint", crHandPoint}};
  return idents;
}

const TIdentMap& CharsetIdents() {
  static const TIdentMap idents = {{"ANSI_CHARSET", ANSI_CHARSET}, {"DEFAULT_CHARSET", DEFAULT_CHARSET},
                                   {"SYMBOL_CHARSET", 2},          {"OEM_CHARSET", 255}};
  return idents;
}

// ---------------------------------------------------------------------------
// TFont

void TFont::Assign(const TFont& other) {
  // Copies every field but OnChange, so this font keeps its own listener, and fires Changed even
  // when nothing differed.
  FName = other.FName;
  FHeight = other.FHeight;
  FColor = other.FColor;
  FStyle = other.FStyle;
  FPitch = other.FPitch;
  FCharset = other.FCharset;
  Changed();
}

void TFont::SetName(const String& value) {
  // Each setter returns early on an equal value, so OnChange fires only on a real change.
  if (value == FName) return;
  FName = value;
  Changed();
}

void TFont::SetHeight(int value) {
  if (value == FHeight) return;
  FHeight = value;
  Changed();
}

int TFont::Size() const {
  // Height -11 at 96 pixels an inch gives 11 * 72 / 96 = 8.25, rounded to 8 points.
  return static_cast<int>(std::lround(-FHeight * 72.0 / ScreenPixelsPerInch));
}

void TFont::SetSize(int points) {
  // Goes through SetHeight, so an unchanged height fires no OnChange; 8 points gives 8 * 96 / 72 =
  // 10.67, rounded to a height of -11, which reads back as 8.
  SetHeight(-static_cast<int>(std::lround(points * double(ScreenPixelsPerInch) / 72.0)));
}

void TFont::SetColor(TColor value) {
  if (value == FColor) return;
  FColor = value;
  Changed();
}

void TFont::SetStyle(TFontStyles value) {
  if (value == FStyle) return;
  FStyle = value;
  Changed();
}

void TFont::SetPitch(TFontPitch value) {
  if (value == FPitch) return;
  FPitch = value;
  Changed();
}

void TFont::SetCharset(TFontCharset value) {
  if (value == FCharset) return;
  FCharset = value;
  Changed();
}

// ---------------------------------------------------------------------------
// TCanvas

int TCanvas::TextWidth(const String& text) const { return WidgetSet().TextWidth(FFont, text); }
// Measures through the widget set in the canvas's font, like TextWidth and TextWidthRange.
int TCanvas::TextHeight(const String& text) const { return WidgetSet().TextHeight(FFont, text); }
TTextWidthRange TCanvas::TextWidthRange(const String& text) const { return WidgetSet().TextWidthRange(FFont, text); }

// ---------------------------------------------------------------------------
// TWidestText

TWidestText::TWidestText(const TFont& font, String suffix) : FSuffix(std::move(suffix)) { FCanvas.Font() = font; }

// Builds text plus suffix in the reused buffer, then keeps it only while its upper bound could
// still beat the widest lower bound seen so far.
void TWidestText::Offer(const String& text) {
  FBuffer.assign(text);
  FBuffer += FSuffix;
  const TTextWidthRange range = FCanvas.TextWidthRange(FBuffer);
  FBestLow = std::max(FBestLow, range.Low);
  // This text is narrower than some text already offered, whatever its exact width.
  if (range.High < FBestLow) return;
  // The heap's first entry has the lowest High.
  auto higher = [](const TCandidate& a, const TCandidate& b) { return a.High > b.High; };
  // With Keep candidates held, a newcomer replaces the lowest High only when its own High is
  // greater; ties keep the earlier text.
  if (FKept.size() >= Keep) {
    if (range.High <= FKept.front().High) return;
    std::pop_heap(FKept.begin(), FKept.end(), higher);
    FKept.pop_back();
  }
  FKept.push_back({range.High, FBuffer});
  std::push_heap(FKept.begin(), FKept.end(), higher);
}

// Measures candidates from the highest High down and stops once a High falls below the widest
// exact width found, since that text cannot be wider; e.g. Highs 50, 45, 30 measuring 44 and then
// 46 stop before 30 and give 46.
int TWidestText::Widest() const {
  std::vector<const TCandidate*> order;
  for (const TCandidate& c : FKept) order.push_back(&c);
  std::sort(order.begin(), order.end(), [](const TCandidate* a, const TCandidate* b) { return a->High > b->High; });
  // Stays 0 when nothing was offered.
  int widest = 0;
  for (const TCandidate* c : order) {
    if (c->High < widest) break;
    widest = std::max(widest, FCanvas.TextWidth(c->Text));
  }
  return widest;
}

namespace {
// Runs during static initialization, registering the font style and pitch identifiers that form
// resources name.
[[maybe_unused]] const bool kRegistered = [] {
  RegisterEnumIdents<TFontStyle>(
      {{"fsBold", fsBold}, {"fsItalic", fsItalic}, {"fsUnderline", fsUnderline}, {"fsStrikeOut", fsStrikeOut}});
  RegisterEnumIdents<TFontPitch>({{"fpDefault", fpDefault}, {"fpVariable", fpVariable}, {"fpFixed", fpFixed}});
  return true;
}();
}  // namespace
