// Day numbers, calendar parts and the host rendering of dates and times.
#include <gtest/gtest.h>

#include <cmath>

#include "DateUtils.h"

namespace {

// Installs a fixed date and time format and restores the global settings afterwards, so the
// rendering tests depend neither on the host nor on each other.
class DateTimeRendering : public ::testing::Test {
 protected:
  void SetUp() override {
    FSaved = FormatSettings;
    FormatSettings = TFormatSettings();
    FormatSettings.ShortDateFormat = "dd/mm/yyyy";
    // Rendering replaces the format's '/' with DateSeparator, which is why the results read like
    // "29.12.1999".
    FormatSettings.DateSeparator = '.';
    FormatSettings.LongTimeFormat = "hh:nn:ss";
    FormatSettings.TimeSeparator = ':';
  }
  void TearDown() override { FormatSettings = FSaved; }

  TFormatSettings FSaved;
};

// Day 0 is 1899-12-30 and whole days count from it, so 2000-01-01 is 36526 and dates before day 0
// are negative.
TEST(EncodeDate, KnownDayNumbers) {
  struct Case {
    Word y, m, d;
    double day;
  } cases[] = {
      {1899, 12, 30, 0},      {1899, 12, 31, 1},      {1900, 1, 1, 2},  // CS_DATETIME day 0 is day 2
      {1899, 12, 29, -1},     {1999, 12, 29, 36523},  {2000, 1, 1, 36526},
      {2000, 2, 29, 36585},   {1970, 1, 1, 25569},    {1, 1, 1, -693593},
      {9999, 12, 31, 2958465}, {2025, 9, 7, 45907},
  };
  for (const auto& c : cases) {
    // Each case is checked both ways: encoding gives the day number, and decoding it gives the
    // date back.
    EXPECT_EQ(EncodeDate(c.y, c.m, c.d), c.day) << c.y << "-" << c.m << "-" << c.d;
    Word y, m, d;
    DecodeDate(c.day, y, m, d);
    EXPECT_EQ(y, c.y);
    EXPECT_EQ(m, c.m);
    EXPECT_EQ(d, c.d);
  }
}

// Years 0 and 10000 are out of range, and neither 2001 nor 1900 has a 29 February; the other cases
// name a month or day that does not exist.
TEST(EncodeDate, InvalidDatesRaise) {
  struct Case {
    Word y, m, d;
  } cases[] = {{0, 1, 1}, {10000, 1, 1}, {2001, 2, 29}, {1900, 2, 29}, {2000, 13, 1},
               {2000, 0, 1}, {2000, 4, 31}, {2000, 1, 0}};
  for (const auto& c : cases) {
    try {
      EncodeDate(c.y, c.m, c.d);
      ADD_FAILURE() << c.y << "-" << c.m << "-" << c.d;
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), "Invalid argument to date encode");
    }
  }
}

TEST(EncodeTime, FractionsAndLimits) {
  EXPECT_EQ(EncodeTime(12, 0, 0, 0), 0.5);
  EXPECT_EQ(EncodeTime(6, 0, 0, 0), 0.25);
  // The last millisecond of a day is one millisecond short of 1.0.
  EXPECT_DOUBLE_EQ(EncodeTime(23, 59, 59, 999), (86400000.0 - 1) / 86400000.0);
  EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
  EXPECT_THROW(EncodeTime(0, 60, 0, 0), EConvertError);
  EXPECT_THROW(EncodeTime(0, 0, 60, 0), EConvertError);
  EXPECT_THROW(EncodeTime(0, 0, 0, 1000), EConvertError);
}

TEST(DecodeTime, RoundTripsEveryMillisecondField) {
  const Word samples[][4] = {{0, 0, 0, 0}, {9, 5, 3, 7}, {14, 5, 9, 490}, {23, 59, 59, 999}, {12, 0, 0, 1}};
  for (const auto& t : samples) {
    TDateTime value = EncodeDate(2025, 9, 7) + EncodeTime(t[0], t[1], t[2], t[3]);
    Word h, n, s, ms;
    DecodeTime(value, h, n, s, ms);
    EXPECT_EQ(h, t[0]);
    EXPECT_EQ(n, t[1]);
    EXPECT_EQ(s, t[2]);
    EXPECT_EQ(ms, t[3]);
    Word y, m, d;
    DecodeDate(value, y, m, d);
    EXPECT_EQ(d, 7);
  }
}

TEST(DecodeDate, ValuesBeforeDayZeroCountTheTimeForward) {
  Word y, m, d, h, n, s, ms;
  // For -1.25 the day is -1, 1899-12-29, and the fraction .25 counts forward from that day's
  // midnight, which gives 06:00.
  DecodeDate(-1.25, y, m, d);
  DecodeTime(-1.25, h, n, s, ms);
  EXPECT_EQ(y, 1899);
  EXPECT_EQ(m, 12);
  EXPECT_EQ(d, 29);
  EXPECT_EQ(h, 6);
}

TEST(DecodeDate, TimeRoundingUpCarriesIntoTheNextDay) {
  // Half a millisecond before midnight rounds to midnight of the next day.
  TDateTime value = 36523 + (86400000.0 - 0.4) / 86400000.0;
  Word y, m, d, h, n, s, ms;
  // DecodeDate must round the same way as DecodeTime, so the date moves from 29 to 30 December
  // 1999 while the time reads 00:00:00.000.
  DecodeDate(value, y, m, d);
  DecodeTime(value, h, n, s, ms);
  EXPECT_EQ(d, 30);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(ms, 0);
}

TEST(DecodeDate, OutOfRangeValuesGiveZeros) {
  // NaN, huge magnitudes and 3e6, past the 2958465 of 9999-12-31, must all give zero parts instead
  // of raising.
  for (double value : {1e300, -1e300, std::nan(""), 3e6}) {
    Word y = 1, m = 1, d = 1;
    DecodeDate(value, y, m, d);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(m, 0);
    EXPECT_EQ(d, 0);
  }
}

TEST(Now, IsTodayWithATimeOfDay) {
  TDateTime today = Date();
  TDateTime now = Now();
  TDateTime time = Time();
  // Date carries no time part.
  EXPECT_EQ(today, std::trunc(today));
  EXPECT_GE(now, today);
  EXPECT_LT(now, today + 2);  // a midnight between the two readings moves one day on
  EXPECT_GE(time, 0.0);
  EXPECT_LT(time, 1.0);
  Word y, m, d;
  DecodeDate(now, y, m, d);
  EXPECT_GE(y, 2020);
}

TEST_F(DateTimeRendering, DateTimeToStrOmitsMidnight) {
  TDateTime day = EncodeDate(1999, 12, 29);
  EXPECT_EQ(DateTimeToStr(day), "29.12.1999");
  // Midnight leaves the time out; any other time, even a single second, adds it in the long time
  // format.
  EXPECT_EQ(DateTimeToStr(day + EncodeTime(14, 5, 9, 0)), "29.12.1999 14:05:09");
  EXPECT_EQ(DateTimeToStr(day + EncodeTime(0, 0, 1, 0)), "29.12.1999 00:00:01");
  // A millisecond counts as a time, though the format shows no milliseconds.
  EXPECT_EQ(DateTimeToStr(day + EncodeTime(0, 0, 0, 1)), "29.12.1999 00:00:00");
}

TEST_F(DateTimeRendering, DatetimeColumnValueFromServerDays) {
  // days since 1900-01-01 and 300ths of a second, as the bulk copy's formula
  // computes it: whole seconds only.
  int days = 45905, ticks = (16 * 3600 + 32 * 60 + 53) * 300 + 147;
  // ticks / 300 is integer division, so the 147 three-hundredths are dropped; adding 2 moves from
  // the 1900-based day count to this one, giving 2025-09-07.
  TDateTime value = days + 2 + (ticks / 300) / 3600.0 / 24.0;
  EXPECT_EQ(DateTimeToStr(value), "07.09.2025 16:32:53");
}

TEST_F(DateTimeRendering, TimeToStrUsesTheLongTimeFormat) {
  TDateTime t = EncodeDate(2025, 9, 7) + EncodeTime(14, 5, 9, 0);
  EXPECT_EQ(TimeToStr(t), "14:05:09");
  FormatSettings.LongTimeFormat = "h:nn:ss ampm";
  FormatSettings.TimeAMString = "AM";
  FormatSettings.TimePMString = "PM";
  // With an ampm marker the hour follows a 12-hour clock: 14 becomes 2 PM, 0 becomes 12 AM, and 12
  // stays 12 PM.
  EXPECT_EQ(TimeToStr(t), "2:05:09 PM");
  EXPECT_EQ(TimeToStr(EncodeTime(0, 30, 0, 0)), "12:30:00 AM");
  EXPECT_EQ(TimeToStr(EncodeTime(12, 0, 0, 0)), "12:00:00 PM");
  FormatSettings.TimeSeparator = '.';
  FormatSettings.LongTimeFormat = "hh:nn:ss";
  // The ':' in the format is replaced by TimeSeparator.
  EXPECT_EQ(TimeToStr(t), "14.05.09");
}

// In these cases "m" directly after an hour part means minutes rather than the month, and an
// unclosed quote runs to the end of the format.
TEST_F(DateTimeRendering, FormatDateTimeLetters) {
  TDateTime value = EncodeDate(2025, 9, 7) + EncodeTime(9, 5, 3, 7);  // a Sunday
  struct Case {
    const char* format;
    const char* text;
  } cases[] = {
      {"yyyy-mm-dd", "2025-09-07"},
      {"d/m/yy", "7.9.25"},
      {"hh:mm:ss", "09:05:03"},  // m after an hour is minutes
      {"h:n:s.z", "9:5:3.7"},
      {"hh:nn:ss.zzz", "09:05:03.007"},
      {"ddd dddd mmm mmmm", "Sun Sunday Sep September"},
      {"\"day\" d 'of' mmmm", "day 7 of September"},
      {"hh am/pm", "09 am"},
      {"h A/P", "9 A"},
      {"c", "07.09.2025 09:05:03"},
      {"ddddd", "07.09.2025"},
      {"tt", "09:05:03"},
      {"'unclosed", "unclosed"},
      {"", ""},
  };
  // "c" expands to the short date plus the long time, "ddddd" to the short date and "tt" to the
  // long time, all through the settings from SetUp.
  for (const auto& c : cases) EXPECT_EQ(FormatDateTime(c.format, value), c.text) << c.format;
}

TEST_F(DateTimeRendering, SelfReferringFormatsEnd) {
  // Each format names the other, so rendering must end without throwing instead of expanding them
  // forever.
  FormatSettings.ShortDateFormat = "ddddd c";
  FormatSettings.LongTimeFormat = "tt";
  EXPECT_NO_THROW(DateTimeToStr(EncodeDate(2025, 9, 7) + 0.5));
}

}  // namespace
