// Reading and writing of date-time texts for cs_convert. A text is split
// into numbers, words and separators; a number followed by ':' (or by AM
// or PM) starts the time, the rest is the date: with a month name the
// numbers around it are the day and the year, without one the numbers are
// yyyymmdd, yymmdd, yyyy, y/m/d when the first has four digits, else m/d/y
// (the us_english date order). A missing date is 1 January 1900, a missing
// time midnight.
#include "CsDateTime.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

namespace oc::datetime {
namespace {

constexpr const char* kMonths[12] = {"jan", "feb", "mar", "apr", "may", "jun",
                                     "jul", "aug", "sep", "oct", "nov", "dec"};
constexpr const char* kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr const char* kFullMonths[12] = {
    "january", "february", "march",     "april",   "may",      "june",
    "july",    "august",   "september", "october", "november", "december"};

// Days from 1970-01-01 of a civil date (the usual era-based computation).
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

const long long kEpoch1900 = DaysFromCivil(1900, 1, 1);

bool LeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && LeapYear(y) ? 29 : kDays[m - 1];
}

enum class TokenKind { Number, Word, Separator };

struct Token {
  TokenKind kind;
  std::string text;  // digits, a lower-case word, or one separator
  bool used = false;
};

// Splits the text; false for a character no form uses.
bool Tokenize(std::string_view text, std::vector<Token>& out) {
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == ' ' || c == '\t' || c == ',' || c == '\r' || c == '\n') {
      ++i;
    } else if (std::isdigit(c)) {
      size_t j = i;
      while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
      if (j - i > 9) return false;  // no part of a date-time is that long
      out.push_back({TokenKind::Number, std::string(text.substr(i, j - i))});
      i = j;
    } else if (std::isalpha(c)) {
      size_t j = i;
      std::string word;
      while (j < text.size() && std::isalpha(static_cast<unsigned char>(text[j])))
        word += static_cast<char>(std::tolower(static_cast<unsigned char>(text[j++])));
      if (word.size() > 9) return false;
      out.push_back({TokenKind::Word, word});
      i = j;
    } else if (c == '/' || c == '-' || c == '.' || c == ':') {
      out.push_back({TokenKind::Separator, std::string(1, static_cast<char>(c))});
      ++i;
    } else {
      return false;
    }
  }
  return true;
}

int MonthOf(const std::string& word) {
  for (int m = 0; m < 12; ++m)
    if (word == kMonths[m] || word == kFullMonths[m]) return m + 1;
  return 0;
}

bool IsNumber(const std::vector<Token>& t, size_t i) {
  return i < t.size() && t[i].kind == TokenKind::Number;
}
bool IsSeparator(const std::vector<Token>& t, size_t i, char c) {
  return i < t.size() && t[i].kind == TokenKind::Separator && t[i].text[0] == c;
}
bool IsMeridian(const std::vector<Token>& t, size_t i) {
  return i < t.size() && t[i].kind == TokenKind::Word &&
         (t[i].text == "am" || t[i].text == "pm");
}

int Number(const Token& t) { return std::stoi(t.text); }

struct Time {
  int hour = 0, minute = 0, second = 0;
  CS_INT subticks = 0;  // ticks below the second, may be 300 after rounding
};

// Reads the time starting at token i, marking what it reads.
bool ReadTime(std::vector<Token>& t, size_t i, Time& time) {
  time.hour = Number(t[i]);
  t[i].used = true;
  size_t k = i + 1;
  if (IsSeparator(t, k, ':')) {
    if (!IsNumber(t, k + 1)) return false;
    time.minute = Number(t[k + 1]);
    t[k].used = t[k + 1].used = true;
    k += 2;
    if (IsSeparator(t, k, ':') && IsNumber(t, k + 1)) {
      time.second = Number(t[k + 1]);
      t[k].used = t[k + 1].used = true;
      k += 2;
      const bool millis = IsSeparator(t, k, ':');
      if ((millis || IsSeparator(t, k, '.')) && IsNumber(t, k + 1)) {
        const std::string& digits = t[k + 1].text;
        long long value = std::stoll(digits);
        if (millis) {
          if (value > 999) return false;
          time.subticks = static_cast<CS_INT>((value * 3 + 5) / 10);
        } else {
          long long scale = 1;
          for (size_t d = 0; d < digits.size(); ++d) scale *= 10;
          time.subticks = static_cast<CS_INT>((value * 600 + scale) / (2 * scale));
        }
        t[k].used = t[k + 1].used = true;
        k += 2;
      }
    }
  }
  if (IsMeridian(t, k)) {
    const bool pm = t[k].text == "pm";
    t[k].used = true;
    if (time.hour < 1 || time.hour > 12) return false;
    time.hour = time.hour % 12 + (pm ? 12 : 0);
  }
  return time.hour <= 23 && time.minute <= 59 && time.second <= 59;
}

int ExpandYear(const Token& t) {
  const int y = Number(t);
  if (t.text.size() == 4) return y;
  if (t.text.size() <= 2) return y < 50 ? 2000 + y : 1900 + y;
  return -1;
}

bool ValidDate(int y, int m, int d) {
  return y >= 1753 && y <= 9999 && m >= 1 && m <= 12 && d >= 1 && d <= DaysInMonth(y, m);
}

bool DateWithMonthName(const std::vector<const Token*>& date, int month, int& y,
                       int& m, int& d) {
  m = month;
  std::vector<std::pair<const Token*, bool>> numbers;  // token, before the month
  bool seen_month = false;
  for (const Token* token : date) {
    if (token->kind == TokenKind::Word) seen_month = true;
    else if (token->kind == TokenKind::Number) numbers.push_back({token, !seen_month});
  }
  if (numbers.size() == 1) {
    if (numbers[0].first->text.size() != 4) return false;
    y = Number(*numbers[0].first);
    d = 1;
    return true;
  }
  if (numbers.size() != 2) return false;
  const Token* day = numbers[0].first;
  const Token* year = numbers[1].first;
  // A four-digit number is the year wherever it stands ("1997 Apr 15").
  if (day->text.size() == 4 && year->text.size() != 4) std::swap(day, year);
  if (day->text.size() > 2) return false;
  d = Number(*day);
  y = ExpandYear(*year);
  return y > 0;
}

bool NumericDate(const std::vector<const Token*>& date, int& y, int& m, int& d) {
  if (date.size() == 1 && date[0]->kind == TokenKind::Number) {
    const std::string& s = date[0]->text;
    if (s.size() == 8) {
      y = std::stoi(s.substr(0, 4));
      m = std::stoi(s.substr(4, 2));
      d = std::stoi(s.substr(6, 2));
    } else if (s.size() == 6) {
      const Token year{TokenKind::Number, s.substr(0, 2)};
      y = ExpandYear(year);
      m = std::stoi(s.substr(2, 2));
      d = std::stoi(s.substr(4, 2));
    } else if (s.size() == 4) {
      y = std::stoi(s);
      m = d = 1;
    } else {
      return false;
    }
    return true;
  }
  if (date.size() != 5) return false;
  const char sep = date[1]->kind == TokenKind::Separator ? date[1]->text[0] : 0;
  for (size_t i = 0; i < 5; ++i) {
    const bool want_number = i % 2 == 0;
    if (want_number != (date[i]->kind == TokenKind::Number)) return false;
    if (!want_number && (sep == ':' || date[i]->text[0] != sep)) return false;
  }
  const Token& a = *date[0];
  const Token& b = *date[2];
  const Token& c = *date[4];
  if (b.text.size() > 2) return false;
  if (a.text.size() == 4) {
    if (c.text.size() > 2) return false;
    y = Number(a);
    m = Number(b);
    d = Number(c);
  } else {
    if (a.text.size() > 2) return false;
    m = Number(a);
    d = Number(b);
    y = ExpandYear(c);
  }
  return y > 0;
}

// The digit at `c`, or -1.
int Digit(char c) { return c >= '0' && c <= '9' ? c - '0' : -1; }

// Two digits at `p`, the first a blank when `blank` allows it; -1 when
// they are not.
int TwoDigits(const char* p, bool blank) {
  const int high = blank && p[0] == ' ' ? 0 : Digit(p[0]);
  const int low = Digit(p[1]);
  return high < 0 || low < 0 || (p[0] == ' ' && low == 0) ? -1 : high * 10 + low;
}

// The long form Format writes, "Sep  7 2025  4:32:53:490PM", read field by
// field without the general reader's tokens: it is the form of every
// date-time a data file of a copy out holds. False for any other text,
// which the general reader then takes; what this reads, it reads as that
// reader does.
bool ParseLongForm(std::string_view text, CS_INT& days, CS_INT& ticks) {
  if (text.size() != 26 || text[3] != ' ' || text[6] != ' ' || text[11] != ' ' || text[14] != ':' ||
      text[17] != ':' || text[20] != ':')
    return false;
  const char* p = text.data();
  int month = 0;
  for (int m = 0; m < 12 && month == 0; ++m) {
    bool same = true;
    for (int k = 0; k < 3; ++k)
      same = same && std::tolower(static_cast<unsigned char>(p[k])) == kMonths[m][k];
    if (same) month = m + 1;
  }
  const int day = TwoDigits(p + 4, true);
  const int century = TwoDigits(p + 7, false), year_in = TwoDigits(p + 9, false);
  const int hour12 = TwoDigits(p + 12, true), minute = TwoDigits(p + 15, false),
            second = TwoDigits(p + 18, false);
  const int m0 = Digit(p[21]), m1 = Digit(p[22]), m2 = Digit(p[23]);
  const char a = static_cast<char>(std::tolower(static_cast<unsigned char>(p[24])));
  const char mer = static_cast<char>(std::tolower(static_cast<unsigned char>(p[25])));
  if (month == 0 || day < 0 || century < 0 || year_in < 0 || hour12 < 1 || hour12 > 12 || minute < 0 ||
      minute > 59 || second < 0 || second > 59 || m0 < 0 || m1 < 0 || m2 < 0 || (a != 'a' && a != 'p') ||
      mer != 'm')
    return false;
  const int year = century * 100 + year_in;
  if (!ValidDate(year, month, day)) return false;
  const int hour = hour12 % 12 + (a == 'p' ? 12 : 0);
  const int millis = m0 * 100 + m1 * 10 + m2;
  days = DayNumber(year, month, day);
  ticks = ((hour * 60 + minute) * 60 + second) * kTicksPerSecond + (millis * 3 + 5) / 10;
  if (ticks >= kTicksPerDay) {  // 11:59:59:999PM rounds into the next day
    ticks -= kTicksPerDay;
    ++days;
    if (days > kLastDay) return false;
  }
  return true;
}

}  // namespace

CS_INT DayNumber(int year, int month, int day) {
  return static_cast<CS_INT>(DaysFromCivil(year, static_cast<unsigned>(month),
                                           static_cast<unsigned>(day)) -
                             kEpoch1900);
}

void DateOf(CS_INT days, int& year, int& month, int& day) {
  long long z = static_cast<long long>(days) + kEpoch1900 + 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long y = static_cast<long long>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(y + (month <= 2));
}

bool Parse(std::string_view text, CS_INT& days, CS_INT& ticks) {
  if (ParseLongForm(text, days, ticks)) return true;
  std::vector<Token> tokens;
  if (!Tokenize(text, tokens) || tokens.empty()) return false;
  std::optional<Time> time;
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i].kind != TokenKind::Number || tokens[i].used) continue;
    if (IsSeparator(tokens, i + 1, ':') || IsMeridian(tokens, i + 1)) {
      if (time) return false;  // two times
      time.emplace();
      if (!ReadTime(tokens, i, *time)) return false;
    }
  }
  std::vector<const Token*> date;
  int month_word = 0;
  for (const Token& token : tokens) {
    if (token.used) continue;
    if (token.kind == TokenKind::Word) {
      if (token.text == "t" && time) continue;  // 1999-12-29T10:00
      const int m = MonthOf(token.text);
      if (m == 0 || month_word != 0) return false;
      month_word = m;
    }
    date.push_back(&token);
  }
  int y = 1900, m = 1, d = 1;
  if (month_word != 0) {
    if (!DateWithMonthName(date, month_word, y, m, d)) return false;
  } else if (!date.empty()) {
    if (!NumericDate(date, y, m, d)) return false;
  } else if (!time) {
    return false;
  }
  if (!ValidDate(y, m, d)) return false;
  days = DayNumber(y, m, d);
  ticks = 0;
  if (time)
    ticks = ((time->hour * 60 + time->minute) * 60 + time->second) * kTicksPerSecond +
            time->subticks;
  if (ticks >= kTicksPerDay) {  // 23:59:59.999 rounds into the next day
    ticks -= kTicksPerDay;
    ++days;
    if (days > kLastDay) return false;
  }
  return true;
}

std::string Format(CS_INT days, CS_INT ticks) {
  char text[kFormatSize];
  return std::string(text, FormatInto(days, ticks, text));
}

namespace {

// Two digits of `value` (0 to 99), the first a blank when it is zero and
// `blank` is set.
char* TwoDigits(char* p, int value, bool blank = false) {
  p[0] = value < 10 && blank ? ' ' : static_cast<char>('0' + value / 10);
  p[1] = static_cast<char>('0' + value % 10);
  return p + 2;
}

}  // namespace

size_t FormatInto(CS_INT days, CS_INT ticks, char* text) {
  int y, m, d;
  DateOf(days, y, m, d);
  const CS_INT seconds = ticks / kTicksPerSecond;
  const int millis = static_cast<int>((ticks % kTicksPerSecond * 1000 + 150) / 300);
  const int hour24 = static_cast<int>(seconds / 3600);
  const int hour12 = hour24 % 12 == 0 ? 12 : hour24 % 12;
  // Written by hand, field by field: this runs for every date-time a fetch
  // shows as text.
  char* p = text;
  std::memcpy(p, kMonthNames[m - 1], 3);
  p[3] = ' ';
  p = TwoDigits(p + 4, d, true);
  *p++ = ' ';
  // The year has four digits or more, zero-filled.
  char year[12];
  int n = 0;
  do {
    year[n++] = static_cast<char>('0' + y % 10);
    y /= 10;
  } while (y > 0 && n < 12);
  while (n < 4) year[n++] = '0';
  while (n > 0) *p++ = year[--n];
  *p++ = ' ';
  p = TwoDigits(p, hour12, true);
  *p++ = ':';
  p = TwoDigits(p, static_cast<int>(seconds / 60 % 60));
  *p++ = ':';
  p = TwoDigits(p, static_cast<int>(seconds % 60));
  *p++ = ':';
  *p++ = static_cast<char>('0' + millis / 100);
  p = TwoDigits(p, millis % 100);
  *p++ = hour24 < 12 ? 'A' : 'P';
  *p++ = 'M';
  return static_cast<size_t>(p - text);
}

}  // namespace oc::datetime
