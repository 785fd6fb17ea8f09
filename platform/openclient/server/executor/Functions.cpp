// The server's conversions, operators and date functions as SQLite functions.
#include "executor/Functions.h"

#include "catalog/Catalog.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "catalog/Exact.h"

namespace server::executor {

// Builds the message as "#number#text", which ParseFunctionFault splits back apart. For example,
// Fault(ctx, 8152, "String or binary data would be truncated.") raises "#8152#String or binary
// data would be truncated.". The error is always raised here: arithabort and arithignore are not
// consulted.
void Fault(sqlite3_context* ctx, int number, const String& text) {
  const String message = "#" + std::to_string(number) + "#" + text;
  sqlite3_result_error(ctx, message.c_str(), static_cast<int>(message.size()));
}

// An overflow or division by zero: an error, or NULL, as the connection's
// `arithabort` and `arithignore` have it.
void ArithmeticFault(sqlite3_context* ctx, int number, const String& text) {
  // The settings are the user data given to sqlite3_create_function. RegisterFunctions passes
  // nullptr, so on such a connection every arithmetic fault becomes an error.
  auto* settings = static_cast<ArithmeticSettings*>(sqlite3_user_data(ctx));
  if (settings == nullptr || (settings->abort && !settings->ignore)) return Fault(ctx, number, text);
  // With arithignore off, the fault count rises and the first fault is kept for the caller. With
  // arithignore on, the short circuit skips both the count and the record. In either case the
  // result is NULL.
  if (!settings->ignore && settings->faults++ == 0) settings->first = FunctionFault{number, text};
  sqlite3_result_null(ctx);
}

namespace {

namespace tc = catalog;
using catalog::TypeInfo;

// Fetches the text before its byte count so that the count is of the UTF-8 form. Exactly that many
// bytes are copied, and a NULL pointer (an SQL NULL) gives an empty string.
String ArgText(sqlite3_value* v) {
  const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
  return p ? String(p, static_cast<std::size_t>(sqlite3_value_bytes(v))) : String();
}

// Same as ArgText for bytes. A NULL pointer, as SQLite gives for an SQL NULL or an empty blob,
// yields an empty string.
String ArgBlob(sqlite3_value* v) {
  const auto* p = static_cast<const char*>(sqlite3_value_blob(v));
  return p ? String(p, static_cast<std::size_t>(sqlite3_value_bytes(v))) : String();
}

// Strips spaces and tabs from both ends, but no other whitespace. Text made only of blanks becomes
// empty.
String TrimBlanks(const String& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}

// Only trailing spaces go, so trailing tabs stay. Used wherever the server ignores trailing
// blanks: char results, tsql_fits and the LIKE value.
String TrimRightBlanks(String s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Messages quote at most the first 30 bytes of a value.
String Shown(const String& s) { return s.size() > 30 ? s.substr(0, 30) : s; }

// Error 249 is always raised through Fault, so arithabort and arithignore never turn a syntax
// error into NULL.
void SyntaxFault(sqlite3_context* ctx, int from, int to, const String& text) {
  Fault(ctx, 249, "Syntax error during explicit conversion of " + tc::TypeName(from) + " value '" + Shown(text) +
                      "' to a " + tc::TypeName(to) + " field.");
}

// Unlike SyntaxFault, error 247 goes through ArithmeticFault, so the connection's settings may
// turn it into NULL.
void OverflowFault(sqlite3_context* ctx, int from, int to, const String& text) {
  ArithmeticFault(ctx, 247, "Arithmetic overflow during implicit conversion of " + tc::TypeName(from) + " value '" +
                      Shown(text) + "' to a " + tc::TypeName(to) + " field .");
}

// Gives the bounds of tinyint (0..255), smallint and int. Any other code passes, so callers test
// wider limits themselves.
bool IntRange(int code, long double v) {
  switch (code) {
    case tc::tcTinyInt: return v >= 0 && v <= 255;
    case tc::tcSmallInt: return v >= -32768 && v <= 32767;
    case tc::tcInt: return v >= -2147483648.0L && v <= 2147483647.0L;
    default: return true;
  }
}

// A number from text: the whole text (blanks around it aside) must be one.
bool ParseNumber(const String& text, long double& out, bool integerOnly) {
  // Blanks are trimmed first, so " 42 " parses as 42, while "" or "   " fail at once.
  const String t = TrimBlanks(text);
  if (t.empty()) return false;
  const char* begin = t.c_str();
  // A leading '$' is accepted only when decimals are allowed. The integer parse sees it as a
  // non-digit and fails.
  if (!integerOnly && *begin == '$') ++begin;
  char* end = nullptr;
  // errno is cleared because strtoll and strtold set it only on range failure. Without this, a
  // stale ERANGE would reject good input.
  errno = 0;
  if (integerOnly) {
    const long long v = std::strtoll(begin, &end, 10);
    out = static_cast<long double>(v);
  } else {
    out = std::strtold(begin, &end);
  }
  // Success needs at least one character consumed, the whole text consumed and no range error. For
  // example, "12.5" with integerOnly stops at '.' and fails, while the same text without
  // integerOnly gives 12.5.
  return end != begin && *end == '\0' && errno == 0;
}

// Milliseconds since the system clock's epoch. These seed the timestamp counter and give NowStored
// its fraction of a second.
std::int64_t NowTicksMillis() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Formats the current local time as "YYYY-MM-DD hh:mm:ss.mmm", taking the milliseconds from the
// same clock reading as the seconds.
String NowStored() {
  const std::int64_t ms = NowTicksMillis();
  const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm local{};
  localtime_r(&seconds, &local);
  char out[64];
  std::snprintf(out, sizeof out, "%04d-%02d-%02d %02d:%02d:%02d.%03d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(ms % 1000));
  return out;
}

// Date-time text in one of the server's CONVERT styles.
String StyledDateTime(const String& stored, int style) {
  // Text that is not a stored date-time comes back as it is.
  std::int32_t days = 0, ticks = 0;
  if (!tc::StoredToDateTime(stored, days, ticks)) return stored;
  int y = 0, m = 0, d = 0, hh = 0, mi = 0, ss = 0, ms = 0;
  // The calendar fields are read again from the stored text, while days and ticks serve only
  // styles 9 and the default.
  std::sscanf(stored.c_str(), "%4d-%2d-%2d %2d:%2d:%2d.%3d", &y, &m, &d, &hh, &mi, &ss, &ms);
  char out[48];
  // The last two digits of style pick the layout, and 100 or more asks for a four-digit year. For
  // example, style 1 gives mm/dd/yy, and 101 gives mm/dd/yyyy.
  const int s = style % 100;
  const bool four = style >= 100;
  const int yy = four ? y : y % 100;
  const char* yf = four ? "%04d" : "%02d";
  char ys[8];
  std::snprintf(ys, sizeof ys, yf, yy);
  switch (s) {
    case 1: std::snprintf(out, sizeof out, "%02d/%02d/%s", m, d, ys); return out;
    case 2: std::snprintf(out, sizeof out, "%s.%02d.%02d", ys, m, d); return out;
    case 3: std::snprintf(out, sizeof out, "%02d/%02d/%s", d, m, ys); return out;
    case 4: std::snprintf(out, sizeof out, "%02d.%02d.%s", d, m, ys); return out;
    case 5: std::snprintf(out, sizeof out, "%02d-%02d-%s", d, m, ys); return out;
    case 8: std::snprintf(out, sizeof out, "%02d:%02d:%02d", hh, mi, ss); return out;
    // Style 9 and any unlisted style go through tc::DateTimeText; style 9 sets its flag.
    case 9: return tc::DateTimeText(days, ticks, true);
    case 10: std::snprintf(out, sizeof out, "%02d-%02d-%s", m, d, ys); return out;
    case 11: std::snprintf(out, sizeof out, "%s/%02d/%02d", ys, m, d); return out;
    case 12: std::snprintf(out, sizeof out, "%s%02d%02d", ys, m, d); return out;
    default: return tc::DateTimeText(days, ticks);
  }
}

// The exact value of a money or numeric key: at scale 4 for money, at the
// type's scale for numeric; nothing for bytes that are no key.
std::optional<tc::Exact> ExactArgument(sqlite3_value* v, const TypeInfo& type) {
  // A blob that is not a key yields nullopt. Callers turn that into error 249 with empty text.
  return tc::FromKey(sqlite3_value_blob(v), static_cast<std::size_t>(sqlite3_value_bytes(v)),
                     type.IsMoney() ? 4 : type.scale);
}

// The key is a local, so SQLITE_TRANSIENT makes SQLite take its own copy before returning.
void ResultKey(sqlite3_context* ctx, const tc::Exact& v) {
  const tc::ExactKey key = tc::KeyOf(v);
  sqlite3_result_blob(ctx, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
}

// An exact value converted to a number type, with the range checks of
// `to`; `from` names the source in an overflow message (-1: the value is an
// operator's result, whose overflow is 3606).
void ConvertExact(sqlite3_context* ctx, const tc::Exact& value, int from, const TypeInfo& to) {
  const int code = to.code;
  // A source of -1 marks an operator's result and gets 3606. Any other source gets 247, naming
  // shownType and quoting the value's exact text.
  auto overflow = [&](int shownType) {
    if (from == -1) return ArithmeticFault(ctx, 3606, "Arithmetic overflow occurred.");
    OverflowFault(ctx, shownType, code, tc::ExactText(value));
  };
  // Bit is 1 for any nonzero value, whatever its scale.
  if (code == tc::tcBit) return sqlite3_result_int(ctx, value.unscaled != 0);
  // Real goes through float, so the result carries single precision even though SQLite stores a
  // double.
  if (code == tc::tcReal) return sqlite3_result_double(ctx, static_cast<double>(static_cast<float>(tc::ExactToDouble(value))));
  if (code == tc::tcFloat) return sqlite3_result_double(ctx, tc::ExactToDouble(value));
  if (to.IsInteger()) {
    // Integer targets truncate toward zero before the range checks. For example, 300.7 to tinyint
    // becomes 300, which exceeds 255 and overflows.
    const auto whole = tc::Rescale(value, 0, tc::Cut::Truncate);
    if (!whole || whole->unscaled > INT64_MAX || whole->unscaled < INT64_MIN ||
        !IntRange(code, static_cast<long double>(whole->unscaled)))
      return overflow(from == code ? tc::tcInt : from);
    return sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(whole->unscaled));
  }
  if (to.IsMoney()) {
    // Money values are kept as units at scale 4, with money4 limits applied when the target is
    // money4.
    const auto units = tc::MoneyUnits(value, code == tc::tcMoney4);
    if (!units) return overflow(from);
    return ResultKey(ctx, tc::Exact{*units, 4});
  }
  // Numeric is rescaled to the target's scale and must then fit its precision. For example, 123.45
  // needs 5 digits, so numeric(4,2) overflows.
  const auto fitted = tc::Rescale(value, to.scale);
  if (!fitted || !tc::FitsPrecision(*fitted, to.precision)) return overflow(from);
  ResultKey(ctx, *fitted);
}

// tsql_conv(value, code, length, precision, scale, fromCode, fromScale[, style])
void Conv(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  sqlite3_value* v = argv[0];
  const int vt = sqlite3_value_type(v);
  if (vt == SQLITE_NULL) return sqlite3_result_null(ctx);
  const int code = sqlite3_value_int(argv[1]);
  const int length = sqlite3_value_int(argv[2]);
  const int precision = sqlite3_value_int(argv[3]);
  const int scale = sqlite3_value_int(argv[4]);
  const int from = sqlite3_value_int(argv[5]);
  const int fromScale = sqlite3_value_int(argv[6]);
  const int style = argc > 7 ? sqlite3_value_int(argv[7]) : 0;
  // MakeType(from) gets the source's scale set by hand, because a numeric key can only be read at
  // its own scale.
  TypeInfo fromType = tc::MakeType(from);
  fromType.scale = fromScale;
  TypeInfo to = tc::MakeType(code, length, precision, scale);
  // Date-times are stored as text, so TEXT storage counts as a text source only when the declared
  // type is not a date-time.
  const bool fromText = fromType.IsString() || (vt == SQLITE_TEXT && !fromType.IsDateTime());
  const bool fromDate = fromType.IsDateTime();
  // Money and numeric keys are blobs too, which is why the exact-key test comes before this binary
  // one below.
  const bool fromBinary = fromType.IsBinary() || vt == SQLITE_BLOB;

  const bool fromExactType = fromType.IsMoney() || fromType.IsExactDecimal();
  // Every number target (integers, bit, money, numeric, real and float) shares this branch.
  if (to.IsInteger() || to.IsMoney() || to.IsExactDecimal() || code == tc::tcReal || code == tc::tcFloat) {
    // Date-times never convert to numbers; error 529 is raised whatever the settings.
    if (fromDate) return Fault(ctx, 529, "Explicit conversion from datatype '" + tc::TypeName(from) + "' to '" + tc::TypeName(code) + "' is not allowed.");
    // Exact sources (keys, integers, decimal text for an exact target) stay
    // exact; the others are read as a long double.
    std::optional<tc::Exact> exact;
    long double n = 0;
    if (vt == SQLITE_BLOB && fromExactType) {
      exact = ExactArgument(v, fromType);
      // A blob that is not a readable key is reported as a syntax error, quoting empty text.
      if (!exact) return SyntaxFault(ctx, from, code, "");
    } else if (fromBinary) {
      const String bytes = ArgBlob(v);
      // Bytes build up big-endian, and only the low 32 bits, read as a signed int, are kept. For
      // example, 0x0102 gives 258, and 0xFFFFFFFF gives -1.
      std::uint64_t acc = 0;
      for (unsigned char c : bytes) acc = (acc << 8) | c;
      n = static_cast<long double>(static_cast<std::int32_t>(acc));
    } else if (fromText) {
      const String text = ArgText(v);
      if (to.IsMoney() || to.IsExactDecimal()) {
        bool overflow = false;
        // Text for a money or numeric target is parsed exactly at the target scale (4 for money).
        // Too many digits raises 247 instead of falling back to the inexact parse.
        exact = tc::ParseExact(text, to.IsMoney() ? 4 : scale, true, &overflow);
        if (overflow) return OverflowFault(ctx, fromType.IsString() ? tc::tcVarChar : from, code, TrimBlanks(text));
      }
      // When no exact parse was made, a number is required. It must be an integer when the target
      // is an integer type other than bit.
      if (!exact && !ParseNumber(text, n, to.IsInteger() && code != tc::tcBit)) {
        long double any = 0;
        // Text such as '1.5' for an int target is a valid number but not an integer, so the fault
        // names the source type. Other bad text names varchar for non-string sources.
        if (to.IsInteger() && ParseNumber(text, any, false)) return SyntaxFault(ctx, from, code, text);
        return SyntaxFault(ctx, fromType.IsString() ? from : tc::tcVarChar, code, text);
      }
    } else if (vt == SQLITE_INTEGER) {
      // INTEGER storage stays exact. Only REAL storage and binary bytes take the long double path.
      exact = tc::ExactFromInt(sqlite3_value_int64(v));
    } else {
      n = sqlite3_value_double(v);
    }
    // Text sources are named varchar in any overflow message from ConvertExact.
    if (exact) return ConvertExact(ctx, *exact, fromText ? tc::tcVarChar : from, to);
    // NaN yields NULL instead of an error.
    if (std::isnan(static_cast<double>(n))) return sqlite3_result_null(ctx);
    if (code == tc::tcBit) return sqlite3_result_int(ctx, n != 0);
    if (to.IsInteger()) {
      // Truncation is toward zero, so -2.9 becomes -2.
      const long double t = std::trunc(n);
      if (!IntRange(code, t)) {
        if (from == -1) return ArithmeticFault(ctx, 3606, "Arithmetic overflow occurred.");
        // An overflow message quotes the original text for text sources, and the number's float
        // text otherwise.
        const String shown = fromText ? ArgText(v) : tc::FloatText(static_cast<double>(n), false);
        return OverflowFault(ctx, fromText ? tc::tcVarChar : (from == code ? tc::tcInt : from), code, shown);
      }
      return sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(t));
    }
    if (to.IsMoney() || to.IsExactDecimal()) {
      // A long double bound for money or numeric is first made exact at the target scale. Failure
      // there is an overflow, as it is later in ConvertExact.
      const auto approx = tc::ExactFromDouble(static_cast<double>(n), to.IsMoney() ? 4 : scale);
      if (!approx) return OverflowFault(ctx, fromText ? tc::tcVarChar : from, code, tc::FloatText(static_cast<double>(n), false));
      return ConvertExact(ctx, *approx, fromText ? tc::tcVarChar : from, to);
    }
    // Real is rounded through float, as in ConvertExact.
    if (code == tc::tcReal) return sqlite3_result_double(ctx, static_cast<double>(static_cast<float>(n)));
    return sqlite3_result_double(ctx, static_cast<double>(n));
  }

  if (to.IsDateTime()) {
    // Only text and date-time sources may become date-times.
    if (!fromText && !fromDate) return Fault(ctx, 529, "Explicit conversion from datatype '" + tc::TypeName(from) + "' to '" + tc::TypeName(code) + "' is not allowed.");
    const String text = ArgText(v);
    // ParseDateTime returns the stored text form, or nothing for text that is not a date-time.
    auto stored = tc::ParseDateTime(text);
    if (!stored) return SyntaxFault(ctx, fromType.IsString() ? from : tc::tcVarChar, code, text);
    String result = *stored;
    if (code == tc::tcDateTime4) {
      // Rounded to the minute: 29.998 seconds or less down, else up.
      std::int32_t days = 0, ticks = 0;
      tc::StoredToDateTime(result, days, ticks);
      // 18000 ticks make a minute, and adding 8999 rounds in the middle. For example, ticks 99001
      // (5 min 30.003 s) give (99001 + 8999) / 18000 = 6 minutes.
      std::int32_t minutes = (ticks + 300 * 30 - 1) / (300 * 60);
      // Rounding up from the day's last half minute moves to 00:00 of the next day.
      if (minutes >= 1440) minutes -= 1440, ++days;
      result = tc::DateTimeToStored(days, minutes * 300 * 60);
    } else {
      // The server keeps 1/300 seconds: milliseconds round to 0, 3 or 7.
      std::int32_t days = 0, ticks = 0;
      // The round trip through days and ticks is what applies the tick rounding the comment above
      // describes.
      tc::StoredToDateTime(result, days, ticks);
      result = tc::DateTimeToStored(days, ticks);
    }
    return sqlite3_result_text(ctx, result.data(), static_cast<int>(result.size()), SQLITE_TRANSIENT);
  }

  if (to.IsString()) {
    String text;
    // Date-times use the CONVERT style, and style 0 takes the default layout.
    if (fromDate) text = StyledDateTime(ArgText(v), style);
    else if (vt == SQLITE_BLOB && fromExactType) {
      const auto exact = ExactArgument(v, fromType);
      if (!exact) return SyntaxFault(ctx, from, code, "");
      // Money keys print through MoneyText from their scale-4 units, and numeric keys through
      // their exact text.
      text = fromType.IsMoney() ? tc::MoneyText(static_cast<std::int64_t>(exact->unscaled)) : tc::ExactText(*exact);
    } else if (fromBinary && !fromType.IsString()) {
      // Binary becomes lowercase hex, two digits per byte and no prefix. For example, bytes 1F A0
      // give "1fa0".
      static const char hex[] = "0123456789abcdef";
      for (unsigned char c : ArgBlob(v)) text += hex[c >> 4], text += hex[c & 15];
    } else if (vt == SQLITE_INTEGER && !fromType.IsString()) text = std::to_string(sqlite3_value_int64(v));
    else if (vt == SQLITE_FLOAT && !fromType.IsString()) {
      const double d = sqlite3_value_double(v);
      // A money value stored as REAL is rounded to ten-thousandth units before printing.
      if (fromType.IsMoney()) text = tc::MoneyText(static_cast<std::int64_t>(std::llround(d * 10000.0)));
      else if (fromType.IsExactDecimal()) {
        char out[80];
        // A numeric stored as REAL is printed with the declared number of decimals.
        std::snprintf(out, sizeof out, "%.*f", fromScale, d);
        text = out;
      } else if (fromType.IsInteger()) text = std::to_string(static_cast<long long>(d));
      else text = tc::FloatText(d, from == tc::tcReal);
    } else text = ArgText(v);
    // Char results lose their trailing spaces.
    if (code == tc::tcChar) text = TrimRightBlanks(text);
    // Every string type except text is cut to Utf8PrefixLength(text, length) when longer than
    // length bytes.
    if (code != tc::tcText && static_cast<int>(text.size()) > length) text.resize(Utf8PrefixLength(text, static_cast<std::size_t>(length)));
    return sqlite3_result_text(ctx, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  }

  if (to.IsBinary()) {
    String bytes;
    if (fromDate) return Fault(ctx, 529, "Explicit conversion from datatype '" + tc::TypeName(from) + "' to '" + tc::TypeName(code) + "' is not allowed.");
    if (vt == SQLITE_INTEGER) {
      // Integers become the 4 big-endian bytes of their low 32 bits. For example, 258 gives 00 00
      // 01 02.
      const auto x = static_cast<std::uint32_t>(sqlite3_value_int64(v));
      for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>((x >> shift) & 0xff);
    } else if (vt == SQLITE_BLOB) {
      bytes = ArgBlob(v);
    } else {
      bytes = ArgText(v);
    }
    // Every binary type except image is cut to length bytes.
    if (code != tc::tcImage && static_cast<int>(bytes.size()) > length) bytes.resize(static_cast<std::size_t>(length));
    // Fixed binary is also padded with zero bytes to exactly length, while varbinary keeps its
    // shorter size.
    if (code == tc::tcBinary) bytes.resize(static_cast<std::size_t>(length), '\0');
    return sqlite3_result_blob(ctx, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
  }
  // Any other target returns the value unchanged.
  sqlite3_result_value(ctx, v);
}

void Concat(sqlite3_context* ctx, int, sqlite3_value** argv) {
  // The result is NULL only when both sides are NULL; a single NULL counts as empty.
  const bool nullA = sqlite3_value_type(argv[0]) == SQLITE_NULL;
  const bool nullB = sqlite3_value_type(argv[1]) == SQLITE_NULL;
  if (nullA && nullB) return sqlite3_result_null(ctx);
  // If either side is a blob, both are read as bytes and the result is a blob.
  const bool blob = sqlite3_value_type(argv[0]) == SQLITE_BLOB || sqlite3_value_type(argv[1]) == SQLITE_BLOB;
  const String joined = (nullA ? String() : blob ? ArgBlob(argv[0]) : ArgText(argv[0])) +
                        (nullB ? String() : blob ? ArgBlob(argv[1]) : ArgText(argv[1]));
  if (blob) return sqlite3_result_blob(ctx, joined.data(), static_cast<int>(joined.size()), SQLITE_TRANSIENT);
  sqlite3_result_text(ctx, joined.data(), static_cast<int>(joined.size()), SQLITE_TRANSIENT);
}

// tsql_div(a, b, modulo, integer)
void Div(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL)
    return sqlite3_result_null(ctx);
  // The modulo flag picks % or fmod. The integer flag picks 64-bit integer arithmetic over double.
  const bool modulo = sqlite3_value_int(argv[2]) != 0;
  const bool integer = sqlite3_value_int(argv[3]) != 0;
  if (integer) {
    const sqlite3_int64 a = sqlite3_value_int64(argv[0]), b = sqlite3_value_int64(argv[1]);
    if (b == 0) return ArithmeticFault(ctx, 3607, "Divide by zero occurred.");
    // Dividing by -1 is answered without a division: the quotient is the negated dividend, and the
    // remainder is 0.
    if (b == -1) return sqlite3_result_int64(ctx, modulo ? 0 : -a);
    // C++ division truncates toward zero, so 7 / -2 is -3 and -7 % 2 is -1.
    return sqlite3_result_int64(ctx, modulo ? a % b : a / b);
  }
  const double a = sqlite3_value_double(argv[0]), b = sqlite3_value_double(argv[1]);
  if (b == 0) return ArithmeticFault(ctx, 3607, "Divide by zero occurred.");
  // fmod keeps the sign of the dividend, matching the integer remainder's sign.
  sqlite3_result_double(ctx, modulo ? std::fmod(a, b) : a / b);
}

// tsql_fits(value, length): the value, or error 8152 when it holds more
// than `length` bytes (a text's trailing blanks aside).
void Fits(sqlite3_context* ctx, int, sqlite3_value** argv) {
  const int type = sqlite3_value_type(argv[0]);
  const int length = sqlite3_value_int(argv[1]);
  // Only text and blobs are measured. Numbers and NULL pass through unchanged.
  if (type == SQLITE_TEXT || type == SQLITE_BLOB) {
    // Length counts bytes, and a text's trailing spaces are not counted. For example, 'ab   ' fits
    // length 2.
    const String data = type == SQLITE_TEXT ? TrimRightBlanks(ArgText(argv[0])) : ArgBlob(argv[0]);
    if (static_cast<int>(data.size()) > length) return Fault(ctx, 8152, "String or binary data would be truncated.");
  }
  // On success the original value comes back, trailing blanks included.
  sqlite3_result_value(ctx, argv[0]);
}

void Like(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL)
    return sqlite3_result_null(ctx);
  int escape = -1;
  if (argc > 2 && sqlite3_value_type(argv[2]) != SQLITE_NULL) {
    const String e = ArgText(argv[2]);
    // The escape must be exactly one byte, so a multibyte character is refused with error 10707.
    if (e.size() != 1) return Fault(ctx, 10707, "The escape character in a LIKE predicate must be one character.");
    escape = static_cast<unsigned char>(e[0]);
  }
  // The value loses trailing spaces before matching, but the pattern is matched as given.
  sqlite3_result_int(ctx, LikeMatch(TrimRightBlanks(ArgText(argv[0])), ArgText(argv[1]), escape));
}

void GetDate(sqlite3_context* ctx, int, sqlite3_value**) {
  const String now = NowStored();
  std::int32_t days = 0, ticks = 0;
  // The round trip through days and ticks gives the clock reading the server's 1/300-second
  // precision.
  tc::StoredToDateTime(now, days, ticks);
  const String stored = tc::DateTimeToStored(days, ticks);
  sqlite3_result_text(ctx, stored.data(), static_cast<int>(stored.size()), SQLITE_TRANSIENT);
}

// Eight bytes that grow with every change in the process.
void Timestamp(sqlite3_context* ctx, int, sqlite3_value**) {
  // The counter starts at the first call's milliseconds times 1000 and is shared by every
  // connection in the process. The atomic increment gives each call its own value.
  static std::atomic<std::uint64_t> counter{static_cast<std::uint64_t>(NowTicksMillis()) * 1000};
  const std::uint64_t value = ++counter;
  char bytes[8];
  // Bytes are written big-endian so that comparing them as blobs orders them like the counter.
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>((value >> (56 - 8 * i)) & 0xff);
  sqlite3_result_blob(ctx, bytes, 8, SQLITE_TRANSIENT);
}

struct Parts {
  int y, m, d, hh, mi, ss, ms;
  // days and ticks come from tc::StoredToDateTime. The other fields are read back from the text.
  std::int32_t days, ticks;
};

bool Split(sqlite3_value* v, Parts& p) {
  // A NULL date, or text that is not a stored date-time, gives false, and callers then return
  // NULL.
  if (sqlite3_value_type(v) == SQLITE_NULL) return false;
  const String s = ArgText(v);
  // Parts is reset so that any fields sscanf cannot read stay 0.
  p = Parts{};
  if (!tc::StoredToDateTime(s, p.days, p.ticks)) return false;
  std::sscanf(s.c_str(), "%4d-%2d-%2d %2d:%2d:%2d.%3d", &p.y, &p.m, &p.d, &p.hh, &p.mi, &p.ss, &p.ms);
  return true;
}

void DateDiff(sqlite3_context* ctx, int, sqlite3_value** argv) {
  Parts a{}, b{};
  if (!Split(argv[1], a) || !Split(argv[2], b)) return sqlite3_result_null(ctx);
  const String part = ArgText(argv[0]);
  // ta and tb count milliseconds from day zero, for the time-based parts.
  const std::int64_t ta = static_cast<std::int64_t>(a.days) * 86400000 + a.hh * 3600000LL + a.mi * 60000LL + a.ss * 1000LL + a.ms;
  const std::int64_t tb = static_cast<std::int64_t>(b.days) * 86400000 + b.hh * 3600000LL + b.mi * 60000LL + b.ss * 1000LL + b.ms;
  std::int64_t r = 0;
  // Each part counts boundaries crossed, not whole elapsed units. For example, going from a year's
  // last day to the next year's first gives yy 1 but dd 1 too.
  if (part == "yy") r = b.y - a.y;
  else if (part == "qq") r = (b.y * 4 + (b.m - 1) / 3) - (a.y * 4 + (a.m - 1) / 3);
  else if (part == "mm") r = (b.y - a.y) * 12 + b.m - a.m;
  else if (part == "dd" || part == "dy" || part == "dw") r = b.days - a.days;
  else if (part == "wk") r = (b.days + 1 - ((b.days + 1) % 7 + 7) % 7) / 7 - (a.days + 1 - ((a.days + 1) % 7 + 7) % 7) / 7;
  else if (part == "hh") r = tb / 3600000 - ta / 3600000;
  else if (part == "mi") r = tb / 60000 - ta / 60000;
  else if (part == "ss") r = tb / 1000 - ta / 1000;
  else r = tb - ta;
  // Results must fit an int; beyond that error 535 is raised whatever the settings.
  if (r > 2147483647LL || r < -2147483648LL) return Fault(ctx, 535, "Difference of two datetime fields caused overflow at runtime.");
  sqlite3_result_int64(ctx, r);
}

void DateAdd(sqlite3_context* ctx, int, sqlite3_value** argv) {
  Parts p{};
  // A NULL number or an unreadable date gives NULL.
  if (sqlite3_value_type(argv[1]) == SQLITE_NULL || !Split(argv[2], p)) return sqlite3_result_null(ctx);
  const String part = ArgText(argv[0]);
  const auto overflow = [&] { Fault(ctx, 517, "Adding a value to a 'datetime' field caused overflow."); };
  // The number is an int: anything outside its range overflows the date.
  const double given = sqlite3_value_double(argv[1]);
  // Reading the number as a double also rejects NaN, because every comparison with NaN is false.
  if (!(given >= -2147483648.0 && given < 2147483648.0)) return overflow();
  // INTEGER storage is taken exactly, while REAL storage is truncated toward zero.
  const std::int64_t n = sqlite3_value_type(argv[1]) == SQLITE_INTEGER ? sqlite3_value_int64(argv[1])
                                                                      : static_cast<std::int64_t>(given);
  if (n < INT32_MIN || n > INT32_MAX) return overflow();
  std::int64_t days = p.days, ms = p.hh * 3600000LL + p.mi * 60000LL + p.ss * 1000LL + p.ms;
  if (part == "yy" || part == "qq" || part == "mm") {
    const std::int64_t months = part == "yy" ? n * 12 : part == "qq" ? n * 3 : n;
    // Months are counted from year 0, so adding works across year boundaries. For example, month
    // 11 plus 3 lands in month 2 of the next year.
    const std::int64_t total = p.y * 12LL + (p.m - 1) + months;
    // C++ division truncates toward zero, so negative totals take the floor by hand.
    const std::int64_t year = total >= 0 ? total / 12 : -((-total + 11) / 12);  // floor division
    if (year < 1753 || year > 9999) return overflow();
    const int y = static_cast<int>(year), m = static_cast<int>(total - year * 12) + 1;
    static const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    // The day is clamped to the new month's length. For example, day 31 plus one mm in a 30-day
    // month gives day 30, and February gives 29 in leap years.
    const int d = std::min(p.d, lengths[m - 1] + (m == 2 && leap ? 1 : 0));
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", y, m, d);
    auto stored = tc::ParseDateTime(text);
    if (!stored) return overflow();
    std::int32_t nd = 0, nt = 0;
    tc::StoredToDateTime(*stored, nd, nt);
    // Only the day changes; the time of day stays in ms from the original value.
    days = nd;
  } else if (part == "dd" || part == "dy" || part == "dw") days += n;
  else if (part == "wk") days += 7 * n;
  else {
    const std::int64_t unit = part == "hh" ? 3600000 : part == "mi" ? 60000 : part == "ss" ? 1000 : 1;
    ms += n * unit;
    // Whole days spill out of ms with floor division, leaving ms in 0..86399999. For example,
    // 23:00 plus 2 hh gives ms 90000000, which becomes one more day and 3600000.
    days += ms >= 0 ? ms / 86400000 : -((-ms + 86399999) / 86400000);
    ms -= (ms >= 0 ? ms / 86400000 : -((-ms + 86399999) / 86400000)) * 86400000;
  }
  if (days < INT32_MIN || days > INT32_MAX) return overflow();
  // Milliseconds become ticks of 1/300 s, rounded half up. For example, 10 ms gives (3000 + 500) /
  // 1000 = 3 ticks.
  const std::int32_t ticks = static_cast<std::int32_t>((ms * 300 + 500) / 1000);
  const String out = tc::DateTimeToStored(static_cast<std::int32_t>(days), ticks);
  // The text is parsed again, so a date outside the server's range reports overflow.
  if (!tc::ParseDateTime(out)) return overflow();
  sqlite3_result_text(ctx, out.data(), static_cast<int>(out.size()), SQLITE_TRANSIENT);
}

void DatePartFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  static const char* const days[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  static const char* const months[] = {"January", "February", "March", "April", "May", "June", "July",
                                       "August", "September", "October", "November", "December"};
  Parts p{};
  if (!Split(argv[1], p)) return sqlite3_result_null(ctx);
  const String part = ArgText(argv[0]);
  // With the name flag set, dw gives the day's name, mm the month's name, and any other part its
  // number as text.
  const bool name = sqlite3_value_int(argv[2]) != 0;
  // Weekday runs 1 for Sunday to 7 for Saturday.
  const int weekday = static_cast<int>(((p.days + 1) % 7 + 7) % 7) + 1;  // 1900-01-01 was a Monday
  std::int64_t r = 0;
  if (part == "yy") r = p.y;
  else if (part == "qq") r = (p.m - 1) / 3 + 1;
  else if (part == "mm") r = p.m;
  else if (part == "dd") r = p.d;
  else if (part == "dy") {
    std::int32_t jan1 = 0, t = 0;
    tc::StoredToDateTime(std::to_string(p.y) + "-01-01", jan1, t);
    // The day of the year counts from 1, taking January 1 from the same year.
    r = p.days - jan1 + 1;
  } else if (part == "wk") {
    std::int32_t jan1 = 0, t = 0;
    tc::StoredToDateTime(std::to_string(p.y) + "-01-01", jan1, t);
    const int jan1Weekday = static_cast<int>(((jan1 + 1) % 7 + 7) % 7);
    // Week 1 is the one holding January 1, and weeks start on Sunday. For example, if January 1 is
    // a Saturday (weekday 6), the next day gives (1 + 6) / 7 + 1 = 2.
    r = (p.days - jan1 + jan1Weekday) / 7 + 1;
  } else if (part == "dw") r = weekday;
  else if (part == "hh") r = p.hh;
  else if (part == "mi") r = p.mi;
  else if (part == "ss") r = p.ss;
  else r = p.ms;
  if (name) {
    const String text = part == "dw" ? days[weekday - 1] : part == "mm" ? months[p.m - 1] : std::to_string(r);
    return sqlite3_result_text(ctx, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  }
  sqlite3_result_int64(ctx, r);
}

void Right(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) return sqlite3_result_null(ctx);
  const String s = ArgText(argv[0]);
  const sqlite3_int64 n = sqlite3_value_int64(argv[1]);
  // A negative count gives NULL, 0 gives empty text, and a count beyond the length gives the whole
  // string.
  if (n < 0) return sqlite3_result_null(ctx);
  // n characters, not bytes: step back over whole UTF-8 sequences.
  std::size_t from = s.size();
  for (sqlite3_int64 left = n; from > 0 && left > 0; --left) {
    --from;
    while (from > 0 && (static_cast<unsigned char>(s[from]) & 0xC0) == 0x80) --from;
  }
  const String out = s.substr(from);
  sqlite3_result_text(ctx, out.data(), static_cast<int>(out.size()), SQLITE_TRANSIENT);
}

void Replicate(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) return sqlite3_result_null(ctx);
  const String s = ArgText(argv[0]);
  const sqlite3_int64 n = sqlite3_value_int64(argv[1]);
  if (n < 0) return sqlite3_result_null(ctx);
  // The result is a varchar: at most 16384 bytes, as the longest the server keeps.
  String out;
  // Only whole copies are added, while the total stays within 16384 bytes; empty text gives empty
  // output. For example, 'abc' 10000 times stops at 5461 copies, or 16383 bytes.
  while (static_cast<sqlite3_int64>(out.size() / std::max<std::size_t>(1, s.size())) < n && out.size() + s.size() <= 16384 && !s.empty())
    out += s;
  sqlite3_result_text(ctx, out.data(), static_cast<int>(out.size()), SQLITE_TRANSIENT);
}

void Reverse(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
  String s = ArgText(argv[0]);
  // The text is reversed byte by byte.
  s.assign(s.rbegin(), s.rend());
  sqlite3_result_text(ctx, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

void Str(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
  // Width is clamped to 1..255 and decimals to 0..16, which the 320-byte buffer holds.
  const int length = std::max(1, std::min(255, sqlite3_value_int(argv[1])));
  const int decimals = std::max(0, std::min(16, sqlite3_value_int(argv[2])));
  char out[320];
  std::snprintf(out, sizeof out, "%*.*f", length, decimals, sqlite3_value_double(argv[0]));
  String text = out;
  // A number too wide for the width prints as width asterisks. For example, str(12345.6, 3, 0)
  // gives "***".
  if (static_cast<int>(text.size()) > length) text = String(static_cast<std::size_t>(length), '*');
  sqlite3_result_text(ctx, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// stuff(s1, start, length, s2): NULL for a start before 1 or past the end
// and for a negative length; a NULL s2 only deletes.
void Stuff(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL ||
      sqlite3_value_type(argv[2]) == SQLITE_NULL)
    return sqlite3_result_null(ctx);
  const String s = ArgText(argv[0]);
  const sqlite3_int64 start = sqlite3_value_int64(argv[1]);
  const sqlite3_int64 length = sqlite3_value_int64(argv[2]);
  // start and length count characters, not bytes.
  const auto offset = [&s](std::size_t from, sqlite3_int64 chars) {
    // Starting at byte `from`, this steps over `chars` whole UTF-8 characters and stops at the end
    // of the text.
    for (; from < s.size() && chars > 0; --chars)
      for (++from; from < s.size() && (static_cast<unsigned char>(s[from]) & 0xC0) == 0x80;) ++from;
    return from;
  };
  // A start at or past the last character gives NULL, as does a start below 1 or a negative
  // length.
  if (start < 1 || length < 0 || offset(0, start - 1) >= s.size()) return sqlite3_result_null(ctx);
  String insert = sqlite3_value_type(argv[3]) == SQLITE_NULL ? String() : ArgText(argv[3]);
  if (sqlite3_value_type(argv[3]) != SQLITE_NULL && insert.empty()) insert = " ";  // the server's empty string
  const std::size_t from = offset(0, start - 1);
  const std::size_t to = offset(from, length);
  // For example, stuff('abcdef', 2, 3, 'X') cuts bytes 1..4 and gives "aXef". A length past the
  // end deletes to the end.
  String out = s.substr(0, from) + insert + s.substr(to);
  // The result is cut to Utf8PrefixLength(out, 16384).
  out.resize(Utf8PrefixLength(out, 16384));  // the longest varchar the server keeps
  sqlite3_result_text(ctx, out.data(), static_cast<int>(out.size()), SQLITE_TRANSIENT);
}

void HexToInt(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
  String t = TrimBlanks(ArgText(argv[0]));
  if (t.size() >= 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) t = t.substr(2);
  // An optional 0x prefix may be followed by 1 to 8 hex digits. Anything else, including blanks
  // inside the digits, gives NULL.
  if (t.empty() || t.size() > 8 || t.find_first_not_of("0123456789abcdefABCDEF") != String::npos)
    return sqlite3_result_null(ctx);
  const auto value = static_cast<std::uint32_t>(std::strtoul(t.c_str(), nullptr, 16));
  // The 32 bits are read as a signed int. For example, 'FFFFFFFF' gives -1, and '7FFFFFFF' gives
  // 2147483647.
  sqlite3_result_int64(ctx, static_cast<std::int32_t>(value));
}

void IntToHex(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
  char out[16];
  // The low 32 bits print as 8 uppercase hex digits. For example, -1 gives "FFFFFFFF".
  std::snprintf(out, sizeof out, "%08X", static_cast<std::uint32_t>(sqlite3_value_int64(argv[0])));
  sqlite3_result_text(ctx, out, 8, SQLITE_TRANSIENT);
}

// tsql_key(keys, n): the n-th (1-based) name of an index's kept key list
// (catalog::SplitKeys), or NULL when there is none.
void Key(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL)
    return sqlite3_result_null(ctx);
  const std::vector<String> keys = catalog::SplitKeys(ArgText(argv[0]));
  const sqlite3_int64 n = sqlite3_value_int64(argv[1]);
  // n counts from 1, and any n outside 1..count gives NULL.
  if (n < 1 || n > static_cast<sqlite3_int64>(keys.size())) return sqlite3_result_null(ctx);
  const String& key = keys[static_cast<std::size_t>(n - 1)];
  sqlite3_result_text(ctx, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
}

// tsql_keycount(keys): how many names an index's kept key list holds.
void KeyCount(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
  // NULL in gives NULL out; otherwise the result is the count of names catalog::SplitKeys returns.
  sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(catalog::SplitKeys(ArgText(argv[0])).size()));
}

// tsql_keypos(keys, name): the place of a column in an index's kept key
// list, 0 for the first, or NULL when it is not a key column.
void KeyPosition(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL)
    return sqlite3_result_null(ctx);
  const std::vector<String> keys = catalog::SplitKeys(ArgText(argv[0]));
  // The first equal name wins, compared byte for byte.
  const auto found = std::find(keys.begin(), keys.end(), ArgText(argv[1]));
  if (found == keys.end()) return sqlite3_result_null(ctx);
  sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(found - keys.begin()));
}

bool ClassMatch(std::string_view pattern, std::size_t& p, unsigned char c, bool& ok) {
  // p is just after '['; on return p is after ']'.
  bool negate = false, matched = false;
  // A '^' right after '[' negates the class.
  if (p < pattern.size() && pattern[p] == '^') negate = true, ++p;
  const std::size_t start = p;
  // A ']' in the first position is a member, not the end. For example, []a] holds ']' and 'a'.
  while (p < pattern.size() && (pattern[p] != ']' || p == start)) {
    const unsigned char lo = static_cast<unsigned char>(pattern[p]);
    // "x-y" is a range unless ']' follows the '-', so [a-] holds 'a' and '-'. Bytes compare as
    // unsigned.
    if (p + 2 < pattern.size() && pattern[p + 1] == '-' && pattern[p + 2] != ']') {
      const unsigned char hi = static_cast<unsigned char>(pattern[p + 2]);
      matched = matched || (c >= lo && c <= hi);
      p += 3;
    } else {
      matched = matched || c == lo;
      ++p;
    }
  }
  // With no closing ']', ok is false and the caller treats the '[' as itself.
  if (p >= pattern.size()) return ok = false;
  ++p;
  ok = true;
  return negate ? !matched : matched;
}

bool LikeAt(std::string_view v, std::size_t i, std::string_view pattern, std::size_t p, int escape, int depth) {
  // Beyond 64 nested '%' searches, the match fails instead of recursing further.
  if (depth > 64) return false;
  while (p < pattern.size()) {
    const char pc = pattern[p];
    // The escape makes the next pattern byte literal. An escape at the pattern's end is matched as
    // an ordinary byte.
    if (escape >= 0 && static_cast<unsigned char>(pc) == escape && p + 1 < pattern.size()) {
      if (i >= v.size() || v[i] != pattern[p + 1]) return false;
      ++i, p += 2;
    } else if (pc == '%') {
      while (p < pattern.size() && pattern[p] == '%') ++p;
      // A run of '%' collapses into one. A trailing run matches the rest of the value.
      if (p == pattern.size()) return true;
      // Each split point, the value's end included, is tried until the rest of the pattern
      // matches.
      for (std::size_t k = i; k <= v.size(); ++k)
        if (LikeAt(v, k, pattern, p, escape, depth + 1)) return true;
      return false;
    } else if (pc == '_') {
      // '_' consumes exactly one byte.
      if (i >= v.size()) return false;
      ++i, ++p;
    } else if (pc == '[') {
      if (i >= v.size()) return false;
      std::size_t q = p + 1;
      bool ok = false;
      const bool m = ClassMatch(pattern, q, static_cast<unsigned char>(v[i]), ok);
      if (!ok) {  // an unclosed '[' is itself
        if (v[i] != '[') return false;
        ++i, ++p;
        continue;
      }
      if (!m) return false;
      ++i, p = q;
    } else {
      if (i >= v.size() || v[i] != pc) return false;
      ++i, ++p;
    }
  }
  // The match succeeds only when the whole value is used up.
  return i == v.size();
}

}  // namespace

bool LikeMatch(std::string_view value, std::string_view pattern, int escape) {
  // Matching starts at the beginning of both value and pattern, at depth 0.
  return LikeAt(value, 0, pattern, 0, escape, 0);
}

std::optional<FunctionFault> ParseFunctionFault(const char* message) {
  // Only messages of the form "#number#text", as Fault builds them, are parsed. Any other message
  // gives nullopt.
  if (message == nullptr || message[0] != '#') return std::nullopt;
  const char* second = std::strchr(message + 1, '#');
  if (second == nullptr) return std::nullopt;
  FunctionFault f;
  // atoi stops at the second '#'. For example, "#3606#Arithmetic overflow occurred." gives number
  // 3606 and that text.
  f.number = std::atoi(message + 1);
  f.text = second + 1;
  return f;
}

void RegisterFunctions(sqlite3* db) {
  sqlite3_stmt* probe = nullptr;
  // If a statement naming tsql_fits prepares, the functions are already there and nothing is
  // registered again. Otherwise they are registered with null settings, so every arithmetic fault
  // raises an error.
  const bool present = sqlite3_prepare_v2(db, "SELECT tsql_fits(1, 1)", -1, &probe, nullptr) == SQLITE_OK;
  sqlite3_finalize(probe);
  if (!present) RegisterConnectionFunctions(db, nullptr);
}

void RegisterConnectionFunctions(sqlite3* db, ArithmeticSettings* settings) {
  // tsql_getdate and tsql_timestamp lack SQLITE_DETERMINISTIC, so SQLite does not fold repeated
  // calls into one value.
  const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
  struct Entry {
    const char* name;
    int args;
    void (*fn)(sqlite3_context*, int, sqlite3_value**);
    bool deterministic;
  };
  // tsql_conv and tsql_like are registered once for each argument count they accept. SQLite picks
  // the entry by how many arguments a call passes.
  const Entry entries[] = {
      {"tsql_conv", 7, Conv, true},        {"tsql_conv", 8, Conv, true},
      {"tsql_concat", 2, Concat, true},    {"tsql_div", 4, Div, true},
      {"tsql_like", 2, Like, true},        {"tsql_like", 3, Like, true},
      {"tsql_getdate", 0, GetDate, false}, {"tsql_timestamp", 0, Timestamp, false},
      {"tsql_datediff", 3, DateDiff, true}, {"tsql_dateadd", 3, DateAdd, true},
      {"tsql_datepart", 3, DatePartFn, true}, {"tsql_right", 2, Right, true},
      {"tsql_replicate", 2, Replicate, true}, {"tsql_reverse", 1, Reverse, true},
      {"tsql_str", 3, Str, true},          {"tsql_stuff", 4, Stuff, true},
      {"tsql_hextoint", 1, HexToInt, true}, {"tsql_inttohex", 1, IntToHex, true},
      {"tsql_key", 2, Key, true},          {"tsql_fits", 2, Fits, true},
      {"tsql_keycount", 1, KeyCount, true}, {"tsql_keypos", 2, KeyPosition, true},
  };
  // Every function gets the same settings pointer as user data, which ArithmeticFault reads.
  for (const auto& e : entries)
    sqlite3_create_function(db, e.name, e.args, e.deterministic ? flags : SQLITE_UTF8, settings, e.fn, nullptr, nullptr);
  // The exact-type functions share the same settings, so their overflows follow the same
  // arithabort and arithignore handling.
  RegisterExactFunctions(db, settings);
}

}  // namespace server::executor
