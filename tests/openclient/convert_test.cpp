// cs_convert as tables of cases: every type to text and back, the server's
// date-time forms, every pair of the fixed types both ways, edge values,
// the character output formats, and failures reported to CS_MESSAGE_CB.
#include <cfloat>
#include <climits>
#include <cmath>
#include <climits>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "OpenClientTestSupport.h"

namespace {

using octest::ContextTest;

// Builds a CS_DATAFMT for one value. Fields that are not given stay zero through
// value-initialisation, and count is always 1.
CS_DATAFMT Fmt(CS_INT type, CS_INT maxlength, CS_INT format = CS_FMT_UNUSED,
               CS_INT precision = 0, CS_INT scale = 0) {
  CS_DATAFMT f{};
  f.datatype = type;
  f.maxlength = maxlength;
  f.format = format;
  f.precision = precision;
  f.scale = scale;
  f.count = 1;
  return f;
}

// A value of one datatype as raw bytes, with the format that describes it.
struct Typed {
  CS_DATAFMT fmt;
  std::vector<unsigned char> bytes;
};

template <typename T>
Typed Of(CS_INT type, const T& value) {
  // The format's maxlength is the byte size of T, and the bytes are a raw copy of value in host
  // order.
  Typed t{Fmt(type, sizeof(T)), std::vector<unsigned char>(sizeof(T))};
  std::memcpy(t.bytes.data(), &value, sizeof(T));
  return t;
}

// A text; an empty one still has a buffer, as a caller's always does.
Typed Chars(const std::string& text) {
  // maxlength is the text length with no terminator; an empty text gives maxlength 0 over a
  // one-byte buffer.
  Typed t{Fmt(CS_CHAR_TYPE, static_cast<CS_INT>(text.size())),
          std::vector<unsigned char>(text.begin(), text.end())};
  if (t.bytes.empty()) t.bytes.push_back(0);
  return t;
}

CS_MONEY Money(long long units) {
  // Splits a signed 64-bit count of 1/10000 units into a signed high word and an unsigned low
  // word. For example, Money(-1) becomes high -1 and low 0xffffffff.
  const auto bits = static_cast<unsigned long long>(units);
  return CS_MONEY{static_cast<CS_INT>(static_cast<CS_UINT>(bits >> 32)),
                  static_cast<CS_UINT>(bits & 0xffffffffu)};
}

// Adds helpers to the context fixture for converting to and from text and for reading back the
// single CS-Library message.
class ConvertTest : public ContextTest {
 public:
  // The value as text (CS_FMT_NULLTERM into 256 bytes); "<fail>" if refused.
  std::string ToText(const Typed& v) {
    char buffer[256];
    CS_DATAFMT dest = Fmt(CS_CHAR_TYPE, sizeof buffer, CS_FMT_NULLTERM);
    CS_INT outlen = -1;
    // On success outlen counts the characters without the terminator, so it must equal strlen of
    // the buffer.
    if (cs_convert(ctx, &v.fmt, v.bytes.data(), &dest, buffer, &outlen) != CS_SUCCEED)
      return "<fail>";
    EXPECT_EQ(outlen, static_cast<CS_INT>(std::strlen(buffer)));
    return buffer;
  }
  // Converts into a value of `dest`; empty bytes when refused.
  Typed Into(const Typed& v, CS_DATAFMT dest, size_t size) {
    // The buffer has at least one byte, so data() points at storage even for a zero-size
    // destination.
    Typed out{dest, std::vector<unsigned char>(std::max<size_t>(size, 1))};
    CS_INT outlen = -1;
    if (cs_convert(ctx, &v.fmt, v.bytes.data(), &out.fmt, out.bytes.data(), &outlen) !=
        CS_SUCCEED)
      return {dest, {}};
    // On success the bytes are cut to outlen and maxlength is set to match, so the result can
    // serve directly as the source of a later conversion.
    out.bytes.resize(static_cast<size_t>(outlen));
    out.fmt.maxlength = outlen;
    return out;
  }
  // precision and scale matter only for numeric and decimal destinations; for other types they
  // stay 0.
  Typed FromText(const std::string& text, CS_INT type, size_t size, CS_INT precision = 0,
                 CS_INT scale = 0) {
    return Into(Chars(text), Fmt(type, static_cast<CS_INT>(size), CS_FMT_UNUSED, precision, scale),
                size);
  }
  // The number of the only CS-Library message since the last call.
  CS_INT OnlyMessageNumber() {
    // The recorder is cleared after reading, so the next check starts from no messages.
    const CS_INT n = CS_NUMBER(OnlyCsMessage().msgnumber);
    octest::Recorder::Instance().Clear();
    return n;
  }
};

// The message numbers within the CS-Library layer.
constexpr CS_INT kNullParameter = 2, kIllegal = 1, kUnsupported = 16, kOverflow = 17,
                 kSyntax = 18, kTruncated = 19;

// Declared early because NumericValue needs it; its body follows the hex tests.
CS_NUMERIC NumericOf(ConvertTest& t, const std::string& text, CS_INT p, CS_INT s);

// A numeric value whose format names its precision and scale.
Typed NumericValue(ConvertTest& t, CS_INT type, const std::string& text, CS_INT p, CS_INT s) {
  // The record is converted from text with precision p and scale s, and the format repeats them so
  // the value can be a source on its own.
  Typed v = Of(type, NumericOf(t, text, p, s));
  v.fmt.precision = p;
  v.fmt.scale = s;
  return v;
}

// ---- To text -------------------------------------------------------------

struct TextCase {
  const char* name;
  Typed value;
  const char* text;
};

TEST_F(ConvertTest, EveryTypeToText) {
  // Each case covers a type limit or a formatting rule. Datetime ticks are 1/300 s, so 147 ticks
  // print as 490 ms. Money is in 1/10000 units, so Money(1234567) prints as 123.4567.
  const TextCase cases[] = {
      {"tinyint", Of(CS_TINYINT_TYPE, CS_TINYINT{255}), "255"},
      {"smallint", Of(CS_SMALLINT_TYPE, CS_SMALLINT{-32768}), "-32768"},
      {"int", Of(CS_INT_TYPE, CS_INT{INT_MIN}), "-2147483648"},
      {"long", Of(CS_LONG_TYPE, CS_LONG{LONG_MAX}), "9223372036854775807"},
      {"bit", Of(CS_BIT_TYPE, CS_BIT{1}), "1"},
      {"real", Of(CS_REAL_TYPE, CS_REAL{0.1f}), "0.1"},
      {"float", Of(CS_FLOAT_TYPE, CS_FLOAT{12.001}), "12.001"},
      {"float big", Of(CS_FLOAT_TYPE, CS_FLOAT{1e300}), "1e+300"},
      {"money", Of(CS_MONEY_TYPE, Money(1234567)), "123.4567"},
      {"money small negative", Of(CS_MONEY_TYPE, Money(-1)), "-0.0001"},
      {"money max", Of(CS_MONEY_TYPE, Money(LLONG_MAX)), "922337203685477.5807"},
      {"money4 min", Of(CS_MONEY4_TYPE, CS_MONEY4{INT_MIN}), "-214748.3648"},
      {"datetime", Of(CS_DATETIME_TYPE, CS_DATETIME{45905, (16 * 3600 + 32 * 60 + 53) * 300 + 147}),
       "Sep  7 2025  4:32:53:490PM"},
      {"datetime midnight", Of(CS_DATETIME_TYPE, CS_DATETIME{0, 0}), "Jan  1 1900 12:00:00:000AM"},
      {"datetime noon", Of(CS_DATETIME_TYPE, CS_DATETIME{-1, 12 * 3600 * 300}),
       "Dec 31 1899 12:00:00:000PM"},
      {"datetime4", Of(CS_DATETIME4_TYPE, CS_DATETIME4{36521, 10 * 60 + 5}),
       "Dec 29 1999 10:05:00:000AM"},
      {"binary", {Fmt(CS_BINARY_TYPE, 3), {0xde, 0xad, 0x01}}, "dead01"},
      {"image empty", {Fmt(CS_IMAGE_TYPE, 0), {0}}, ""},
      {"char", Chars("abc  "), "abc  "},
  };
  // ToText returns "<fail>" on a refused conversion, so that string shows up as a mismatch against
  // the expected text.
  for (const TextCase& c : cases) EXPECT_EQ(ToText(c.value), c.text) << c.name;
}

TEST_F(ConvertTest, VariableStructuresBothWays) {
  CS_VARCHAR vc{};
  vc.len = 5;
  std::memcpy(vc.str, "hello", 5);
  EXPECT_EQ(ToText(Of(CS_VARCHAR_TYPE, vc)), "hello");
  CS_VARCHAR read{};
  CS_DATAFMT src = Chars("12.5").fmt;
  CS_DATAFMT dest = Fmt(CS_VARCHAR_TYPE, sizeof read);
  CS_INT outlen = 0;
  // The varchar destination gets len 4 and the four characters; outlen matches len.
  ASSERT_EQ(cs_convert(ctx, &src, "12.5", &dest, &read, &outlen), CS_SUCCEED);
  EXPECT_EQ(read.len, 4);
  EXPECT_EQ(outlen, 4);
  EXPECT_EQ(std::string(read.str, 4), "12.5");
  CS_VARBINARY vb{};
  vb.len = 2;
  vb.array[0] = 0xab;
  vb.array[1] = 0x05;
  EXPECT_EQ(ToText(Of(CS_VARBINARY_TYPE, vb)), "ab05");
}

// ---- From text -----------------------------------------------------------

CS_DATETIME DateTimeOf(ConvertTest& t, const std::string& text, bool& ok) {
  // A refused conversion leaves the bytes empty, so ok is true only when a full CS_DATETIME came
  // back.
  Typed v = t.FromText(text, CS_DATETIME_TYPE, sizeof(CS_DATETIME));
  CS_DATETIME dt{};
  ok = v.bytes.size() == sizeof dt;
  if (ok) std::memcpy(&dt, v.bytes.data(), sizeof dt);
  return dt;
}

struct DateCase {
  const char* text;
  CS_INT days;   // since 1900-01-01
  CS_INT ticks;  // 1/300 s
};

TEST_F(ConvertTest, ServerDateTimeForms) {
  constexpr CS_INT kDec29 = 36521;  // 1999-12-29
  constexpr CS_INT h = 3600 * 300;
  // ticks = hours·h + seconds·300 + ms·0.3, rounded. For example, :003 is 0.9 ticks, giving 1, and
  // :007 is 2.1, giving 2. Likewise .999 is 299.7 ticks, which rounds up into the next second; at
  // 23:59:59 that carries into the next day with 0 ticks.
  const DateCase cases[] = {
      {"1999/12/29", kDec29, 0},
      {"1999-12-29 10:00", kDec29, 10 * h},
      {"1999-12-29T10:00:00.5", kDec29, 10 * h + 150},
      {"19991229", kDec29, 0},
      {"991229", kDec29, 0},
      {"12/29/1999", kDec29, 0},
      {"12/29/99 4pm", kDec29, 16 * h},
      {"12-29-49", 54784, 0},  // a two-digit year below 50 is 20yy
      {"Dec 29 1999", kDec29, 0},
      {"dec 29, 1999 10:00AM", kDec29, 10 * h},
      {"29 December 1999", kDec29, 0},
      {"1999 Dec 29", kDec29, 0},
      {"December 1999", kDec29 - 28, 0},
      {"1999", 36159, 0},
      {"Dec 29 1999 12:00AM", kDec29, 0},
      {"Dec 29 1999 12:30PM", kDec29, 12 * h + 30 * 60 * 300},
      {"Sep  7 2025  4:32:53:490PM", 45905, (16 * 3600 + 32 * 60 + 53) * 300 + 147},
      {"10:00:01:003", 0, 10 * h + 300 + 1},
      {"1999-12-29 23:59:59.999", kDec29 + 1, 0},  // rounds into the next day
      {"Jan 1 1753", -53690, 0},
      {"Dec 31 9999 11:59:59:997PM", 2958463, 86400 * 300 - 1},
      // The long form as a copy out writes it, and its near relations.
      {"DEC 29 1999 10:00:00:000am", kDec29, 10 * h},
      {"Dec 29 1999 04:05:06:007PM", kDec29, (16 * 3600 + 5 * 60 + 6) * 300 + 2},
      {"Dec 09 1999 12:00:00:000PM", kDec29 - 20, 12 * h},
      {"Feb 29 2000 12:00:00:001AM", 36583, 0},
      {"Dec 29 1999 11:59:59:999PM", kDec29 + 1, 0},  // rounds into the next day
      {"Dec 29 1999 11:59:59:999PM ", kDec29 + 1, 0},  // a blank after it
      {" Dec 29 1999 10:00:00:000AM", kDec29, 10 * h},
  };
  // ASSERT stops at the first unparsed text, since its days and ticks would be meaningless.
  for (const DateCase& c : cases) {
    bool ok = false;
    const CS_DATETIME dt = DateTimeOf(*this, c.text, ok);
    ASSERT_TRUE(ok) << c.text;
    EXPECT_EQ(dt.dtdays, c.days) << c.text;
    EXPECT_EQ(dt.dttime, c.ticks) << c.text;
  }
  EXPECT_TRUE(CsMessages().empty());
}

TEST_F(ConvertTest, NotDateTimesAreSyntaxErrors) {
  // Each text is wrong in shape, in range or in a field, and each must fail with the syntax
  // message 18. Dec 31 9999 at :999 would round past the last representable day.
  for (const char* text : {"0", "00/00/00", "1999/13/01", "Feb 30 2000", "Dec 31 1752", "25:00",
                           "13:00PM", "hello", "", "   ", "1999/12", "10:00 11:00",
                           "Dec Jan 1999", "12/29/1999/1", "1999-12-29 10:61",
                           "Feb 29 2001 10:00:00:000AM", "Dec  0 1999 10:00:00:000AM",
                           "Dec 29 1999  0:00:00:000AM", "Dec 29 1999 13:00:00:000PM",
                           "Dec 29 1999 10:60:00:000AM", "Dec 29 1999 10:00:60:000AM",
                           "Dec 29 1752 10:00:00:000AM", "Dec 31 9999 11:59:59:999PM",
                           "Xyz 29 1999 10:00:00:000AM", "Dec 29 1999 10:00:00:000XM",
                           "Dec 29 1999 10:00:00:0a0AM"}) {
    bool ok = true;
    DateTimeOf(*this, text, ok);
    EXPECT_FALSE(ok) << text;
    EXPECT_EQ(OnlyMessageNumber(), kSyntax) << text;
  }
}

TEST_F(ConvertTest, DateTimeMillisecondsSurviveText) {
  // Covers every tick of three whole seconds, so each 1/300 s value must map to printed
  // milliseconds that parse back to the same tick.
  for (CS_INT ticks = 0; ticks < 300 * 3; ++ticks) {
    const Typed v = Of(CS_DATETIME_TYPE, CS_DATETIME{40000, 5 * 3600 * 300 + ticks});
    const Typed back = FromText(ToText(v), CS_DATETIME_TYPE, sizeof(CS_DATETIME));
    ASSERT_EQ(back.bytes, v.bytes) << ToText(v);
  }
}

struct NumberCase {
  const char* text;
  CS_INT type;
  long long expected;  // in the type's own units (1/10000 for money)
};

// Reads the destination bytes back as one signed integer. Tinyint and bit are read unsigned; money
// joins high and low words into 1/10000 units; any other type is read as an 8-byte long.
long long IntegerOf(const Typed& v) {
  switch (v.fmt.datatype) {
    case CS_TINYINT_TYPE: return v.bytes[0];
    case CS_BIT_TYPE: return v.bytes[0];
    case CS_SMALLINT_TYPE: { CS_SMALLINT x; std::memcpy(&x, v.bytes.data(), 2); return x; }
    case CS_INT_TYPE: { CS_INT x; std::memcpy(&x, v.bytes.data(), 4); return x; }
    case CS_MONEY4_TYPE: { CS_MONEY4 x; std::memcpy(&x, v.bytes.data(), 4); return x.mny4; }
    case CS_MONEY_TYPE: {
      CS_MONEY m;
      std::memcpy(&m, v.bytes.data(), sizeof m);
      // The high word is widened through CS_UINT before the shift, so its sign bits do not spread
      // across the low word.
      return static_cast<long long>(static_cast<unsigned long long>(static_cast<CS_UINT>(m.mnyhigh)) << 32 | m.mnylow);
    }
    default: { CS_LONG x; std::memcpy(&x, v.bytes.data(), 8); return x; }
  }
}

// Gives the destination byte size used for each type in these tables; any type not listed is taken
// as 8 bytes.
size_t SizeOf(CS_INT type) {
  switch (type) {
    case CS_TINYINT_TYPE: case CS_BIT_TYPE: return 1;
    case CS_SMALLINT_TYPE: return 2;
    case CS_INT_TYPE: case CS_MONEY4_TYPE: case CS_REAL_TYPE: case CS_DATETIME4_TYPE: return 4;
    case CS_NUMERIC_TYPE: case CS_DECIMAL_TYPE: return sizeof(CS_NUMERIC);
    default: return 8;
  }
}

// Integer destinations drop the fraction toward zero, while money rounds to 1/10000. For example,
// 12.34567 gives 123457 and -0.00005 gives -1.
TEST_F(ConvertTest, NumbersFromText) {
  const NumberCase cases[] = {
      {" 42 ", CS_INT_TYPE, 42},
      {"+5", CS_SMALLINT_TYPE, 5},
      {"-2147483648", CS_INT_TYPE, INT_MIN},
      {"12.7", CS_INT_TYPE, 12},  // the fraction is cut
      {"-12.7", CS_INT_TYPE, -12},
      {"1e3", CS_INT_TYPE, 1000},
      {"255", CS_TINYINT_TYPE, 255},
      {"9223372036854775807", CS_LONG_TYPE, LLONG_MAX},
      {"0", CS_BIT_TYPE, 0},
      {"7", CS_BIT_TYPE, 1},
      {"12.34567", CS_MONEY_TYPE, 123457},  // rounded to 1/10000
      {"-0.00005", CS_MONEY_TYPE, -1},
      {"922337203685477.5807", CS_MONEY_TYPE, LLONG_MAX},
      {"-214748.3648", CS_MONEY4_TYPE, INT_MIN},
  };
  // ASSERT_FALSE guards IntegerOf, which would read past an empty vector.
  for (const NumberCase& c : cases) {
    const Typed v = FromText(c.text, c.type, SizeOf(c.type));
    ASSERT_FALSE(v.bytes.empty()) << c.text;
    EXPECT_EQ(IntegerOf(v), c.expected) << c.text;
  }
  EXPECT_TRUE(CsMessages().empty());
}

struct RefusedCase {
  const char* text;
  CS_INT type;
  CS_INT message;
};

TEST_F(ConvertTest, RefusedTextsReportTheirReason) {
  const RefusedCase cases[] = {
      {"2147483648", CS_INT_TYPE, kOverflow},
      {"-1", CS_TINYINT_TYPE, kOverflow},
      {"256", CS_TINYINT_TYPE, kOverflow},
      {"32768", CS_SMALLINT_TYPE, kOverflow},
      {"922337203685477.5808", CS_MONEY_TYPE, kOverflow},
      {"214748.3648", CS_MONEY4_TYPE, kOverflow},
      {"1e39", CS_REAL_TYPE, kOverflow},
      {"1e999", CS_FLOAT_TYPE, kOverflow},
      {"99999999999999999999999999999999999999999", CS_LONG_TYPE, kOverflow},
      {"1e400", CS_INT_TYPE, kOverflow},
      {"abc", CS_INT_TYPE, kSyntax},
      {"", CS_INT_TYPE, kSyntax},
      {"1.2.3", CS_FLOAT_TYPE, kSyntax},
      {"inf", CS_FLOAT_TYPE, kSyntax},
      {"nan", CS_FLOAT_TYPE, kSyntax},
      {"12abc", CS_MONEY_TYPE, kSyntax},
      {"- 1", CS_NUMERIC_TYPE, kSyntax},
      {"xyz", CS_BINARY_TYPE, kSyntax},
  };
  for (const RefusedCase& c : cases) {
    // Binary gets 16 bytes of room. Precision 10 and scale 2 matter only for the numeric case and
    // are ignored by the others.
    const Typed v = FromText(c.text, c.type, c.type == CS_BINARY_TYPE ? 16 : SizeOf(c.type), 10, 2);
    EXPECT_TRUE(v.bytes.empty()) << c.text;
    EXPECT_EQ(OnlyMessageNumber(), c.message) << c.text;
  }
}

// An optional 0x is dropped, surrounding blanks are skipped, and an odd digit count takes a
// leading zero, so "abc" gives 0x0a 0xbc.
TEST_F(ConvertTest, HexTextToBinary) {
  struct Case {
    const char* text;
    std::vector<unsigned char> bytes;
  } cases[] = {
      {"0xDEAD", {0xde, 0xad}}, {"abc", {0x0a, 0xbc}}, {"  01ff ", {0x01, 0xff}}, {"0x", {}}};
  for (const Case& c : cases) {
    unsigned char buffer[16];
    CS_DATAFMT src = Chars(c.text).fmt;
    CS_DATAFMT dest = Fmt(CS_BINARY_TYPE, sizeof buffer);
    CS_INT outlen = -1;
    ASSERT_EQ(cs_convert(ctx, &src, c.text, &dest, buffer, &outlen), CS_SUCCEED) << c.text;
    EXPECT_EQ(std::vector<unsigned char>(buffer, buffer + outlen), c.bytes) << c.text;
  }
}

// ---- Numeric -------------------------------------------------------------

CS_NUMERIC NumericOf(ConvertTest& t, const std::string& text, CS_INT p, CS_INT s) {
  // A refused conversion returns an all-zero record, since the copy happens only when a full
  // CS_NUMERIC came back.
  const Typed v = t.FromText(text, CS_NUMERIC_TYPE, sizeof(CS_NUMERIC), p, s);
  CS_NUMERIC n{};
  if (v.bytes.size() == sizeof n) std::memcpy(&n, v.bytes.data(), sizeof n);
  return n;
}

TEST_F(ConvertTest, NumericLayoutIsSignThenBigEndianMagnitude) {
  const CS_NUMERIC n = NumericOf(*this, "-123.45", 5, 2);
  EXPECT_EQ(n.precision, 5);
  EXPECT_EQ(n.scale, 2);
  EXPECT_EQ(n.array[0], 1);
  // 12345 = 0x3039 in the three bytes five digits need.
  EXPECT_EQ(n.array[1], 0x00);
  EXPECT_EQ(n.array[2], 0x30);
  EXPECT_EQ(n.array[3], 0x39);
}

TEST_F(ConvertTest, NumericTextRoundTrips) {
  struct Case {
    std::string in;
    CS_INT precision, scale;
    const char* out;
  } cases[] = {
      {"12184261810429657455001.60", 25, 2, "12184261810429657455001.60"},
      {"0", 10, 4, "0.0000"},
      {"-0.5", 3, 1, "-0.5"},
      {"1.005", 5, 2, "1.01"},  // rounded half away from zero
      {"-1.005", 5, 2, "-1.01"},
      {"42", 38, 10, "42.0000000000"},
      {std::string(77, '9'), 77, 0, nullptr},
  };
  for (const Case& c : cases) {
    // Strings are built inside the loop, so the 77-nines case can use a non-literal expected text.
    const std::string expected = c.out ? c.out : std::string(77, '9');
    CS_NUMERIC n = NumericOf(*this, c.in, c.precision, c.scale);
    Typed v = Of(CS_NUMERIC_TYPE, n);
    EXPECT_EQ(ToText(v), expected) << c.in;
  }
  EXPECT_TRUE(CsMessages().empty());
  // One digit too many for the precision overflows.
  NumericOf(*this, "1000", 5, 2);
  EXPECT_EQ(OnlyMessageNumber(), kOverflow);
  // A destination without a valid precision takes the default one.
  const CS_NUMERIC unset = NumericOf(*this, "1", 78, 0);
  EXPECT_EQ(unset.precision, CS_DEF_PREC);
  EXPECT_TRUE(CsMessages().empty());
}

// ---- Pairs of fixed types ------------------------------------------------

enum class Family { Number, Date };

// Every number sample holds 1, and every date sample holds 1999-12-29 10:00. So any two samples of
// the same family stand for the same value and must convert into each other's exact bytes.
struct Sample {
  const char* name;
  Typed value;  // the number 1, or a date at a whole minute
  Family family;
};

// Money holds 10000 units, which is 1 at 1/10000, and datetime4 minute 600 is the same 10:00 as
// 10·3600·300 ticks.
std::vector<Sample> Samples(ConvertTest& t) {
  return {
      {"tinyint", Of(CS_TINYINT_TYPE, CS_TINYINT{1}), Family::Number},
      {"smallint", Of(CS_SMALLINT_TYPE, CS_SMALLINT{1}), Family::Number},
      {"int", Of(CS_INT_TYPE, CS_INT{1}), Family::Number},
      {"long", Of(CS_LONG_TYPE, CS_LONG{1}), Family::Number},
      {"real", Of(CS_REAL_TYPE, CS_REAL{1}), Family::Number},
      {"float", Of(CS_FLOAT_TYPE, CS_FLOAT{1}), Family::Number},
      {"bit", Of(CS_BIT_TYPE, CS_BIT{1}), Family::Number},
      {"money", Of(CS_MONEY_TYPE, Money(10000)), Family::Number},
      {"money4", Of(CS_MONEY4_TYPE, CS_MONEY4{10000}), Family::Number},
      {"numeric", NumericValue(t, CS_NUMERIC_TYPE, "1", 10, 0), Family::Number},
      {"decimal", NumericValue(t, CS_DECIMAL_TYPE, "1", 10, 0), Family::Number},
      {"datetime", Of(CS_DATETIME_TYPE, CS_DATETIME{36521, 10 * 3600 * 300}), Family::Date},
      {"datetime4", Of(CS_DATETIME4_TYPE, CS_DATETIME4{36521, 600}), Family::Date},
  };
}

TEST_F(ConvertTest, EveryPairOfFixedTypesBothWays) {
  const auto samples = Samples(*this);
  for (const Sample& from : samples) {
    for (const Sample& to : samples) {
      const Typed there = Into(from.value, to.value.fmt, to.value.bytes.size());
      const std::string pair = std::string(from.name) + " -> " + to.name;
      // A conversion between numbers and dates must fail with message 16 and nothing written.
      if (from.family != to.family) {
        EXPECT_TRUE(there.bytes.empty()) << pair;
        EXPECT_EQ(OnlyMessageNumber(), kUnsupported) << pair;
        continue;
      }
      // The converted bytes must equal the target sample's own bytes, and the reverse trip must
      // give back the source bytes.
      ASSERT_EQ(there.bytes, to.value.bytes) << pair;
      const Typed back = Into(there, from.value.fmt, from.value.bytes.size());
      EXPECT_EQ(back.bytes, from.value.bytes) << pair << " and back";
    }
  }
}

// Each value sits at a type edge: the extremes, the smallest real and float, 0.1+0.2, and the
// first and last datetimes. Each must come back from its printed text byte for byte.
TEST_F(ConvertTest, EveryTypeThroughTextAndBack) {
  const Typed values[] = {
      Of(CS_TINYINT_TYPE, CS_TINYINT{200}),
      Of(CS_SMALLINT_TYPE, CS_SMALLINT{-1234}),
      Of(CS_INT_TYPE, CS_INT{INT_MAX}),
      Of(CS_LONG_TYPE, CS_LONG{LONG_MIN}),
      Of(CS_REAL_TYPE, CS_REAL{3.4028235e38f}),
      Of(CS_REAL_TYPE, CS_REAL{1.17549435e-38f}),
      Of(CS_FLOAT_TYPE, CS_FLOAT{0.1 + 0.2}),
      Of(CS_FLOAT_TYPE, CS_FLOAT{-DBL_MAX}),
      Of(CS_FLOAT_TYPE, CS_FLOAT{5e-324}),
      Of(CS_BIT_TYPE, CS_BIT{0}),
      Of(CS_MONEY_TYPE, Money(LLONG_MIN)),
      Of(CS_MONEY_TYPE, Money(-123456789)),
      Of(CS_MONEY4_TYPE, CS_MONEY4{INT_MAX}),
      Of(CS_DATETIME_TYPE, CS_DATETIME{-53690, 0}),
      Of(CS_DATETIME_TYPE, CS_DATETIME{2958463, 86400 * 300 - 1}),
      Of(CS_DATETIME4_TYPE, CS_DATETIME4{65535, 1439}),
      NumericValue(*this, CS_NUMERIC_TYPE, "-98765.4321", 12, 4),
      NumericValue(*this, CS_DECIMAL_TYPE, "0.001", 3, 3),
  };
  for (const Typed& v : values) {
    const std::string text = ToText(v);
    const Typed back = Into(Chars(text), v.fmt, v.bytes.size());
    EXPECT_EQ(back.bytes, v.bytes) << v.fmt.datatype << " via \"" << text << "\"";
  }
  EXPECT_TRUE(CsMessages().empty());
}

// Converting a fixed type to binary copies its in-memory bytes, and binary of the same length
// converts back to the same value.
TEST_F(ConvertTest, FixedTypesAsRawBinary) {
  const Typed values[] = {Of(CS_INT_TYPE, CS_INT{-5}), Of(CS_FLOAT_TYPE, CS_FLOAT{2.5}),
                          Of(CS_DATETIME_TYPE, CS_DATETIME{1, 2})};
  for (const Typed& v : values) {
    const Typed raw = Into(v, Fmt(CS_VARBINARY_TYPE, sizeof(CS_VARBINARY)), sizeof(CS_VARBINARY));
    ASSERT_FALSE(raw.bytes.empty());
    const Typed bin = Into(v, Fmt(CS_BINARY_TYPE, 16), 16);
    EXPECT_EQ(bin.bytes, v.bytes) << "the value's own bytes";
    const Typed back = Into(bin, v.fmt, v.bytes.size());
    EXPECT_EQ(back.bytes, v.bytes);
  }
  // Bytes of another size are no value of the type.
  const Typed three{Fmt(CS_BINARY_TYPE, 3), {1, 2, 3}};
  // Three bytes cannot fill a 4-byte int, so the conversion fails with overflow.
  EXPECT_TRUE(Into(three, Fmt(CS_INT_TYPE, 4), 4).bytes.empty());
  EXPECT_EQ(OnlyMessageNumber(), kOverflow);
}

TEST_F(ConvertTest, DateTimeToSmallDateTimeRoundsToTheMinuteAndChecksItsRange) {
  struct Case {
    CS_DATETIME in;
    bool ok;
    CS_DATETIME4 out;
  } cases[] = {
      {{10, 29 * 300 + 299}, true, {10, 0}},
      {{10, 30 * 300}, true, {10, 1}},
      {{10, 86400 * 300 - 1}, true, {11, 0}},
      {{65535, 86400 * 300 - 1}, false, {}},
      {{-1, 0}, false, {}},
  };
  // Smalldatetime keeps whole minutes. 29 s and 299 ticks rounds down to minute 0, while 30 s
  // rounds up to minute 1. The last tick of day 10 becomes day 11 minute 0. Day 65535's last tick
  // would need day 65536 and fails, as does day -1.
  for (const Case& c : cases) {
    const Typed v = Into(Of(CS_DATETIME_TYPE, c.in), Fmt(CS_DATETIME4_TYPE, 4), 4);
    ASSERT_EQ(!v.bytes.empty(), c.ok) << c.in.dtdays << " " << c.in.dttime;
    if (!c.ok) {
      EXPECT_EQ(OnlyMessageNumber(), kOverflow);
      continue;
    }
    CS_DATETIME4 out;
    std::memcpy(&out, v.bytes.data(), 4);
    EXPECT_EQ(out.days, c.out.days);
    EXPECT_EQ(out.minutes, c.out.minutes);
  }
}

// ---- Character output ----------------------------------------------------

struct FormatCase {
  const char* name;
  Typed value;
  CS_INT type, maxlength, format;
  CS_RETCODE result;
  std::string bytes;  // the destination's first maxlength bytes
  CS_INT outlen;
  CS_INT message;  // 0 for none
};

TEST_F(ConvertTest, OutputFormatsAndTruncation) {
  using namespace std::string_literals;
  // The expected bytes compare only the first part of the 16-byte buffer, which is prefilled with
  // '.', so "...." means nothing was written. With padblank and nullterm, 6 bytes hold "ab" padded
  // to 5 plus the terminator, and outlen is 5.
  const FormatCase cases[] = {
      {"nullterm fits", Chars("abc"), CS_CHAR_TYPE, 4, CS_FMT_NULLTERM, CS_SUCCEED, "abc\0"s, 3, 0},
      {"plain fits", Chars("abcd"), CS_CHAR_TYPE, 4, CS_FMT_UNUSED, CS_SUCCEED, "abcd"s, 4, 0},
      {"nullterm short", Chars("abcdef"), CS_CHAR_TYPE, 4, CS_FMT_NULLTERM, CS_FAIL, "abc\0"s, 3,
       kTruncated},
      {"plain short", Chars("abcdef"), CS_CHAR_TYPE, 4, CS_FMT_UNUSED, CS_FAIL, "abcd"s, 4,
       kTruncated},
      {"padblank", Chars("ab"), CS_CHAR_TYPE, 6, CS_FMT_PADBLANK, CS_SUCCEED, "ab    "s, 6, 0},
      {"padnull", Chars("ab"), CS_CHAR_TYPE, 6, CS_FMT_PADNULL, CS_SUCCEED, "ab\0\0\0\0"s, 6, 0},
      {"padblank nullterm", Chars("ab"), CS_CHAR_TYPE, 6, CS_FMT_PADBLANK | CS_FMT_NULLTERM,
       CS_SUCCEED, "ab   \0"s, 5, 0},
      {"longchar", Chars("xy"), CS_LONGCHAR_TYPE, 3, CS_FMT_NULLTERM, CS_SUCCEED, "xy\0"s, 2, 0},
      {"text", Chars("xy"), CS_TEXT_TYPE, 2, CS_FMT_UNUSED, CS_SUCCEED, "xy"s, 2, 0},
      {"utf8 not cut inside", Chars("a\xc3\xa9z"), CS_CHAR_TYPE, 3, CS_FMT_NULLTERM, CS_FAIL,
       "a\0"s, 1, kTruncated},
      {"number too long", Of(CS_INT_TYPE, CS_INT{123456}), CS_CHAR_TYPE, 4, CS_FMT_NULLTERM,
       CS_FAIL, "...."s, 0, kOverflow},
      {"binary padnull", {Fmt(CS_BINARY_TYPE, 2), {0xab, 0xcd}}, CS_BINARY_TYPE, 4,
       CS_FMT_PADNULL, CS_SUCCEED, "\xab\xcd\0\0"s, 4, 0},
      {"binary short", {Fmt(CS_BINARY_TYPE, 3), {1, 2, 3}}, CS_BINARY_TYPE, 2, CS_FMT_UNUSED,
       CS_FAIL, "\x01\x02"s, 2, kTruncated},
      {"no room", Chars("a"), CS_CHAR_TYPE, 0, CS_FMT_UNUSED, CS_FAIL, ""s, 0, kIllegal},
  };
  for (const FormatCase& c : cases) {
    // Each case starts from a fresh buffer of '.' bytes, so untouched bytes can be recognised.
    std::string buffer(16, '.');
    CS_DATAFMT dest = Fmt(c.type, c.maxlength, c.format);
    CS_INT outlen = -1;
    EXPECT_EQ(cs_convert(ctx, &c.value.fmt, c.value.bytes.data(), &dest, buffer.data(), &outlen),
              c.result)
        << c.name;
    EXPECT_EQ(buffer.substr(0, c.bytes.size()), c.bytes) << c.name;
    EXPECT_EQ(outlen, c.outlen) << c.name;
    // A case with message 0 must raise no message at all.
    if (c.message) EXPECT_EQ(OnlyMessageNumber(), c.message) << c.name;
    else EXPECT_TRUE(CsMessages().empty()) << c.name;
    octest::Recorder::Instance().Clear();
  }
}

TEST_F(ConvertTest, TextSourceEndsAtItsLengthOrItsZeroByte) {
  // The source claims 5 bytes, but conversion stops at the zero byte after "12".
  const char buffer[] = "12\0" "99";
  CS_DATAFMT src = Fmt(CS_CHAR_TYPE, 5);
  CS_INT value = 0;
  CS_DATAFMT dest = Fmt(CS_INT_TYPE, 4);
  ASSERT_EQ(cs_convert(ctx, &src, buffer, &dest, &value, nullptr), CS_SUCCEED);
  EXPECT_EQ(value, 12);
  // A maxlength of CS_NULLTERM makes the source run to its terminator.
  src = Fmt(CS_CHAR_TYPE, CS_NULLTERM);
  ASSERT_EQ(cs_convert(ctx, &src, "345", &dest, &value, nullptr), CS_SUCCEED);
  EXPECT_EQ(value, 345);
  // A length of 1 reads only "3" out of "345".
  src = Fmt(CS_CHAR_TYPE, 1);
  ASSERT_EQ(cs_convert(ctx, &src, "345", &dest, &value, nullptr), CS_SUCCEED);
  EXPECT_EQ(value, 3);
}

TEST_F(ConvertTest, BadArgumentsAreReported) {
  CS_INT value = 1, out = 0;
  CS_DATAFMT src = Fmt(CS_INT_TYPE, 4);
  CS_DATAFMT dest = Fmt(CS_INT_TYPE, 4);
  EXPECT_EQ(cs_convert(ctx, nullptr, &value, &dest, &out, nullptr), CS_FAIL);
  EXPECT_EQ(OnlyMessageNumber(), kNullParameter);
  EXPECT_EQ(cs_convert(ctx, &src, nullptr, &dest, &out, nullptr), CS_FAIL);
  EXPECT_EQ(OnlyMessageNumber(), kNullParameter);
  EXPECT_EQ(cs_convert(ctx, &src, &value, &dest, nullptr, nullptr), CS_FAIL);
  EXPECT_EQ(OnlyMessageNumber(), kNullParameter);
  // None of these values is a datatype cs_convert accepts, on either the source or the destination
  // side.
  for (CS_INT bad : {-1, 23, 24, 1000}) {
    CS_DATAFMT odd = Fmt(bad, 4);
    EXPECT_EQ(cs_convert(ctx, &odd, &value, &dest, &out, nullptr), CS_FAIL);
    EXPECT_EQ(OnlyMessageNumber(), kIllegal);
    EXPECT_EQ(cs_convert(ctx, &src, &value, &odd, &out, nullptr), CS_FAIL);
    EXPECT_EQ(OnlyMessageNumber(), kIllegal);
  }
  CS_DATAFMT negative = Fmt(CS_CHAR_TYPE, -5);
  EXPECT_EQ(cs_convert(ctx, &negative, "1", &dest, &out, nullptr), CS_FAIL);
  EXPECT_EQ(OnlyMessageNumber(), kIllegal);
  // With no context there is no handler to call, so the failure is silent.
  EXPECT_EQ(cs_convert(nullptr, &src, &value, &dest, &out, nullptr), CS_FAIL);
  EXPECT_TRUE(CsMessages().empty()) << "no context, no one to tell";
  // A message handler's layer is CS-Library's.
  EXPECT_EQ(cs_convert(ctx, &src, &value, &dest, nullptr, nullptr), CS_FAIL);
  EXPECT_EQ(CS_LAYER(OnlyCsMessage().msgnumber), 2);
}

TEST_F(ConvertTest, OutOfRangeRecordsAreRefused) {
  // Ticks 86400·300 is one past the last tick of a day; day -53691 is one before Jan 1 1753 (day
  // -53690); minute 1440 is one past the last minute.
  const Typed bad_dates[] = {Of(CS_DATETIME_TYPE, CS_DATETIME{0, 86400 * 300}),
                             Of(CS_DATETIME_TYPE, CS_DATETIME{-53691, 0}),
                             Of(CS_DATETIME4_TYPE, CS_DATETIME4{0, 1440})};
  for (const Typed& v : bad_dates) {
    EXPECT_EQ(ToText(v), "<fail>");
    EXPECT_EQ(OnlyMessageNumber(), kOverflow);
  }
  CS_NUMERIC n{};
  // Precision 0 in both the record and the format leaves no precision to print with, so the call
  // fails with message 1.
  n.precision = 0;  // neither the record nor the format names a precision
  EXPECT_EQ(ToText(Of(CS_NUMERIC_TYPE, n)), "<fail>");
  EXPECT_EQ(OnlyMessageNumber(), kIllegal);
}

}  // namespace

namespace {

class ConvertFamilies : public octest::ContextTest {};

TEST_F(ConvertFamilies, TextAndBinaryTypesCopyAmongThemselves) {
  const CS_INT texts[] = {CS_CHAR_TYPE, CS_LONGCHAR_TYPE, CS_TEXT_TYPE, CS_VARCHAR_TYPE,
                          CS_SENSITIVITY_TYPE, CS_BOUNDARY_TYPE};
  const CS_INT binaries[] = {CS_BINARY_TYPE, CS_LONGBINARY_TYPE, CS_IMAGE_TYPE, CS_VARBINARY_TYPE};
  // One CS_VARCHAR holds the bytes for any source, and its len is set as well for the varchar and
  // varbinary cases.
  auto source = [](CS_INT type, const std::string& bytes, CS_VARCHAR& var) {
    CS_DATAFMT f{};
    f.datatype = type;
    f.maxlength = static_cast<CS_INT>(bytes.size());
    var.len = static_cast<CS_SMALLINT>(bytes.size());
    std::memcpy(var.str, bytes.data(), bytes.size());
    return f;
  };
  struct Family {
    const CS_INT* types;
    size_t count;
    std::string value;
  } families[] = {{texts, std::size(texts), "Quorrin \xc3\xa9"},
                  {binaries, std::size(binaries), std::string("\x00\x01\xfe", 3)}};
  for (const Family& family : families) {
    for (size_t i = 0; i < family.count; ++i) {
      for (size_t j = 0; j < family.count; ++j) {
        CS_VARCHAR in{};
        CS_DATAFMT src = source(family.types[i], family.value, in);
        const bool var_in = family.types[i] == CS_VARCHAR_TYPE || family.types[i] == CS_VARBINARY_TYPE;
        // Var types are passed as the whole struct; the other types get only the byte array.
        const void* data = var_in ? static_cast<const void*>(&in) : static_cast<const void*>(in.str);
        CS_VARCHAR out{};
        CS_DATAFMT dest{};
        dest.datatype = family.types[j];
        // The room offered is the varchar's array size, whatever the destination type.
        dest.maxlength = sizeof out.str;
        const bool var_out = dest.datatype == CS_VARCHAR_TYPE || dest.datatype == CS_VARBINARY_TYPE;
        CS_INT outlen = -1;
        ASSERT_EQ(cs_convert(ctx, &src, data, &dest, var_out ? static_cast<void*>(&out)
                                                             : static_cast<void*>(out.str),
                             &outlen),
                  CS_SUCCEED)
            << family.types[i] << " -> " << family.types[j];
        // A copy within a family keeps every byte, including the high bytes in the text sample and
        // the zero byte in the binary sample.
        EXPECT_EQ(outlen, static_cast<CS_INT>(family.value.size()));
        EXPECT_EQ(std::string(out.str, family.value.size()), family.value);
        if (var_out) {
          EXPECT_EQ(out.len, static_cast<CS_SMALLINT>(family.value.size()));
        }
      }
    }
  }
  EXPECT_TRUE(CsMessages().empty());
}

}  // namespace

namespace {

class ConvertApprox : public octest::ContextTest {};

// Every finite real and float, by bit pattern from a fixed sequence, comes
// back from its text unchanged.
TEST_F(ConvertApprox, RealsAndFloatsSurviveTheirText) {
  // A fixed seed and xorshift steps give the same 20000 bit patterns on every run.
  unsigned long long state = 0x9E3779B97F4A7C15ull;
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  char text[64];
  CS_DATAFMT chars{};
  chars.datatype = CS_CHAR_TYPE;
  chars.maxlength = sizeof text;
  chars.format = CS_FMT_NULLTERM;
  for (int i = 0; i < 20000; ++i) {
    const unsigned long long bits = next();
    CS_REAL r;
    // The low 32 bits are used as a real and all 64 bits as a float, so one draw tests both types.
    const CS_UINT low = static_cast<CS_UINT>(bits);
    std::memcpy(&r, &low, sizeof r);
    CS_FLOAT f;
    std::memcpy(&f, &bits, sizeof f);
    // NaN and infinities are skipped, since text such as "inf" and "nan" is refused as a syntax
    // error.
    if (std::isfinite(r)) {
      CS_DATAFMT src{};
      src.datatype = CS_REAL_TYPE;
      src.maxlength = sizeof r;
      ASSERT_EQ(cs_convert(ctx, &src, &r, &chars, text, nullptr), CS_SUCCEED);
      CS_DATAFMT back_src{};
      back_src.datatype = CS_CHAR_TYPE;
      back_src.maxlength = CS_NULLTERM;
      CS_REAL back = 0;
      ASSERT_EQ(cs_convert(ctx, &back_src, text, &src, &back, nullptr), CS_SUCCEED) << text;
      // memcmp compares bit patterns, so the printed text must be precise enough to recover the
      // exact value, including the sign of zero.
      ASSERT_EQ(std::memcmp(&back, &r, sizeof r), 0) << text;
    }
    if (std::isfinite(f)) {
      CS_DATAFMT src{};
      src.datatype = CS_FLOAT_TYPE;
      src.maxlength = sizeof f;
      ASSERT_EQ(cs_convert(ctx, &src, &f, &chars, text, nullptr), CS_SUCCEED);
      CS_DATAFMT back_src{};
      back_src.datatype = CS_CHAR_TYPE;
      back_src.maxlength = CS_NULLTERM;
      CS_FLOAT back = 0;
      ASSERT_EQ(cs_convert(ctx, &back_src, text, &src, &back, nullptr), CS_SUCCEED) << text;
      ASSERT_EQ(std::memcmp(&back, &f, sizeof f), 0) << text;
    }
  }
}

}  // namespace

namespace {

// A destination of a fixed-length type must hold the whole value: a
// shorter one is refused and nothing past it is written.
TEST_F(ConvertTest, FixedDestinationShorterThanItsTypeIsRefused) {
  struct Case {
    CS_INT type;
    CS_INT size;
  } cases[] = {{CS_NUMERIC_TYPE, static_cast<CS_INT>(sizeof(CS_NUMERIC))},
               {CS_INT_TYPE, 4},
               {CS_DATETIME_TYPE, 8},
               {CS_FLOAT_TYPE, 8},
               {CS_MONEY_TYPE, 8}};
  for (const Case& c : cases) {
    const Typed text = Chars(c.type == CS_DATETIME_TYPE ? "Jan 1 2000" : "12");
    // The 0xEE fill shows whether a refused call wrote any byte.
    std::vector<unsigned char> buffer(64, 0xEE);
    // The destination is one byte short of the type's size; numeric is given precision 10 so that
    // only its size is at fault.
    CS_DATAFMT dest = Fmt(c.type, c.size - 1, CS_FMT_UNUSED, c.type == CS_NUMERIC_TYPE ? 10 : 0, 0);
    CS_INT outlen = -1;
    EXPECT_EQ(cs_convert(ctx, &text.fmt, text.bytes.data(), &dest, buffer.data(), &outlen), CS_FAIL) << c.type;
    EXPECT_EQ(OnlyMessageNumber(), kIllegal) << c.type;
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](unsigned char b) { return b == 0xEE; })) << c.type;
    // With full room the same conversion succeeds, and outlen reports the type's whole size.
    dest.maxlength = c.size;
    EXPECT_EQ(cs_convert(ctx, &text.fmt, text.bytes.data(), &dest, buffer.data(), &outlen), CS_SUCCEED) << c.type;
    EXPECT_EQ(outlen, c.size) << c.type;
  }
}

}  // namespace

namespace {

// A caller may convert within one buffer, the source and the destination
// overlapping: the value comes out whole, as from a separate source.
TEST_F(ConvertTest, SourceAndDestinationMayShareOneBuffer) {
  using namespace std::string_literals;
  struct Case {
    const char* name;
    CS_INT from;
    std::string source;  // the buffer's bytes before the conversion
    CS_INT to;
    CS_INT format;
    std::string expected;  // its first bytes after
  } cases[] = {
      {"char padded", CS_CHAR_TYPE, "abc"s, CS_CHAR_TYPE, CS_FMT_PADBLANK, "abc     "s},
      {"char terminated", CS_CHAR_TYPE, "hello"s, CS_CHAR_TYPE, CS_FMT_NULLTERM, "hello\0"s},
      {"varchar to char", CS_VARCHAR_TYPE, "\x04\x00wxyz"s, CS_CHAR_TYPE, CS_FMT_NULLTERM, "wxyz\0"s},
      {"char to varchar", CS_CHAR_TYPE, "pqrs"s, CS_VARCHAR_TYPE, CS_FMT_UNUSED, "\x04\x00pqrs"s},
      {"binary", CS_BINARY_TYPE, "\x01\x02\x03"s, CS_BINARY_TYPE, CS_FMT_PADNULL, "\x01\x02\x03\0\0"s},
  };
  for (const Case& c : cases) {
    // The buffer is sizeof(CS_VARCHAR) bytes of '#', which is room for every case; the source
    // bytes are copied to its start.
    std::vector<char> buffer(sizeof(CS_VARCHAR), '#');
    std::memcpy(buffer.data(), c.source.data(), c.source.size());
    // A varchar source is described by its full struct size; the other sources use their byte
    // count.
    CS_DATAFMT src = Fmt(c.from, c.from == CS_VARCHAR_TYPE ? static_cast<CS_INT>(sizeof(CS_VARCHAR))
                                                           : static_cast<CS_INT>(c.source.size()));
    // Non-varchar destinations get exactly the expected length. For example, padblank over 8 bytes
    // turns "abc" into "abc" and five blanks.
    CS_DATAFMT dest = Fmt(c.to, c.to == CS_VARCHAR_TYPE ? static_cast<CS_INT>(sizeof(CS_VARCHAR))
                                                        : static_cast<CS_INT>(c.expected.size()),
                          c.format);
    CS_INT outlen = -1;
    // The same pointer is passed as both source and destination, so the result must match what a
    // separate source would give.
    ASSERT_EQ(cs_convert(ctx, &src, buffer.data(), &dest, buffer.data(), &outlen), CS_SUCCEED) << c.name;
    EXPECT_EQ(std::string(buffer.data(), c.expected.size()), c.expected) << c.name;
  }
}

}  // namespace
