// The COMPUTE clauses of a SELECT: their aggregates (sum, avg, min, max and
// count of columns of the select list) gathered over the rows as they are
// handed out, and the breaks where a group of a clause's BY columns ends.
//
//   select type, price from titles order by type
//     compute sum(price) by type compute count(price)
//
// gives the rows of the first type, a compute result (one row: the sum),
// the rows of the next type, its compute result, ..., and after the last
// row the last group's sum, then the count over all rows. When several
// groups end on one row, the clause with the longer BY list comes first;
// clauses without BY come after the last row, in the order written.
//
// Private to the executor; relies on the parser's tree and the binder's
// result columns.
#pragma once

#include <cstdint>
#include <vector>

#include "binder/Binder.h"
#include "catalog/Exact.h"
#include "executor/Engine.h"
#include "parser/Ast.h"

namespace server::executor {

using catalog::TypeInfo;

class ComputePlan {
 public:
  // The plan of the statement's COMPUTE clauses over its bound columns;
  // throws StatementFailure when a clause breaks the rules (an aggregate of
  // something other than a column of the select list, a BY list that is not
  // a leading part of the ORDER BY list, COMPUTE with UNION).
  ComputePlan(const tsql::SelectStmt& select, const std::vector<binder::ResultColumn>& columns,
              const Options& options);

  // Takes a row about to be handed out. When it begins a new group of one
  // or more clauses, those clauses' results over the previous rows come
  // first: they are appended to `results` (columns and one row each) and
  // the row is not counted yet; true then, and the caller hands the row out
  // after those results and calls Add again.
  bool Breaks(const std::vector<Value>& row, std::vector<std::vector<Value>>& results,
              std::vector<const std::vector<ColumnDesc>*>& described);
  // Counts a row handed out into every clause.
  void Add(const std::vector<Value>& row);
  // After the last row: the results of every clause, in order.
  void Finish(std::vector<std::vector<Value>>& results,
              std::vector<const std::vector<ColumnDesc>*>& described);

 private:
  enum class Kind { Sum, Avg, Min, Max, Count };
  struct Aggregate {
    Kind kind = Kind::Count;
    int column = 0;  // in the select list
    TypeInfo type;   // of the result
    // Over the group so far.
    long count = 0;
    std::int64_t whole = 0;  // integer sums
    double real = 0;         // float sums
    catalog::KeySum exact{};  // money and numeric sums, exact
    Value best;              // min and max
  };
  struct Clause {
    std::vector<int> by;  // select-list columns
    std::vector<Aggregate> aggregates;
    std::vector<ColumnDesc> columns;
    bool rows = false;  // the group so far has rows
  };

  void Emit(Clause& clause, std::vector<std::vector<Value>>& results,
            std::vector<const std::vector<ColumnDesc>*>& described);
  static Value Result(const Aggregate& a);

  std::vector<Clause> FClauses;   // the order results come in: longer BY lists first
  std::vector<Value> FPrevious;   // the last row counted
  bool FStarted = false;
};

}  // namespace server::executor
