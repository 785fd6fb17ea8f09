// The core of the language runtime that every layer above builds on: the
// platform string, the exception hierarchy, short strings, sets, the text
// conversions (trimming, integers, floats, case), the environment lookup and
// the host's format settings, which it reads from the process locale.
//
// A platform string is 8-bit text in the system code page; on Linux that is
// UTF-8, so String is a std::string of UTF-8 bytes. Conversions to other
// encodings happen only at the Qt seam.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>

using String = std::string;
using Word = std::uint16_t;

// The root of the platform's classes. ClassName is the class's own name, as
// the platform reports it ("TCTLibQuery"); code that must tell classes apart
// exactly compares typeid, never names.
class TObject {
 public:
  virtual ~TObject() = default;
  virtual String ClassName() const;
};

// A notification whose only argument is the sender; an unassigned one is empty.
using TNotifyEvent = std::function<void(TObject* Sender)>;

// ---------------------------------------------------------------------------
// Exceptions

// The root of every exception the platform raises; carries one message text.
class Exception : public std::exception {
 public:
  explicit Exception(String message) : FMessage(std::move(message)) {}
  const String& Message() const noexcept { return FMessage; }
  void SetMessage(String message) { FMessage = std::move(message); }
  const char* what() const noexcept override { return FMessage.c_str(); }

 private:
  String FMessage;
};

class EDatabaseError : public Exception {
 public:
  using Exception::Exception;
};

// The silent exception: the application's handler swallows it without a box.
class EAbort : public Exception {
 public:
  using Exception::Exception;
};

class EInOutError : public Exception {
 public:
  EInOutError(String message, int errorCode = 0)
      : Exception(std::move(message)), ErrorCode(errorCode) {}
  int ErrorCode;
};

class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

// A value outside the range its destination allows.
class ERangeError : public Exception {
 public:
  using Exception::Exception;
};

// A cast to a class the object is not of.
class EInvalidCast : public Exception {
 public:
  EInvalidCast() : Exception("Invalid class typecast") {}
  using Exception::Exception;
};

// Raises EDatabaseError with the message. The component model adds the form
// that names a component, as the dataset framework does.
[[noreturn]] void DatabaseError(const String& message);

// The format with each "%s" replaced by the next argument in turn ("%%" is
// one "%"); a "%s" without an argument left stays as it is.
String FormatText(std::string_view format, std::initializer_list<String> args);
// Raises EDatabaseError with FormatText(format, args).
[[noreturn]] void DatabaseErrorFmt(std::string_view format, std::initializer_list<String> args);

// Raises the silent EAbort.
[[noreturn]] void Abort();

// ---------------------------------------------------------------------------
// Short strings

// Length in bytes of the longest prefix of `text` that holds at most
// `maxBytes` bytes and does not end inside a UTF-8 sequence.
std::size_t Utf8PrefixLength(std::string_view text, std::size_t maxBytes);

// Length in bytes of the well-formed UTF-8 sequence that starts at byte `at`
// of `text` (1 to 4), or 0 when the byte there starts none: a stray
// continuation byte, an overlong form, a surrogate, a value above U+10FFFF or
// a sequence cut short. Texts of the system are bytes as received; a byte
// that starts no sequence is one character of its own, which a window shows
// as one replacement character.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at);

// A short string of at most N characters: it cuts on every assignment to at
// most N bytes, never inside a multi-byte character.
template <std::size_t N>
class ShortString {
 public:
  static constexpr std::size_t MaxLength = N;

  ShortString() = default;
  ShortString(std::string_view text) : FText(text.substr(0, Utf8PrefixLength(text, N))) {}
  ShortString(const char* text) : ShortString(std::string_view(text ? text : "")) {}
  ShortString(const String& text) : ShortString(std::string_view(text)) {}

  const String& str() const noexcept { return FText; }
  operator const String&() const noexcept { return FText; }
  const char* c_str() const noexcept { return FText.c_str(); }
  std::size_t size() const noexcept { return FText.size(); }
  bool empty() const noexcept { return FText.empty(); }

  friend bool operator==(const ShortString& a, const ShortString& b) { return a.FText == b.FText; }
  friend bool operator==(const ShortString& a, std::string_view b) { return a.FText == b; }
  friend bool operator==(const ShortString& a, const char* b) { return a.FText == b; }
  friend bool operator==(const ShortString& a, const String& b) { return a.FText == b; }
  friend String operator+(const String& a, const ShortString& b) { return a + b.FText; }
  friend String operator+(const ShortString& a, const String& b) { return a.FText + b; }
  friend String operator+(const char* a, const ShortString& b) { return String(a) + b.FText; }

 private:
  String FText;
};

// ---------------------------------------------------------------------------
// Sets over enumerations

// A set of the members of an enumeration whose members count from 0 and are
// fewer than 64, as the platform's `set of` types.
template <typename E>
class Set {
  static_assert(std::is_enum_v<E>, "Set is over an enumeration");

 public:
  constexpr Set() = default;
  constexpr Set(std::initializer_list<E> members) {
    for (E m : members) FBits |= Bit(m);
  }

  constexpr bool Contains(E m) const { return (FBits & Bit(m)) != 0; }
  constexpr Set& Include(E m) { FBits |= Bit(m); return *this; }
  constexpr Set& Exclude(E m) { FBits &= ~Bit(m); return *this; }
  constexpr bool Empty() const { return FBits == 0; }
  constexpr std::uint64_t Bits() const { return FBits; }
  static constexpr Set FromBits(std::uint64_t bits) { Set s; s.FBits = bits; return s; }

  friend constexpr Set operator+(Set a, Set b) { return FromBits(a.FBits | b.FBits); }
  friend constexpr Set operator-(Set a, Set b) { return FromBits(a.FBits & ~b.FBits); }
  friend constexpr Set operator*(Set a, Set b) { return FromBits(a.FBits & b.FBits); }
  friend constexpr bool operator==(Set a, Set b) { return a.FBits == b.FBits; }

 private:
  static constexpr std::uint64_t Bit(E m) { return std::uint64_t{1} << static_cast<unsigned>(m); }
  std::uint64_t FBits = 0;
};

// ---------------------------------------------------------------------------
// Text

// Removes every character of code 32 or below (blanks and control
// characters) from both ends, from the start only, or from the end only.
String Trim(std::string_view text);
String TrimLeft(std::string_view text);
String TrimRight(std::string_view text);

// Case mapping of the ASCII letters; every other byte stays as it is, so
// UTF-8 sequences pass through unchanged.
String UpperCase(std::string_view text);
String LowerCase(std::string_view text);

// Compares without regard to the case of ASCII letters, byte by byte after
// mapping a to z onto A to Z: below 0, 0 or above 0. A text that is a prefix
// of the other sorts first.
int CompareText(std::string_view a, std::string_view b);
bool SameText(std::string_view a, std::string_view b);

String IntToStr(std::int64_t value);

// Integer conversion as the platform reads numbers: leading blanks, then an
// optional sign, then decimal digits, or hexadecimal digits after one of
// "$", "x", "X", "0x", "0X"; nothing may follow the digits. A decimal value
// must fit a 32-bit Integer; a hexadecimal one may use all 32 bits
// ("$FFFFFFFF" is -1).
bool TryStrToInt(std::string_view text, int& value);
// As TryStrToInt; raises EConvertError "'text' is not a valid integer value".
int StrToInt(std::string_view text);
int StrToIntDef(std::string_view text, int defaultValue);

// The general float format: at most 15 significant digits, trailing zeros
// dropped, the decimal separator of FormatSettings; an exponent form such as
// "1E20" or "1.5E-5" when the decimal exponent is above 14 or below -4,
// "NAN", "INF" and "-INF" for the values that are not numbers.
String FloatToStr(double value);

// A float as the platform reads one: optional blanks around, an optional
// sign, digits with at most one DecimalSeparator of FormatSettings, an
// optional exponent (E or e, optional sign, digits). StrToFloat raises
// EConvertError "'text' is not a valid floating point value".
bool TryStrToFloat(std::string_view text, double& value);
double StrToFloat(std::string_view text);
// A currency value: StrToFloat's reading rounded to four decimals, the
// platform's currency precision; the same error.
double StrToCurr(std::string_view text);

// ---------------------------------------------------------------------------
// Environment

// The value of the environment variable, or the empty text when it is unset.
String GetEnvironmentVariable(const String& name);

// ---------------------------------------------------------------------------
// Format settings

// The host's regional settings used by the conversions. Format strings use
// the platform's date-time letters: d dd ddd dddd, m mm mmm mmmm, yy yyyy,
// h hh, n nn, s ss, z zzz, am/pm a/p ampm; "/" stands for DateSeparator and
// ":" for TimeSeparator; text in quotes is copied as it stands.
struct TFormatSettings {
  char DecimalSeparator = '.';
  char DateSeparator = '/';
  char TimeSeparator = ':';
  // Always with a four-digit year (yyyy), also where the locale writes two.
  String ShortDateFormat = "mm/dd/yyyy";
  String LongTimeFormat = "hh:nn:ss";
  String TimeAMString = "AM";
  String TimePMString = "PM";
  String ShortMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  String LongMonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};
  String ShortDayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  String LongDayNames[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
};

// The settings every conversion uses. Read from the process locale when the
// program starts; a program or a test may assign it while no other thread
// converts.
extern TFormatSettings FormatSettings;

// The settings of the process locale (LC_TIME and LC_NUMERIC as the
// environment selects them, LC_ALL first), read without changing the
// process's own locale.
TFormatSettings LocaleFormatSettings();

// The settings that the locale's date format (D_FMT), time format (T_FMT,
// or T_FMT_AMPM where it refers to it) and AM/PM strings describe, written
// with the platform's letters; a two-digit year of the date format becomes a
// four-digit one (the C locale's %m/%d/%y gives mm/dd/yyyy), so that dates
// written as text keep their century. The first punctuation between the date fields
// becomes DateSeparator, that between the time fields TimeSeparator.
TFormatSettings FormatSettingsFromPosix(std::string_view dateFormat, std::string_view timeFormat,
                                        std::string_view ampmTimeFormat, std::string_view am,
                                        std::string_view pm);
