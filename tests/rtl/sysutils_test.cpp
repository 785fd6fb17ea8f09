// Text conversions, the environment lookup and the format settings read from
// a locale's strftime formats.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "SysUtils.h"

namespace {

// Restores the process-wide settings that a test changes.
class SettingsGuard {
 public:
  // Copies the global FormatSettings when built. The destructor writes the copy back, so a changed
  // separator does not leak into later tests even when an expectation fails.
  SettingsGuard() : FSaved(FormatSettings) {}
  ~SettingsGuard() { FormatSettings = FSaved; }

 private:
  TFormatSettings FSaved;
};

// Only bytes with codes 0 to 32 are dropped. 0x7F and bytes above 127 stay, and line breaks inside
// the text are untouched.
TEST(Trim, RemovesCodesUpTo32AtBothEnds) {
  struct Case {
    // Gives, in order, the expected results of Trim, TrimLeft and TrimRight. In the six-byte case
    // the bytes are 01 1F space x space 7F. Trim drops the first three, and TrimRight drops
    // nothing because the last byte is 127.
    std::string input, both, left, right;
  } cases[] = {
      {"", "", "", ""},
      {"   ", "", "", ""},
      {"abc", "abc", "abc", "abc"},
      {"  a b  ", "a b", "a b  ", "  a b"},
      {"\t\r\nSELECT 1\r\n", "SELECT 1", "SELECT 1\r\n", "\t\r\nSELECT 1"},
      {std::string("\x01\x1f x \x7f", 6), "x \x7f", "x \x7f", std::string("\x01\x1f x \x7f", 6)},
      {"line1\r\nline2", "line1\r\nline2", "line1\r\nline2", "line1\r\nline2"},
      {" \xC3\xA9 ", "\xC3\xA9", "\xC3\xA9 ", " \xC3\xA9"},  // bytes above 127 stay
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Trim(c.input), c.both) << c.input;
    EXPECT_EQ(TrimLeft(c.input), c.left) << c.input;
    EXPECT_EQ(TrimRight(c.input), c.right) << c.input;
  }
}

// The function returns the byte length of a well-formed sequence at the offset, or 0 when none
// starts there. That covers bad lead bytes, overlong forms, surrogates, values past the last code
// point and sequences cut short.
TEST(Utf8SequenceLength, WellFormedSequencesAndBytesThatStartNone) {
  struct Case {
    std::string text;
    std::size_t length;
  } cases[] = {
      {"a", 1},
      {"\xC3\xA9", 2},
      {"\xE2\x82\xAC", 3},
      {"\xF0\x9F\x98\x80", 4},
      {"\xF4\x8F\xBF\xBF", 4},   // U+10FFFF, the last
      {"\xEF\xBF\xBE", 3},        // a noncharacter is still well formed
      {"\x80", 0},                  // a stray continuation byte
      {"\xFF", 0},
      {"\xC0\xAF", 0},             // overlong
      {"\xE0\x80\xAF", 0},        // overlong
      {"\xF0\x80\x80\xAF", 0},   // overlong
      {"\xED\xA0\x80", 0},        // a surrogate
      {"\xF4\x90\x80\x80", 0},   // above U+10FFFF
      {"\xE2\x82", 0},             // cut short at the end
      {"\xE2\x82" "A", 0},         // cut short by another character
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8SequenceLength(c.text, 0), c.length) << c.text;
  // An offset equal to the length, here 2 in "ab", gives 0 instead of reading past the end.
  EXPECT_EQ(Utf8SequenceLength("ab", 2), 0u);
  // Offset 1 skips the 'a' and lands on the three-byte sequence.
  EXPECT_EQ(Utf8SequenceLength("a\xE2\x82\xAC", 1), 3u);
}

// Only ASCII letters change case. Digits, '_', brackets and the two-byte é pass through unchanged.
TEST(Case, AsciiLettersOnly) {
  EXPECT_EQ(UpperCase("select name_1 from Caf\xC3\xA9"), "SELECT NAME_1 FROM CAF\xC3\xA9");
  EXPECT_EQ(LowerCase("SYSOBJECTS [U]"), "sysobjects [u]");
}

// Text is compared after upper-casing, so '_' (0x5F) sorts after 'Z' (0x5A). A shorter prefix
// sorts first, and an empty string is least.
TEST(CompareText, IgnoresCaseAndOrdersByUppercasedBytes) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  } cases[] = {
      {"abc", "ABC", 0}, {"abc", "abd", -1}, {"B", "a", 1},  {"ab", "abc", -1},
      {"", "", 0},       {"", "a", -1},      {"Z", "_", -1},  // '_' follows 'Z' once both are upper case
      {"db", "DB", 0},   {"a1", "A2", -1},
  };
  for (const auto& c : cases) {
    int r = CompareText(c.a, c.b);
    // Only the sign of CompareText is fixed, so it is reduced to -1, 0 or 1 before comparing.
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    EXPECT_EQ(SameText(c.a, c.b), c.sign == 0);
  }
}

TEST(IntToStr, Decimal) {
  EXPECT_EQ(IntToStr(0), "0");
  EXPECT_EQ(IntToStr(-42), "-42");
  EXPECT_EQ(IntToStr(2147483647), "2147483647");
  // The int64 minimum has no positive counterpart, so its text cannot come from negating it first.
  EXPECT_EQ(IntToStr(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
}

// Accepted forms are leading spaces, one sign, leading zeros, and hex marked by $, x, X, 0x or 0X
// after the sign. Hex is taken as a 32-bit pattern, so $FFFFFFFF is -1 and $80000000 is INT_MIN,
// and zeros in front do not count toward the 32 bits.
TEST(StrToInt, AcceptedForms) {
  struct Case {
    const char* text;
    int value;
  } cases[] = {
      {"0", 0},
      {"42", 42},
      {"  42", 42},
      {"+7", 7},
      {"-7", -7},
      {"  -7", -7},
      {"007", 7},
      {"2147483647", 2147483647},
      {"-2147483648", std::numeric_limits<int>::min()},
      {"$1F", 31},
      {"x1f", 31},
      {"X1F", 31},
      {"0x10", 16},
      {"0X10", 16},
      {"-$A", -10},
      {"$FFFFFFFF", -1},
      {"$80000000", std::numeric_limits<int>::min()},
      {"$00000000018", 24},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StrToInt(c.text), c.value) << c.text;
    // StrToIntDef gives the same value for every accepted form, so its default 99 never appears.
    EXPECT_EQ(StrToIntDef(c.text, 99), c.value) << c.text;
  }
}

// Rejected forms include empty or blank text, a sign or prefix with no digits, trailing spaces, a
// leading tab, decimals, exponents, separators, doubled signs and a sign after $. Values past 32
// bits are rejected too, such as 2147483648, which is INT_MAX + 1.
TEST(StrToInt, RejectedFormsRaiseConvertError) {
  const char* cases[] = {"",      " ",        "-",        "$",          "0x",        "12 ",       "1.5",
                         "1e3",   "abc",      "--1",      "+-1",        "\t1",       "2147483648",
                         "-2147483649", "$100000000", "99999999999999999999", "0x1G", "1,000", "$-1"};
  for (const char* text : cases) {
    try {
      StrToInt(text);
      ADD_FAILURE() << "accepted: '" << text << "'";
    } catch (const EConvertError& e) {
      // The message quotes the input exactly, so empty input appears as ''.
      EXPECT_EQ(e.Message(), "'" + std::string(text) + "' is not a valid integer value");
    }
    // StrToIntDef returns the default for every rejected input instead of raising.
    EXPECT_EQ(StrToIntDef(text, -5), -5) << text;
  }
}

TEST(FloatToStr, GeneralFormat) {
  SettingsGuard guard;
  // The separator comes from the process-wide settings, so it is fixed here. The guard puts the
  // old value back afterwards.
  FormatSettings.DecimalSeparator = '.';
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {0.0, "0"},
      {-0.0, "0"},
      {1.5, "1.5"},
      {0.1, "0.1"},
      {0.1 + 0.2, "0.3"},
      {-2.25, "-2.25"},
      {100.0, "100"},
      {123456789012345.0, "123456789012345"},
      {1e15, "1E15"},
      {1e20, "1E20"},
      {1.5e20, "1.5E20"},
      {0.0001, "0.0001"},
      {0.00012, "0.00012"},
      {0.00001, "1E-5"},
      {-1.25e-7, "-1.25E-7"},
      {1.0 / 3.0, "0.333333333333333"},
      {2.0 / 3.0, "0.666666666666667"},
      {123.456, "123.456"},
      {1234567.891, "1234567.891"},
      // Exact halves at the sixteenth digit round to even; a carry can
      // reach a new power of ten.
      {1234567890123.125, "1234567890123.12"},
      {1234567890123.375, "1234567890123.38"},
      {999999999999999.5, "1E15"},
      {0.99999999999999994, "1"},
      {9.9999999999999953e-5, "0.0001"},
      {123456789012345.67, "123456789012346"},
      {3325.256730079651, "3325.25673007965"},
      {86.49755859375, "86.49755859375"},
      // A subnormal value has fewer bits than 15 digits need: it is still
      // rounded to 15 digits, not written as its shortest text.
      {7.3781856196233903e-310, "7.37818561962339E-310"},
      {std::numeric_limits<double>::max(), "1.79769313486232E308"},
      {std::numeric_limits<double>::infinity(), "INF"},
      {-std::numeric_limits<double>::infinity(), "-INF"},
      {std::nan(""), "NAN"},
  };
  // For example, 0.1 + 0.2 is 0.30000000000000004 in binary, and rounding to 15 digits prints 0.3.
  for (const auto& c : cases) EXPECT_EQ(FloatToStr(c.value), c.text) << c.text;
}

TEST(FloatToStr, UsesTheDecimalSeparator) {
  SettingsGuard guard;
  // Only the decimal mark changes. E notation and whole numbers keep the general format.
  FormatSettings.DecimalSeparator = ',';
  EXPECT_EQ(FloatToStr(1.5), "1,5");
  EXPECT_EQ(FloatToStr(2.5e-9), "2,5E-9");
  EXPECT_EQ(FloatToStr(10), "10");
}

// An unset variable and one set to "" both give an empty string, so the two cannot be told apart
// here.
TEST(GetEnvironmentVariable, ValueOrEmpty) {
  setenv("RTL_TEST_SYBASE", "/opt/sybase", 1);
  EXPECT_EQ(GetEnvironmentVariable("RTL_TEST_SYBASE"), "/opt/sybase");
  // The value concatenates with a backslash path unchanged.
  EXPECT_EQ(GetEnvironmentVariable("RTL_TEST_SYBASE") + "\\INI\\SQL.INI", "/opt/sybase\\INI\\SQL.INI");
  // Each variable is unset after use so later tests do not see it.
  unsetenv("RTL_TEST_SYBASE");
  EXPECT_EQ(GetEnvironmentVariable("RTL_TEST_SYBASE"), "");
  setenv("RTL_TEST_EMPTY", "", 1);
  EXPECT_EQ(GetEnvironmentVariable("RTL_TEST_EMPTY"), "");
  unsetenv("RTL_TEST_EMPTY");
}

// strftime formats become d/m/y/h/n/s letters, with '/' and ':' standing for the recorded
// separators. %y widens to yyyy, and %D, %T, %F and %r expand. %p becomes ampm, a '-' flag or %k
// drops the leading zero, %b gives mmm, and a literal letter is quoted.
TEST(FormatSettingsFromPosix, LocaleFormatsBecomePlatformLetters) {
  struct Case {
    const char *dateFmt, *timeFmt, *ampmFmt, *am, *pm;
    const char* shortDate;
    char dateSep;
    const char* longTime;
    char timeSep;
  } cases[] = {
      // C / POSIX: a two-digit year is written with four
      {"%m/%d/%y", "%H:%M:%S", "%I:%M:%S %p", "AM", "PM", "mm/dd/yyyy", '/', "hh:nn:ss", ':'},
      {"%D", "%T", "", "", "", "mm/dd/yyyy", '/', "hh:nn:ss", ':'},
      {"%d.%m.%y", "%T", "", "", "", "dd/mm/yyyy", '.', "hh:nn:ss", ':'},
      // a German-style locale
      {"%d.%m.%Y", "%T", "", "", "", "dd/mm/yyyy", '.', "hh:nn:ss", ':'},
      // a US-style locale whose time format is the AM/PM one
      {"%m/%d/%Y", "%r", "%I:%M:%S %p", "AM", "PM", "mm/dd/yyyy", '/', "hh:nn:ss ampm", ':'},
      // ISO dates, Finnish-style dotted times
      {"%F", "%H.%M.%S", "", "", "", "yyyy/mm/dd", '-', "hh:nn:ss", '.'},
      // GNU flags and a literal letter
      {"%-d-%b-%Y", "%kh%M", "", "", "", "d/mmm/yyyy", '-', "h\"h\"nn", ':'},
  };
  for (const auto& c : cases) {
    // The AM and PM strings pass through unchanged and are empty when the locale has none.
    TFormatSettings s = FormatSettingsFromPosix(c.dateFmt, c.timeFmt, c.ampmFmt, c.am, c.pm);
    EXPECT_EQ(s.ShortDateFormat, c.shortDate) << c.dateFmt;
    EXPECT_EQ(s.DateSeparator, c.dateSep) << c.dateFmt;
    EXPECT_EQ(s.LongTimeFormat, c.longTime) << c.timeFmt;
    EXPECT_EQ(s.TimeSeparator, c.timeSep) << c.timeFmt;
    EXPECT_EQ(s.TimeAMString, c.am);
    EXPECT_EQ(s.TimePMString, c.pm);
  }
}

// LocaleFormatSettings reads the locale named by the environment, so LC_ALL is set to C to fix the
// expected values.
TEST(LocaleFormatSettings, CLocale) {
  const char* saved = std::getenv("LC_ALL");
  std::string restore = saved ? saved : "";
  setenv("LC_ALL", "C", 1);
  TFormatSettings s = LocaleFormatSettings();
  // The old LC_ALL, or its absence, is put back before any expectation can fail.
  if (saved) setenv("LC_ALL", restore.c_str(), 1); else unsetenv("LC_ALL");
  EXPECT_EQ(s.ShortDateFormat, "mm/dd/yyyy");
  EXPECT_EQ(s.LongTimeFormat, "hh:nn:ss");
  EXPECT_EQ(s.DateSeparator, '/');
  EXPECT_EQ(s.TimeSeparator, ':');
  EXPECT_EQ(s.DecimalSeparator, '.');
  EXPECT_EQ(s.TimeAMString, "AM");
  // Month names are indexed from 0, so [8] is the ninth. Day names start at Sunday.
  EXPECT_EQ(s.LongMonthNames[8], "September");
  EXPECT_EQ(s.ShortDayNames[0], "Sun");
}

}  // namespace
