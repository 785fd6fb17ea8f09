// Colours, fonts, cursors, pictures and the canvas that measures text, in the
// platform's units: a colour is a 32-bit value, $00BBGGRR for a plain colour
// or $80000000 plus an index for a system colour such as clBtnFace; a font's
// height is in pixels (negative: the character height without the internal
// leading) and its size in points at 96 pixels an inch.
//
// Nothing here reaches the toolkit except through the widget set
// (WidgetSet.h), which measures text. Relies on rtl and Published.h, whose
// integer properties take the colour and cursor identifiers registered here.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "Published.h"
#include "SysUtils.h"

using TColor = std::int32_t;

// Plain colours ($00BBGGRR).
constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;

// System colours: $80000000 or-ed with the system colour index.
constexpr TColor clSystemColor = static_cast<TColor>(0x80000000u);
constexpr TColor clScrollBar = clSystemColor | 0;
constexpr TColor clBackground = clSystemColor | 1;
constexpr TColor clActiveCaption = clSystemColor | 2;
constexpr TColor clInactiveCaption = clSystemColor | 3;
constexpr TColor clMenu = clSystemColor | 4;
constexpr TColor clWindow = clSystemColor | 5;
constexpr TColor clWindowFrame = clSystemColor | 6;
constexpr TColor clMenuText = clSystemColor | 7;
constexpr TColor clWindowText = clSystemColor | 8;
constexpr TColor clCaptionText = clSystemColor | 9;
constexpr TColor clHighlight = clSystemColor | 13;
constexpr TColor clHighlightText = clSystemColor | 14;
constexpr TColor clBtnFace = clSystemColor | 15;
constexpr TColor clBtnShadow = clSystemColor | 16;
constexpr TColor clGrayText = clSystemColor | 17;
constexpr TColor clBtnText = clSystemColor | 18;
constexpr TColor clBtnHighlight = clSystemColor | 20;
constexpr TColor clInfoText = clSystemColor | 23;
constexpr TColor clInfoBk = clSystemColor | 24;
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;

// The plain colour a colour stands for: a system colour becomes the value of
// this platform's light theme; a plain colour is returned unchanged.
TColor ColorToRGB(TColor color);
inline int GetRValue(TColor c) { return c & 0xFF; }
inline int GetGValue(TColor c) { return (c >> 8) & 0xFF; }
inline int GetBValue(TColor c) { return (c >> 16) & 0xFF; }
inline TColor RGB(int r, int g, int b) { return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16); }

// The colour identifiers (clBlack, clBtnFace, ...) that form resources use.
const TIdentMap& ColorIdents();

// ---------------------------------------------------------------------------
// Cursors

using TCursor = int;
constexpr TCursor crDefault = 0;
constexpr TCursor crNone = -1;
constexpr TCursor crArrow = -2;
constexpr TCursor crCross = -3;
constexpr TCursor crIBeam = -4;
constexpr TCursor crSizeNESW = -6;
constexpr TCursor crSizeNS = -7;
constexpr TCursor crSizeNWSE = -8;
constexpr TCursor crSizeWE = -9;
constexpr TCursor crUpArrow = -10;
constexpr TCursor crHourGlass = -11;
constexpr TCursor crDrag = -12;
constexpr TCursor crNoDrop = -13;
constexpr TCursor crHSplit = -14;
constexpr TCursor crVSplit = -15;
constexpr TCursor crMultiDrag = -16;
constexpr TCursor crSQLWait = -17;
constexpr TCursor crNo = -18;
constexpr TCursor crAppStart = -19;
constexpr TCursor crHelp = -20;
constexpr TCursor crHandPoint = -21;

const TIdentMap& CursorIdents();

// ---------------------------------------------------------------------------
// Fonts

enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = Set<TFontStyle>;
enum TFontPitch { fpDefault, fpVariable, fpFixed };
using TFontCharset = std::uint8_t;
constexpr TFontCharset ANSI_CHARSET = 0;
constexpr TFontCharset DEFAULT_CHARSET = 1;

// Pixels an inch of the platform's screen, which turns sizes into heights.
constexpr int ScreenPixelsPerInch = 96;

// A font description. OnChange fires after every change, so that the control
// owning the font can pass it on to its window.
class TFont {
 public:
  TFont() = default;
  TFont(const TFont& other) { Assign(other); }
  TFont& operator=(const TFont& other) {
    Assign(other);
    return *this;
  }

  // Copies the description (not OnChange) and fires OnChange once.
  void Assign(const TFont& other);

  const String& Name() const { return FName; }
  void SetName(const String& value);
  // Pixels; negative for the character height without internal leading.
  int Height() const { return FHeight; }
  void SetHeight(int value);
  // Points: -Height * 72 / 96, rounded.
  int Size() const;
  void SetSize(int points);
  TColor Color() const { return FColor; }
  void SetColor(TColor value);
  TFontStyles Style() const { return FStyle; }
  void SetStyle(TFontStyles value);
  TFontPitch Pitch() const { return FPitch; }
  void SetPitch(TFontPitch value);
  TFontCharset Charset() const { return FCharset; }
  void SetCharset(TFontCharset value);

  friend bool operator==(const TFont& a, const TFont& b) {
    return a.FName == b.FName && a.FHeight == b.FHeight && a.FColor == b.FColor &&
           a.FStyle == b.FStyle && a.FPitch == b.FPitch && a.FCharset == b.FCharset;
  }

  std::function<void()> OnChange;

 private:
  void Changed() {
    if (OnChange) OnChange();
  }
  String FName = "MS Sans Serif";
  int FHeight = -11;
  TColor FColor = clWindowText;
  TFontStyles FStyle;
  TFontPitch FPitch = fpDefault;
  TFontCharset FCharset = DEFAULT_CHARSET;
};

// ---------------------------------------------------------------------------
// Canvas

// Bounds of a text's width in pixels: Low <= the width <= High.
struct TTextWidthRange {
  int Low = 0;
  int High = 0;
};

// The canvas of a control, as far as the components use it: text measured in
// its font. Without a windowing system the measure is an estimate from the
// font's height, so code that measures still runs.
class TCanvas {
 public:
  TFont& Font() { return FFont; }
  const TFont& Font() const { return FFont; }
  int TextWidth(const String& text) const;
  int TextHeight(const String& text) const;
  // Bounds of TextWidth(text) found without laying the text out (see
  // TWidgetSet::TextWidthRange).
  TTextWidthRange TextWidthRange(const String& text) const;

 private:
  TFont FFont;
};

// The widest of many texts in one font, each followed by the same suffix:
// every text offered gets its quick width range, and only those whose range
// reaches the widest low bound seen are kept, the few with the highest upper
// bounds (Keep of them); Widest measures those exactly, highest first, until
// the next cannot beat the widest so far. Texts of one shape (the same
// characters in other orders, the digits of numbers) have equal ranges;
// among more than Keep of those, the first kept stand for the rest, which
// differ from them by no more than their range allows.
class TWidestText {
 public:
  explicit TWidestText(const TFont& font, String suffix = String());
  void Offer(const String& text);
  // The exact width of the widest text offered with its suffix; 0 when
  // none was offered. Measures the candidates kept.
  int Widest() const;
  static constexpr std::size_t Keep = 64;

 private:
  struct TCandidate {
    int High;
    String Text;
  };
  TCanvas FCanvas;
  String FSuffix;
  String FBuffer;  // the text being offered, with its suffix
  int FBestLow = 0;
  std::vector<TCandidate> FKept;  // a heap, lowest High first
};

// ---------------------------------------------------------------------------
// Pictures

// An image held as the bytes of a file in any format the toolkit reads (PNG,
// BMP, ...), as form resources hold pictures in their Data.
class TPicture {
 public:
  const TBytes& Data() const { return FData; }
  void SetData(const TBytes& data) { FData = data; }
  bool Empty() const { return FData.empty(); }
  // Reads the file's bytes; EInOutError when it cannot be read.
  void LoadFromFile(const String& fileName);

 private:
  TBytes FData;
};

// The character-set identifiers (ANSI_CHARSET, DEFAULT_CHARSET) of form
// resources.
const TIdentMap& CharsetIdents();

// Registers the properties of a font a control class keeps (Prefix.Name,
// Prefix.Height, ...); `font` gives the control's TFont& for a control.
template <class T, class Base, class F>
void PublishFont(TClassBuilder<T, Base>& builder, const String& prefix, F font) {
  auto name = [&prefix](const char* part) { return (prefix + "." + part); };
  builder
      .Prop(name("Name").c_str(), [font](const T& c) { return font(c).Name(); },
            [font](T& c, const String& v) { font(c).SetName(v); })
      .Default("MS Sans Serif")
      .Prop(name("Height").c_str(), [font](const T& c) { return font(c).Height(); },
            [font](T& c, int v) { font(c).SetHeight(v); })
      .Default(-11)
      .template WriteOnly<int>(name("Size").c_str(), [font](T& c, int v) { font(c).SetSize(v); })
      .Prop(name("Color").c_str(), [font](const T& c) { return font(c).Color(); },
            [font](T& c, int v) { font(c).SetColor(v); })
      .Default(clWindowText)
      .Idents(ColorIdents())
      .Prop(name("Style").c_str(), [font](const T& c) { return font(c).Style(); },
            [font](T& c, TFontStyles v) { font(c).SetStyle(v); })
      .Prop(name("Pitch").c_str(), [font](const T& c) { return font(c).Pitch(); },
            [font](T& c, TFontPitch v) { font(c).SetPitch(v); })
      .Default(fpDefault)
      .Prop(name("Charset").c_str(), [font](const T& c) { return int(font(c).Charset()); },
            [font](T& c, int v) { font(c).SetCharset(static_cast<TFontCharset>(v)); })
      .Default(int(DEFAULT_CHARSET))
      .Idents(CharsetIdents());
}

// Registers the font properties (Font.Name, Font.Height, ...) of a control
// class whose Font() getter returns a TFont&.
template <class T, class Base>
void PublishFont(TClassBuilder<T, Base>& builder) {
  PublishFont(builder, "Font", [](auto& c) -> auto& { return c.Font(); });
}
