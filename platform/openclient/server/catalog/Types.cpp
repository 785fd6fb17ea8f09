// Datatype names and lengths, date-time parsing and the server's text forms.
#include "catalog/Types.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace server::catalog {
namespace {

// One row of BuiltIns: the declared name, the client datatype code, the fixed byte length (0 when
// the declaration supplies it) and the systypes number. Several names share a code ("int" and
// "integer", "varchar", "sysname" and "nvarchar"), so a lookup by code finds the first row with
// that code.
struct TypeEntry {
  const char* name;
  int code;
  int length;    // fixed length; 0 when the declaration gives it
  int usertype;
};

// The built-in names the parser lets through, with their systypes numbers.
const TypeEntry BuiltIns[] = {
    {"char", tcChar, 0, 1},           {"varchar", tcVarChar, 0, 2},
    {"binary", tcBinary, 0, 3},       {"varbinary", tcVarBinary, 0, 4},
    {"tinyint", tcTinyInt, 1, 5},     {"smallint", tcSmallInt, 2, 6},
    {"int", tcInt, 4, 7},             {"integer", tcInt, 4, 7},
    {"float", tcFloat, 8, 8},         {"double precision", tcFloat, 8, 8},
    {"numeric", tcNumeric, 0, 10},    {"money", tcMoney, 8, 11},
    {"datetime", tcDateTime, 8, 12},  {"bit", tcBit, 1, 16},
    {"text", tcText, 16, 19},         {"image", tcImage, 16, 20},
    {"smallmoney", tcMoney4, 4, 21},  {"smalldatetime", tcDateTime4, 4, 22},
    {"real", tcReal, 4, 23},          {"decimal", tcDecimal, 0, 26},
    {"dec", tcDecimal, 0, 26},        {"timestamp", tcVarBinary, 8, 80},
    {"sysname", tcVarChar, 30, 18},   {"nchar", tcChar, 0, 24},
    {"nvarchar", tcVarChar, 0, 25},   {"character", tcChar, 0, 1},
};

// Lower-case, because ParseDateTime lowers each word and compares only its first three letters
// against these, so "april" and "APR" both give month 4.
const char* const MonthNames[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                  "jul", "aug", "sep", "oct", "nov", "dec"};
// The month names written by DateTimeText, indexed by month minus one.
const char* const MonthShow[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Days from 1900-01-01 to y-m-d (proleptic Gregorian).
std::int64_t DaysFromCivil(int y, int m, int d) {
  // Counts years from March, so February's leap day is the last day of a year. Trace for
  // 1900-01-01: y becomes 1899, era 4, yoe 299, doy 306, doe 109513; 4*146097 + 109513 - 719468 +
  // 25567 gives 0.
  y -= m <= 2;
  // Rounds the era toward minus infinity, so years before 0 fall into the era below rather than
  // era 0.
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // Days since 1970-01-01, plus the 25567 days from 1900-01-01 to then.
  return static_cast<std::int64_t>(era) * 146097 + doe - 719468 + 25567;
}

// The inverse of DaysFromCivil: day 0 gives 1900-01-01. The offset turns a count from 1900-01-01
// into a count from 0000-03-01, and m always comes out between 1 and 12.
void CivilFromDays(std::int64_t z, int& y, int& m, int& d) {
  z += 719468 - 25567;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int doe = static_cast<int>(z - era * 146097);
  const int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp + (mp < 10 ? 3 : -9);
  y = static_cast<int>(yoe + era * 400) + (m <= 2);
}

// Accepts only years 1753 to 9999. Leap years follow the Gregorian rule, so 2000-02-29 passes and
// 1900-02-29 fails.
bool ValidDate(int y, int m, int d) {
  static const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (y < 1753 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return d <= lengths[m - 1] + (m == 2 && leap ? 1 : 0);
}

// Takes the digit count as typed, not the value's size. "97" gives 1997 and "49" gives 2049, while
// "0097" (four digits) stays year 97 and is then refused by ValidDate.
int FullYear(int y, std::size_t digits) {
  if (digits > 2) return y;
  return y < 50 ? 2000 + y : 1900 + y;
}

// The parts of a date-time text: numbers with the separator after each,
// month names, and the time part.
struct Scan {
  // The digit count of each number picks its role in ParseDateTime. A four-digit first number is
  // the year, and a lone number of 8, 6 or 4 digits is read as yyyymmdd, yymmdd or yyyy.
  std::vector<std::pair<int, std::size_t>> numbers;  // value, digit count
  std::vector<char> separators;
  int month = 0;
  std::size_t monthAt = 0;  // how many numbers came before the month name
  bool hasTime = false;
  int hour = 0, minute = 0, second = 0, millis = 0;
};

// Leaves p just past the time and its AM/PM. It returns false on a missing number after a ':' or
// '.', or on any field out of range.
bool ScanTime(std::string_view t, std::size_t& p, Scan& s) {
  // hh:mm[:ss[:mmm|.fff]] [AM|PM] or hh AM|PM; p is at the first digit.
  auto number = [&](int& value, std::size_t& digits) {
    value = 0;
    digits = 0;
    // Each number is capped at 9 digits, so int cannot overflow. Any further digits are left for
    // the caller, which then fails on the stray text.
    while (p < t.size() && std::isdigit(static_cast<unsigned char>(t[p])) && digits < 9) {
      value = value * 10 + (t[p++] - '0');
      ++digits;
    }
    return digits > 0;
  };
  // Shared by every field. Only the fraction reads it back, to scale its value to thousandths.
  std::size_t digits = 0;
  if (!number(s.hour, digits)) return false;
  if (p < t.size() && t[p] == ':') {
    ++p;
    if (!number(s.minute, digits)) return false;
    if (p < t.size() && t[p] == ':') {
      ++p;
      if (!number(s.second, digits)) return false;
      if (p < t.size() && (t[p] == ':' || t[p] == '.')) {
        // After '.' the digits are a decimal fraction, so ".5" is 500 ms and ".12345" is 123 ms.
        // After ':' they are milliseconds as written, so ":5" is 5 ms.
        const bool fraction = t[p] == '.';
        ++p;
        int v = 0;
        if (!number(v, digits)) return false;
        if (fraction) {
          while (digits < 3) v *= 10, ++digits;
          while (digits > 3) v /= 10, --digits;
        }
        s.millis = v;
      }
    }
  }
  while (p < t.size() && t[p] == ' ') ++p;
  // Needs two characters, so a lone trailing "A" or "P" is not taken as a marker and stays in the
  // text for the caller.
  if (p + 1 < t.size() && (t[p] == 'a' || t[p] == 'A' || t[p] == 'p' || t[p] == 'P') &&
      (t[p + 1] == 'm' || t[p + 1] == 'M')) {
    const bool pm = t[p] == 'p' || t[p] == 'P';
    // With AM/PM the hour must be 1 to 12. 12AM becomes 0, 12PM becomes 12, and 1PM becomes 13.
    if (s.hour < 1 || s.hour > 12) return false;
    if (s.hour == 12) s.hour = 0;
    if (pm) s.hour += 12;
    p += 2;
  }
  s.hasTime = true;
  // hasTime is set even on a range failure, but the false return makes ParseDateTime give up
  // anyway.
  return s.hour < 24 && s.minute < 60 && s.second < 60 && s.millis < 1000;
}

// True when the digits at p begin a time (a ':' follows them, or AM/PM).
bool TimeAhead(std::string_view t, std::size_t p) {
  while (p < t.size() && std::isdigit(static_cast<unsigned char>(t[p]))) ++p;
  // "10:23" is a time, and so are "10PM" and "10 pm". "15 Apr" is not, because 'p' follows the
  // 'A', not 'm'.
  if (p < t.size() && t[p] == ':') return true;
  while (p < t.size() && t[p] == ' ') ++p;
  return p + 1 < t.size() && std::tolower(static_cast<unsigned char>(t[p + 1])) == 'm' &&
         (std::tolower(static_cast<unsigned char>(t[p])) == 'a' ||
          std::tolower(static_cast<unsigned char>(t[p])) == 'p');
}

}  // namespace

// Codes with no case here, such as 2 or 3, give "UNKNOWN".
String TypeName(int code) {
  switch (code) {
    case tcChar: return "CHAR";
    case tcBinary: return "BINARY";
    case tcText: return "TEXT";
    case tcImage: return "IMAGE";
    case tcTinyInt: return "TINYINT";
    case tcSmallInt: return "SMALLINT";
    case tcInt: return "INT";
    case tcReal: return "REAL";
    case tcFloat: return "FLOAT";
    case tcBit: return "BIT";
    case tcDateTime: return "DATETIME";
    case tcDateTime4: return "SMALLDATETIME";
    case tcMoney: return "MONEY";
    case tcMoney4: return "SMALLMONEY";
    case tcNumeric: return "NUMERIC";
    case tcDecimal: return "DECIMAL";
    case tcVarChar: return "VARCHAR";
    case tcVarBinary: return "VARBINARY";
    default: return "UNKNOWN";
  }
}

// Takes usertype and natural length from the first BuiltIns row with this code, so tcVarChar gets
// "varchar"'s usertype 2. A code with no row keeps TypeInfo's defaults (length 4, usertype 7).
TypeInfo MakeType(int code, int length, int precision, int scale) {
  TypeInfo t;
  t.code = code;
  for (const auto& e : BuiltIns)
    if (e.code == code) {
      t.usertype = e.usertype;
      t.length = e.length;
      break;
    }
  if (length > 0) t.length = length;
  t.precision = precision;
  t.scale = scale;
  // Numeric and decimal ignore `length`. Precision 0 becomes 18, giving (19)/2+1 = 10 bytes;
  // numeric(10,2) gets 11/2+1 = 6 bytes.
  if (code == tcNumeric || code == tcDecimal) {
    if (t.precision == 0) t.precision = 18;
    t.length = (t.precision + 1) / 2 + 1;  // digits in bytes, plus the sign
  }
  return t;
}

std::optional<TypeInfo> TypeFromDeclaration(const String& name, std::optional<int> length,
                                            std::optional<int> scale, String& error) {
  // Names match exactly and with case, so "INT" is not found here. An unknown name returns nothing
  // and leaves `error` untouched, which is how callers tell it from a range error.
  for (const auto& e : BuiltIns) {
    if (name != e.name) continue;
    TypeInfo t;
    t.code = e.code;
    t.usertype = e.usertype;
    t.length = e.length;
    t.timestamp = e.usertype == 80;
    if (e.code == tcNumeric || e.code == tcDecimal) {
      // For numeric and decimal the first number is the precision: numeric(10,2) gives p 10 and s
      // 2, and a bare "numeric" gives 18 and 0.
      const int p = length.value_or(18);
      const int s = scale.value_or(0);
      if (p < 1 || p > 38 || s < 0 || s > p) {
        error = "The precision or scale of type '" + name + "' is out of range.";
        return std::nullopt;
      }
      t = MakeType(e.code, 0, p, s);
      // MakeType set the usertype of the first row with this code; this puts back the one of the
      // declared name.
      t.usertype = e.usertype;
    } else if (e.length == 0) {
      // Char, varchar, binary, varbinary, nchar, nvarchar and character without a length get
      // length 1, so "char" is char(1).
      const int n = length.value_or(1);
      if (n < 1 || n > 16384) {
        error = "The length of type '" + name + "' must be between 1 and 16384.";
        return std::nullopt;
      }
      t.length = n;
    } else if (e.code == tcFloat && length) {
      // float(p): up to 15 digits of precision is a real.
      if (*length < 1 || *length > 48) {
        error = "The precision of type 'float' is out of range.";
        return std::nullopt;
      }
      // float(1) to float(15) become real (code 9, length 4, usertype 23). float(16) to float(48),
      // and float without a length, keep the 8-byte float.
      if (*length <= 15) t = MakeType(tcReal);
    }
    return t;
  }
  return std::nullopt;
}

// Worked trace for "Apr 15 1997 10:23PM": the word gives month 4. Neither "15" nor "1997" is
// followed by ':' or AM/PM, so both become numbers. "10:23PM" goes to ScanTime and gives hour 22.
// With a month and two numbers, the first has 2 digits, so d = 15 and y = 1997. The result is
// "1997-04-15 22:23:00.000".
std::optional<String> ParseDateTime(std::string_view t) {
  Scan s;
  std::size_t p = 0;
  while (p < t.size()) {
    const unsigned char c = static_cast<unsigned char>(t[p]);
    if (c == ' ' || c == ',' || c == '\t') {
      ++p;
    } else if (std::isdigit(c)) {
      // Only the first time-shaped group is read as a time. After that, digits are plain numbers,
      // and a second ':' hits the final else and fails.
      if (TimeAhead(t, p) && !s.hasTime) {
        if (!ScanTime(t, p, s)) return std::nullopt;
        continue;
      }
      int value = 0;
      std::size_t digits = 0;
      while (p < t.size() && std::isdigit(static_cast<unsigned char>(t[p]))) {
        // Eight digits is the longest form (yyyymmdd), and the cap keeps value within int.
        if (++digits > 8) return std::nullopt;
        value = value * 10 + (t[p++] - '0');
      }
      s.numbers.emplace_back(value, digits);
      // A '/', '-' or '.' right after the number is consumed and recorded. Anything else is
      // recorded as ' ' and left in place.
      s.separators.push_back(p < t.size() && (t[p] == '/' || t[p] == '-' || t[p] == '.') ? t[p++] : ' ');
    } else if (std::isalpha(c)) {
      std::size_t q = p;
      while (q < t.size() && std::isalpha(static_cast<unsigned char>(t[q]))) ++q;
      String word(t.substr(p, q - p));
      for (auto& ch : word) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      int found = 0;
      for (int m = 0; m < 12 && word.size() >= 3; ++m)
        if (String(MonthNames[m]) == word.substr(0, 3)) found = m + 1;
      // Fails on any word that is not a month (fewer than three letters never matches), on a
      // second month name, and on an AM/PM not attached to a time.
      if (found == 0 || s.month != 0) return std::nullopt;
      s.month = found;
      s.monthAt = s.numbers.size();
      p = q;
      // Lets "15-Apr-1997" through: the separator after the month name is skipped.
      if (p < t.size() && (t[p] == '-' || t[p] == '/' || t[p] == '.')) ++p;
    } else {
      return std::nullopt;
    }
  }
  // The defaults make time-only text such as "10:23PM" fall on 1900-01-01.
  int y = 1900, m = 1, d = 1;
  const auto& n = s.numbers;
  if (s.month != 0) {
    m = s.month;
    if (n.size() == 2) {
      // Apr 15 1997, 15 Apr 1997, 1997 Apr 15: a four-digit number is the year.
      if (n[0].second == 4) y = n[0].first, d = n[1].first;
      else d = n[0].first, y = FullYear(n[1].first, n[1].second);
    } else if (n.size() == 1) {
      // A month with one number has day 1.
      y = FullYear(n[0].first, n[0].second);  // April 1997
    } else if (!n.empty()) {
      // A month name with three or more numbers fails.
      return std::nullopt;
    }
  } else if (n.size() == 3) {
    // With no month name, three numbers are y/m/d when the first has four digits. Otherwise they
    // are m/d/y: "4/15/97" gives April 15 1997, and "15/4/97" fails ValidDate on month 15.
    if (n[0].second == 4) y = n[0].first, m = n[1].first, d = n[2].first;  // 1999/12/29
    else m = n[0].first, d = n[1].first, y = FullYear(n[2].first, n[2].second);  // mdy
  } else if (n.size() == 1) {
    // "19991229" and "991229" both give 1999-12-29. "1999" gives 1999-01-01, and any other digit
    // count fails.
    const int v = n[0].first;
    if (n[0].second == 8) y = v / 10000, m = v / 100 % 100, d = v % 100;
    else if (n[0].second == 6) y = FullYear(v / 10000, 2), m = v / 100 % 100, d = v % 100;
    else if (n[0].second == 4) y = v;
    else return std::nullopt;
  } else if (!n.empty()) {
    // Two numbers without a month name are ambiguous and fail.
    return std::nullopt;
  } else if (!s.hasTime) {
    // Empty or all-blank text fails. Text with only a time keeps the 1900-01-01 default.
    return std::nullopt;
  }
  // Only the date is checked here, because ScanTime already range-checked the time.
  if (!ValidDate(y, m, d)) return std::nullopt;
  char out[40];
  std::snprintf(out, sizeof out, "%04d-%02d-%02d %02d:%02d:%02d.%03d", y, m, d, s.hour, s.minute,
                s.second, s.millis);
  return String(out);
}

// Reads the fields by fixed position: year 0-3, month 5-6, day 8-9, then hour 11, minute 14,
// second 17 and milliseconds 20. Text shorter than 19 characters is midnight, and from 19 to 22
// characters has no milliseconds. Example: 10:23:05.123 gives 37385*300 = 11215500 plus
// (123*300+500)/1000 = 37, so ticks are 11215537.
bool StoredToDateTime(std::string_view stored, std::int32_t& days, std::int32_t& ticks) {
  // "YYYY-MM-DD[ HH:MM:SS[.mmm]]", read by hand: this runs for every
  // date-time value of every row handed out.
  auto digits = [&](std::size_t at, std::size_t n, int& out) {
    // Fails when the text is too short for the field.
    if (at + n > stored.size()) return false;
    int v = 0;
    for (std::size_t k = at; k < at + n; ++k) {
      const char c = stored[k];
      if (c < '0' || c > '9') return false;
      v = v * 10 + (c - '0');
    }
    out = v;
    return true;
  };
  int y, mo, d, h = 0, mi = 0, se = 0, ms = 0;
  if (!digits(0, 4, y) || stored.size() < 10 || stored[4] != '-' || !digits(5, 2, mo) || stored[7] != '-' ||
      !digits(8, 2, d) || !ValidDate(y, mo, d))
    return false;
  if (stored.size() >= 19) {
    if (!digits(11, 2, h) || !digits(14, 2, mi) || !digits(17, 2, se)) return false;
    if (stored.size() >= 23 && !digits(20, 3, ms)) return false;
  }
  days = static_cast<std::int32_t>(DaysFromCivil(y, mo, d));
  // Milliseconds round to the nearest 1/300-second tick.
  ticks = static_cast<std::int32_t>((h * 3600 + mi * 60 + se) * 300 + (ms * 300 + 500) / 1000);
  return true;
}

// Returns the text's length. The fast path always writes 23 characters, and the snprintf path is
// clamped to 39.
std::size_t WriteStoredDateTime(std::int32_t days, std::int32_t ticks, char (&out)[StoredDateTimeRoom]) {
  int y, m, d;
  CivilFromDays(days, y, m, d);
  const int seconds = ticks / 300;
  // Rounds ticks back to milliseconds: 37 ticks gives (37000+150)/300 = 123, so the stored text
  // round-trips through StoredToDateTime.
  const int ms = ((ticks % 300) * 1000 + 150) / 300;
  const int hour = seconds / 3600;
  // Years outside 0..9999, negative ticks or hours above 99 cannot be written as two-digit pairs,
  // so snprintf writes them instead.
  if (y < 0 || y > 9999 || ticks < 0 || hour > 99 || ms > 999) {
    const int n = std::snprintf(out, sizeof out, "%04d-%02d-%02d %02d:%02d:%02d.%03d", y, m, d, hour,
                                seconds / 60 % 60, seconds % 60, ms);
    return std::min(static_cast<std::size_t>(std::max(n, 0)), sizeof out - 1);
  }
  // Written by hand in the usual range, two digits at a time: a bulk copy
  // stores every row's date-times through here.
  static constexpr auto pairs = [] {
    // Entry 2*v and 2*v+1 hold the two digits of v, for v from 0 to 99.
    std::array<char, 200> table{};
    for (int i = 0; i < 100; ++i) {
      table[2 * i] = static_cast<char>('0' + i / 10);
      table[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return table;
  }();
  auto two = [](char* at, int value) { std::memcpy(at, &pairs[static_cast<std::size_t>(2 * value)], 2); };
  // Lays down the separators, so only the digits are written below. 24 bytes includes the
  // terminator, but 23 is returned.
  std::memcpy(out, "0000-00-00 00:00:00.000", 24);
  two(out, y / 100);
  two(out + 2, y % 100);
  two(out + 5, m);
  two(out + 8, d);
  two(out + 11, hour);
  two(out + 14, seconds / 60 % 60);
  two(out + 17, seconds % 60);
  // The hundreds digit of milliseconds stands alone, and the last two come from the pair table.
  out[20] = static_cast<char>('0' + ms / 100);
  two(out + 21, ms % 100);
  return 23;
}

String DateTimeToStored(std::int32_t days, std::int32_t ticks) {
  char out[StoredDateTimeRoom];
  // Sized to the returned length, because `out` is not zero-terminated.
  return String(out, WriteStoredDateTime(days, ticks, out));
}

// Example: 1997-04-05 at 09:05 gives "Apr  5 1997  9:05AM". Day and hour are padded with a blank,
// minutes with '0'. The long form is at most 26 characters, which fits in `out`.
String DateTimeText(std::int32_t days, std::int32_t ticks, bool longForm) {
  // Written by hand rather than with snprintf: every row's value passes here.
  int y, m, d;
  CivilFromDays(days, y, m, d);
  const int seconds = ticks / 300;
  const int ms = ((ticks % 300) * 1000 + 150) / 300;
  int hour = seconds / 3600;
  // Midnight becomes 12AM, 12:xx is 12PM, and 13:xx is 1PM.
  const bool pm = hour >= 12;
  hour %= 12;
  if (hour == 0) hour = 12;
  char out[32];
  char* p = out;
  auto two = [&](int v, char pad) {
    *p++ = v >= 10 ? static_cast<char>('0' + v / 10) : pad;
    *p++ = static_cast<char>('0' + v % 10);
  };
  for (const char* c = MonthShow[m - 1]; *c; ++c) *p++ = *c;
  *p++ = ' ';
  two(d, ' ');
  *p++ = ' ';
  two(y / 100, '0');
  two(y % 100, '0');
  *p++ = ' ';
  two(hour, ' ');
  *p++ = ':';
  two(seconds / 60 % 60, '0');
  if (longForm) {
    *p++ = ':';
    two(seconds % 60, '0');
    *p++ = ':';
    *p++ = static_cast<char>('0' + ms / 100);
    two(ms % 100, '0');
  }
  *p++ = pm ? 'P' : 'A';
  *p++ = 'M';
  return String(out, static_cast<std::size_t>(p - out));
}

String MoneyText(std::int64_t units, int decimals) {
  const bool negative = units < 0;
  // Negates in unsigned arithmetic, so the smallest int64 has a magnitude too.
  std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(units) : static_cast<std::uint64_t>(units);
  // Two decimals round half up from the 1/10000 units: 123456 (12.3456) becomes 1235, so the text
  // is "12.35".
  if (decimals == 2) magnitude = (magnitude + 50) / 100;
  // Any `decimals` other than 2 writes all four stored decimals.
  std::uint64_t scale = decimals == 2 ? 100 : 10000;
  String frac = std::to_string(magnitude % scale);
  while (static_cast<int>(frac.size()) < decimals) frac.insert(frac.begin(), '0');
  return String(negative ? "-" : "") + std::to_string(magnitude / scale) + "." + frac;
}

String FloatText(double value, bool real) {
  // As "%.17g" (real "%.9g") gives it, without the cost of a format string.
  char out[40];
  // `general` format with an explicit precision matches printf's %g. The 40 bytes cover the
  // longest 17-digit text with its exponent.
  const auto r = std::to_chars(out, out + sizeof out, value, std::chars_format::general, real ? 9 : 17);
  return String(out, r.ptr);
}

String ValueText(const Value& v, const TypeInfo& type) {
  static const char hex[] = "0123456789abcdef";
  switch (v.kind) {
    // NULL becomes empty text.
    case Value::Kind::Null: return String();
    case Value::Kind::Int: return std::to_string(v.i);
    case Value::Kind::Float: return FloatText(v.f, type.code == tcReal);
    // Money always uses MoneyText's default of two decimals.
    case Value::Kind::Money: return MoneyText(v.i);
    case Value::Kind::Numeric:
    case Value::Kind::Text: return v.s;
    // Date-times use the short form, without seconds.
    case Value::Kind::DateTime: return DateTimeText(v.days, v.ticks);
    // Each byte becomes two lower-case hex digits, with no prefix: bytes 0x0a 0xff give "0aff".
    case Value::Kind::Binary: {
      String out;
      out.reserve(v.s.size() * 2);
      for (unsigned char c : v.s) {
        out += hex[c >> 4];
        out += hex[c & 15];
      }
      return out;
    }
  }
  return String();
}

}  // namespace server::catalog
