// Out-of-line constructors and destructors of the tree nodes that hold a
// SelectStmt, which Ast.h declares before it is complete.
#include "parser/Ast.h"

namespace tsql {

Expr::Expr() = default;
Expr::~Expr() = default;
TableRef::TableRef() = default;
TableRef::~TableRef() = default;

}  // namespace tsql
