// Exact decimals (Exact.h): 128-bit values with a scale, their text forms,
// their keys, and their arithmetic through 256-bit magnitudes.
#include "catalog/Exact.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace server::catalog {
namespace {

using U128 = unsigned __int128;

// Powers of ten from 10^0 to 10^19, each of which fits a 64-bit word (10^19 < 2^64). MultiplyPow10
// and DividePow10 step through larger powers in chunks of at most 19.
constexpr std::uint64_t Pow10Small[20] = {1ULL,
                                          10ULL,
                                          100ULL,
                                          1000ULL,
                                          10000ULL,
                                          100000ULL,
                                          1000000ULL,
                                          10000000ULL,
                                          100000000ULL,
                                          1000000000ULL,
                                          10000000000ULL,
                                          100000000000ULL,
                                          1000000000000ULL,
                                          10000000000000ULL,
                                          100000000000000ULL,
                                          1000000000000000ULL,
                                          10000000000000000ULL,
                                          100000000000000000ULL,
                                          1000000000000000000ULL,
                                          10000000000000000000ULL};

// Computes 10^n in 128 bits by repeated multiplication. The result fits only for n up to 38, since
// 10^38 < 2^128.
U128 Pow10(int n) {
  U128 p = 1;
  for (int i = 0; i < n; ++i) p *= 10;
  return p;
}

// Finish and ParseExact refuse a magnitude equal to or above this limit.
const U128 ExactLimit = Pow10(MaxExactDigits);  // every magnitude stays below

// An unsigned 256-bit magnitude, little-endian 64-bit words.
struct Wide {
  // w[0] holds the least significant 64 bits.
  std::array<std::uint64_t, 4> w{};

  // Zero-extends a 128-bit value into the two low words.
  static Wide Of(U128 v) {
    Wide x;
    x.w[0] = static_cast<std::uint64_t>(v);
    x.w[1] = static_cast<std::uint64_t>(v >> 64);
    return x;
  }
  bool IsZero() const { return (w[0] | w[1] | w[2] | w[3]) == 0; }
  // Callers check this before Low(), so no set bits in the upper two words are lost.
  bool FitsU128() const { return (w[2] | w[3]) == 0; }
  U128 Low() const { return (static_cast<U128>(w[1]) << 64) | w[0]; }
};

// Compares from the most significant word down; the first word that differs decides.
int Compare(const Wide& a, const Wide& b) {
  for (int i = 3; i >= 0; --i)
    if (a.w[i] != b.w[i]) return a.w[i] < b.w[i] ? -1 : 1;
  return 0;
}

// a += b; false on a carry out of 256 bits.
bool AddTo(Wide& a, const Wide& b) {
  // The carry is kept in 128 bits because two words plus a carry can exceed 64 bits. Some callers
  // ignore the returned flag where their inputs cannot overflow.
  U128 carry = 0;
  for (int i = 0; i < 4; ++i) {
    const U128 s = static_cast<U128>(a.w[i]) + b.w[i] + carry;
    a.w[i] = static_cast<std::uint64_t>(s);
    carry = s >> 64;
  }
  return carry == 0;
}

// a -= b, for a >= b.
void SubtractFrom(Wide& a, const Wide& b) {
  std::uint64_t borrow = 0;
  for (int i = 0; i < 4; ++i) {
    const std::uint64_t x = a.w[i], y = b.w[i];
    // The difference wraps modulo 2^64. A borrow goes out when x < y, or when x == y with a borrow
    // coming in. For example, x=0, y=0, borrow=1 gives d=2^64-1 with borrow 1.
    const std::uint64_t d = x - y - borrow;
    borrow = (x < y || (x == y && borrow)) ? 1 : 0;
    a.w[i] = d;
  }
}

// Each word times m plus the carry stays below 2^128, because (2^64-1)^2 + (2^64-1) < 2^128.
// Returns false when the product does not fit 256 bits.
bool MultiplySmall(Wide& x, std::uint64_t m) {
  U128 carry = 0;
  for (auto& word : x.w) {
    const U128 p = static_cast<U128>(word) * m + carry;
    word = static_cast<std::uint64_t>(p);
    carry = p >> 64;
  }
  return carry == 0;
}

// Works from the top word down, carrying the remainder into the next lower word. Because rem < d,
// each partial quotient fits 64 bits. Returns the final remainder, which is below d.
std::uint64_t DivideSmall(Wide& x, std::uint64_t d) {
  U128 rem = 0;
  for (int i = 3; i >= 0; --i) {
    const U128 cur = (rem << 64) | x.w[i];
    x.w[i] = static_cast<std::uint64_t>(cur / d);
    rem = cur % d;
  }
  return static_cast<std::uint64_t>(rem);
}

// Multiplies in chunks of at most 19 powers. For example, n=40 multiplies by 10^19, 10^19 and
// 10^2. An n of zero or less leaves x as it is.
bool MultiplyPow10(Wide& x, int n) {
  for (; n > 0; n -= 19)
    if (!MultiplySmall(x, Pow10Small[n < 19 ? n : 19])) return false;
  return true;
}

// x / 10^n; with Cut::Round the first digit dropped rounds the magnitude
// (half away from zero, the later digits do not matter).
void DividePow10(Wide& x, int n, Cut cut) {
  if (n <= 0) return;
  // Divides by 10^(n-1) first and then by 10 alone, so the last remainder is the first digit
  // dropped. For example, 12355 with n=2: 1235, then 123 with remainder 5, which rounds to 124.
  for (int m = n - 1; m > 0; m -= 19) DivideSmall(x, Pow10Small[m < 19 ? m : 19]);
  const std::uint64_t last = DivideSmall(x, 10);
  if (cut == Cut::Round && last >= 5) AddTo(x, Wide::Of(1));
}

// Schoolbook multiplication of two 2-word numbers into 4 words. Each row's leftover carry is
// pushed into the higher words.
Wide Multiply(U128 a, U128 b) {
  const std::uint64_t x[2] = {static_cast<std::uint64_t>(a), static_cast<std::uint64_t>(a >> 64)};
  const std::uint64_t y[2] = {static_cast<std::uint64_t>(b), static_cast<std::uint64_t>(b >> 64)};
  Wide r;
  for (int i = 0; i < 2; ++i) {
    U128 carry = 0;
    for (int j = 0; j < 2; ++j) {
      const U128 p = static_cast<U128>(x[i]) * y[j] + r.w[i + j] + carry;
      r.w[i + j] = static_cast<std::uint64_t>(p);
      carry = p >> 64;
    }
    for (int k = i + 2; carry != 0 && k < 4; ++k) {
      const U128 s = static_cast<U128>(r.w[k]) + carry;
      r.w[k] = static_cast<std::uint64_t>(s);
      carry = s >> 64;
    }
  }
  return r;
}

// n / d and n % d, d not zero: shift and subtract, bit by bit.
Wide Divide(const Wide& n, const Wide& d, Wide& remainder) {
  // Restoring binary division over all 256 bits of n. `top` keeps the bit shifted out of rem, so a
  // remainder that briefly needs 257 bits still gets subtracted.
  Wide q, rem;
  for (int bit = 255; bit >= 0; --bit) {
    const bool top = (rem.w[3] >> 63) != 0;
    for (int i = 3; i > 0; --i) rem.w[i] = (rem.w[i] << 1) | (rem.w[i - 1] >> 63);
    rem.w[0] = (rem.w[0] << 1) | ((n.w[bit / 64] >> (bit % 64)) & 1);
    if (top || Compare(rem, d) >= 0) {
      SubtractFrom(rem, d);
      q.w[bit / 64] |= 1ULL << (bit % 64);
    }
  }
  remainder = rem;
  return q;
}

U128 Magnitude(const Exact& v) {
  // Negates in unsigned arithmetic so that the most negative __int128 gives its magnitude without
  // signed overflow.
  return v.unscaled < 0 ? static_cast<U128>(0) - static_cast<U128>(v.unscaled) : static_cast<U128>(v.unscaled);
}

// A signed magnitude at a scale made an Exact, when it has at most 38 digits.
std::optional<Exact> Finish(bool negative, Wide magnitude, int from, int scale, Cut cut) {
  // Scales the magnitude up (exactly) or down (with `cut`) from scale `from` to `scale`, then
  // applies the 38-digit limit. The sign is put back last, so a zero magnitude gives zero.
  if (scale > from) {
    if (!MultiplyPow10(magnitude, scale - from)) return std::nullopt;
  } else {
    DividePow10(magnitude, from - scale, cut);
  }
  if (!magnitude.FitsU128() || magnitude.Low() >= ExactLimit) return std::nullopt;
  const auto m = static_cast<__int128>(magnitude.Low());
  return Exact{negative ? -m : m, scale};
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

// Trims blanks, then reads an optional sign, then a '$' when `currency`, then digits with at most
// one point. Any other character, a second point or the absence of digits gives nothing with
// *overflow false. Only a value that is too large sets *overflow. Digits past `scale` are dropped,
// and the first of them rounds: "1.235" at scale 2 gives 123, then 124, so 1.24.
std::optional<Exact> ParseExact(std::string_view text, int scale, bool currency, bool* overflow) {
  if (overflow) *overflow = false;
  std::size_t b = 0, e = text.size();
  while (b < e && IsBlank(text[b])) ++b;
  while (e > b && IsBlank(text[e - 1])) --e;
  std::size_t p = b;
  bool negative = false;
  if (p < e && (text[p] == '+' || text[p] == '-')) negative = text[p++] == '-';
  if (currency && p < e && text[p] == '$') ++p;
  Wide magnitude;
  bool point = false, any = false, tooBig = false;
  int decimals = 0;
  // -1 means no digit has been dropped yet.
  int dropped = -1;  // the first digit past the scale
  for (; p < e; ++p) {
    const char c = text[p];
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    if (c < '0' || c > '9') return std::nullopt;
    any = true;
    if (point && decimals >= scale) {
      if (dropped < 0) dropped = c - '0';
      continue;
    }
    if (point) ++decimals;
    // After an overflow the scan goes on, so a later bad character is still reported as bad text
    // rather than as overflow.
    if (!MultiplySmall(magnitude, 10) || !AddTo(magnitude, Wide::Of(static_cast<U128>(c - '0')))) tooBig = true;
  }
  if (!any) return std::nullopt;
  // decimals never exceeds scale, so this only pads. For example, "1.5" at scale 2 gives 15×10,
  // which is 150.
  if (!tooBig && !MultiplyPow10(magnitude, scale - decimals)) tooBig = true;
  if (!tooBig && dropped >= 5) AddTo(magnitude, Wide::Of(1));
  if (tooBig || !magnitude.FitsU128() || magnitude.Low() >= ExactLimit) {
    if (overflow) *overflow = true;
    return std::nullopt;
  }
  const auto m = static_cast<__int128>(magnitude.Low());
  return Exact{negative ? -m : m, scale};
}

// Counts only the digits directly after the first '.'. For example, "1.250" gives 3, "12" gives 0,
// and "1.e5" gives 0.
int LiteralScale(std::string_view text) {
  const auto point = text.find('.');
  if (point == std::string_view::npos) return 0;
  int digits = 0;
  for (std::size_t i = point + 1; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) ++digits;
  return digits;
}

std::optional<Exact> Rescale(const Exact& v, int scale, Cut cut) {
  // A value already at the target scale is returned as it is, without the limit check.
  if (scale == v.scale) return v;
  return Finish(v.unscaled < 0, Wide::Of(Magnitude(v)), v.scale, scale, cut);
}

bool FitsPrecision(const Exact& v, int precision) {
  // A precision of MaxExactDigits or more accepts every value. For example, 99.99 at scale 2 is
  // 9999, which is below 10^4, so it fits precision 4.
  return precision >= MaxExactDigits || Magnitude(v) < Pow10(precision);
}

Exact ExactFromInt(std::int64_t v, int scale) {
  // Multiplies v by 10^scale; for example, 7 at scale 2 becomes 700.
  return Exact{static_cast<__int128>(v) * static_cast<__int128>(Pow10(scale)), scale};
}

std::optional<Exact> ExactFromDouble(double v, int scale) {
  // Below 1e39, the "%.60f" text has at most 39 integer digits, a sign, a point and 60 decimals,
  // so it fits the 160-byte buffer.
  if (!std::isfinite(v) || std::fabs(v) >= 1e39) return std::nullopt;
  // Written with far more decimals than the scale keeps, so that the digit
  // after the scale is the double's own and rounds half away from zero
  // (printf would round a tie to even).
  char text[160];
  const int n = std::snprintf(text, sizeof text, "%.60f", v);
  if (n < 0 || static_cast<std::size_t>(n) >= sizeof text) return std::nullopt;
  return ParseExact(std::string_view(text, static_cast<std::size_t>(n)), scale, false);
}

std::optional<Exact> ExactFromStoredReal(double v, int scale, bool money) {
  if (!std::isfinite(v)) return std::nullopt;
  // Money is rounded to ten-thousandths by std::round, which rounds half away from zero, and
  // always gives scale 4; for example, 2.5 gives 25000. The range test keeps the conversion to
  // int64 defined.
  if (money) {
    const double units = std::round(v * 10000.0);
    if (!(units >= -9223372036854775808.0 && units < 9223372036854775808.0)) return std::nullopt;
    return Exact{static_cast<std::int64_t>(units), 4};
  }
  char text[400];
  // Other values are printed at exactly `scale` decimals, so printf's own rounding decides the
  // last digit. ParseExact then drops nothing.
  const int n = std::snprintf(text, sizeof text, "%.*f", scale, v);
  if (n < 0 || static_cast<std::size_t>(n) >= sizeof text) return std::nullopt;
  return ParseExact(std::string_view(text, static_cast<std::size_t>(n)), scale, false);
}

double ExactToDouble(const Exact& v) {
  // Converts through the decimal text, so strtod does the rounding to the nearest double.
  const String text = ExactText(v);
  return std::strtod(text.c_str(), nullptr);
}

String ExactText(const Exact& v) {
  U128 m = Magnitude(v);
  char digits[48];
  int n = 0;
  do {
    // Digits are collected least significant first.
    digits[n++] = static_cast<char>('0' + static_cast<int>(m % 10));
    m /= 10;
  } while (m != 0);
  while (n <= v.scale) digits[n++] = '0';  // one digit before the point at least
  String out;
  out.reserve(static_cast<std::size_t>(n) + 2);
  if (v.unscaled < 0) out += '-';
  for (int i = n - 1; i >= 0; --i) {
    out += digits[i];
    // The point goes after the digit with index `scale` when reading down. Scale 0 gets no point.
    if (i == v.scale && i != 0) out += '.';
  }
  return out;
}

std::optional<std::int64_t> MoneyUnits(const Exact& v, bool small) {
  // Money is held in ten-thousandths. For example, 12.5 gives 125000. The small form must fit 32
  // bits; otherwise the value must fit 64 bits.
  const auto units = Rescale(v, 4);
  if (!units) return std::nullopt;
  const __int128 low = small ? INT32_MIN : INT64_MIN;
  const __int128 high = small ? INT32_MAX : INT64_MAX;
  if (units->unscaled < low || units->unscaled > high) return std::nullopt;
  return static_cast<std::int64_t>(units->unscaled);
}

ExactKey KeyOf(const Exact& v) {
  Wide x = Wide::Of(Magnitude(v));
  // Every value is brought to scale 38, so equal numbers give equal keys. For example, 1.5 at
  // scale 1 and 1.50 at scale 2 both become 15×10^37.
  MultiplyPow10(x, MaxExactDigits - v.scale);  // below 10^76 < 2^253: no overflow
  // Negatives become 256-bit two's complement. Flipping the top bit then makes byte-by-byte
  // comparison of keys order them as the numbers they hold. Zero becomes 0x80 followed by 31 zero
  // bytes.
  if (v.unscaled < 0) {
    for (auto& word : x.w) word = ~word;
    AddTo(x, Wide::Of(1));
  }
  x.w[3] ^= 1ULL << 63;
  ExactKey key;
  // The 32 bytes are big-endian: byte i comes from word 3 - i/8.
  for (int i = 0; i < 32; ++i) key[static_cast<std::size_t>(i)] = static_cast<unsigned char>(x.w[3 - i / 8] >> (56 - 8 * (i % 8)));
  return key;
}

bool IsKey(std::size_t size) { return size == ExactKeySize; }

namespace {

// A key's bytes as a sign and a magnitude at scale 38.
Wide KeyMagnitude(const unsigned char* bytes, bool& negative) {
  // Reverses KeyOf: reassembles the big-endian words, undoes the top-bit flip, and takes the two's
  // complement back to a sign and a magnitude.
  Wide x;
  for (int i = 0; i < 32; ++i) x.w[3 - i / 8] |= static_cast<std::uint64_t>(bytes[i]) << (56 - 8 * (i % 8));
  x.w[3] ^= 1ULL << 63;
  negative = (x.w[3] >> 63) != 0;
  if (negative) {
    for (auto& word : x.w) word = ~word;
    AddTo(x, Wide::Of(1));
  }
  return x;
}

}  // namespace

// Only ExactKeySize bytes are read. The scale-38 magnitude is cut down to `scale` by `cut`.
std::optional<Exact> FromKey(const void* bytes, std::size_t size, int scale, Cut cut) {
  if (!IsKey(size)) return std::nullopt;
  bool negative = false;
  const Wide magnitude = KeyMagnitude(static_cast<const unsigned char*>(bytes), negative);
  return Finish(negative, magnitude, MaxExactDigits, scale, cut);
}

std::optional<Exact> Arithmetic(ExactOp op, const Exact& a, const Exact& b, int scale, bool* divideByZero) {
  if (divideByZero) *divideByZero = false;
  const bool na = a.unscaled < 0, nb = b.unscaled < 0;
  // The product of the magnitudes is at a.scale + b.scale. For example, 1.5×2.25 is 15×225, which
  // is 3375 at scale 3, and it rounds to 338, so 3.38.
  if (op == ExactOp::Multiply)
    return Finish(na != nb, Multiply(Magnitude(a), Magnitude(b)), a.scale + b.scale, scale, Cut::Round);
  if (op == ExactOp::Divide || op == ExactOp::Modulo) {
    if (b.unscaled == 0) {
      if (divideByZero) *divideByZero = true;
      return std::nullopt;
    }
  }
  if (op == ExactOp::Divide) {
    // q * 10^(scale+1) = a * 10^(scale + 1 + b.scale - a.scale) / b; the extra
    // digit rounds. A negative power divides first: floor(floor(x/m)/n)
    // is floor(x/(m*n)).
    Wide n = Wide::Of(Magnitude(a));
    // For example, 1/3 at scale 2 gives power 3, so 1000/3 = 333 at scale 3, which rounds to 33,
    // so 0.33.
    const int power = scale + 1 + b.scale - a.scale;
    if (power >= 0) {
      if (!MultiplyPow10(n, power)) return std::nullopt;
    } else {
      // A negative power comes from a.scale > scale + 1 + b.scale. Truncating first is exact
      // because of the floor identity above.
      DividePow10(n, -power, Cut::Truncate);
    }
    Wide rest;
    const Wide q = Divide(n, Wide::Of(Magnitude(b)), rest);
    return Finish(na != nb, q, scale + 1, scale, Cut::Round);
  }
  // Add, subtract and modulo at the larger of the two scales.
  const int common = a.scale > b.scale ? a.scale : b.scale;
  Wide x = Wide::Of(Magnitude(a)), y = Wide::Of(Magnitude(b));
  MultiplyPow10(x, common - a.scale);  // below 10^76: no overflow
  MultiplyPow10(y, common - b.scale);
  if (op == ExactOp::Modulo) {
    Wide rest;
    Divide(x, y, rest);
    // The remainder keeps a's sign. For example, -7 % 3 gives 1 from the magnitudes, so the result
    // is -1.
    return Finish(na, rest, common, scale, Cut::Round);
  }
  // Subtraction becomes addition of b with its sign flipped.
  const bool ny = op == ExactOp::Subtract ? !nb : nb;
  if (na == ny) {
    AddTo(x, y);
    return Finish(na, x, common, scale, Cut::Round);
  }
  // For opposite signs, the smaller magnitude is taken from the larger, which gives its sign. For
  // example, 2 - 5 gives 5 - 2 = 3 with y's sign, so -3.
  if (Compare(x, y) >= 0) {
    SubtractFrom(x, y);
    return Finish(na, x, common, scale, Cut::Round);
  }
  SubtractFrom(y, x);
  return Finish(ny, y, common, scale, Cut::Round);
}

// Decodes the key into a signed 256-bit value at scale 38 and sign-extends it into a fifth word.
// Totals of many keys can then pass 256 bits without losing their sign.
void KeySum::Add(const void* key) {
  const auto* bytes = static_cast<const unsigned char*>(key);
  std::array<std::uint64_t, 5> x{};
  for (int i = 0; i < 32; ++i) x[static_cast<std::size_t>(3 - i / 8)] |= static_cast<std::uint64_t>(bytes[i]) << (56 - 8 * (i % 8));
  x[3] ^= 1ULL << 63;
  x[4] = (x[3] >> 63) ? ~0ULL : 0;  // sign extension
  U128 carry = 0;
  for (std::size_t i = 0; i < 5; ++i) {
    const U128 s = static_cast<U128>(FWords[i]) + x[i] + carry;
    FWords[i] = static_cast<std::uint64_t>(s);
    carry = s >> 64;
  }
}

namespace {

// Fails when the fifth word is not the sign extension of the fourth, that is, when the total does
// not fit a 256-bit signed key. Otherwise it re-flips the top bit as KeyOf does.
std::optional<ExactKey> KeyFromWords(const std::array<std::uint64_t, 5>& words) {
  const std::uint64_t sign = (words[3] >> 63) ? ~0ULL : 0;
  if (words[4] != sign) return std::nullopt;  // beyond 256 bits
  ExactKey key;
  const std::uint64_t top = words[3] ^ (1ULL << 63);
  for (int i = 0; i < 32; ++i) {
    const std::uint64_t word = i < 8 ? top : words[static_cast<std::size_t>(3 - i / 8)];
    key[static_cast<std::size_t>(i)] = static_cast<unsigned char>(word >> (56 - 8 * (i % 8)));
  }
  return key;
}

}  // namespace

std::optional<ExactKey> KeySum::Total() const { return KeyFromWords(FWords); }

std::optional<ExactKey> KeySum::Mean(std::uint64_t count) const {
  // Takes the magnitude, divides all five words from the top with the remainder carried down, and
  // restores the sign. The mean therefore truncates toward zero: a sum of -7 units over 2 gives -3
  // units.
  if (count == 0) return std::nullopt;
  std::array<std::uint64_t, 5> m = FWords;
  const bool negative = (m[4] >> 63) != 0;
  // Two's complement over five words: invert each word and add one, rippling the carry up.
  auto negate = [](std::array<std::uint64_t, 5>& w) {
    U128 carry = 1;
    for (auto& word : w) {
      const U128 s = static_cast<U128>(~word) + carry;
      word = static_cast<std::uint64_t>(s);
      carry = s >> 64;
    }
  };
  if (negative) negate(m);
  U128 rem = 0;
  for (int i = 4; i >= 0; --i) {
    const U128 cur = (rem << 64) | m[static_cast<std::size_t>(i)];
    m[static_cast<std::size_t>(i)] = static_cast<std::uint64_t>(cur / count);
    rem = cur % count;
  }
  if (negative) negate(m);
  return KeyFromWords(m);
}

}  // namespace server::catalog
