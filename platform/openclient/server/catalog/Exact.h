// Exact decimals: the values of money, smallmoney, numeric and decimal, kept
// whole to the last digit their type allows (38 digits for numeric, the
// ten-thousandth over the 64-bit range for money).
//
// `Exact` is a value as a 128-bit integer and a scale. Arithmetic between
// two of them goes through 256-bit intermediates, so a product or quotient
// is exact before it is rounded to the scale of its result.
//
// In SQLite an exact value is kept as its key: 32 bytes, the value times
// 10^38 as a 256-bit two's-complement integer, big-endian, with the sign
// bit flipped. Every exact value has exactly one key whatever its type's
// scale (1.5 of a numeric(5,1) and 1.5000 of a money are the same bytes),
// and keys compare with memcmp as the values do, so SQLite's own ORDER BY,
// indexes, GROUP BY, DISTINCT, min and max are right for them, and across
// money and numeric columns alike.
//
// Relies on the platform String only.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "SysUtils.h"

namespace server::catalog {

inline constexpr int MaxExactDigits = 38;
inline constexpr std::size_t ExactKeySize = 32;
using ExactKey = std::array<unsigned char, ExactKeySize>;

struct Exact {
  __int128 unscaled = 0;  // value = unscaled / 10^scale
  int scale = 0;
};

// How a value is cut to a smaller scale: rounded half away from zero (the
// server's rule for money and numeric), or cut toward zero (to an integer).
enum class Cut { Round, Truncate };

// "[+-]digits[.digits]" with blanks around it (and a '$' before the digits
// when `currency`), read at `scale` decimals. Nothing for a text that is no
// such number; `overflow` is set instead when it is a number with more than
// 38 digits at that scale.
std::optional<Exact> ParseExact(std::string_view text, int scale, bool currency, bool* overflow = nullptr);
// The scale a literal's own digits give: the digits after its point.
int LiteralScale(std::string_view text);

// The value at another scale; nothing when it needs more than 38 digits.
std::optional<Exact> Rescale(const Exact& v, int scale, Cut cut = Cut::Round);
// True when the value has at most `precision` digits at its scale.
bool FitsPrecision(const Exact& v, int precision);

Exact ExactFromInt(std::int64_t v, int scale = 0);
// A double at `scale`, rounded; nothing when out of range or not finite.
std::optional<Exact> ExactFromDouble(double v, int scale);
// A money or numeric value an older server kept as a REAL, read as that
// server read it: money as the double times 10^4 rounded, numeric printed
// at its scale.
std::optional<Exact> ExactFromStoredReal(double v, int scale, bool money);
// The nearest double.
double ExactToDouble(const Exact& v);
// The value's digits with exactly its scale decimals: "-12.50", "0.001", "7".
String ExactText(const Exact& v);

// Money is kept as a count of 1/10000 units: nothing when out of the type's
// range (smallmoney when `small`).
std::optional<std::int64_t> MoneyUnits(const Exact& v, bool small = false);

ExactKey KeyOf(const Exact& v);
// A key read back at `scale`, rounded; nothing when the bytes are no key or
// the value needs more than 38 digits there.
std::optional<Exact> FromKey(const void* bytes, std::size_t size, int scale, Cut cut = Cut::Round);
bool IsKey(std::size_t size);

// The arithmetic of the exact types, exact until the result is rounded to
// `scale` (cut toward zero when `cut` says so); nothing on overflow (more
// than 38 digits) or division by zero (`divideByZero` then set).
enum class ExactOp { Add, Subtract, Multiply, Divide, Modulo };
std::optional<Exact> Arithmetic(ExactOp op, const Exact& a, const Exact& b, int scale, bool* divideByZero = nullptr);

// A running sum of keys, exact over any number of values, for sum and avg.
// Trivial, so that zeroed memory (an aggregate's context) is an empty sum;
// value-initialize it elsewhere: `KeySum sum{};`.
class KeySum {
 public:
  void Add(const void* key);
  // The sum, or the sum divided by `count`, as a key; nothing when it is
  // beyond what a key holds.
  std::optional<ExactKey> Total() const;
  std::optional<ExactKey> Mean(std::uint64_t count) const;

 private:
  // Signed 320-bit two's complement, little-endian words: a key is at most
  // 2^255, so sums of up to 2^64 keys never overflow.
  std::array<std::uint64_t, 5> FWords;
};

}  // namespace server::catalog
