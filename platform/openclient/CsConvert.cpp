// cs_convert: conversion of a value between the server datatypes 0 to 22.
//
// The source is first read into one of five kinds of value: text (the
// character types), bytes (the binary types), an exact decimal (the integer
// types, bit, money and numeric, as sign, digits and scale), an approximate
// number (real, float) or a date-time (days and 1/300-second ticks). The
// destination is then written from that value. Exact values stay exact
// between the exact types; text forms are chosen so that a value written
// as text and read back is the same value: shortest round-trip digits for
// real and float, every stored decimal of money and numeric, and the long
// date-time form with milliseconds.
//
// A conversion that cannot be made (no conversion between the types, a
// text that is not a value, a value out of the destination's range, a text
// cut short) returns CS_FAIL and is reported to the context's CS-Library
// handler. Character output follows CS_FMT_NULLTERM, CS_FMT_PADBLANK and
// CS_FMT_PADNULL; *outlen is the number of bytes written, the terminator of
// CS_FMT_NULLTERM not counted.
//
// Relies on ClientMessages.h for the reports and CsDateTime.h for dates.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstddef>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "ClientMessages.h"
#include "CsConvertInt.h"
#include "CsDateTime.h"
#include "Libcs.h"
#include "OpenClientInt.h"

namespace {

using oc::Msg;

enum class Kind { Text, Bytes, Exact, Approx, Date };

struct Value {
  Kind kind = Kind::Text;
  // Text, Bytes; also the raw source of a fixed type. Points into the
  // caller's source, which outlives the conversion: a value is never
  // copied only to be read once.
  std::string_view bytes;
  // Exact: (negative ? -1 : 1) * digits / 10^scale; digits has no leading
  // zero and is empty for zero.
  bool negative = false;
  std::string digits;
  int scale = 0;
  int precision = 0;  // of a numeric source, else 0
  double approx = 0;
  bool single = false;  // Approx from a real: written with float digits
  CS_INT days = 0, ticks = 0;
};

// Why a conversion failed, with the detail of the report.
struct Failure {
  Msg msg;
  std::string detail;
};

const char* TypeName(CS_INT type) {
  static const char* const kNames[] = {
      "CS_CHAR_TYPE",     "CS_BINARY_TYPE",      "CS_LONGCHAR_TYPE",
      "CS_LONGBINARY_TYPE", "CS_TEXT_TYPE",      "CS_IMAGE_TYPE",
      "CS_TINYINT_TYPE",  "CS_SMALLINT_TYPE",    "CS_INT_TYPE",
      "CS_REAL_TYPE",     "CS_FLOAT_TYPE",       "CS_BIT_TYPE",
      "CS_DATETIME_TYPE", "CS_DATETIME4_TYPE",   "CS_MONEY_TYPE",
      "CS_MONEY4_TYPE",   "CS_NUMERIC_TYPE",     "CS_DECIMAL_TYPE",
      "CS_VARCHAR_TYPE",  "CS_VARBINARY_TYPE",   "CS_LONG_TYPE",
      "CS_SENSITIVITY_TYPE", "CS_BOUNDARY_TYPE"};
  return type >= 0 && type <= CS_BOUNDARY_TYPE ? kNames[type] : "an unknown type";
}

bool IsTextType(CS_INT t) {
  return t == CS_CHAR_TYPE || t == CS_LONGCHAR_TYPE || t == CS_TEXT_TYPE ||
         t == CS_VARCHAR_TYPE || t == CS_SENSITIVITY_TYPE || t == CS_BOUNDARY_TYPE;
}

bool IsBinaryType(CS_INT t) {
  return t == CS_BINARY_TYPE || t == CS_LONGBINARY_TYPE || t == CS_IMAGE_TYPE ||
         t == CS_VARBINARY_TYPE;
}

Failure Unsupported(CS_INT from, CS_INT to) {
  return {Msg::ConversionUnsupported, std::string("The conversion from ") +
                                          TypeName(from) + " to " + TypeName(to) +
                                          " is not supported."};
}
Failure Overflow(CS_INT to) {
  return {Msg::ConversionOverflow,
          std::string("The value is out of the range of ") + TypeName(to) + "."};
}
Failure Syntax(CS_INT to) {
  return {Msg::ConversionSyntax,
          std::string("The text is not a value of ") + TypeName(to) + "."};
}

// ---- Exact decimals ------------------------------------------------------

void StripZeros(std::string& digits) {
  const size_t first = digits.find_first_not_of('0');
  digits.erase(0, first == std::string::npos ? digits.size() : first);
}

Value MakeExact(bool negative, std::string digits, int scale) {
  Value v;
  v.kind = Kind::Exact;
  StripZeros(digits);
  v.negative = negative && !digits.empty();
  v.digits = std::move(digits);
  v.scale = scale;
  return v;
}

Value ExactFromInteger(long long n) {
  const bool negative = n < 0;
  unsigned long long magnitude =
      negative ? 0ull - static_cast<unsigned long long>(n) : static_cast<unsigned long long>(n);
  return MakeExact(negative, std::to_string(magnitude), 0);
}

// The value at another scale: extra digits are cut, rounding half away from
// zero when `round` is set, else toward zero.
void Rescale(Value& v, int scale, bool round) {
  if (scale >= v.scale) {
    if (!v.digits.empty()) v.digits.append(static_cast<size_t>(scale - v.scale), '0');
    v.scale = scale;
    return;
  }
  const size_t cut = static_cast<size_t>(v.scale - scale);
  bool up = false;
  if (v.digits.size() >= cut) {
    up = round && v.digits[v.digits.size() - cut] >= '5';
    v.digits.resize(v.digits.size() - cut);
  } else {
    v.digits.clear();
  }
  v.scale = scale;
  if (up) {
    int i = static_cast<int>(v.digits.size()) - 1;
    while (i >= 0 && v.digits[static_cast<size_t>(i)] == '9') v.digits[static_cast<size_t>(i--)] = '0';
    if (i < 0) v.digits.insert(v.digits.begin(), '1');
    else ++v.digits[static_cast<size_t>(i)];
  }
  StripZeros(v.digits);
  if (v.digits.empty()) v.negative = false;
}

// The integer of an exact value of scale 0; false beyond 38 digits.
bool ToInt128(const Value& v, __int128& out) {
  if (v.digits.size() > 38) return false;
  __int128 n = 0;
  for (char c : v.digits) n = n * 10 + (c - '0');
  out = v.negative ? -n : n;
  return true;
}

// "[-]digits[.decimals]", at least one digit before the point.
std::string ExactText(const Value& v) {
  std::string digits = v.digits;
  const size_t scale = static_cast<size_t>(v.scale);
  if (digits.size() <= scale) digits.insert(0, scale + 1 - digits.size(), '0');
  if (scale > 0) digits.insert(digits.size() - scale, ".");
  return v.negative ? "-" + digits : digits;
}

// The same text, written into `buffer` when it fits (as every integer's
// does), else into `large`.
std::string_view ExactText(const Value& v, char* buffer, size_t size, std::string& large) {
  const size_t scale = static_cast<size_t>(v.scale);
  const size_t whole = std::max(v.digits.size(), scale + 1);
  const size_t length = (v.negative ? 1 : 0) + whole + (scale > 0 ? 1 : 0);
  if (length > size) return large = ExactText(v);
  char* p = buffer;
  if (v.negative) *p++ = '-';
  const size_t zeros = whole - v.digits.size();
  std::memset(p, '0', zeros);
  std::memcpy(p + zeros, v.digits.data(), v.digits.size());
  if (scale > 0) {
    std::memmove(p + whole - scale + 1, p + whole - scale, scale);
    p[whole - scale] = '.';
  }
  return std::string_view(buffer, length);
}

std::string Trimmed(std::string_view text) {
  const char* blanks = " \t\r\n";
  const size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(blanks);
  return std::string(text.substr(first, last - first + 1));
}

enum class Read { Ok, NotANumber, OutOfRange };

// Reads a finite approximate number written in decimal, with or without
// an exponent, straight into its type (a real read through a double could
// round twice and miss the nearest real).
template <typename T>
Read ParseApprox(const std::string& text, T& out) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  if (begin != end && *begin == '+') ++begin;
  if (begin != end && !(std::isdigit(static_cast<unsigned char>(*begin)) || *begin == '-' ||
                        *begin == '.'))
    return Read::NotANumber;  // "inf" and "nan" are no values of the server
  const auto [ptr, ec] = std::from_chars(begin, end, out, std::chars_format::general);
  if (ptr != end || begin == end) return Read::NotANumber;
  if (ec == std::errc::result_out_of_range) return Read::OutOfRange;
  return ec == std::errc() && std::isfinite(out) ? Read::Ok : Read::NotANumber;
}

// Reads "[+-]digits[.digits]"; a number with an exponent is read as an
// approximate number instead. False when the text is no number.
bool ParseNumber(std::string_view source, Value& out, bool* out_of_range = nullptr) {
  const std::string text = Trimmed(source);
  if (text.find_first_of("eE") != std::string::npos) {
    double x;
    const Read read = ParseApprox(text, x);
    if (out_of_range) *out_of_range = read == Read::OutOfRange;
    if (read != Read::Ok) return false;
    out = Value{};
    out.kind = Kind::Approx;
    out.approx = x;
    return true;
  }
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::string digits;
  int scale = 0;
  bool point = false, any = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      digits += c;
      any = true;
      if (point) ++scale;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  if (!any) return false;
  out = MakeExact(negative, std::move(digits), scale);
  return true;
}

// An approximate number as an exact one at `scale`: rounded for money and
// numeric, cut toward zero for the integer types.
bool ApproxToExact(double x, int scale, bool round, Value& out) {
  if (!std::isfinite(x)) return false;
  if (!round) x = std::trunc(x);
  char small[64];
  int n = std::snprintf(small, sizeof small, "%.*f", scale, x);
  std::string text;
  if (n < 0) return false;
  if (static_cast<size_t>(n) < sizeof small) {
    text.assign(small, static_cast<size_t>(n));
  } else {
    text.resize(static_cast<size_t>(n) + 1);
    std::snprintf(text.data(), text.size(), "%.*f", scale, x);
    text.resize(static_cast<size_t>(n));
  }
  return ParseNumber(text, out) && out.kind == Kind::Exact;
}

double ExactToApprox(const Value& v) {
  const std::string text =
      (v.negative ? "-" : "") + (v.digits.empty() ? "0" : v.digits) + "e-" +
      std::to_string(v.scale);
  double x = 0;
  std::from_chars(text.data(), text.data() + text.size(), x);
  return x;
}

std::string_view ApproxText(const Value& v, char* buffer) {
  return std::string_view(buffer, oc::ApproxText(v.approx, v.single, buffer));
}

// ---- Numeric layout ------------------------------------------------------

// The magnitude bytes a numeric of `precision` digits takes: the fewest
// with 256^n >= 10^precision.
int NumericBytes(int precision) {
  return static_cast<int>(std::ceil(precision * 0.41524101186092029));
}

std::string DigitsFromBytes(const CS_BYTE* bytes, int n) {
  std::string decimal;  // little-endian digit values
  for (int i = 0; i < n; ++i) {
    int carry = bytes[i];
    for (char& d : decimal) {
      const int x = d * 256 + carry;
      d = static_cast<char>(x % 10);
      carry = x / 10;
    }
    while (carry > 0) {
      decimal.push_back(static_cast<char>(carry % 10));
      carry /= 10;
    }
  }
  std::string digits(decimal.rbegin(), decimal.rend());
  for (char& d : digits) d = static_cast<char>(d + '0');
  return digits;
}

// Writes the magnitude big-endian into `n` bytes; false when it needs more.
bool BytesFromDigits(std::string digits, CS_BYTE* bytes, int n) {
  std::memset(bytes, 0, static_cast<size_t>(n));
  int pos = n - 1;
  while (!digits.empty()) {
    if (pos < 0) return false;
    std::string quotient;
    int remainder = 0;
    for (char c : digits) {
      const int x = remainder * 10 + (c - '0');
      if (!quotient.empty() || x / 256 > 0) quotient += static_cast<char>('0' + x / 256);
      remainder = x % 256;
    }
    bytes[pos--] = static_cast<CS_BYTE>(remainder);
    digits = std::move(quotient);
  }
  return true;
}

bool ValidPrecision(int p) { return p >= CS_MIN_PREC && p <= CS_MAX_PREC; }

// ---- Reading the source --------------------------------------------------

std::string Hex(std::string_view bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Hex text to bytes: blanks and a leading 0x are ignored, an odd count of
// digits gets a leading zero nibble.
bool ParseHex(std::string_view source, std::string& out) {
  std::string text = Trimmed(source);
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.erase(0, 2);
  if (text.size() % 2) text.insert(text.begin(), '0');
  out.clear();
  for (size_t i = 0; i < text.size(); i += 2) {
    const int hi = HexDigit(text[i]), lo = HexDigit(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out += static_cast<char>(hi * 16 + lo);
  }
  return true;
}

// The length of variable source data; false for a bad maxlength.
bool SourceLength(const CS_DATAFMT& fmt, const void* data, bool text, size_t& n) {
  if (text && fmt.maxlength == CS_NULLTERM) {
    n = std::strlen(static_cast<const char*>(data));
    return true;
  }
  if (fmt.maxlength < 0) return false;
  n = static_cast<size_t>(fmt.maxlength);
  if (text) {  // a zero byte ends a text, as a C caller writes it
    const void* zero = std::memchr(data, '\0', n);
    if (zero) n = static_cast<size_t>(static_cast<const char*>(zero) - static_cast<const char*>(data));
  }
  return true;
}

template <typename T>
T Load(const void* data) {
  T value;
  std::memcpy(&value, data, sizeof value);
  return value;
}

bool ReadSource(const CS_DATAFMT& fmt, const void* data, Value& v, Failure& failure) {
  const CS_INT type = fmt.datatype;
  if (type == CS_VARCHAR_TYPE || type == CS_VARBINARY_TYPE) {
    const CS_SMALLINT len = Load<CS_SMALLINT>(data);
    const size_t n = static_cast<size_t>(std::clamp<int>(len, 0, CS_MAX_CHAR));
    const char* body = static_cast<const char*>(data) +
                       (type == CS_VARCHAR_TYPE ? offsetof(CS_VARCHAR, str)
                                                : offsetof(CS_VARBINARY, array));
    v.kind = type == CS_VARCHAR_TYPE ? Kind::Text : Kind::Bytes;
    v.bytes = std::string_view(body, n);
    return true;
  }
  if (IsTextType(type) || IsBinaryType(type)) {
    size_t n;
    if (!SourceLength(fmt, data, IsTextType(type), n)) {
      failure = {Msg::IllegalValue, oc::IllegalValueText(fmt.maxlength, "srcfmt->maxlength")};
      return false;
    }
    v.kind = IsTextType(type) ? Kind::Text : Kind::Bytes;
    v.bytes = std::string_view(static_cast<const char*>(data), n);
    return true;
  }
  const std::string_view raw(static_cast<const char*>(data), oc::FixedSize(type));
  switch (type) {
    case CS_TINYINT_TYPE: v = ExactFromInteger(Load<CS_TINYINT>(data)); break;
    case CS_SMALLINT_TYPE: v = ExactFromInteger(Load<CS_SMALLINT>(data)); break;
    case CS_INT_TYPE: v = ExactFromInteger(Load<CS_INT>(data)); break;
    case CS_LONG_TYPE: v = ExactFromInteger(Load<CS_LONG>(data)); break;
    case CS_BIT_TYPE: v = ExactFromInteger(Load<CS_BIT>(data) ? 1 : 0); break;
    case CS_REAL_TYPE:
      v.kind = Kind::Approx;
      v.approx = Load<CS_REAL>(data);
      v.single = true;
      break;
    case CS_FLOAT_TYPE:
      v.kind = Kind::Approx;
      v.approx = Load<CS_FLOAT>(data);
      break;
    case CS_MONEY_TYPE: {
      const CS_MONEY m = Load<CS_MONEY>(data);
      const auto bits = static_cast<unsigned long long>(static_cast<CS_UINT>(m.mnyhigh)) << 32 | m.mnylow;
      v = ExactFromInteger(static_cast<long long>(bits));
      v.scale = 4;
      break;
    }
    case CS_MONEY4_TYPE:
      v = ExactFromInteger(Load<CS_MONEY4>(data).mny4);
      v.scale = 4;
      break;
    case CS_DATETIME_TYPE: {
      const CS_DATETIME dt = Load<CS_DATETIME>(data);
      if (dt.dttime < 0 || dt.dttime >= oc::datetime::kTicksPerDay ||
          dt.dtdays < oc::datetime::kFirstDay || dt.dtdays > oc::datetime::kLastDay) {
        failure = Overflow(type);
        return false;
      }
      v.kind = Kind::Date;
      v.days = dt.dtdays;
      v.ticks = dt.dttime;
      break;
    }
    case CS_DATETIME4_TYPE: {
      const CS_DATETIME4 dt = Load<CS_DATETIME4>(data);
      if (dt.minutes >= 1440) {
        failure = Overflow(type);
        return false;
      }
      v.kind = Kind::Date;
      v.days = dt.days;
      v.ticks = static_cast<CS_INT>(dt.minutes) * 60 * oc::datetime::kTicksPerSecond;
      break;
    }
    case CS_NUMERIC_TYPE:
    case CS_DECIMAL_TYPE: {
      const CS_NUMERIC n = Load<CS_NUMERIC>(data);
      const int precision = ValidPrecision(n.precision) ? n.precision : fmt.precision;
      const int scale = ValidPrecision(n.precision) ? n.scale : fmt.scale;
      if (!ValidPrecision(precision) || scale < 0 || scale > precision || n.array[0] > 1) {
        failure = {Msg::IllegalValue, "The numeric source has no valid precision and scale."};
        return false;
      }
      v = MakeExact(n.array[0] == 1, DigitsFromBytes(n.array + 1, NumericBytes(precision)), scale);
      v.precision = precision;
      break;
    }
  }
  v.bytes = raw;
  return true;
}

// ---- Writing the destination ---------------------------------------------

// The longest prefix of at most `n` bytes that ends on a character boundary.
size_t Utf8Cut(std::string_view text, size_t n) {
  if (n >= text.size()) return text.size();
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return n;
}

struct Output {
  CS_DATAFMT* fmt;
  void* data;
  CS_INT written = 0;
  CS_INT whole = 0;  // a cut text or binary: the length it had in full
};

// Writes text or bytes into a character or binary destination. A result
// longer than the destination is cut and reported when `cuttable` (a text
// or binary source), else not written at all.
bool PutVariable(Output& out, std::string_view value, bool text, bool cuttable,
                 Failure& failure) {
  const CS_INT type = out.fmt->datatype;
  char* body;
  size_t capacity;
  bool terminate = false;
  if (type == CS_VARCHAR_TYPE || type == CS_VARBINARY_TYPE) {
    const size_t offset = type == CS_VARCHAR_TYPE ? offsetof(CS_VARCHAR, str)
                                                  : offsetof(CS_VARBINARY, array);
    // A destination shorter than the whole record (maxlength set) holds
    // its length field and as many bytes as fit after it.
    if (out.fmt->maxlength > 0 && static_cast<size_t>(out.fmt->maxlength) < offset) {
      failure = {Msg::IllegalValue, oc::IllegalValueText(out.fmt->maxlength, "destfmt->maxlength")};
      return false;
    }
    body = static_cast<char*>(out.data) + offset;
    capacity = out.fmt->maxlength > 0
                   ? std::min<size_t>(CS_MAX_CHAR, static_cast<size_t>(out.fmt->maxlength) - offset)
                   : CS_MAX_CHAR;
  } else {
    if (out.fmt->maxlength <= 0) {
      failure = {Msg::IllegalValue, oc::IllegalValueText(out.fmt->maxlength, "destfmt->maxlength")};
      return false;
    }
    body = static_cast<char*>(out.data);
    terminate = text && (out.fmt->format & CS_FMT_NULLTERM);
    capacity = static_cast<size_t>(out.fmt->maxlength) - (terminate ? 1 : 0);
  }
  const bool cut = value.size() > capacity;
  if (cut && !cuttable) {
    failure = Overflow(type);
    return false;
  }
  size_t n = cut ? (text ? Utf8Cut(value, capacity) : capacity) : value.size();
  // The source may be the destination itself (cs_convert on one buffer).
  std::memmove(body, value.data(), n);
  if (type != CS_VARCHAR_TYPE && type != CS_VARBINARY_TYPE) {
    if (text && (out.fmt->format & CS_FMT_PADBLANK)) {
      std::memset(body + n, ' ', capacity - n);
      n = capacity;
    } else if (out.fmt->format & CS_FMT_PADNULL) {
      std::memset(body + n, '\0', capacity - n);
      n = capacity;
    }
    if (terminate) body[n] = '\0';
  } else {
    const CS_SMALLINT len = static_cast<CS_SMALLINT>(n);
    std::memcpy(out.data, &len, sizeof len);
  }
  out.written = static_cast<CS_INT>(n);
  out.whole = static_cast<CS_INT>(value.size());
  if (cut) {
    failure = {Msg::ConversionTruncated,
               "The result is truncated to " + std::to_string(n) + " bytes."};
    return false;
  }
  return true;
}

template <typename T>
void Store(Output& out, const T& value) {
  std::memcpy(out.data, &value, sizeof value);
  out.written = static_cast<CS_INT>(sizeof value);
}

// Room for the text of a number or a date-time, so that the common
// conversions to text allocate nothing.
struct TextScratch {
  char small[oc::kTextFormSize];
  std::string large;  // a text longer than `small` holds
};

// The text form of a value: a view of the source's own text, or of
// `scratch`, valid while both live.
std::string_view TextOf(const Value& v, TextScratch& scratch) {
  switch (v.kind) {
    case Kind::Text: return v.bytes;
    case Kind::Bytes: return scratch.large = Hex(v.bytes);
    case Kind::Exact: return ExactText(v, scratch.small, sizeof scratch.small, scratch.large);
    case Kind::Approx: return ApproxText(v, scratch.small);
    case Kind::Date:
      return std::string_view(scratch.small, oc::datetime::FormatInto(v.days, v.ticks, scratch.small));
  }
  return {};
}

// The source as an exact value at `scale`, from text, exact or approximate.
bool AsExact(const Value& v, CS_INT to, int scale, bool round, Value& out, Failure& failure) {
  if (v.kind == Kind::Text) {
    bool out_of_range = false;
    if (!ParseNumber(v.bytes, out, &out_of_range)) {
      failure = out_of_range ? Overflow(to) : Syntax(to);
      return false;
    }
    if (out.kind == Kind::Approx) return AsExact(out, to, scale, round, out, failure);
  } else if (v.kind == Kind::Approx) {
    if (!ApproxToExact(v.approx, scale, round, out)) {
      failure = Overflow(to);
      return false;
    }
  } else {
    out = v;
  }
  Rescale(out, scale, round);
  return true;
}

bool PutInteger(Output& out, const Value& v, CS_INT from, Failure& failure) {
  const CS_INT to = out.fmt->datatype;
  Value exact;
  if (!AsExact(v, to, 0, false, exact, failure)) return false;
  __int128 n;
  if (to == CS_BIT_TYPE) {
    Store(out, static_cast<CS_BIT>(exact.digits.empty() ? 0 : 1));
    return true;
  }
  if (!ToInt128(exact, n)) {
    failure = Overflow(to);
    return false;
  }
  long long low, high;
  switch (to) {
    case CS_TINYINT_TYPE: low = 0; high = 255; break;
    case CS_SMALLINT_TYPE: low = -32768; high = 32767; break;
    case CS_INT_TYPE: low = std::numeric_limits<CS_INT>::min(); high = std::numeric_limits<CS_INT>::max(); break;
    default: low = std::numeric_limits<CS_LONG>::min(); high = std::numeric_limits<CS_LONG>::max(); break;
  }
  if (n < low || n > high) {
    failure = Overflow(to);
    return false;
  }
  switch (to) {
    case CS_TINYINT_TYPE: Store(out, static_cast<CS_TINYINT>(n)); break;
    case CS_SMALLINT_TYPE: Store(out, static_cast<CS_SMALLINT>(n)); break;
    case CS_INT_TYPE: Store(out, static_cast<CS_INT>(n)); break;
    default: Store(out, static_cast<CS_LONG>(n)); break;
  }
  (void)from;
  return true;
}

bool PutMoney(Output& out, const Value& v, Failure& failure) {
  const CS_INT to = out.fmt->datatype;
  Value exact;
  if (!AsExact(v, to, 4, true, exact, failure)) return false;
  __int128 n;
  const bool small = to == CS_MONEY4_TYPE;
  const __int128 low = small ? std::numeric_limits<CS_INT>::min() : std::numeric_limits<long long>::min();
  const __int128 high = small ? std::numeric_limits<CS_INT>::max() : std::numeric_limits<long long>::max();
  if (!ToInt128(exact, n) || n < low || n > high) {
    failure = Overflow(to);
    return false;
  }
  if (small) {
    Store(out, CS_MONEY4{static_cast<CS_INT>(n)});
  } else {
    const auto bits = static_cast<unsigned long long>(static_cast<long long>(n));
    Store(out, CS_MONEY{static_cast<CS_INT>(static_cast<CS_UINT>(bits >> 32)),
                        static_cast<CS_UINT>(bits & 0xffffffffu)});
  }
  return true;
}

bool PutNumeric(Output& out, const Value& v, Failure& failure) {
  const CS_INT to = out.fmt->datatype;
  int precision = out.fmt->precision, scale = out.fmt->scale;
  if (!ValidPrecision(precision)) {
    // An unset destination takes the source's own precision and scale.
    precision = v.precision ? v.precision : CS_DEF_PREC;
    scale = v.precision ? v.scale : CS_DEF_SCALE;
  }
  if (scale < 0 || scale > precision) {
    failure = {Msg::IllegalValue, oc::IllegalValueText(scale, "destfmt->scale")};
    return false;
  }
  Value exact;
  if (!AsExact(v, to, scale, true, exact, failure)) return false;
  if (exact.digits.size() > static_cast<size_t>(precision)) {
    failure = Overflow(to);
    return false;
  }
  CS_NUMERIC n{};
  n.precision = static_cast<CS_BYTE>(precision);
  n.scale = static_cast<CS_BYTE>(scale);
  n.array[0] = exact.negative ? 1 : 0;
  if (!BytesFromDigits(exact.digits, n.array + 1, NumericBytes(precision))) {
    failure = Overflow(to);
    return false;
  }
  Store(out, n);
  return true;
}

bool PutApprox(Output& out, const Value& v, Failure& failure) {
  const CS_INT to = out.fmt->datatype;
  double x;
  if (v.kind == Kind::Text || (v.kind == Kind::Exact && to == CS_REAL_TYPE)) {
    const std::string text = v.kind == Kind::Text ? Trimmed(v.bytes) : ExactText(v);
    Read read;
    if (to == CS_REAL_TYPE) {
      float f = 0;
      read = ParseApprox(text, f);
      x = f;
    } else {
      read = ParseApprox(text, x);
    }
    if (read != Read::Ok) {
      failure = read == Read::OutOfRange ? Overflow(to) : Syntax(to);
      return false;
    }
  } else if (v.kind == Kind::Exact) {
    x = ExactToApprox(v);
  } else {
    x = v.approx;
  }
  if (to == CS_REAL_TYPE) {
    // Up to half a unit above the largest real still rounds to it.
    const double largest = std::numeric_limits<float>::max();
    const double half_unit = (largest - std::nextafter(static_cast<float>(largest), 0.0f)) / 2;
    if (std::isfinite(x) && std::fabs(x) > largest) {
      if (std::fabs(x) >= largest + half_unit) {
        failure = Overflow(to);
        return false;
      }
      x = std::copysign(largest, x);
    }
    Store(out, static_cast<CS_REAL>(x));
  } else {
    if (!std::isfinite(x) && v.kind == Kind::Exact) {
      failure = Overflow(to);
      return false;
    }
    Store(out, static_cast<CS_FLOAT>(x));
  }
  return true;
}

bool PutDate(Output& out, const Value& v, CS_INT from, Failure& failure) {
  const CS_INT to = out.fmt->datatype;
  CS_INT days = v.days, ticks = v.ticks;
  if (v.kind == Kind::Text) {
    if (!oc::datetime::Parse(v.bytes, days, ticks)) {
      failure = Syntax(to);
      return false;
    }
  } else if (v.kind != Kind::Date) {
    failure = Unsupported(from, to);
    return false;
  }
  if (to == CS_DATETIME_TYPE) {
    Store(out, CS_DATETIME{days, ticks});
    return true;
  }
  // To the minute, half a minute and more rounding up.
  constexpr CS_INT kTicksPerMinute = 60 * oc::datetime::kTicksPerSecond;
  CS_INT minutes = (ticks + kTicksPerMinute / 2) / kTicksPerMinute;
  if (minutes >= 1440) {
    minutes -= 1440;
    ++days;
  }
  if (days < 0 || days > oc::datetime::kLastDay4) {
    failure = Overflow(to);
    return false;
  }
  Store(out, CS_DATETIME4{static_cast<CS_USHORT>(days), static_cast<CS_USHORT>(minutes)});
  return true;
}

bool Convert(const CS_DATAFMT& src, const Value& v, Output& out, Failure& failure) {
  const CS_INT to = out.fmt->datatype;
  const CS_INT from = src.datatype;
  if (IsTextType(to)) {
    TextScratch scratch;
    return PutVariable(out, TextOf(v, scratch), true, v.kind == Kind::Text || v.kind == Kind::Bytes,
                       failure);
  }
  if (IsBinaryType(to)) {
    if (v.kind != Kind::Text) return PutVariable(out, v.bytes, false, true, failure);
    std::string bytes;
    if (!ParseHex(v.bytes, bytes)) {
      failure = Syntax(to);
      return false;
    }
    return PutVariable(out, bytes, false, true, failure);
  }
  if (v.kind == Kind::Bytes) {
    // Bytes become a fixed-length value when they are exactly its size.
    const size_t size = oc::FixedSize(to);
    if (v.bytes.size() != size) {
      failure = Overflow(to);
      return false;
    }
    std::memmove(out.data, v.bytes.data(), size);
    out.written = static_cast<CS_INT>(size);
    return true;
  }
  switch (to) {
    case CS_DATETIME_TYPE:
    case CS_DATETIME4_TYPE:
      return PutDate(out, v, from, failure);
    default:
      break;
  }
  if (v.kind == Kind::Date) {
    failure = Unsupported(from, to);
    return false;
  }
  switch (to) {
    case CS_TINYINT_TYPE:
    case CS_SMALLINT_TYPE:
    case CS_INT_TYPE:
    case CS_LONG_TYPE:
    case CS_BIT_TYPE:
      return PutInteger(out, v, from, failure);
    case CS_MONEY_TYPE:
    case CS_MONEY4_TYPE:
      return PutMoney(out, v, failure);
    case CS_REAL_TYPE:
    case CS_FLOAT_TYPE:
      return PutApprox(out, v, failure);
    default:
      return PutNumeric(out, v, failure);
  }
}

bool ValidType(CS_INT type) { return type >= CS_CHAR_TYPE && type <= CS_BOUNDARY_TYPE; }

// A fixed type converted to itself whose every bit pattern is a value of it
// as it stands (a bit is read as 0 or 1, a numeric by its precision, a
// date-time checked for its range: those take the general way): the
// conversion is a copy. A copy out binds its numbers in their own types,
// so this runs for most of its values.
bool CopiedAsItIs(const CS_DATAFMT& src, const void* data, CS_DATAFMT& dest, void* out, CS_INT& written) {
  if (src.datatype != dest.datatype) return false;
  switch (src.datatype) {
    case CS_TINYINT_TYPE: case CS_SMALLINT_TYPE: case CS_INT_TYPE: case CS_LONG_TYPE:
    case CS_REAL_TYPE: case CS_FLOAT_TYPE: case CS_MONEY_TYPE: case CS_MONEY4_TYPE:
      break;
    default:
      return false;
  }
  const size_t size = oc::FixedSize(src.datatype);
  std::memmove(out, data, size);
  written = static_cast<CS_INT>(size);
  return true;
}

}  // namespace

namespace oc {

size_t FixedSize(CS_INT t) {
  switch (t) {
    case CS_TINYINT_TYPE: return sizeof(CS_TINYINT);
    case CS_SMALLINT_TYPE: return sizeof(CS_SMALLINT);
    case CS_INT_TYPE: return sizeof(CS_INT);
    case CS_LONG_TYPE: return sizeof(CS_LONG);
    case CS_REAL_TYPE: return sizeof(CS_REAL);
    case CS_FLOAT_TYPE: return sizeof(CS_FLOAT);
    case CS_BIT_TYPE: return sizeof(CS_BIT);
    case CS_DATETIME_TYPE: return sizeof(CS_DATETIME);
    case CS_DATETIME4_TYPE: return sizeof(CS_DATETIME4);
    case CS_MONEY_TYPE: return sizeof(CS_MONEY);
    case CS_MONEY4_TYPE: return sizeof(CS_MONEY4);
    case CS_NUMERIC_TYPE:
    case CS_DECIMAL_TYPE: return sizeof(CS_NUMERIC);
  }
  return 0;
}

size_t IntegerText(long long n, char* out) {
  return static_cast<size_t>(std::to_chars(out, out + kTextFormSize, n).ptr - out);
}

// Shortest round-trip digits (64 bytes hold the longest such form).
size_t ApproxText(double x, bool single, char* out) {
  const auto result = single ? std::to_chars(out, out + kTextFormSize, static_cast<float>(x))
                             : std::to_chars(out, out + kTextFormSize, x);
  return static_cast<size_t>(result.ptr - out);
}

namespace {

// What a conversion hands back, from its output and its failure.
ConvertOutcome Outcome(bool done, const Output& out, Failure& failure) {
  ConvertOutcome outcome;
  outcome.done = done;
  outcome.written = out.written;
  outcome.whole = out.whole > out.written ? out.whole : out.written;
  if (!done) {
    outcome.msg = failure.msg;
    outcome.detail = std::move(failure.detail);
  }
  return outcome;
}

}  // namespace

ConvertOutcome PutText(std::string_view text, bool cuttable, CS_DATAFMT& destfmt, void* destdata) {
  Failure failure{Msg::IllegalValue, ""};
  Output out{&destfmt, destdata};
  const bool done = PutVariable(out, text, true, cuttable, failure);
  return Outcome(done, out, failure);
}

ConvertOutcome ConvertValue(const CS_DATAFMT& srcfmt, const void* srcdata, CS_DATAFMT& destfmt,
                            void* destdata) {
  ConvertOutcome outcome;
  if (!ValidType(srcfmt.datatype) || !ValidType(destfmt.datatype)) {
    const bool source = !ValidType(srcfmt.datatype);
    outcome.msg = Msg::IllegalValue;
    outcome.detail = oc::IllegalValueText(source ? srcfmt.datatype : destfmt.datatype,
                                          source ? "srcfmt->datatype" : "destfmt->datatype");
    return outcome;
  }
  Value value;
  Failure failure{Msg::IllegalValue, ""};
  Output out{&destfmt, destdata};
  if (CopiedAsItIs(srcfmt, srcdata, destfmt, destdata, out.written)) return Outcome(true, out, failure);
  const bool done = ReadSource(srcfmt, srcdata, value, failure) && Convert(srcfmt, value, out, failure);
  return Outcome(done, out, failure);
}

}  // namespace oc

extern "C" CS_RETCODE cs_convert(CS_CONTEXT* handle, const CS_DATAFMT* srcfmt,
                                 const CS_VOID* srcdata, CS_DATAFMT* destfmt,
                                 CS_VOID* destdata, CS_INT* outlen) {
  if (outlen) *outlen = 0;
  OC_FAULT_POINT("cs_convert");
  auto context = oc::AcquireContext(handle);
  if (!context) return CS_FAIL;
  const char* missing = !srcfmt     ? "srcfmt"
                        : !srcdata  ? "srcdata"
                        : !destfmt  ? "destfmt"
                        : !destdata ? "destdata"
                                    : nullptr;
  if (missing) {
    oc::ReportCs(context, Msg::NullParameter, "cs_convert", oc::NullParameterText(missing));
    return CS_FAIL;
  }
  if (!ValidType(srcfmt->datatype) || !ValidType(destfmt->datatype)) {
    const bool source = !ValidType(srcfmt->datatype);
    oc::ReportCs(context, Msg::IllegalValue, "cs_convert",
                 oc::IllegalValueText(source ? srcfmt->datatype : destfmt->datatype,
                                      source ? "srcfmt->datatype" : "destfmt->datatype"));
    return CS_FAIL;
  }
  // A fixed-length destination must hold its whole type: a shorter
  // buffer would be written past its end.
  const size_t fixed = oc::FixedSize(destfmt->datatype);
  if (fixed > 0 && destfmt->maxlength > 0 && static_cast<size_t>(destfmt->maxlength) < fixed) {
    oc::ReportCs(context, Msg::IllegalValue, "cs_convert",
                 oc::IllegalValueText(destfmt->maxlength, "destfmt->maxlength") + " A " +
                     TypeName(destfmt->datatype) + " needs " + std::to_string(fixed) + " bytes.");
    return CS_FAIL;
  }
  Value value;
  Failure failure{Msg::IllegalValue, ""};
  Output out{destfmt, destdata};
  const bool done = ReadSource(*srcfmt, srcdata, value, failure) &&
                    Convert(*srcfmt, value, out, failure);
  if (outlen) *outlen = out.written;
  if (done) return CS_SUCCEED;
  oc::ReportCs(context, failure.msg, "cs_convert", failure.detail);
  return CS_FAIL;
}
