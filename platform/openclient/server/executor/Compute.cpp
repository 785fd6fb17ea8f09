// The COMPUTE clauses of a SELECT (Compute.h): the checks of a clause
// against its select list and ORDER BY, the aggregates gathered row by
// row, and the group breaks.
//
// Result types: count gives int; sum and avg give int over integer
// columns, money over money, float over float and real, numeric(38, s)
// over numeric and decimal; min and max give the column's own type. NULLs
// are passed over; a group without a value gives NULL (count 0). An avg
// of integers is cut toward zero, as integer division is.
#include "executor/Compute.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "executor/EngineInt.h"

namespace server::executor {
namespace {

// Every breach of a COMPUTE rule is raised under this one number at severity 16, through Refuse
// below.
constexpr int ComputeRule = NotSupported + 3;

[[noreturn]] void Refuse(const String& text) { throw Failure(ComputeRule, 16, text); }

// The select-list column a COMPUTE item names, or -1.
int SelectColumn(const tsql::Expr& e, const std::vector<binder::ResultColumn>& columns) {
  // Only a column reference can match, and only the last part of its name is compared, so
  // `t.price` and `price` both find a select-list column named price. When two columns share that
  // name, the first one wins.
  if (e.kind != tsql::ExprKind::Column || e.name.empty()) return -1;
  for (std::size_t i = 0; i < columns.size(); ++i)
    if (columns[i].name == e.name.back()) return static_cast<int>(i);
  return -1;
}

// The select-list column an ORDER BY item names, or -1.
int OrderColumn(const tsql::OrderItem& item, const std::vector<binder::ResultColumn>& columns) {
  const tsql::Expr& e = *item.expr;
  // An integer literal in ORDER BY is a 1-based position in the select list: `order by 2` gives
  // column 1. Zero, a negative number or a position past the list gives -1, so any BY item checked
  // against it fails.
  if (e.kind == tsql::ExprKind::IntegerLiteral) {
    const long position = std::strtol(e.text.c_str(), nullptr, 10);
    return position >= 1 && position <= static_cast<long>(columns.size()) ? static_cast<int>(position - 1) : -1;
  }
  return SelectColumn(e, columns);
}

// Add calls this only for values that are neither Int, Money nor Numeric, so in practice it feeds
// the float sums; other kinds give 0.
double Number(const Value& v) {
  switch (v.kind) {
    case Value::Kind::Int: return static_cast<double>(v.i);
    case Value::Kind::Float: return v.f;
    default: return 0;
  }
}

// A money or numeric value's key: keys order as the values do.
tc::ExactKey KeyOf(const Value& v) {
  // Money becomes its 1/10000 units at scale 4, and numeric text is parsed at the scale it is
  // written in, so 1.5 and 1.50 give keys of equal value. Text that does not parse falls back to
  // the key of a default-constructed Exact.
  if (v.kind == Value::Kind::Money) return tc::KeyOf(tc::Exact{v.i, 4});
  return tc::KeyOf(tc::ParseExact(v.s, tc::LiteralScale(v.s), false).value_or(tc::Exact{}));
}

// Orders two non-null values of one column.
int Compare(const Value& a, const Value& b) {
  switch (a.kind) {
    case Value::Kind::Int:
    case Value::Kind::Money: return a.i < b.i ? -1 : a.i > b.i ? 1 : 0;
    case Value::Kind::Float: return a.f < b.f ? -1 : a.f > b.f ? 1 : 0;
    case Value::Kind::Numeric: {
      const tc::ExactKey x = KeyOf(a), y = KeyOf(b);
      // Keys are compared bytewise over their length; the key encoding makes that order the same
      // as the order of the values.
      const int order = std::memcmp(x.data(), y.data(), x.size());
      return order < 0 ? -1 : order > 0 ? 1 : 0;
    }
    case Value::Kind::DateTime:
      // The day decides first, and ticks are compared only within one day.
      if (a.days != b.days) return a.days < b.days ? -1 : 1;
      return a.ticks < b.ticks ? -1 : a.ticks > b.ticks ? 1 : 0;
    // Remaining kinds, such as text and binary, order by String::compare.
    default: return a.s.compare(b.s);
  }
}

// Group breaks rest on this: two NULLs count as one group, while a NULL and a value never do, and
// neither do values of different kinds.
bool Same(const Value& a, const Value& b) {
  if (a.kind != b.kind) return false;
  return a.IsNull() || Compare(a, b) == 0;
}

}  // namespace

ComputePlan::ComputePlan(const tsql::SelectStmt& select, const std::vector<binder::ResultColumn>& columns,
                         const Options& options) {
  if (!select.unions.empty()) Refuse("A SELECT with UNION may not hold COMPUTE.");
  for (const tsql::ComputeClause& written : select.compute) {
    Clause clause;
    // The i-th BY item must name the same select-list column as the i-th ORDER BY item. With
    // `order by type, pub`, `by type` passes, `by pub` alone fails, and a BY list longer than
    // ORDER BY fails.
    for (std::size_t i = 0; i < written.by.size(); ++i) {
      const int column = SelectColumn(*written.by[i], columns);
      if (column < 0 || i >= select.orderBy.size() || OrderColumn(select.orderBy[i], columns) != column)
        Refuse("The BY list of a COMPUTE clause must be the ORDER BY list or its leading part, "
               "in columns of the select list.");
      clause.by.push_back(column);
    }
    for (const auto& item : written.aggregates) {
      const tsql::Expr& e = *item;
      Aggregate a;
      // Only a function call carries a name here; anything else gets an empty name and is refused
      // just below. The name is lowercased, so SUM and sum match.
      const String name = e.kind == tsql::ExprKind::FunctionCall && !e.name.empty() ? LowerCase(e.name.back()) : String();
      if (name == "sum") a.kind = Kind::Sum;
      else if (name == "avg") a.kind = Kind::Avg;
      else if (name == "min") a.kind = Kind::Min;
      else if (name == "max") a.kind = Kind::Max;
      else if (name == "count") a.kind = Kind::Count;
      else Refuse("A COMPUTE clause holds sum, avg, min, max and count only.");
      // count(*), any DISTINCT aggregate, and calls without exactly one argument leave column at
      // -1 and are refused.
      a.column = e.args.size() == 1 && !e.star && !e.distinct ? SelectColumn(*e.args[0], columns) : -1;
      if (a.column < 0)
        Refuse("The argument of " + name + " in a COMPUTE clause must be a column of the select list.");
      // Result types are chosen from the argument's type. For example, sum of a numeric(10,2)
      // column gives numeric(38,2), and avg of an int column gives int.
      const TypeInfo& of = columns[static_cast<std::size_t>(a.column)].type;
      if (a.kind == Kind::Count) {
        a.type = tc::MakeType(tc::tcInt);
      } else if (a.kind == Kind::Min || a.kind == Kind::Max) {
        a.type = of;
      } else if (of.IsInteger()) {
        a.type = tc::MakeType(tc::tcInt);
      } else if (of.IsMoney()) {
        a.type = tc::MakeType(tc::tcMoney);
      } else if (of.code == tc::tcFloat || of.code == tc::tcReal) {
        a.type = tc::MakeType(tc::tcFloat);
      } else if (of.IsExactDecimal()) {
        a.type = tc::MakeType(of.code, 0, 38, of.scale);
      } else {
        Refuse("The argument of " + name + " in a COMPUTE clause must be a number.");
      }
      binder::ResultColumn described;
      described.name = name;
      described.type = a.type;
      // Only count is described NOT NULL, since it gives 0 for an empty group; the other
      // aggregates can give NULL.
      described.nullable = a.kind != Kind::Count;
      clause.columns.push_back(Describe(described, options));
      clause.aggregates.push_back(std::move(a));
    }
    FClauses.push_back(std::move(clause));
  }
  // Longer BY lists go first, so the inner group's result precedes the outer one's when one row
  // ends both. The sort is stable, so equal lengths keep the written order, and clauses without BY
  // sort to the end.
  std::stable_sort(FClauses.begin(), FClauses.end(),
                   [](const Clause& a, const Clause& b) { return a.by.size() > b.by.size(); });
}

bool ComputePlan::Breaks(const std::vector<Value>& row, std::vector<std::vector<Value>>& results,
                         std::vector<const std::vector<ColumnDesc>*>& described) {
  // Before the first Add there is no previous row, so the first row never breaks a group.
  if (!FStarted) return false;
  bool broke = false;
  for (Clause& clause : FClauses) {
    // Clauses without BY end only at Finish. A clause that has had no row since its last result is
    // skipped, so a group is never emitted twice. With BY (type) and BY (type, pub), a change of
    // pub alone ends only the second clause, while a change of type ends both.
    if (clause.by.empty() || !clause.rows) continue;
    const bool ends = std::any_of(clause.by.begin(), clause.by.end(), [&](int c) {
      return !Same(row[static_cast<std::size_t>(c)], FPrevious[static_cast<std::size_t>(c)]);
    });
    if (!ends) continue;
    Emit(clause, results, described);
    broke = true;
  }
  return broke;
}

void ComputePlan::Add(const std::vector<Value>& row) {
  for (Clause& clause : FClauses) {
    // Every clause sees every row. rows is set even when all its values are NULL, so such a group
    // still gives a result: count 0 and NULL for the others.
    clause.rows = true;
    for (Aggregate& a : clause.aggregates) {
      const Value& v = row[static_cast<std::size_t>(a.column)];
      if (v.IsNull()) continue;
      // Only non-null values are counted, so count(price) skips NULL prices.
      ++a.count;
      switch (a.kind) {
        case Kind::Count: break;
        case Kind::Min:
        case Kind::Max:
          // The first non-null value seeds best; on a tie the earlier value is kept.
          if (a.count == 1 || (a.kind == Kind::Min ? Compare(v, a.best) < 0 : Compare(v, a.best) > 0)) a.best = v;
          break;
        case Kind::Sum:
        case Kind::Avg:
          // Money and numeric values add exactly through their keys, ints add into the 64-bit
          // whole, and everything else adds as a double.
          if (v.kind == Value::Kind::Money || v.kind == Value::Kind::Numeric) a.exact.Add(KeyOf(v).data());
          else if (v.kind == Value::Kind::Int) a.whole += v.i;
          else a.real += Number(v);
          break;
      }
    }
  }
  // The next Breaks compares each incoming row with this one.
  FPrevious = row;
  FStarted = true;
}

void ComputePlan::Finish(std::vector<std::vector<Value>>& results,
                         std::vector<const std::vector<ColumnDesc>*>& described) {
  // A clause with BY gives its last group only when that group has rows. A clause without BY
  // always gives a result, so an empty result set still yields count 0 and NULLs.
  for (Clause& clause : FClauses)
    if (clause.rows || clause.by.empty()) Emit(clause, results, described);
}

void ComputePlan::Emit(Clause& clause, std::vector<std::vector<Value>>& results,
                       std::vector<const std::vector<ColumnDesc>*>& described) {
  std::vector<Value> row;
  // After each result is taken, the aggregate is reset to a fresh one that keeps only its kind,
  // column and type, so the next group starts from zero.
  for (Aggregate& a : clause.aggregates) {
    row.push_back(Result(a));
    const Kind kind = a.kind;
    const int column = a.column;
    const TypeInfo type = a.type;
    a = Aggregate();
    a.kind = kind;
    a.column = column;
    a.type = type;
  }
  clause.rows = false;
  results.push_back(std::move(row));
  // The pointer refers into FClauses, which is not resized after construction, so it stays valid
  // while the plan lives.
  described.push_back(&clause.columns);
}

Value ComputePlan::Result(const Aggregate& a) {
  // count gives its value even when it is 0; every other aggregate gives NULL when it met no
  // value.
  if (a.kind == Kind::Count) return Value::OfInt(a.count);
  if (a.count == 0) return Value();
  if (a.kind == Kind::Min || a.kind == Kind::Max) return a.best;
  const bool average = a.kind == Kind::Avg;
  Value v;
  if (a.type.code == tc::tcInt) {
    // An integer average divides the 64-bit total and truncates toward zero: 7 and 8 give 15/2 =
    // 7, and -7 and -8 give -7.
    v = Value::OfInt(average ? a.whole / a.count : a.whole);
  } else if (a.type.IsMoney() || a.type.IsExactDecimal()) {
    // Exact, rounded to the result's scale; beyond its type, an overflow.
    const auto key = average ? a.exact.Mean(static_cast<std::uint64_t>(a.count)) : a.exact.Total();
    // Money is rounded at 4 decimals, and numeric at the result type's scale.
    const int scale = a.type.IsMoney() ? 4 : a.type.scale;
    const auto exact = key ? tc::FromKey(key->data(), key->size(), scale) : std::nullopt;
    const auto units = exact && a.type.IsMoney() ? tc::MoneyUnits(*exact) : std::nullopt;
    if (!exact || (a.type.IsMoney() ? !units : !tc::FitsPrecision(*exact, a.type.precision)))
      throw Failure(3606, 16, "Arithmetic overflow occurred.");
    if (a.type.IsMoney()) {
      v.kind = Value::Kind::Money;
      v.i = *units;
    } else {
      v.kind = Value::Kind::Numeric;
      v.s = tc::ExactText(*exact);
    }
  } else {
    // Float sums and averages stay in a double, with no overflow check.
    v = Value::OfFloat(average ? a.real / static_cast<double>(a.count) : a.real);
  }
  return v;
}

}  // namespace server::executor
