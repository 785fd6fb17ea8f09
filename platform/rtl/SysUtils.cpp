// Core runtime: the parts of SysUtils.h that are not inline.
#include "SysUtils.h"

#include <cxxabi.h>
#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <charconv>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <typeinfo>

String TObject::ClassName() const {
  // The C++ class name without namespaces, which is the platform's name for
  // the classes of this project (they are declared at namespace scope).
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(
      abi::__cxa_demangle(typeid(*this).name(), nullptr, nullptr, &status), std::free);
  String name = status == 0 && demangled ? demangled.get() : typeid(*this).name();
  auto colon = name.rfind("::");
  return colon == String::npos ? name : name.substr(colon + 2);
}

std::size_t Utf8PrefixLength(std::string_view text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return text.size();
  std::size_t cut = maxBytes;
  // Step back over continuation bytes (10xxxxxx) so that the cut falls on the
  // first byte of a character, which is then left out whole.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return cut;
}

std::size_t Utf8SequenceLength(std::string_view text, std::size_t at) {
  if (at >= text.size()) return 0;
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(at);
  if (lead < 0x80) return 1;
  std::size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                       : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
  if (length == 0 || text.size() - at < length) return 0;
  // The second byte's range is narrower after some lead bytes: this is what
  // keeps out overlong forms, surrogates and values above U+10FFFF.
  unsigned char low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
  unsigned char high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i)
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
  return length;
}

void Abort() { throw EAbort("Operation aborted"); }

void DatabaseError(const String& message) { throw EDatabaseError(message); }

String FormatText(std::string_view format, std::initializer_list<String> args) {
  String out;
  auto next = args.begin();
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size()) {
      if (format[i + 1] == '%') {
        out += '%';
        ++i;
        continue;
      }
      if (format[i + 1] == 's' && next != args.end()) {
        out += *next++;
        ++i;
        continue;
      }
    }
    out += format[i];
  }
  return out;
}

void DatabaseErrorFmt(std::string_view format, std::initializer_list<String> args) {
  throw EDatabaseError(FormatText(format, args));
}

// ---------------------------------------------------------------------------
// Text

namespace {

bool IsTrimmed(char c) { return static_cast<unsigned char>(c) <= 32; }

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

String TrimLeft(std::string_view text) {
  std::size_t first = 0;
  while (first < text.size() && IsTrimmed(text[first])) ++first;
  return String(text.substr(first));
}

String TrimRight(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && IsTrimmed(text[end - 1])) --end;
  return String(text.substr(0, end));
}

String Trim(std::string_view text) { return TrimLeft(TrimRight(text)); }

String UpperCase(std::string_view text) {
  String result(text);
  for (char& c : result) c = AsciiUpper(c);
  return result;
}

String LowerCase(std::string_view text) {
  String result(text);
  for (char& c : result) c = AsciiLower(c);
  return result;
}

int CompareText(std::string_view a, std::string_view b) {
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    auto ca = static_cast<unsigned char>(AsciiUpper(a[i]));
    auto cb = static_cast<unsigned char>(AsciiUpper(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool SameText(std::string_view a, std::string_view b) { return CompareText(a, b) == 0; }

String IntToStr(std::int64_t value) { return std::to_string(value); }

bool TryStrToInt(std::string_view text, int& value) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';

  bool hex = false;
  if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
    hex = true;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  if (i == text.size()) return false;

  // Accumulate in 64 bits and stop as soon as the value leaves the range, so
  // that any number of digits is safe.
  const std::uint64_t limit = hex ? 0xFFFFFFFFull : (negative ? 2147483648ull : 2147483647ull);
  std::uint64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    int digit = hex ? HexDigit(text[i]) : (text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : -1);
    if (digit < 0) return false;
    magnitude = magnitude * (hex ? 16 : 10) + static_cast<unsigned>(digit);
    if (magnitude > limit) return false;
  }
  // Hexadecimal values use all 32 bits; the cast wraps them as the platform does.
  auto bits = static_cast<std::uint32_t>(negative ? (0 - magnitude) : magnitude);
  value = static_cast<std::int32_t>(bits);
  return true;
}

int StrToInt(std::string_view text) {
  int value = 0;
  if (!TryStrToInt(text, value)) throw EConvertError("'" + String(text) + "' is not a valid integer value");
  return value;
}

int StrToIntDef(std::string_view text, int defaultValue) {
  int value = 0;
  return TryStrToInt(text, value) ? value : defaultValue;
}

namespace {

// The significant digits of a positive finite value rounded to 15, as
// printf's "%.14e" rounds them, with trailing zeros cut; `exponent` is the
// decimal exponent of the first digit.
//
// They come from the shortest text that reads back as the value (at most 17
// digits, the one nearest the value among the shortest). Rounding that text
// gives the value's own rounding: a halfway point of the 15-digit steps
// lying between the value and the text would be a text of at most 16 digits
// nearer the value, which the shortest text is not. Only a text that is
// itself such a halfway point (16 digits ending in 5), a text of at most 15
// digits of a subnormal value (whose bits are too few for the text to be its
// rounding), and other subnormals take the exact, slower conversion.
int FifteenDigits(double value, char (&digits)[17], int& exponent) {
  char text[48];
  auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific);
  int count = 0;
  const char* p = text;
  for (; p < written.ptr && *p != 'e'; ++p)
    if (*p != '.' && count < 17) digits[count++] = *p;
  const bool subnormal = value < std::numeric_limits<double>::min();
  const bool halfway = count == 16 && digits[15] == '5';
  if (subnormal || halfway) {
    written = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, 14);
    count = 0;
    for (p = text; p < written.ptr && *p != 'e'; ++p)
      if (*p != '.') digits[count++] = *p;
  }
  exponent = 0;
  if (p < written.ptr) std::from_chars(p + (p[1] == '+' ? 2 : 1), written.ptr, exponent);
  if (count > 15) {
    const bool up = digits[15] > '5' || (digits[15] == '5' && count == 17);
    count = 15;
    if (up) {
      int at = 14;
      while (at >= 0 && digits[at] == '9') digits[at--] = '0';
      if (at >= 0) {
        ++digits[at];
      } else {
        digits[0] = '1';  // 9.99...95 rounds to the next power of ten
        count = 1;
        ++exponent;
      }
    }
  }
  while (count > 1 && digits[count - 1] == '0') --count;
  return count;
}

}  // namespace

String FloatToStr(double value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  if (value == 0) return "0";

  // 15 significant digits, rounded, as d.dddddddddddddde[+-]x.
  char digits[17];
  int exponent = 0;
  const int count = FifteenDigits(std::fabs(value), digits, exponent);
  const char point = FormatSettings.DecimalSeparator;
  char out[48];
  char* o = out;
  auto put = [&o](const char* from, int n) {
    std::memcpy(o, from, static_cast<std::size_t>(n));
    o += n;
  };
  if (value < 0) *o++ = '-';
  if (exponent > 14 || exponent < -4) {
    *o++ = digits[0];
    if (count > 1) {
      *o++ = point;
      put(digits + 1, count - 1);
    }
    *o++ = 'E';
    o = std::to_chars(o, out + sizeof out, exponent).ptr;
  } else if (exponent < 0) {
    *o++ = '0';
    *o++ = point;
    for (int i = 0; i < -exponent - 1; ++i) *o++ = '0';
    put(digits, count);
  } else {
    const int whole = exponent + 1;
    if (count <= whole) {
      put(digits, count);
      for (int i = count; i < whole; ++i) *o++ = '0';
    } else {
      put(digits, whole);
      *o++ = point;
      put(digits + whole, count - whole);
    }
  }
  return String(out, o);
}

bool TryStrToFloat(std::string_view text, double& value) {
  const String t = Trim(text);
  String plain;  // the number with '.' as its separator, for strtod
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) plain += t[i++];
  bool digits = false, separator = false;
  for (; i < t.size(); ++i) {
    const char c = t[i];
    if (c >= '0' && c <= '9') {
      plain += c;
      digits = true;
    } else if (c == FormatSettings.DecimalSeparator && !separator) {
      plain += '.';
      separator = true;
    } else {
      break;
    }
  }
  if (!digits) return false;
  if (i < t.size() && (t[i] == 'E' || t[i] == 'e')) {
    plain += 'e';
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) plain += t[i++];
    bool expDigits = false;
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) {
      plain += t[i];
      expDigits = true;
    }
    if (!expDigits) return false;
  }
  if (i != t.size()) return false;
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(plain.c_str(), &end);
  if (errno == ERANGE && std::isinf(v)) return false;
  value = v;
  return true;
}

double StrToFloat(std::string_view text) {
  double value = 0;
  if (!TryStrToFloat(text, value)) throw EConvertError("'" + String(text) + "' is not a valid floating point value");
  return value;
}

double StrToCurr(std::string_view text) { return std::round(StrToFloat(text) * 10000.0) / 10000.0; }

String GetEnvironmentVariable(const String& name) {
  const char* value = std::getenv(name.c_str());
  return value ? String(value) : String();
}

// ---------------------------------------------------------------------------
// Format settings

namespace {

// Appends to `out` the platform's letters for one strftime conversion;
// `unpadded` is the "-" flag (no leading zero). With `fourDigitYears` a
// two-digit year (%y) is written with four digits: a date the system writes
// as text must read back in its own century.
void AppendConversion(char conv, bool unpadded, bool fourDigitYears, String& out);

bool IsSeparatorCandidate(char c) {
  auto u = static_cast<unsigned char>(c);
  return u < 128 && std::ispunct(u) && c != '"' && c != '\'' && c != '%';
}

// Rewrites a strftime format with the platform's letters. Literal text is
// quoted; the first punctuation character between fields becomes the
// separator `sep` and is written as `sepLetter` ("/" or ":"), and
// `fourDigitYears` as AppendConversion takes it.
String ConvertStrftime(std::string_view format, std::string_view ampmFormat, char& sep, char sepLetter,
                       bool fourDigitYears, int depth = 0) {
  String out;
  for (std::size_t i = 0; i < format.size(); ++i) {
    char c = format[i];
    if (c == '%' && i + 1 < format.size()) {
      char conv = format[++i];
      // Of the GNU flags only "-" (no padding) has a counterpart in the
      // platform's letters; the others are passed over.
      bool unpadded = false;
      while ((conv == '-' || conv == '_' || conv == '0' || conv == '^' || conv == '#' || conv == 'E' ||
              conv == 'O') &&
             i + 1 < format.size()) {
        unpadded = unpadded || conv == '-';
        conv = format[++i];
      }
      if (conv == 'r' && depth == 0) {
        out += ConvertStrftime(ampmFormat, ampmFormat, sep, sepLetter, fourDigitYears, depth + 1);
      } else if (conv == 'D' && depth == 0) {
        out += ConvertStrftime("%m/%d/%y", ampmFormat, sep, sepLetter, fourDigitYears, depth + 1);
      } else if (conv == 'F' && depth == 0) {
        out += ConvertStrftime("%Y-%m-%d", ampmFormat, sep, sepLetter, fourDigitYears, depth + 1);
      } else if (conv == 'T' && depth == 0) {
        out += ConvertStrftime("%H:%M:%S", ampmFormat, sep, sepLetter, fourDigitYears, depth + 1);
      } else if (conv == 'R' && depth == 0) {
        out += ConvertStrftime("%H:%M", ampmFormat, sep, sepLetter, fourDigitYears, depth + 1);
      } else {
        AppendConversion(conv, unpadded, fourDigitYears, out);
      }
    } else if (sep == 0 && IsSeparatorCandidate(c)) {
      sep = c;
      out += sepLetter;
    } else if (c == sep) {
      out += sepLetter;
    } else if (c == ' ') {
      out += ' ';
    } else {
      out += '"';
      out += c;
      out += '"';
    }
  }
  return out;
}

void AppendConversion(char conv, bool unpadded, bool fourDigitYears, String& out) {
  if (unpadded) {
    switch (conv) {
      case 'd': out += "d"; return;
      case 'm': out += "m"; return;
      case 'H': case 'I': out += "h"; return;
      case 'M': out += "n"; return;
      case 'S': out += "s"; return;
      default: break;
    }
  }
  switch (conv) {
    case 'd': out += "dd"; break;
    case 'e': out += "d"; break;
    case 'm': out += "mm"; break;
    case 'y': out += fourDigitYears ? "yyyy" : "yy"; break;
    case 'Y': out += "yyyy"; break;
    case 'b': case 'h': out += "mmm"; break;
    case 'B': out += "mmmm"; break;
    case 'a': out += "ddd"; break;
    case 'A': out += "dddd"; break;
    case 'H': case 'I': out += "hh"; break;
    case 'k': case 'l': out += "h"; break;
    case 'M': out += "nn"; break;
    case 'S': out += "ss"; break;
    case 'p': case 'P': out += "ampm"; break;
    case 'n': case 't': out += ' '; break;
    case '%': out += "\"%\""; break;
    default: break;  // a conversion with no counterpart (%Z, %j...) is left out
  }
}

}  // namespace

TFormatSettings FormatSettingsFromPosix(std::string_view dateFormat, std::string_view timeFormat,
                                        std::string_view ampmTimeFormat, std::string_view am,
                                        std::string_view pm) {
  TFormatSettings settings;
  char dateSep = 0, timeSep = 0;
  settings.ShortDateFormat = ConvertStrftime(dateFormat, ampmTimeFormat, dateSep, '/', true);
  settings.LongTimeFormat = ConvertStrftime(timeFormat, ampmTimeFormat, timeSep, ':', false);
  settings.DateSeparator = dateSep ? dateSep : '/';
  settings.TimeSeparator = timeSep ? timeSep : ':';
  settings.TimeAMString = String(am);
  settings.TimePMString = String(pm);
  return settings;
}

TFormatSettings LocaleFormatSettings() {
  // A locale object of its own, so the process's locale (and with it the
  // C library's number parsing) is left as it is.
  locale_t locale = newlocale(LC_TIME_MASK | LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr));
  if (!locale) locale = newlocale(LC_TIME_MASK | LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
  if (!locale) return TFormatSettings();
  TFormatSettings settings =
      FormatSettingsFromPosix(nl_langinfo_l(D_FMT, locale), nl_langinfo_l(T_FMT, locale),
                              nl_langinfo_l(T_FMT_AMPM, locale), nl_langinfo_l(AM_STR, locale),
                              nl_langinfo_l(PM_STR, locale));
  for (int i = 0; i < 12; ++i) {
    settings.ShortMonthNames[i] = nl_langinfo_l(static_cast<nl_item>(ABMON_1 + i), locale);
    settings.LongMonthNames[i] = nl_langinfo_l(static_cast<nl_item>(MON_1 + i), locale);
  }
  for (int i = 0; i < 7; ++i) {
    settings.ShortDayNames[i] = nl_langinfo_l(static_cast<nl_item>(ABDAY_1 + i), locale);
    settings.LongDayNames[i] = nl_langinfo_l(static_cast<nl_item>(DAY_1 + i), locale);
  }
  const char* radix = nl_langinfo_l(RADIXCHAR, locale);
  // The separator is one byte; a locale whose radix is longer keeps the point.
  if (radix && radix[0] && !radix[1]) settings.DecimalSeparator = radix[0];
  freelocale(locale);
  return settings;
}

TFormatSettings FormatSettings = LocaleFormatSettings();
