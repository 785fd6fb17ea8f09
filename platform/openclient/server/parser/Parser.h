// The embedded server's T-SQL parser: one batch of text in, its syntax tree
// (Ast.h) or the first syntax error out, as the server reports it (number,
// severity, line within the batch, message text). It never throws, never
// crashes and never recurses without bound, whatever bytes it is given.
//
// Relies on the tree of Ast.h and the platform String.
#pragma once

#include <string_view>

#include "parser/Ast.h"

namespace tsql {

struct ParseOptions {
  // On: "x" is an identifier. Off (the server's default): "x" is a string.
  bool quotedIdentifier = false;
  // Deepest nesting of expressions, subqueries and blocks, links of operator
  // and join chains counted in, before the batch is refused with error 191.
  // Bounds the parser's recursion and the height of every tree it builds.
  int maxDepth = 1000;
};

// The text of error 191, for every stage that refuses a batch too deep.
inline constexpr const char* TooDeepText =
    "Some part of your SQL statement is nested too deeply. Rewrite the query or "
    "break it up into smaller queries.";

// True when the calling thread's stack has too little room left for one
// more level of a recursive walk of a batch's tree and for what runs after
// the walk (SQLite compiling the statement among it). The parser, the
// binder and the executor then refuse the batch with 191: the parser's
// depth limit bounds the tree, this bounds the stack the walks take, on a
// worker's stack and under the sanitizers' larger frames too.
bool StackTooLowForMore();

struct SyntaxError {
  int number = 0;    // 102, 156, 105, 113 or 191
  int severity = 0;
  int line = 0;      // 1-based, within the batch
  String message;    // "Incorrect syntax near 'x'."
};

struct ParseResult {
  bool ok = false;
  Batch batch;        // the statements when ok
  SyntaxError error;  // the first error when not ok
};

ParseResult ParseBatch(std::string_view text, const ParseOptions& options = {});

}  // namespace tsql
