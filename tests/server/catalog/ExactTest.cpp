// Exact decimals: text both ways, keys that order as the values do, and
// arithmetic that keeps every digit up to 38.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <vector>

#include "catalog/Exact.h"

namespace tc = server::catalog;

namespace {

// A refused text is recorded as a failure, and a default Exact is returned so the test can go on.
tc::Exact Parse(const char* text, int scale) {
  const auto v = tc::ParseExact(text, scale, true);
  EXPECT_TRUE(v.has_value()) << text;
  return v.value_or(tc::Exact{});
}

struct TextCase {
  const char* input;
  int scale;
  const char* text;  // nullptr: refused as no number; "overflow": too many digits
};

// Gives gtest a readable label for each parameter instead of its raw bytes.
void PrintTo(const TextCase& c, std::ostream* os) { *os << '"' << c.input << "\" at " << c.scale; }

class ExactText : public ::testing::TestWithParam<TextCase> {};

// The overflow flag tells the two refusals apart. A text that is no number leaves it false, while
// a number with too many digits sets it.
TEST_P(ExactText, ReadsAtTheScaleAndWritesEveryDigit) {
  const TextCase& c = GetParam();
  bool overflow = false;
  const auto v = tc::ParseExact(c.input, c.scale, true, &overflow);
  if (c.text == nullptr) {
    EXPECT_FALSE(v.has_value());
    EXPECT_FALSE(overflow);
  } else if (std::strcmp(c.text, "overflow") == 0) {
    EXPECT_FALSE(v.has_value());
    EXPECT_TRUE(overflow);
  } else {
    ASSERT_TRUE(v.has_value()) << c.input;
    EXPECT_EQ(tc::ExactText(*v), c.text);
  }
}

// Rounding uses every digit read. 12.345 at scale 2 gives 12.35 and -12.345 gives -12.35, while
// 12.344999 gives 12.34. .5 at scale 0 gives 1, and -0.4 gives 0 with no sign. Thirty-eight nines
// fit, but thirty-nine digits overflow. 9.99…9 at scale 37 rounds up to 10 with 37 decimals, which
// needs 39 digits and so overflows. Exponent forms, empty text, a lone sign, two points and
// trailing letters are refused as no number.
INSTANTIATE_TEST_SUITE_P(
    Forms, ExactText,
    ::testing::Values(TextCase{"922337203685477.5807", 4, "922337203685477.5807"},
                      TextCase{"-922337203685477.5808", 4, "-922337203685477.5808"},
                      TextCase{" $12.345 ", 2, "12.35"}, TextCase{"-12.345", 2, "-12.35"},
                      TextCase{"12.344999", 2, "12.34"}, TextCase{".5", 0, "1"}, TextCase{"-0.4", 0, "0"},
                      TextCase{"7.", 3, "7.000"}, TextCase{"0.001", 3, "0.001"},
                      TextCase{"99999999999999999999999999999999999999", 0, "99999999999999999999999999999999999999"},
                      TextCase{"100000000000000000000000000000000000000", 0, "overflow"},
                      TextCase{"9.99999999999999999999999999999999999999", 37, "overflow"},
                      TextCase{"0.12345678901234567890123456789012345678", 38,
                               "0.12345678901234567890123456789012345678"},
                      TextCase{"1e5", 0, nullptr}, TextCase{"", 0, nullptr}, TextCase{"-", 0, nullptr},
                      TextCase{"1.2.3", 2, nullptr}, TextCase{"12x", 0, nullptr}));

// Keys order as the values do whatever the scale each value was read at,
// equal values (1.5 and 1.5000) have equal keys, and a key reads back.
TEST(ExactKeys, OrderAsTheValuesAcrossScales) {
  // The values span scales 0 to 38, from the 38-digit extremes to the smallest nonzero value at
  // scale 38.
  const std::vector<tc::Exact> ascending = {
      Parse("-99999999999999999999999999999999999999", 0), Parse("-922337203685477.5808", 4),
      Parse("-1", 0), Parse("-0.00000000000000000000000000000000000001", 38), Parse("0", 2),
      Parse("0.00000000000000000000000000000000000001", 38), Parse("1.4999", 4), Parse("1.5", 1),
      Parse("922337203685477.5806", 4), Parse("922337203685477.5807", 4),
      Parse("99999999999999999999999999999999999999", 0)};
  // Keys are compared as raw bytes over a.size(), so every key has one size and byte order must
  // follow value order.
  for (std::size_t i = 0; i + 1 < ascending.size(); ++i) {
    const tc::ExactKey a = tc::KeyOf(ascending[i]), b = tc::KeyOf(ascending[i + 1]);
    EXPECT_LT(std::memcmp(a.data(), b.data(), a.size()), 0) << tc::ExactText(ascending[i]);
  }
  // 1.5 at scale 1 and 1.5000 at scale 4 give one key, so a key does not depend on the scale the
  // value was read at.
  EXPECT_EQ(tc::KeyOf(Parse("1.5", 1)), tc::KeyOf(Parse("1.5000", 4)));
  for (const tc::Exact& v : ascending) {
    const tc::ExactKey key = tc::KeyOf(v);
    // A key holds no scale, so FromKey is given the value's scale to rebuild it.
    const auto back = tc::FromKey(key.data(), key.size(), v.scale);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(tc::ExactText(*back), tc::ExactText(v));
  }
  // A buffer that is not a key's size is refused.
  EXPECT_FALSE(tc::FromKey("short", 5, 0).has_value());
  const tc::ExactKey big = tc::KeyOf(Parse("99999999999999999999999999999999999999", 0));
  EXPECT_FALSE(tc::FromKey(big.data(), big.size(), 1).has_value());  // 39 digits at scale 1
}

struct ArithCase {
  tc::ExactOp op;
  const char* a;
  const char* b;
  int scale;
  const char* result;  // nullptr: overflow or division by zero
};

void PrintTo(const ArithCase& c, std::ostream* os) {
  *os << c.a << " op" << static_cast<int>(c.op) << " " << c.b << " at " << c.scale;
}

class ExactArithmetic : public ::testing::TestWithParam<ArithCase> {};

// Each operand is read at its own literal scale, so it enters exactly, and only the result is
// rounded to c.scale. For example, 2.5 × 1.0001 is 2.50025, which gives 2.5003 at scale 4, and
// -0.5 × 0.5 is -0.25, which gives -0.3 at scale 1.
TEST_P(ExactArithmetic, IsExactBeforeRounding) {
  const ArithCase& c = GetParam();
  const auto a = tc::ParseExact(c.a, tc::LiteralScale(c.a), false);
  const auto b = tc::ParseExact(c.b, tc::LiteralScale(c.b), false);
  ASSERT_TRUE(a && b);
  const auto r = tc::Arithmetic(c.op, *a, *b, c.scale);
  if (c.result == nullptr) {
    // The streamed text is built only when the check fails, that is, when r holds a value.
    EXPECT_FALSE(r.has_value()) << tc::ExactText(*r);
  } else {
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(tc::ExactText(*r), c.result);
  }
}

using Op = tc::ExactOp;
// Multiplying by 10000000000 gives a 30-digit exact result at scale 0. At scale 10 the same result
// needs 40 digits and overflows, as does twenty nines squared. 2/3 gives 0.6667 at scale 4, and
// -2/3 gives -1 at scale 0. Halving 1e-38 rounds back up to 1e-38. Dividing 38 digits by 0.5 fits
// while they stay 38 digits, but 38 nines become 39 digits. -7 modulo 2 is -1, taking the
// dividend's sign.
INSTANTIATE_TEST_SUITE_P(
    Operators, ExactArithmetic,
    ::testing::Values(
        ArithCase{Op::Add, "922337203685477.5806", "0.0001", 4, "922337203685477.5807"},
        ArithCase{Op::Add, "99999999999999999999999999999999999998", "1", 0, "99999999999999999999999999999999999999"},
        ArithCase{Op::Add, "99999999999999999999999999999999999999", "1", 0, nullptr},
        ArithCase{Op::Subtract, "0.1", "0.3", 1, "-0.2"}, ArithCase{Op::Subtract, "-5", "-7.25", 2, "2.25"},
        ArithCase{Op::Multiply, "2.5", "1.0001", 4, "2.5003"},
        ArithCase{Op::Multiply, "12345678901234567890.1234567890", "10000000000.0000000000", 0,
                  "123456789012345678901234567890"},
        ArithCase{Op::Multiply, "12345678901234567890.1234567890", "10000000000.0000000000", 10, nullptr},
        ArithCase{Op::Multiply, "-0.5", "0.5", 1, "-0.3"},
        ArithCase{Op::Multiply, "99999999999999999999", "99999999999999999999", 0, nullptr},
        ArithCase{Op::Divide, "1", "3", 10, "0.3333333333"}, ArithCase{Op::Divide, "2", "3", 4, "0.6667"},
        ArithCase{Op::Divide, "-2", "3", 0, "-1"}, ArithCase{Op::Divide, "0.00000000000000000000000000000000000001", "2", 38,
                                                           "0.00000000000000000000000000000000000001"},
        ArithCase{Op::Divide, "12345678901234567890123456789012345678", "0.5", 0, "24691357802469135780246913578024691356"},
        ArithCase{Op::Divide, "99999999999999999999999999999999999999", "0.5", 0, nullptr},
        ArithCase{Op::Divide, "1", "0", 2, nullptr},
        ArithCase{Op::Modulo, "12345678901234567890.5", "7", 1, "1.5"}, ArithCase{Op::Modulo, "-7", "2", 0, "-1"}));

// Money keeps the ten-thousandth over the 64-bit range.
TEST(ExactMoney, UnitsCoverTheWholeRange) {
  // Units are ten-thousandths in 64 bits. 922337203685477.5807 is exactly INT64_MAX units, and one
  // unit more is refused. With true the limit is 32 bits, where 214748.3647 is INT32_MAX units.
  // 1.23456 is rounded to 1.2346, giving 12346.
  EXPECT_EQ(tc::MoneyUnits(Parse("922337203685477.5807", 4)), INT64_MAX);
  EXPECT_EQ(tc::MoneyUnits(Parse("-922337203685477.5808", 4)), INT64_MIN);
  EXPECT_FALSE(tc::MoneyUnits(Parse("922337203685477.5808", 4)).has_value());
  EXPECT_EQ(tc::MoneyUnits(Parse("214748.3647", 4), true), INT32_MAX);
  EXPECT_FALSE(tc::MoneyUnits(Parse("214748.3648", 4), true).has_value());
  EXPECT_EQ(tc::MoneyUnits(Parse("1.23456", 5)), 12346);
}

// Sums and means of keys stay exact past 64 and 128 bits.
TEST(ExactSums, AddUpKeysExactly) {
  // Two copies of big make 99…98, and small takes away 1e-38, leaving 99…97.99…99. That reads back
  // at scale 0 as 99…98. The sum divided by 2 is big less 0.5e-38, which reads as big at scale 0
  // but needs 39 digits at scale 1.
  tc::KeySum sum{};
  const tc::ExactKey big = tc::KeyOf(Parse("49999999999999999999999999999999999999", 0));
  const tc::ExactKey small = tc::KeyOf(Parse("-0.00000000000000000000000000000000000001", 38));
  sum.Add(big.data());
  sum.Add(big.data());
  sum.Add(small.data());
  const auto total = sum.Total();
  ASSERT_TRUE(total.has_value());
  EXPECT_EQ(tc::ExactText(*tc::FromKey(total->data(), total->size(), 0)), "99999999999999999999999999999999999998");
  const auto mean = sum.Mean(2);
  ASSERT_TRUE(mean.has_value());
  EXPECT_EQ(tc::ExactText(*tc::FromKey(mean->data(), mean->size(), 0)), "49999999999999999999999999999999999999");
  EXPECT_FALSE(tc::FromKey(mean->data(), mean->size(), 1).has_value());  // 39 digits
  tc::KeySum many{};
  // Twelve copies make about 6e38, past what a key holds, so Total is refused. Mean(0) is refused
  // too, yet Mean(12) gives big exactly, so the sum is kept whole beyond a key's range.
  for (int i = 0; i < 12; ++i) many.Add(big.data());
  EXPECT_FALSE(many.Total().has_value());  // beyond what a key holds
  EXPECT_FALSE(many.Mean(0).has_value());
  const auto twelfth = many.Mean(12);
  ASSERT_TRUE(twelfth.has_value());
  EXPECT_EQ(*twelfth, big);
}

TEST(ExactDoubles, ConvertToTheNearest) {
  // Doubles are rounded to the scale: 0.1 gives 0.1000, and -2.5 gives -3. 1e40 needs more than 38
  // digits and is refused. A 38-digit value converts to the nearest double.
  EXPECT_EQ(tc::ExactText(*tc::ExactFromDouble(0.1, 4)), "0.1000");
  EXPECT_EQ(tc::ExactText(*tc::ExactFromDouble(-2.5, 0)), "-3");
  EXPECT_FALSE(tc::ExactFromDouble(1e40, 0).has_value());
  EXPECT_DOUBLE_EQ(tc::ExactToDouble(Parse("12345678901234567890123456789012345678", 0)), 1.2345678901234568e37);
}

}  // namespace
