// The SQL functions of the exact types (Functions.h): money and numeric
// operands arrive as their keys (catalog/Exact.h), integers as INTEGER, and
// a value an older server stored as a REAL as a REAL; results leave as keys.
//
//   tsql_arith(op, a, b, aCode, aScale, bCode, bScale, code, precision, scale)
//       a op b (op: ExactOp), exact, rounded to the result type's scale
//   tsql_fit(x, code, precision, scale)
//       an aggregate's key in its result type, with the overflow check
//   tsql_sum(x), tsql_avg(x)
//       exact sum and mean of keys, as a key (DISTINCT allowed)
//   tsql_exactfn(fn, x, code, precision, scale[, n])
//       abs, ceiling, floor, sign and round of an exact value
#include <sqlite3.h>

#include <cstdint>
#include <cstdlib>
#include <new>

#include "catalog/Exact.h"
#include "executor/Functions.h"

namespace server::executor {
namespace {

namespace tc = catalog;

constexpr int Overflow = 3606;
constexpr int DivideByZero = 3607;

int ScaleOf(int code, int scale) { return code == tc::tcMoney || code == tc::tcMoney4 ? 4 : scale; }

// An operand of the exact arithmetic at its type's scale.
std::optional<tc::Exact> Operand(sqlite3_value* v, int code, int scale) {
  const int at = ScaleOf(code, scale);
  switch (sqlite3_value_type(v)) {
    case SQLITE_BLOB:
      return tc::FromKey(sqlite3_value_blob(v), static_cast<std::size_t>(sqlite3_value_bytes(v)), at);
    case SQLITE_INTEGER: return tc::ExactFromInt(sqlite3_value_int64(v));
    case SQLITE_FLOAT:  // an older server's stored value
      return tc::ExactFromStoredReal(sqlite3_value_double(v), at, code == tc::tcMoney || code == tc::tcMoney4);
    default: {
      const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
      if (text == nullptr) return std::nullopt;
      const std::string_view t(text, static_cast<std::size_t>(sqlite3_value_bytes(v)));
      return tc::ParseExact(t, tc::LiteralScale(t), true);
    }
  }
}

// The result in its type, or the overflow fault.
void Result(sqlite3_context* ctx, const std::optional<tc::Exact>& value, int code, int precision) {
  if (!value) return ArithmeticFault(ctx, Overflow, "Arithmetic overflow occurred.");
  tc::Exact fitted = *value;
  if (code == tc::tcMoney || code == tc::tcMoney4) {
    const auto units = tc::MoneyUnits(fitted, code == tc::tcMoney4);
    if (!units) return ArithmeticFault(ctx, Overflow, "Arithmetic overflow occurred.");
    fitted = tc::Exact{*units, 4};
  } else if (!tc::FitsPrecision(fitted, precision)) {
    return ArithmeticFault(ctx, Overflow, "Arithmetic overflow occurred.");
  }
  const tc::ExactKey key = tc::KeyOf(fitted);
  sqlite3_result_blob(ctx, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
}

bool AnyNull(int argc, sqlite3_value** argv, int first, int count) {
  for (int i = first; i < first + count && i < argc; ++i)
    if (sqlite3_value_type(argv[i]) == SQLITE_NULL) return true;
  return false;
}

void Arith(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (AnyNull(argc, argv, 1, 2)) return sqlite3_result_null(ctx);
  const auto op = static_cast<tc::ExactOp>(sqlite3_value_int(argv[0]));
  const int code = sqlite3_value_int(argv[7]);
  const int precision = sqlite3_value_int(argv[8]);
  const int scale = ScaleOf(code, sqlite3_value_int(argv[9]));
  const auto a = Operand(argv[1], sqlite3_value_int(argv[3]), sqlite3_value_int(argv[4]));
  const auto b = Operand(argv[2], sqlite3_value_int(argv[5]), sqlite3_value_int(argv[6]));
  if (!a || !b) return ArithmeticFault(ctx, Overflow, "Arithmetic overflow occurred.");
  bool byZero = false;
  const auto r = tc::Arithmetic(op, *a, *b, scale, &byZero);
  if (byZero) return ArithmeticFault(ctx, DivideByZero, "Divide by zero occurred.");
  Result(ctx, r, code, precision);
}

void Fit(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
  const int code = sqlite3_value_int(argv[1]);
  const int scale = ScaleOf(code, sqlite3_value_int(argv[3]));
  std::optional<tc::Exact> v;
  if (sqlite3_value_type(argv[0]) == SQLITE_BLOB)
    v = tc::FromKey(sqlite3_value_blob(argv[0]), static_cast<std::size_t>(sqlite3_value_bytes(argv[0])), scale);
  else
    v = Operand(argv[0], code, scale);
  Result(ctx, v, code, sqlite3_value_int(argv[2]));
}

// sum and avg: the keys added up exactly; a value an older server stored
// as a REAL is taken at the ten-thousandth it was rounded to.
struct SumState {
  tc::KeySum sum;
  std::uint64_t count;
  bool unreadable;
};

void SumStep(sqlite3_context* ctx, int, sqlite3_value** argv) {
  auto* state = static_cast<SumState*>(sqlite3_aggregate_context(ctx, sizeof(SumState)));
  if (state == nullptr) return sqlite3_result_error_nomem(ctx);
  sqlite3_value* v = argv[0];
  const int type = sqlite3_value_type(v);
  if (type == SQLITE_NULL) return;
  ++state->count;
  if (type == SQLITE_BLOB && tc::IsKey(static_cast<std::size_t>(sqlite3_value_bytes(v)))) {
    state->sum.Add(sqlite3_value_blob(v));
    return;
  }
  const auto exact = Operand(v, tc::tcMoney, 4);
  if (!exact) {
    state->unreadable = true;
    return;
  }
  const tc::ExactKey key = tc::KeyOf(*exact);
  state->sum.Add(key.data());
}

void SumFinal(sqlite3_context* ctx, bool mean) {
  auto* state = static_cast<SumState*>(sqlite3_aggregate_context(ctx, 0));
  if (state == nullptr || state->count == 0) return sqlite3_result_null(ctx);
  const auto key = state->unreadable ? std::nullopt : mean ? state->sum.Mean(state->count) : state->sum.Total();
  if (!key) return ArithmeticFault(ctx, Overflow, "Arithmetic overflow occurred.");
  sqlite3_result_blob(ctx, key->data(), static_cast<int>(key->size()), SQLITE_TRANSIENT);
}

void SumFinal(sqlite3_context* ctx) { SumFinal(ctx, false); }
void AvgFinal(sqlite3_context* ctx) { SumFinal(ctx, true); }

// abs, ceiling, floor, sign, round: the function's number in the binder's
// order of ExactFunction.
enum class Fn { Abs = 0, Ceiling = 1, Floor = 2, Sign = 3, Round = 4 };

// The value rounded to `digits` decimals (negative: to tens, hundreds...),
// kept at its own scale.
std::optional<tc::Exact> RoundTo(const tc::Exact& v, long long digits) {
  if (digits >= v.scale) return v;
  if (digits < -tc::MaxExactDigits) return tc::Exact{0, v.scale};
  // Read as a value with |digits| more decimals when digits is negative.
  const int shift = digits < 0 ? static_cast<int>(-digits) : 0;
  const tc::Exact widened{v.unscaled, v.scale + shift};
  const auto rounded = tc::Rescale(widened, digits < 0 ? 0 : static_cast<int>(digits));
  if (!rounded) return std::nullopt;
  tc::Exact back = *rounded;
  for (int i = 0; i < shift; ++i)
    if (__builtin_mul_overflow(back.unscaled, static_cast<__int128>(10), &back.unscaled)) return std::nullopt;
  return tc::Rescale(back, v.scale);
}

void ExactFn(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (AnyNull(argc, argv, 1, argc - 1)) return sqlite3_result_null(ctx);
  const auto fn = static_cast<Fn>(sqlite3_value_int(argv[0]));
  const int code = sqlite3_value_int(argv[2]);
  const int precision = sqlite3_value_int(argv[3]);
  const int scale = ScaleOf(code, sqlite3_value_int(argv[4]));
  const auto v = Operand(argv[1], code, scale);
  if (!v) return ArithmeticFault(ctx, Overflow, "Arithmetic overflow occurred.");
  const __int128 u = v->unscaled;
  switch (fn) {
    case Fn::Sign: return sqlite3_result_int(ctx, u < 0 ? -1 : u > 0 ? 1 : 0);
    case Fn::Abs: return Result(ctx, tc::Exact{u < 0 ? -u : u, v->scale}, code, precision);
    case Fn::Ceiling:
    case Fn::Floor: {
      auto whole = tc::Rescale(*v, 0, tc::Cut::Truncate);
      if (!whole) return ArithmeticFault(ctx, Overflow, "Arithmetic overflow occurred.");
      const bool exact = tc::Rescale(*whole, v->scale)->unscaled == u;
      if (!exact && fn == Fn::Ceiling && u > 0) whole->unscaled += 1;
      if (!exact && fn == Fn::Floor && u < 0) whole->unscaled -= 1;
      return Result(ctx, tc::Rescale(*whole, v->scale), code, precision);
    }
    case Fn::Round:
      if (argc < 6) return Result(ctx, v, code, precision);
      return Result(ctx, RoundTo(*v, sqlite3_value_int64(argv[5])), code, precision);
  }
  sqlite3_result_null(ctx);
}

}  // namespace

void RegisterExactFunctions(sqlite3* db, ArithmeticSettings* settings) {
  const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
  sqlite3_create_function(db, "tsql_arith", 10, flags, settings, Arith, nullptr, nullptr);
  sqlite3_create_function(db, "tsql_fit", 4, flags, settings, Fit, nullptr, nullptr);
  sqlite3_create_function(db, "tsql_exactfn", 5, flags, settings, ExactFn, nullptr, nullptr);
  sqlite3_create_function(db, "tsql_exactfn", 6, flags, settings, ExactFn, nullptr, nullptr);
  sqlite3_create_function(db, "tsql_sum", 1, flags, settings, nullptr, SumStep, SumFinal);
  sqlite3_create_function(db, "tsql_avg", 1, flags, settings, nullptr, SumStep, AvgFinal);
}

}  // namespace server::executor
