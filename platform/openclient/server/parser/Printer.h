// The canonical text of a syntax tree: one S-expression per statement, one
// statement per line. The parser's tests compare it with the expected form;
// it is also the shortest way to see what tree a batch gives.
//
// Relies on the tree of Ast.h.
#pragma once

#include "parser/Ast.h"

namespace tsql {

// One line per statement, each ending with a line feed.
String CanonicalText(const Batch& batch);
String CanonicalText(const Stmt& stmt);
String CanonicalText(const Expr& expr);

}  // namespace tsql
