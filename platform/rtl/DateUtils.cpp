// Dates and times: conversion between TDateTime and calendar parts, the
// clock, and rendering with the platform's date-time letters. The calendar
// arithmetic is the proleptic Gregorian one, counted from 1970-01-01 and
// shifted to the platform's day 0.
#include "DateUtils.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <utility>

namespace {

// Milliseconds in one day; SplitDateTime and TryEncodeTime scale the fraction of a day by it.
constexpr std::int64_t MSecsPerDay = 86400000;
// Days from 1899-12-30 (the platform's day 0) to 1970-01-01.
constexpr std::int64_t UnixDateDelta = 25569;
// 9999-12-31 and 0001-01-01 as day numbers.
constexpr std::int64_t MaxDay = 2958465;
// SplitDateTime lets values from MinDay - 1 to MaxDay + 1 past its first check, before rounding,
// and then checks the day number against MinDay and MaxDay themselves.
constexpr std::int64_t MinDay = -693593;

// Counts days from 1970-01-01 to a Gregorian date, with each year taken to start in March so that
// a leap day falls at its end; 1970-01-01 gives y 1969, era 4, yoe 369, doy 306, doe 135080 and 4
// * 146097 + 135080 - 719468 = 0.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  // Floors the division for negative years, so that each era of 400 years (146097 days) starts at
  // a multiple of 400.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  // Day of the March-based year: (153 * mp + 2) / 5 is the number of days before month index mp
  // (March is 0), which follows the 31/30 pattern of the months.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Inverse of DaysFromCivil: day 0 gives 1970-01-01, and day -1 gives 1969-12-31 through the
// floored era.
void CivilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  // Takes the leap days out of the day of the era before dividing by 365; the - doe / 146096 term
  // handles the last day of an era, which is the extra day of a 400-year leap year.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  // January and February belong to the March-based year before them, so one is added back for
  // them.
  y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
}

bool IsLeapYear(unsigned y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }

unsigned DaysInMonth(unsigned y, unsigned m) {
  static const unsigned days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // m must be 1 to 12; TryEncodeDate checks the month before it calls this.
  return m == 2 && IsLeapYear(y) ? 29 : days[m - 1];
}

// Splits a value into its day number and the milliseconds of its time of
// day, rounded to the nearest millisecond; false when it lies outside the
// years 1 to 9999.
bool SplitDateTime(TDateTime value, std::int64_t& day, std::int64_t& msOfDay) {
  // Rejects NaN, infinities and far values before the cast to a 64-bit integer, which would
  // otherwise be undefined.
  if (!std::isfinite(value) || value < static_cast<double>(MinDay - 1) ||
      value > static_cast<double>(MaxDay + 1))
    return false;
  double whole = std::trunc(value);
  day = static_cast<std::int64_t>(whole);
  // The fraction is taken without its sign, so -1.25 splits into day -1 and 21 600 000 ms (06:00).
  msOfDay = std::llround(std::fabs(value - whole) * static_cast<double>(MSecsPerDay));
  // A time that rounds up to a whole day is midnight of the next day, for
  // values before day 0 as well (the fraction always runs forward).
  if (msOfDay >= MSecsPerDay) {
    msOfDay -= MSecsPerDay;
    ++day;
  }
  // After the carry a value just below MaxDay + 1 becomes day MaxDay + 1 and is refused here.
  return day >= MinDay && day <= MaxDay;
}

}  // namespace

bool TryEncodeDate(Word year, Word month, Word day, TDateTime& date) {
  // The month is checked before DaysInMonth is called, so its table is never indexed with 0 or 13.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
    return false;
  // 1970-01-01 gives 0 + 25569 = 25569.0, with no fraction.
  date = static_cast<double>(DaysFromCivil(year, month, day) + UnixDateDelta);
  return true;
}

TDateTime EncodeDate(Word year, Word month, Word day) {
  TDateTime date = 0;
  if (!TryEncodeDate(year, month, day, date)) throw EConvertError("Invalid argument to date encode");
  return date;
}

bool TryEncodeTime(Word hour, Word minute, Word second, Word msec, TDateTime& time) {
  if (hour >= 24 || minute >= 60 || second >= 60 || msec >= 1000) return false;
  // At most 86 399 999, for 23:59:59.999.
  std::int64_t ms = ((hour * 60 + minute) * 60 + second) * 1000 + msec;
  // 12:00:00.000 gives 43 200 000 / 86 400 000 = 0.5.
  time = static_cast<double>(ms) / static_cast<double>(MSecsPerDay);
  return true;
}

TDateTime EncodeTime(Word hour, Word minute, Word second, Word msec) {
  TDateTime time = 0;
  if (!TryEncodeTime(hour, minute, second, msec, time)) throw EConvertError("Invalid argument to time encode");
  return time;
}

void DecodeDate(TDateTime date, Word& year, Word& month, Word& day) {
  std::int64_t dayNumber = 0, ms = 0;
  if (!SplitDateTime(date, dayNumber, ms)) {
    year = month = day = 0;
    return;
  }
  std::int64_t y = 0;
  unsigned m = 0, d = 0;
  // CivilFromDays counts from 1970, so the platform's day number is shifted by UnixDateDelta
  // first.
  CivilFromDays(dayNumber - UnixDateDelta, y, m, d);
  year = static_cast<Word>(y);
  month = static_cast<Word>(m);
  day = static_cast<Word>(d);
}

void DecodeTime(TDateTime time, Word& hour, Word& minute, Word& second, Word& msec) {
  std::int64_t dayNumber = 0, ms = 0;
  // Values outside the years 1 to 9999 decode as 00:00:00.000.
  if (!SplitDateTime(time, dayNumber, ms)) ms = 0;
  // ms is below MSecsPerDay after the split, so the hour is at most 23.
  hour = static_cast<Word>(ms / 3600000);
  minute = static_cast<Word>(ms / 60000 % 60);
  second = static_cast<Word>(ms / 1000 % 60);
  msec = static_cast<Word>(ms % 1000);
}

TDateTime Now() {
  timespec now{};
  // The seconds of the realtime clock become local calendar parts; the nanoseconds give the
  // milliseconds only.
  clock_gettime(CLOCK_REALTIME, &now);
  std::tm local{};
  localtime_r(&now.tv_sec, &local);
  // A leap second (tm_sec 60) is shown as the last second of its minute.
  Word second = static_cast<Word>(local.tm_sec > 59 ? 59 : local.tm_sec);
  // Truncated, so the value never rounds up into the next second.
  Word msec = static_cast<Word>(now.tv_nsec / 1000000);
  // EncodeDate raises EConvertError when the local year lies outside 1 to 9999.
  return EncodeDate(static_cast<Word>(local.tm_year + 1900), static_cast<Word>(local.tm_mon + 1),
                    static_cast<Word>(local.tm_mday)) +
         EncodeTime(static_cast<Word>(local.tm_hour), static_cast<Word>(local.tm_min), second, msec);
}

// Now() is positive for any year it can encode, so truncation gives that day's midnight.
TDateTime Date() { return std::trunc(Now()); }

TDateTime Time() {
  TDateTime now = Now();
  // The fraction alone, 0 up to but not including 1.
  return now - std::trunc(now);
}

// ---------------------------------------------------------------------------
// Rendering

namespace {

// A value split once into the parts the letters of FormatDateTime write; every part is 0 for a
// value that does not split.
struct DateTimeParts {
  Word year, month, day, hour, minute, second, msec;
  int dayOfWeek;  // 0 is Sunday
};

// The parts DecodeDate and DecodeTime give, from one split of the value.
DateTimeParts PartsOf(TDateTime value) {
  DateTimeParts p{};
  std::int64_t dayNumber = 0, ms = 0;
  if (!SplitDateTime(value, dayNumber, ms)) return p;  // outside the years 1 to 9999: all parts 0
  std::int64_t y = 0;
  unsigned m = 0, d = 0;
  CivilFromDays(dayNumber - UnixDateDelta, y, m, d);
  p.year = static_cast<Word>(y);
  p.month = static_cast<Word>(m);
  p.day = static_cast<Word>(d);
  p.hour = static_cast<Word>(ms / 3600000);
  p.minute = static_cast<Word>(ms / 60000 % 60);
  p.second = static_cast<Word>(ms / 1000 % 60);
  p.msec = static_cast<Word>(ms % 1000);
  // Day 0 (1899-12-30) was a Saturday.
  p.dayOfWeek = static_cast<int>(((dayNumber + 6) % 7 + 7) % 7);
  return p;
}

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool StartsWithNoCase(std::string_view text, std::size_t at, std::string_view prefix) {
  // at must not exceed text.size(), or the unsigned subtraction wraps.
  if (text.size() - at < prefix.size()) return false;
  for (std::size_t k = 0; k < prefix.size(); ++k)
    if (UpperAscii(text[at + k]) != UpperAscii(prefix[k])) return false;
  return true;
}

// True when the format holds an AM/PM specifier outside quotes: its hours
// are then written on the 12-hour clock.
bool HasAmPm(std::string_view format) {
  // Letters inside single or double quotes are literal text, so they never switch a format to the
  // 12-hour clock.
  char quote = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    char c = format[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if ((c == 'a' || c == 'A') && (StartsWithNoCase(format, i, "am/pm") ||
                                          StartsWithNoCase(format, i, "a/p") || StartsWithNoCase(format, i, "ampm"))) {
      return true;
    }
  }
  return false;
}

// Appends the rendering of P to Out using S; the parts and settings are held by reference and must
// outlive the Formatter.
class Formatter {
 public:
  Formatter(const DateTimeParts& parts, const TFormatSettings& settings) : P(parts), S(settings) {}

  // Formats nested formats (the "c", "ddddd" and "tt" forms) to a bounded
  // depth, so that a format setting that names itself cannot recurse forever.
  void Format(std::string_view format, int depth) {
    // A format nested more than two levels deep writes nothing.
    if (depth > 2) return;
    // Found again for each nested format, so the 12-hour clock follows the AM/PM of the format
    // being written.
    const bool twelveHour = HasAmPm(format);
    bool afterHour = false;
    std::size_t i = 0;
    while (i < format.size()) {
      char c = format[i];
      char lower = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
      std::size_t run = 1;
      while (i + run < format.size() && UpperAscii(format[i + run]) == UpperAscii(c)) ++run;
      bool wasHour = false;
      switch (lower) {
        case '"':
        case '\'': {
          // Quoted text is copied without its quotes; an unclosed quote takes the rest of the
          // format.
          std::size_t end = format.find(c, i + 1);
          if (end == std::string_view::npos) end = format.size();
          Out += format.substr(i + 1, end - i - 1);
          i = end == format.size() ? end : end + 1;
          continue;
        }
        case 'c':
          Format(S.ShortDateFormat, depth + 1);
          // The time part follows only when the value is not exactly midnight.
          if (P.hour || P.minute || P.second || P.msec) {
            Out += ' ';
            Format(S.LongTimeFormat, depth + 1);
          }
          // Each c is written on its own, so "cc" writes the form twice.
          run = 1;
          break;
        case 'd': Day(run, depth); break;
        case 'm': Month(run, afterHour); break;
        case 'y':
          // y and yy write two digits, yyy or more write four.
          if (run <= 2)
            Number(P.year % 100, 2);
          else
            Number(P.year, 4);
          break;
        case 'h': {
          unsigned hour = P.hour;
          // 0 and 12 both become 12, and 13 becomes 1.
          if (twelveHour) hour = hour % 12 == 0 ? 12 : hour % 12;
          Number(hour, run >= 2 ? 2 : 1);
          // A run of three h is read as hh followed by a single h, and the same holds for n and s;
          // z takes at most three.
          run = std::min<std::size_t>(run, 2);
          wasHour = true;
          break;
        }
        case 'n': Number(P.minute, run >= 2 ? 2 : 1); run = std::min<std::size_t>(run, 2); break;
        case 's': Number(P.second, run >= 2 ? 2 : 1); run = std::min<std::size_t>(run, 2); break;
        case 'z': Number(P.msec, run >= 3 ? 3 : 1); run = std::min<std::size_t>(run, 3); break;
        case 't': Format(S.LongTimeFormat, depth + 1); run = std::min<std::size_t>(run, 2); break;
        case 'a': run = AmPm(format, i); break;
        case '/': Out += S.DateSeparator; run = 1; break;
        case ':': Out += S.TimeSeparator; run = 1; break;
        // Letters with no meaning, such as "xx", are copied as the whole run.
        default: Out += format.substr(i, run); break;
      }
      // Separators between an hour and its minutes keep the hour context.
      if (wasHour) {
        afterHour = true;
      } else if (lower != ' ' && lower != ':') {
        // Any other piece, such as an m just written as minutes, ends the hour context.
        afterHour = false;
      }
      i += run;
    }
  }

  String Out;

 private:
  // d and dd give the day number, ddd and dddd the short and long day names, and five or more d
  // the short date format.
  void Day(std::size_t run, int depth) {
    if (run == 1) Number(P.day, 1);
    else if (run == 2) Number(P.day, 2);
    else if (run == 3) Out += S.ShortDayNames[P.dayOfWeek];
    else if (run == 4) Out += S.LongDayNames[P.dayOfWeek];
    else Format(S.ShortDateFormat, depth + 1);
  }

  // After an hour, m and mm are minutes, as the platform reads "hh:mm".
  void Month(std::size_t run, bool afterHour) {
    // Only m and mm become minutes; mmm after an hour is still a month name.
    if (afterHour && run <= 2) {
      Number(P.minute, run);
      return;
    }
    // Month 0 from a value that did not split is written as a number, so the name tables are not
    // indexed at -1.
    if (P.month < 1 || P.month > 12) {
      Number(P.month, run >= 2 ? 2 : 1);
      return;
    }
    if (run == 1) Number(P.month, 1);
    else if (run == 2) Number(P.month, 2);
    else if (run == 3) Out += S.ShortMonthNames[P.month - 1];
    else Out += S.LongMonthNames[P.month - 1];
  }

  // Writes an AM/PM specifier starting at `at` and returns its length; a
  // lone "a" is copied.
  std::size_t AmPm(std::string_view format, std::size_t at) {
    const bool pm = P.hour >= 12;
    if (StartsWithNoCase(format, at, "am/pm")) {
      // The letters are taken from the format itself, keeping their case: "AM/PM" at 14:00 writes
      // "PM" from at + 3.
      std::string_view part = format.substr(pm ? at + 3 : at, 2);
      Out += part;
      return 5;
    }
    if (StartsWithNoCase(format, at, "a/p")) {
      // One letter: "a/p" writes "a" before noon and "p" from 12:00 on.
      Out += format[pm ? at + 2 : at];
      return 3;
    }
    if (StartsWithNoCase(format, at, "ampm")) {
      Out += pm ? S.TimePMString : S.TimeAMString;
      return 4;
    }
    // The caller advances by the returned length, so a lone a moves on by 1.
    Out += format[at];
    return 1;
  }

  // Appends the value in decimal, with leading zeros to `width` digits.
  void Number(unsigned value, std::size_t width) {
    // 16 places are enough for every digit of a 32-bit unsigned; a width above 16 is capped at 16.
    char digits[16];
    char* const end = digits + sizeof digits;
    char* first = end;
    do {
      *--first = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    while (static_cast<std::size_t>(end - first) < width && first > digits) *--first = '0';
    Out.append(first, end);
  }

  const DateTimeParts& P;
  const TFormatSettings& S;
};

}  // namespace

// Uses the global FormatSettings.
String FormatDateTime(std::string_view format, TDateTime value) {
  DateTimeParts parts = PartsOf(value);
  Formatter formatter(parts, FormatSettings);
  formatter.Out.reserve(32);
  formatter.Format(format, 0);
  return std::move(formatter.Out);
}

// The "c" form writes the short date, then a blank and the long time unless the time is midnight.
String DateTimeToStr(TDateTime value) { return FormatDateTime("c", value); }

// "tt" is one run of two t, which writes the long time format once.
String TimeToStr(TDateTime value) { return FormatDateTime("tt", value); }

TDateTime ComposeDateTime(TDateTime date, TDateTime time) {
  const double whole = std::trunc(date);
  const double fraction = std::fabs(time - std::trunc(time));
  return whole < 0 ? whole - fraction : whole + fraction;
}

namespace {
// Day 1 of the framework's count (1 January of year 1) is the platform's
// day -693593, so a platform day number d is day d + 693594 of that count.
constexpr double DateDelta = 693594.0;
}  // namespace

// Value 0 (day 0, midnight) gives 693 594 * 86 400 000 ms.
double DateTimeToMSecs(TDateTime value) {
  const double whole = std::trunc(value);
  const double fraction = std::fabs(value - whole);
  return (whole + DateDelta) * static_cast<double>(MSecsPerDay) + fraction * static_cast<double>(MSecsPerDay);
}

TDateTime MSecsToDateTime(double msecs) {
  // Flooring makes the remaining milliseconds non-negative, so a count before day 0 of the
  // platform still gives a forward-running time.
  const double days = std::floor(msecs / static_cast<double>(MSecsPerDay));
  const double time = (msecs - days * static_cast<double>(MSecsPerDay)) / static_cast<double>(MSecsPerDay);
  // 693 594 * 86 400 000 + 43 200 000 gives days 693 594 and time 0.5, which is the value 0.5.
  return ComposeDateTime(days - DateDelta, time);
}

namespace {

// Reads an unsigned number at `at`; false when no digit is there.
bool ScanNumber(std::string_view text, std::size_t& at, int& value, int& digits) {
  value = 0;
  digits = 0;
  // At most nine digits are read, so the value fits an int; any further digits stay in the text
  // for the caller.
  while (at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 9) {
    value = value * 10 + (text[at] - '0');
    ++at;
    ++digits;
  }
  return digits > 0;
}

void SkipBlanks(std::string_view text, std::size_t& at) {
  while (at < text.size() && text[at] == ' ') ++at;
}

// The order of day, month and year in ShortDateFormat, as "dmy" letters.
String DateOrder() {
  String order;
  for (char c : FormatSettings.ShortDateFormat) {
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if ((lower == 'd' || lower == 'm' || lower == 'y') && order.find(lower) == String::npos) order += lower;
  }
  // A short date format without one of each of d, m and y is read in month, day, year order.
  return order.size() == 3 ? order : String("mdy");
}

// at moves past the date only on success; on failure it is left where it was.
bool ScanDate(std::string_view text, std::size_t& at, TDateTime& date) {
  int numbers[3] = {};
  int digits[3] = {};
  int count = 0;
  std::size_t pos = at;
  SkipBlanks(text, pos);
  while (count < 3) {
    if (!ScanNumber(text, pos, numbers[count], digits[count])) return false;
    ++count;
    // A separator is consumed only between numbers, so a trailing one after the third number is
    // left in the text.
    if (pos < text.size() && text[pos] == FormatSettings.DateSeparator && count < 3) {
      ++pos;
      continue;
    }
    break;
  }
  // A single number is not read as a date; TryStrToDateTime then tries it as a time.
  if (count < 2) return false;
  Word thisYear = 0, month = 0, day = 0;
  DecodeDate(Now(), thisYear, month, day);
  const String order = DateOrder();
  // With two numbers y keeps the current year and yearDigits stays 4, so that year is not shifted.
  int y = thisYear, m = 0, d = 0, yearDigits = 4;
  if (count == 2) {
    // The two numbers are day and month in the format's order.
    const bool monthFirst = order.find('m') < order.find('d');
    m = monthFirst ? numbers[0] : numbers[1];
    d = monthFirst ? numbers[1] : numbers[0];
  } else {
    for (int i = 0; i < 3; ++i) {
      if (order[i] == 'y') {
        y = numbers[i];
        yearDigits = digits[i];
      } else if (order[i] == 'm') {
        m = numbers[i];
      } else {
        d = numbers[i];
      }
    }
  }
  // Shifts a year of one or two digits into the current century and then into the window above
  // thisYear - 50 and at most thisYear + 50.
  if (yearDigits <= 2) {
    y += thisYear / 100 * 100;
    if (y > thisYear + 50) y -= 100;
    if (y <= thisYear - 50) y += 100;
  }
  // A day up to 31 passes here; TryEncodeDate then refuses a day beyond the length of its month.
  if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > 31) return false;
  if (!TryEncodeDate(static_cast<Word>(y), static_cast<Word>(m), static_cast<Word>(d), date)) return false;
  at = pos;
  return true;
}

bool ScanTime(std::string_view text, std::size_t& at, TDateTime& time) {
  std::size_t pos = at;
  SkipBlanks(text, pos);
  int parts[3] = {};
  int digits = 0;
  int count = 0;
  // digits is shared by every number; only its value after the fraction is used.
  if (!ScanNumber(text, pos, parts[0], digits)) return false;
  count = 1;
  while (count < 3 && pos < text.size() && text[pos] == FormatSettings.TimeSeparator) {
    ++pos;
    if (!ScanNumber(text, pos, parts[count], digits)) return false;
    ++count;
  }
  int msec = 0;
  if (count == 3 && pos < text.size() && (text[pos] == '.' || text[pos] == FormatSettings.DecimalSeparator)) {
    ++pos;
    int fraction = 0;
    if (!ScanNumber(text, pos, fraction, digits) || digits > 3) return false;
    // The fraction is read as the leading digits of the milliseconds: "5" is 500, "05" is 50 and
    // "005" is 5.
    msec = fraction * (digits == 1 ? 100 : digits == 2 ? 10 : 1);
  }
  if (count == 1) return false;  // a lone number is no time
  SkipBlanks(text, pos);
  int hour = parts[0];
  // Matches a word at pos with SameText; an empty AM or PM setting never matches.
  auto suffix = [&](std::string_view word) {
    return !word.empty() && text.size() - pos >= word.size() && SameText(text.substr(pos, word.size()), word);
  };
  // The English "AM" is accepted besides the setting; 12 AM becomes hour 0.
  if (suffix(FormatSettings.TimeAMString) || suffix("AM")) {
    if (hour < 1 || hour > 12) return false;
    if (hour == 12) hour = 0;
    pos += suffix(FormatSettings.TimeAMString) ? FormatSettings.TimeAMString.size() : 2;
  } else if (suffix(FormatSettings.TimePMString) || suffix("PM")) {
    if (hour < 1 || hour > 12) return false;
    // 12 PM stays 12 and 1 PM becomes 13.
    if (hour != 12) hour += 12;
    pos += suffix(FormatSettings.TimePMString) ? FormatSettings.TimePMString.size() : 2;
  }
  // The minutes and seconds left out of the text stay 0.
  if (hour > 23 || parts[1] > 59 || parts[2] > 59) return false;
  // The checks above hold EncodeTime's conditions, and a fraction of at most three digits gives
  // msec below 1000, so it never raises here.
  time = EncodeTime(static_cast<Word>(hour), static_cast<Word>(parts[1]), static_cast<Word>(parts[2]),
                    static_cast<Word>(msec));
  at = pos;
  return true;
}

}  // namespace

bool TryStrToDateTime(std::string_view text, TDateTime& value) {
  std::size_t at = 0;
  TDateTime date = 0, time = 0;
  if (ScanDate(text, at, date)) {
    SkipBlanks(text, at);
    // After a date only blanks or a time may follow.
    if (at < text.size() && !ScanTime(text, at, time)) return false;
  } else {
    at = 0;
    // A text with no date is read as a time alone, whose value has day 0.
    if (!ScanTime(text, at, time)) return false;
  }
  SkipBlanks(text, at);
  // Any text left after the date and time makes the whole text invalid.
  if (at != text.size()) return false;
  value = ComposeDateTime(date, time);
  return true;
}

TDateTime StrToDateTime(std::string_view text) {
  TDateTime value = 0;
  // The message quotes the text as given.
  if (!TryStrToDateTime(text, value)) throw EConvertError("'" + String(text) + "' is not a valid date and time");
  return value;
}
