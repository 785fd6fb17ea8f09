// Datatype declarations, date-time input forms and the server's text forms.
#include <gtest/gtest.h>

#include "catalog/Types.h"

namespace tc = server::catalog;

namespace {

// stored is the text the input is kept as.
struct DateCase {
  const char* input;
  const char* stored;  // nullptr: refused
};

class DateInput : public ::testing::TestWithParam<DateCase> {};

TEST_P(DateInput, ParsesToTheStoredForm) {
  const auto got = tc::ParseDateTime(GetParam().input);
  if (GetParam().stored == nullptr) {
    // The streamed *got is built only when the check fails, that is, when got holds a value.
    EXPECT_FALSE(got.has_value()) << *got;
  } else {
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, GetParam().stored);
  }
}

// Two-digit years 97 and 49 become 1997 and 2049. After seconds, ".5" reads as 500 milliseconds,
// while ":5" reads as 5. A date alone gets midnight, a time alone gets 1900-01-01, and 12:00AM is
// midnight. 1999-02-29 is refused where 2000-02-29 is kept, and 1752-12-31 is refused. Minute 61
// and two month names are refused.
INSTANTIATE_TEST_SUITE_P(
    Forms, DateInput,
    ::testing::Values(DateCase{"Apr 15 1997 10:23PM", "1997-04-15 22:23:00.000"},
                      DateCase{"15 Apr 97", "1997-04-15 00:00:00.000"},
                      DateCase{"1997 Apr 15", "1997-04-15 00:00:00.000"},
                      DateCase{"April 1997", "1997-04-01 00:00:00.000"},
                      DateCase{"4/15/97", "1997-04-15 00:00:00.000"},
                      DateCase{"4/15/49", "2049-04-15 00:00:00.000"},
                      DateCase{"1999/12/29", "1999-12-29 00:00:00.000"},
                      DateCase{"1999-12-29 10:29:31.5", "1999-12-29 10:29:31.500"},
                      DateCase{"1999-12-29 10:29:31:5", "1999-12-29 10:29:31.005"},
                      DateCase{"19991229", "1999-12-29 00:00:00.000"},
                      DateCase{"991229", "1999-12-29 00:00:00.000"},
                      DateCase{"1999", "1999-01-01 00:00:00.000"},
                      DateCase{"4pm", "1900-01-01 16:00:00.000"},
                      DateCase{"12:00AM", "1900-01-01 00:00:00.000"},
                      DateCase{"Sep  7 2025  4:32:53:490PM", "2025-09-07 16:32:53.490"},
                      DateCase{"1999-02-29", nullptr}, DateCase{"2000-02-29", "2000-02-29 00:00:00.000"},
                      DateCase{"1752-12-31", nullptr}, DateCase{"0", nullptr}, DateCase{"00/00/00", nullptr},
                      DateCase{"abc", nullptr}, DateCase{"", nullptr}, DateCase{"13:61", nullptr},
                      DateCase{"Apr Jun 1999", nullptr}));

// StoredToDateTime splits a stored text into days and ticks. The short form drops seconds, and the
// long form, asked for with true, adds seconds and milliseconds after colons. A one-digit day or
// hour is padded with a space, and midnight shows as 12:00AM. Month 13 is refused.
TEST(DateText, ShortAndLongForms) {
  std::int32_t days = 0, ticks = 0;
  ASSERT_TRUE(tc::StoredToDateTime("2025-09-07 16:32:53.490", days, ticks));
  EXPECT_EQ(tc::DateTimeText(days, ticks), "Sep  7 2025  4:32PM");
  EXPECT_EQ(tc::DateTimeText(days, ticks, true), "Sep  7 2025  4:32:53:490PM");
  ASSERT_TRUE(tc::StoredToDateTime("1999-12-29 00:00:00.000", days, ticks));
  EXPECT_EQ(tc::DateTimeText(days, ticks), "Dec 29 1999 12:00AM");
  EXPECT_EQ(tc::DateTimeToStored(days, ticks), "1999-12-29 00:00:00.000");
  EXPECT_FALSE(tc::StoredToDateTime("1999-13-01", days, ticks));
}

// The stored form written into a buffer is the one made as a string, and
// reads back as the value it was made from, inside the usual range and
// beyond it.
TEST(DateText, StoredFormWrittenIntoABufferRoundTrips) {
  // Each text is read, then written both into a StoredDateTimeRoom buffer and as a string, and
  // both must match. WriteStoredDateTime returns the count of characters written.
  for (const char* text : {"1753-01-01 00:00:00.000", "2000-02-29 12:34:56.123", "1999-12-31 23:59:59.997",
                           "9999-12-31 23:59:59.997", "2026-12-16 06:45:25.010"}) {
    std::int32_t days = 0, ticks = 0;
    ASSERT_TRUE(tc::StoredToDateTime(text, days, ticks)) << text;
    char out[tc::StoredDateTimeRoom];
    EXPECT_EQ(std::string(out, tc::WriteStoredDateTime(days, ticks, out)), text);
    EXPECT_EQ(tc::DateTimeToStored(days, ticks), text);
  }
  std::int32_t days = 0, ticks = 0;
  ASSERT_TRUE(tc::StoredToDateTime("9999-12-31 00:00:00.000", days, ticks));
  char out[tc::StoredDateTimeRoom];
  // One day past 9999-12-31 gives a five-digit year, and the buffer still holds it.
  EXPECT_EQ(std::string(out, tc::WriteStoredDateTime(days + 1, 0, out)), "10000-01-01 00:00:00.000");
  EXPECT_EQ(tc::DateTimeToStored(days + 1, 0), "10000-01-01 00:00:00.000");
  // A time of day below zero, which no valid value has, is still written
  // as digits and signs, never read from outside the digit table.
  const std::string negative(out, tc::WriteStoredDateTime(days, -301, out));
  // The date part is unchanged, and a '-' after it shows the negative time written with a sign.
  EXPECT_EQ(negative.substr(0, 11), "9999-12-31 ");
  EXPECT_NE(negative.find('-', 11), std::string::npos) << negative;
}

// Values are ten-thousandths. 1234567 is 123.4567, which shows as 123.46 by default and in full
// with 4. -5 is -0.0005, which rounds to zero but keeps its minus: -0.00.
TEST(MoneyText, RoundsToTwoOrKeepsFour) {
  EXPECT_EQ(tc::MoneyText(1234567), "123.46");
  EXPECT_EQ(tc::MoneyText(1234567, 4), "123.4567");
  EXPECT_EQ(tc::MoneyText(-5), "-0.00");
  EXPECT_EQ(tc::MoneyText(-15000, 4), "-1.5000");
}

// A double is written with 17 significant digits, so 12.001 shows as 12.000999999999999. A float
// is written with 9, so 0.1f shows as 0.100000001.
TEST(FloatText, SeventeenAndNineDigits) {
  EXPECT_EQ(tc::FloatText(12.001, false), "12.000999999999999");
  EXPECT_EQ(tc::FloatText(0.1f, true), "0.100000001");
  EXPECT_EQ(tc::FloatText(1e300, false), "1.0000000000000001e+300");
}

// Holds the length and scale as declared, or none, then the expected code, length, precision and
// scale, and whether the declaration is taken.
struct DeclCase {
  const char* name;
  std::optional<int> length, scale;
  int code, lengthOut, precision, scaleOut;
  bool ok;
};

TEST(TypeDeclarations, LengthsPrecisionsAndRefusals) {
  // float(10) becomes tcReal of length 4. Bare decimal gets precision 18 and scale 0, timestamp
  // becomes varbinary of 8, and bare varchar gets length 1. Refused: precision 39, a scale above
  // the precision, length 0, and an unknown name.
  const DeclCase cases[] = {
      {"char", 10, {}, tc::tcChar, 10, 0, 0, true},
      {"varchar", {}, {}, tc::tcVarChar, 1, 0, 0, true},
      {"numeric", 10, 2, tc::tcNumeric, 6, 10, 2, true},
      {"decimal", {}, {}, tc::tcDecimal, 10, 18, 0, true},
      {"float", 10, {}, tc::tcReal, 4, 0, 0, true},
      {"money", {}, {}, tc::tcMoney, 8, 0, 0, true},
      {"timestamp", {}, {}, tc::tcVarBinary, 8, 0, 0, true},
      {"numeric", 39, {}, 0, 0, 0, 0, false},
      {"numeric", 5, 6, 0, 0, 0, 0, false},
      {"varchar", 0, {}, 0, 0, 0, 0, false},
      {"nosuch", {}, {}, 0, 0, 0, 0, false},
  };
  for (const auto& c : cases) {
    String error;
    const auto t = tc::TypeFromDeclaration(c.name, c.length, c.scale, error);
    ASSERT_EQ(t.has_value(), c.ok) << c.name;
    // For a refused declaration only the refusal is checked, not the error text.
    if (!c.ok) continue;
    EXPECT_EQ(t->code, c.code) << c.name;
    EXPECT_EQ(t->length, c.lengthOut) << c.name;
    EXPECT_EQ(t->precision, c.precision) << c.name;
    EXPECT_EQ(t->scale, c.scaleOut) << c.name;
  }
}

}  // namespace
