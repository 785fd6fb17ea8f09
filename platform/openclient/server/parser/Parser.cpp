// Recursive-descent parser of T-SQL batches into the tree of Ast.h.
//
// The whole batch is tokenized first (Lexer.h); the parser walks the tokens
// with one token of lookahead and a few fixed peeks further. The first fault
// throws a private Failure carrying the server's message, caught in
// ParseBatch, so no partly built tree escapes. Every recursive rule passes a
// depth guard and every link of an operator or join chain counts toward the
// same depth, which bounds both the recursion and the height of the tree by
// ParseOptions::maxDepth.
//
// Operator precedence, from binding tightest: unary - + ~; * / %; + -;
// & | ^; comparisons, LIKE, BETWEEN, IN, IS NULL (one per operand); NOT;
// AND; OR.
#include "parser/Parser.h"

#include <cassert>
#include <cctype>
#include <cstdlib>

#include "Thread.h"
#include "parser/Lexer.h"

namespace tsql {

// Reports true when StackSpaceLeft(), declared in Thread.h, gives fewer than 256 KiB (256 << 10 =
// 262144 bytes). Both guards check it beside the maxDepth count, so deep input fails with error
// 191 before the stack runs out, even when maxDepth alone would allow more.
bool StackTooLowForMore() {
  // SQLite compiles an expression as deep as the tree recursively, and a
  // sanitizer's frames are several times larger than a release build's.
  constexpr std::size_t Reserve = std::size_t(256) << 10;
  return StackSpaceLeft() < Reserve;
}

namespace {

// Thrown by value from Fail and FailTooDeep and caught only in ParseBatch. Unwinding through it
// destroys every partly built node held in local unique_ptrs.
struct Failure {
  SyntaxError error;
};

// Decides which trailing clauses ParseSelect reads. Statement and Cursor take ORDER BY, COMPUTE,
// FOR and AT ISOLATION. View and Insert take only ORDER BY and COMPUTE. Subquery takes none, so
// the caller's closing ")" comes next. Only Statement lets the first query take INTO.
enum class SelectContext { Statement, Subquery, Cursor, View, Insert };

// Reserved words that still name a function when a parenthesis follows.
bool IsFunctionKeyword(std::string_view lower) {
  // ParseNamed asks this only when "(" follows. The name is then stored as its lower-cased word,
  // so `LEFT(x, 2)` becomes a call named "left".
  return lower == "left" || lower == "right" || lower == "count" || lower == "sum" ||
         lower == "avg" || lower == "min" || lower == "max" || lower == "coalesce" ||
         lower == "nullif";
}

// ParseDataType stores these names lower-cased (`VARCHAR` becomes "varchar"). Any other type name
// keeps the token's value as written.
bool IsBuiltinType(std::string_view lower) {
  static constexpr std::string_view kTypes[] = {
      "binary", "bit", "char", "datetime", "decimal", "float", "image", "int",
      "integer", "money", "nchar", "numeric", "nvarchar", "real", "smalldatetime",
      "smallint", "smallmoney", "sysname", "text", "timestamp", "tinyint",
      "varbinary", "varchar"};
  for (std::string_view t : kTypes) {
    if (t == lower) return true;
  }
  return false;
}

class Parser {
 public:
  // The whole batch is tokenized here, once. Tokens keep string_views into `text`, and FText is a
  // view too, so the caller's text must outlive the parser. ParseBatch guarantees this by keeping
  // the parser local.
  Parser(std::string_view text, const ParseOptions& options)
      : FText(text), FOptions(options), FTokens(Tokenize(text, options.quotedIdentifier)) {
    // Peek and Fail read FTokens.back() and the token before it, so the vector must hold at least
    // the closing End or Invalid token.
    assert(!FTokens.empty());
  }

  // Reads statements until the End token. Stray semicolons between statements are skipped. An
  // Invalid token is not End, so it reaches ParseStatement and fails there with the lexer's
  // message.
  Batch Run() {
    Batch batch;
    bool first = true;
    while (true) {
      while (AcceptPunct(";")) {
      }
      if (Peek().kind == TokenKind::End) break;
      // A batch may open with a bare procedure name: `sp_help t`.
      if (first && IsName(Peek()) && !IsPunct(Peek(1), ":")) {
        batch.statements.push_back(ParseExecute(false));
      } else {
        batch.statements.push_back(ParseStatement());
      }
      first = false;
    }
    // The number of "?" tokens read, in order. ParsePrimary numbers them 1, 2, 3 and so on.
    batch.placeholderCount = FPlaceholders;
    return batch;
  }

 private:
  // -------------------------------------------------------------------------
  // Tokens

  const Token& Peek(std::size_t ahead = 0) const {
    // Reads past the end return the last token (End or Invalid), so lookahead such as Peek(2)
    // needs no bounds check.
    std::size_t i = FPos + ahead;
    return i < FTokens.size() ? FTokens[i] : FTokens.back();
  }

  // Never moves past End or Invalid. Repeated calls at the end return the same token and leave
  // FPrevEnd alone. The returned reference points into FTokens, which never changes after
  // construction, so callers may keep it.
  const Token& Next() {
    const Token& t = Peek();
    if (t.kind != TokenKind::End && t.kind != TokenKind::Invalid) {
      // The byte offset just past the last consumed token. Done uses it for span.end, and
      // SourceFrom uses it to cut out a statement's source text.
      FPrevEnd = t.offset + t.text.size();
      ++FPos;
    }
    return t;
  }

  static bool IsKeyword(const Token& t, std::string_view lower) {
    return t.kind == TokenKind::Identifier && t.lower == lower;
  }
  static bool IsPunct(const Token& t, std::string_view p) {
    return t.kind == TokenKind::Punct && t.text == p;
  }
  static bool IsReserved(const Token& t) {
    return t.kind == TokenKind::Identifier && IsReservedWord(t.lower);
  }
  // A name that may stand for an object, column, alias or cursor. A name
  // followed by a colon is a label, which callers that take an optional
  // name must leave alone.
  static bool IsName(const Token& t) {
    // A delimited name is a name even when it spells a reserved word (`[select]`). A bare reserved
    // word never is.
    return t.kind == TokenKind::QuotedIdentifier ||
           (t.kind == TokenKind::Identifier && !IsReservedWord(t.lower));
  }

  bool At(std::string_view kw) const { return IsKeyword(Peek(), kw); }
  bool AtPunct(std::string_view p) const { return IsPunct(Peek(), p); }

  bool Accept(std::string_view kw) {
    if (!At(kw)) return false;
    Next();
    return true;
  }
  bool AcceptPunct(std::string_view p) {
    if (!AtPunct(p)) return false;
    Next();
    return true;
  }
  void Expect(std::string_view kw) {
    if (!Accept(kw)) Fail(Peek());
  }
  void ExpectPunct(std::string_view p) {
    if (!AcceptPunct(p)) Fail(Peek());
  }
  // Returns the token's value: for a delimited name, the name without its delimiters.
  String ExpectName() {
    if (!IsName(Peek())) Fail(Peek());
    return Next().value;
  }

  // -------------------------------------------------------------------------
  // Errors

  [[noreturn]] void Fail(const Token& at) {
    // Every syntax error carries severity 15. The number and message follow from the token the
    // parse stopped at.
    Failure f;
    f.error.severity = 15;
    // A lexical fault keeps the lexer's own number and message. It surfaces only when the parser
    // reaches that token, so an earlier syntax error is reported first.
    if (at.kind == TokenKind::Invalid) {
      f.error.number = at.errorNumber;
      f.error.line = at.line;
      f.error.message = at.value;
      throw f;
    }
    // At the end of the batch the error names its last token.
    const Token& t = at.kind == TokenKind::End && FTokens.size() > 1
                         ? FTokens[FTokens.size() - 2] : at;
    f.error.line = t.line;
    // Reserved words get error 156. For example, `select from t` fails at "from" with "Incorrect
    // syntax near the keyword 'from'."
    if (IsReserved(t)) {
      f.error.number = 156;
      f.error.message = "Incorrect syntax near the keyword '" + String(t.text) + "'.";
    } else {
      // Strings and delimited names are quoted by their value, without delimiters. Every other
      // token is quoted by its raw text with error 102.
      bool quoted = t.kind == TokenKind::String || t.kind == TokenKind::QuotedIdentifier;
      f.error.number = 102;
      f.error.message = "Incorrect syntax near '" + (quoted ? t.value : String(t.text)) + "'.";
    }
    throw f;
  }

  // Error 191. It is raised by both guards when maxDepth is passed or the stack is low, and
  // reports the line of the current token.
  [[noreturn]] void FailTooDeep() {
    Failure f;
    f.error.number = 191;
    f.error.severity = 15;
    f.error.line = Peek().line;
    f.error.message = TooDeepText;
    throw f;
  }

  // Each link of a left-deep chain (a + b + c, x AND y AND z, joins) makes
  // the tree one level taller, so it counts toward the depth as recursion
  // does: the height of every tree stays bounded, and so do the recursive
  // walks of later stages and the tree's own destruction.
  struct ChainGuard {
    // Counts nothing until Link is called. A chain without operators, such as a lone `a`, adds no
    // depth.
    explicit ChainGuard(Parser& p) : FParser(p) {}
    // Gives back every level that Link added, once the whole chain is built and returned.
    ~ChainGuard() { FParser.FDepth -= FLinks; }
    void Link() {
      ++FLinks;
      // The depth is checked after it is raised. With maxDepth 3, the third link still passes and
      // the fourth fails.
      if (++FParser.FDepth > FParser.FOptions.maxDepth || StackTooLowForMore()) FParser.FailTooDeep();
    }
    Parser& FParser;
    int FLinks = 0;
  };

  struct DepthGuard {
    // Adds one level for each recursive rule entered. The destructor takes it back on return.
    explicit DepthGuard(Parser& p) : FParser(p) {
      if (++FParser.FDepth > FParser.FOptions.maxDepth || StackTooLowForMore()) FParser.FailTooDeep();
    }
    ~DepthGuard() { --FParser.FDepth; }
    Parser& FParser;
  };

  // -------------------------------------------------------------------------
  // Names and types

  // One to four dot-separated parts; an empty part stands between two dots.
  std::vector<String> ParseNameParts() {
    // `db..t` gives ["db", "", "t"]: after the first dot, a second dot adds an empty part and the
    // loop reads that dot next.
    std::vector<String> parts;
    parts.push_back(ExpectName());
    while (AtPunct(".")) {
      // A dot after the fourth part fails at that dot, so `a.b.c.d.e` is rejected.
      if (parts.size() == 4) Fail(Peek());
      Next();
      if (AtPunct(".")) {
        parts.emplace_back();
        continue;
      }
      parts.push_back(ExpectName());
    }
    return parts;
  }

  ObjectName ParseObjectName() {
    ObjectName name;
    name.line = Peek().line;
    name.parts = ParseNameParts();
    return name;
  }

  std::vector<String> ParseNameList() {
    std::vector<String> names;
    ExpectPunct("(");
    do {
      names.push_back(ExpectName());
    } while (AcceptPunct(","));
    ExpectPunct(")");
    return names;
  }

  // Only an unsigned Integer token of at most nine digits is taken. 999999999 still fits an int,
  // so atoi cannot overflow. A sign or a longer number fails at that token.
  int ParseSmallInteger() {
    const Token& t = Peek();
    if (t.kind != TokenKind::Integer || t.text.size() > 9) Fail(t);
    Next();
    return std::atoi(String(t.text).c_str());
  }

  DataType ParseDataType() {
    DataType type;
    type.line = Peek().line;
    // The only two-word type name. It is checked first because "double" on its own is not a type
    // here.
    if (At("double")) {
      Next();
      Expect("precision");
      type.name = "double precision";
      return type;
    }
    const Token& t = Peek();
    if (!IsName(t)) Fail(t);
    Next();
    // A delimited name is never treated as a built-in type. It keeps its spelling as written.
    bool builtin = t.kind == TokenKind::Identifier && IsBuiltinType(t.lower);
    type.name = builtin ? t.lower : t.value;
    // `decimal(10, 2)` gives length 10 and scale 2. `varchar(30)` gives length 30 and leaves the
    // scale alone.
    if (AcceptPunct("(")) {
      type.length = ParseSmallInteger();
      if (AcceptPunct(",")) type.scale = ParseSmallInteger();
      ExpectPunct(")");
    }
    return type;
  }

  // -------------------------------------------------------------------------
  // Expressions

  ExprPtr NewExpr(ExprKind kind, int line) {
    auto e = std::make_unique<Expr>();
    e->kind = kind;
    e->line = line;
    return e;
  }

  // The node takes its line from the left operand, which for a long chain is the line of its first
  // operand.
  ExprPtr MakeBinary(String op, ExprPtr left, ExprPtr right) {
    auto e = NewExpr(ExprKind::Binary, left->line);
    e->text = std::move(op);
    e->args.push_back(std::move(left));
    e->args.push_back(std::move(right));
    return e;
  }

  // A search condition (WHERE, HAVING, ON, IF, WHILE, CHECK, a rule, the
  // WHEN of a searched CASE): comparisons, NOT, AND and OR.
  ExprPtr ParseCondition() {
    // The entry for boolean contexts. It reads the full precedence ladder down from OR.
    DepthGuard guard(*this);
    return ParseOr();
  }

  // A value (select items, arguments, SET, VALUES, ORDER BY...): operators
  // up to & | ^, no bare comparison. A parenthesized condition is let
  // through for the binder to judge.
  ExprPtr ParseValue() {
    // Stops below the comparisons, so in `set @v = a = b` the second "=" is not read as part of
    // the value.
    DepthGuard guard(*this);
    return ParseBitwise();
  }

  // Builds a left-deep tree: `a or b or c` gives or(or(a, b), c), and each OR adds one depth level
  // through Link.
  ExprPtr ParseOr() {
    ChainGuard chain(*this);
    ExprPtr left = ParseAnd();
    // ParseAnd binds tighter, so `a or b and c` gives or(a, and(b, c)).
    while (Accept("or")) {
      chain.Link();
      left = MakeBinary("or", std::move(left), ParseAnd());
    }
    return left;
  }

  ExprPtr ParseAnd() {
    ChainGuard chain(*this);
    ExprPtr left = ParseNot();
    while (Accept("and")) {
      chain.Link();
      left = MakeBinary("and", std::move(left), ParseNot());
    }
    return left;
  }

  // Each leading NOT nests one Unary node under its own depth guard. `not not x` gives
  // not(not(x)).
  ExprPtr ParseNot() {
    DepthGuard guard(*this);
    if (At("not")) {
      auto e = NewExpr(ExprKind::Unary, Next().line);
      e->text = "not";
      // The operand is another ParseNot, so NOT binds looser than a comparison: `not a = b` gives
      // not(a = b).
      e->args.push_back(ParseNot());
      return e;
    }
    return ParsePredicate();
  }

  // `*=` and `=*` are kept as comparison operators with their text.
  static bool IsComparison(const Token& t) {
    if (t.kind != TokenKind::Punct) return false;
    static constexpr std::string_view kOps[] = {"=", "<>", "!=", "<", ">", "<=",
                                                ">=", "!<", "!>", "*=", "=*"};
    for (std::string_view op : kOps) {
      if (t.text == op) return true;
    }
    return false;
  }

  ExprPtr ParsePredicate() {
    // EXISTS takes only a parenthesized subquery, never a plain value.
    if (At("exists")) {
      auto e = NewExpr(ExprKind::Exists, Next().line);
      ExpectPunct("(");
      e->query = ParseSelect(SelectContext::Subquery);
      ExpectPunct(")");
      return e;
    }
    ExprPtr left = ParseBitwise();
    // Only one comparison is read. In `a = b = c` the second "=" is left to the caller, where it
    // fails as a syntax error.
    if (IsComparison(Peek())) {
      String op(Next().text);
      return MakeBinary(std::move(op), std::move(left), ParseBitwise());
    }
    // NOT is consumed here only when LIKE, BETWEEN or IN follows. In any other place it is left
    // for the enclosing rule.
    bool negated = false;
    if (At("not") && (IsKeyword(Peek(1), "like") || IsKeyword(Peek(1), "between") ||
                      IsKeyword(Peek(1), "in"))) {
      Next();
      negated = true;
    }
    // The args hold the operand, the pattern, and an ESCAPE value only when one is given.
    if (Accept("like")) {
      auto e = NewExpr(ExprKind::Like, left->line);
      e->negated = negated;
      e->args.push_back(std::move(left));
      e->args.push_back(ParseBitwise());
      if (Accept("escape")) e->args.push_back(ParseBitwise());
      return e;
    }
    // The bounds are read by ParseBitwise, which never consumes AND. So in `x between 1 and 2 and
    // y = 3` the first AND belongs to BETWEEN and the second one to ParseAnd.
    if (Accept("between")) {
      auto e = NewExpr(ExprKind::Between, left->line);
      e->negated = negated;
      e->args.push_back(std::move(left));
      e->args.push_back(ParseBitwise());
      Expect("and");
      e->args.push_back(ParseBitwise());
      return e;
    }
    if (Accept("in")) return ParseIn(std::move(left), negated);
    // The NOT of `is not null` is read after IS and sets negated. It is separate from the NOT
    // handled before LIKE, BETWEEN and IN.
    if (At("is")) {
      Next();
      auto e = NewExpr(ExprKind::IsNull, left->line);
      e->negated = Accept("not");
      Expect("null");
      e->args.push_back(std::move(left));
      return e;
    }
    return left;
  }

  // `x in (1, 2)` gives InList with args [x, 1, 2]. `x in (select ...)` gives InSubquery with args
  // [x] and the query in `query`.
  ExprPtr ParseIn(ExprPtr left, bool negated) {
    ExpectPunct("(");
    ExprPtr e;
    if (At("select")) {
      e = NewExpr(ExprKind::InSubquery, left->line);
      e->query = ParseSelect(SelectContext::Subquery);
      e->args.push_back(std::move(left));
    } else {
      e = NewExpr(ExprKind::InList, left->line);
      e->args.push_back(std::move(left));
      do {
        e->args.push_back(ParseValue());
      } while (AcceptPunct(","));
    }
    e->negated = negated;
    ExpectPunct(")");
    return e;
  }

  // The weakest value operators. `a & b | c` gives |(&(a, b), c), read left to right at one level.
  ExprPtr ParseBitwise() {
    ChainGuard chain(*this);
    ExprPtr left = ParseAdditive();
    while (AtPunct("&") || AtPunct("|") || AtPunct("^")) {
      String op(Next().text);
      chain.Link();
      left = MakeBinary(std::move(op), std::move(left), ParseAdditive());
    }
    return left;
  }

  ExprPtr ParseAdditive() {
    ChainGuard chain(*this);
    ExprPtr left = ParseMultiplicative();
    while (AtPunct("+") || AtPunct("-")) {
      String op(Next().text);
      chain.Link();
      left = MakeBinary(std::move(op), std::move(left), ParseMultiplicative());
    }
    return left;
  }

  ExprPtr ParseMultiplicative() {
    ChainGuard chain(*this);
    ExprPtr left = ParseUnary();
    while (AtPunct("*") || AtPunct("/") || AtPunct("%")) {
      String op(Next().text);
      chain.Link();
      left = MakeBinary(std::move(op), std::move(left), ParseUnary());
    }
    return left;
  }

  // Prefix signs nest right to left: `- -1` gives Unary(-, Unary(-, 1)). A negative number stays a
  // Unary node over its literal.
  ExprPtr ParseUnary() {
    DepthGuard guard(*this);
    if (AtPunct("-") || AtPunct("+") || AtPunct("~")) {
      const Token& t = Next();
      auto e = NewExpr(ExprKind::Unary, t.line);
      e->text = String(t.text);
      e->args.push_back(ParseUnary());
      return e;
    }
    return ParsePrimary();
  }

  // The caller computes `text` from the current token before the call, because Next consumes that
  // token here.
  ExprPtr ParseLiteral(ExprKind kind, String text) {
    auto e = NewExpr(kind, Next().line);
    e->text = std::move(text);
    return e;
  }

  ExprPtr ParsePrimary() {
    const Token& t = Peek();
    switch (t.kind) {
      // Numbers keep their raw text. Their conversion is left to later stages.
      case TokenKind::Integer: return ParseLiteral(ExprKind::IntegerLiteral, String(t.text));
      case TokenKind::Decimal: return ParseLiteral(ExprKind::DecimalLiteral, String(t.text));
      case TokenKind::Float: return ParseLiteral(ExprKind::FloatLiteral, String(t.text));
      case TokenKind::String: return ParseLiteral(ExprKind::StringLiteral, t.value);
      case TokenKind::Binary: return ParseLiteral(ExprKind::BinaryLiteral, t.value);
      case TokenKind::Variable: return ParseLiteral(ExprKind::Variable, String(t.text));
      // `@@ROWCOUNT` becomes "@@rowcount", so global variables match in any letter case.
      case TokenKind::GlobalVariable: {
        String lower(t.text);
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return ParseLiteral(ExprKind::GlobalVariable, std::move(lower));
      }
      // Each "?" gets the next number in batch order, starting at 1.
      case TokenKind::Placeholder: {
        auto e = ParseLiteral(ExprKind::Placeholder, String());
        e->placeholder = ++FPlaceholders;
        return e;
      }
      case TokenKind::Punct:
        // "(" is the only punctuation that opens a primary. Fail is noreturn, so the case never
        // falls through.
        if (t.text == "(") return ParseParenthesized();
        Fail(t);
      case TokenKind::Identifier:
      case TokenKind::QuotedIdentifier:
        return ParseNamed();
      case TokenKind::Invalid:
      case TokenKind::End:
        break;
    }
    Fail(t);
  }

  // Grouping parentheses leave no node of their own. `(a + b)` returns the "+" node itself.
  ExprPtr ParseParenthesized() {
    int line = Next().line;
    if (At("select")) {
      auto e = NewExpr(ExprKind::Subquery, line);
      e->query = ParseSelect(SelectContext::Subquery);
      ExpectPunct(")");
      return e;
    }
    // A full condition is allowed inside parentheses even in a value context. `(a = b)` comes back
    // as a Binary "=" node for the binder to judge.
    ExprPtr inner = ParseCondition();
    ExpectPunct(")");
    return inner;
  }

  // Keywords that open an expression, then columns and function calls.
  ExprPtr ParseNamed() {
    const Token& t = Peek();
    // NULL and CASE are taken by keyword. CONVERT and CAST only when "(" follows; otherwise the
    // word goes on to name parsing.
    if (IsKeyword(t, "null")) return ParseLiteral(ExprKind::NullLiteral, String());
    if (IsKeyword(t, "case")) return ParseCase();
    if (IsKeyword(t, "convert") && IsPunct(Peek(1), "(")) return ParseConvert();
    if (IsKeyword(t, "cast") && IsPunct(Peek(1), "(")) return ParseCast();
    int line = t.line;
    std::vector<String> parts;
    // A reserved function word such as COUNT can't pass ParseNameParts, so it is taken as a
    // one-part name here.
    if (t.kind == TokenKind::Identifier && IsFunctionKeyword(t.lower) && IsPunct(Peek(1), "(")) {
      parts.push_back(Next().lower);
    } else {
      parts = ParseNameParts();
    }
    // `dbo.f(1)` gives a FunctionCall named ["dbo", "f"]. Without "(", `t.c` gives a Column named
    // ["t", "c"].
    if (AtPunct("(")) return ParseCall(std::move(parts), line);
    auto e = NewExpr(ExprKind::Column, line);
    e->name = std::move(parts);
    return e;
  }

  ExprPtr ParseCall(std::vector<String> name, int line) {
    auto e = NewExpr(ExprKind::FunctionCall, line);
    e->name = std::move(name);
    ExpectPunct("(");
    // `f()` leaves args empty. `count(*)` sets star with no args.
    if (AcceptPunct(")")) return e;
    if (AcceptPunct("*")) {
      e->star = true;
      ExpectPunct(")");
      return e;
    }
    // ALL is accepted and dropped, so `sum(all x)` parses the same as `sum(x)`.
    if (Accept("distinct")) {
      e->distinct = true;
    } else {
      Accept("all");
    }
    do {
      e->args.push_back(ParseValue());
    } while (AcceptPunct(","));
    ExpectPunct(")");
    return e;
  }

  // The type goes in e->type. The args hold the value and then an optional style, as in
  // `convert(char(10), d, 101)`.
  ExprPtr ParseConvert() {
    auto e = NewExpr(ExprKind::Convert, Next().line);
    ExpectPunct("(");
    e->type = ParseDataType();
    ExpectPunct(",");
    e->args.push_back(ParseValue());
    if (AcceptPunct(",")) e->args.push_back(ParseValue());
    ExpectPunct(")");
    return e;
  }

  ExprPtr ParseCast() {
    auto e = NewExpr(ExprKind::Cast, Next().line);
    ExpectPunct("(");
    e->args.push_back(ParseValue());
    Expect("as");
    e->type = ParseDataType();
    ExpectPunct(")");
    return e;
  }

  // `case x when 1 then 'a' when 2 then 'b' end` gives args [1, 'a', 2, 'b'], pairs of WHEN and
  // THEN in order.
  ExprPtr ParseCase() {
    auto e = NewExpr(ExprKind::Case, Next().line);
    // With an operand, the WHEN values are compared to it. Without one, each WHEN is a full search
    // condition.
    if (!At("when")) e->operand = ParseValue();
    // At least one WHEN is required. `case x end` fails at END.
    if (!At("when")) Fail(Peek());
    while (Accept("when")) {
      e->args.push_back(e->operand ? ParseValue() : ParseCondition());
      Expect("then");
      e->args.push_back(ParseValue());
    }
    if (Accept("else")) e->elseResult = ParseValue();
    Expect("end");
    return e;
  }

  // -------------------------------------------------------------------------
  // SELECT

  std::unique_ptr<SelectStmt> ParseSelect(SelectContext context) {
    // The span covers from the first token of the first SELECT to the last token consumed,
    // including any trailing clauses.
    DepthGuard guard(*this);
    auto s = std::make_unique<SelectStmt>();
    s->line = Peek().line;
    s->span.begin = Peek().offset;
    // Only the statement-level first query may take INTO. Later UNION parts never may.
    s->query = ParseQuerySpec(context == SelectContext::Statement);
    // ORDER BY and COMPUTE below are read after every UNION part, so they belong to the whole
    // union.
    while (Accept("union")) {
      UnionPart part;
      part.all = Accept("all");
      part.query = ParseQuerySpec(false);
      s->unions.push_back(std::move(part));
    }
    // A subquery stops here so that its enclosing ")" comes next.
    if (context != SelectContext::Subquery) {
      if (At("order")) ParseOrderBy(*s);
      while (At("compute")) s->compute.push_back(ParseCompute());
      if (context == SelectContext::Statement || context == SelectContext::Cursor) {
        if (At("for")) ParseForClause(*s);
        if (At("at")) ParseAtIsolation(*s);
      }
    }
    s->span.end = FPrevEnd;
    return s;
  }

  std::unique_ptr<QuerySpec> ParseQuerySpec(bool allowInto) {
    auto q = std::make_unique<QuerySpec>();
    q->line = Peek().line;
    Expect("select");
    // DISTINCT is looked for only when ALL is absent. `select all distinct` fails at DISTINCT.
    if (!Accept("all")) q->distinct = Accept("distinct");
    // TOP takes one primary with prefix signs, not a full value. In `select top 5 * from t`, the
    // "*" then starts the select list instead of being read as a multiplication.
    if (Accept("top")) q->top = ParseUnary();
    do {
      q->items.push_back(ParseSelectItem());
    } while (AcceptPunct(","));
    if (allowInto && Accept("into")) q->into = ParseObjectName();
    if (Accept("from")) q->from = ParseFromList();
    if (Accept("where")) q->where = ParseCondition();
    if (At("group")) {
      Next();
      Expect("by");
      // `group by all a, b` sets groupByAll and still needs at least one expression.
      q->groupByAll = Accept("all");
      do {
        q->groupBy.push_back(ParseValue());
      } while (AcceptPunct(","));
    }
    if (Accept("having")) q->having = ParseCondition();
    return q;
  }

  // The qualifier of `t.*` or `db.owner.t.*` when the tokens ahead spell it.
  bool AtQualifiedStar(std::size_t& length) const {
    // Scans pairs of name and dot without consuming anything. `t.*` sets length 3, `db.o.t.*` sets
    // 7, and `db..t.*` does not match because a dot is not a name.
    std::size_t i = 0;
    while (IsName(Peek(i)) && IsPunct(Peek(i + 1), ".")) {
      if (IsPunct(Peek(i + 2), "*")) {
        length = i + 3;
        return true;
      }
      i += 2;
    }
    return false;
  }

  SelectItem ParseSelectItem() {
    SelectItem item;
    item.line = Peek().line;
    std::size_t starLength = 0;
    if (AcceptPunct("*")) {
      item.kind = SelectItem::Star;
      return item;
    }
    if (AtQualifiedStar(starLength)) {
      item.kind = SelectItem::Star;
      // For length 3, i = 0 takes "t" and its dot, and the loop stops at i = 2. The "*" is then
      // consumed by ExpectPunct.
      for (std::size_t i = 0; i + 1 < starLength; i += 2) {
        item.qualifier.push_back(Next().value);
        Next();  // the dot
      }
      ExpectPunct("*");
      return item;
    }
    const Token& t = Peek();
    // `@v = expr` assigns to a variable instead of producing a column.
    if (t.kind == TokenKind::Variable && IsPunct(Peek(1), "=")) {
      item.kind = SelectItem::Assign;
      item.variable = String(Next().text);
      Next();
      item.expr = ParseValue();
      return item;
    }
    // `alias = expr` form. The alias may be a name or a string, as in `'total' = a + b`.
    if ((IsName(t) || t.kind == TokenKind::String) && IsPunct(Peek(1), "=")) {
      item.alias = Next().value;
      Next();
      item.expr = ParseValue();
      return item;
    }
    item.expr = ParseValue();
    // A trailing alias needs no AS, and a string may serve: `select 1 'one'`. A name followed by
    // ":" is left alone as the next statement's label.
    if (Accept("as")) {
      if (!IsName(Peek()) && Peek().kind != TokenKind::String) Fail(Peek());
      item.alias = Next().value;
    } else if ((IsName(Peek()) && !IsPunct(Peek(1), ":")) || Peek().kind == TokenKind::String) {
      item.alias = Next().value;
    }
    return item;
  }

  // Comma-separated sources, each possibly a chain of joins.
  TableRefList ParseFromList() {
    TableRefList list;
    do {
      list.push_back(ParseTableRef());
    } while (AcceptPunct(","));
    return list;
  }

  // Builds joins left-deep: `a join b on p join c on q` gives Join(Join(a, b), c). Each join adds
  // one depth level through Link.
  std::unique_ptr<TableRef> ParseTableRef() {
    ChainGuard chain(*this);
    std::unique_ptr<TableRef> left = ParseTablePrimary();
    while (true) {
      JoinType type;
      // INNER is optional. LEFT or RIGHT may be followed by OUTER. JOIN and an ON condition are
      // required in every case.
      if (At("join") || At("inner")) {
        type = JoinType::Inner;
        Accept("inner");
      } else if (At("left") || At("right")) {
        type = At("left") ? JoinType::Left : JoinType::Right;
        Next();
        Accept("outer");
      } else {
        return left;
      }
      Expect("join");
      chain.Link();
      auto join = std::make_unique<TableRef>();
      join->kind = TableRef::Join;
      // The join node takes the line of its leftmost table.
      join->line = left->line;
      join->join = type;
      join->left = std::move(left);
      join->right = ParseTablePrimary();
      Expect("on");
      join->on = ParseCondition();
      left = std::move(join);
    }
  }

  std::unique_ptr<TableRef> ParseTablePrimary() {
    DepthGuard guard(*this);
    auto ref = std::make_unique<TableRef>();
    ref->line = Peek().line;
    // "(" followed by anything but SELECT is a parenthesized join, returned as-is with no node of
    // its own.
    if (AtPunct("(")) {
      Next();
      if (!At("select")) {
        std::unique_ptr<TableRef> inner = ParseTableRef();
        ExpectPunct(")");
        return inner;
      }
      // A derived table must have an alias. AS before it is optional.
      ref->kind = TableRef::Derived;
      ref->query = ParseSelect(SelectContext::Subquery);
      ExpectPunct(")");
      Accept("as");
      ref->alias = ExpectName();
      return ref;
    }
    ref->name = ParseObjectName();
    // An alias may follow with or without AS, but a name followed by ":" is the next statement's
    // label. Table hints are read after the alias.
    if (Accept("as")) {
      ref->alias = ExpectName();
    } else if (IsName(Peek()) && !IsPunct(Peek(1), ":")) {
      ref->alias = Next().value;
    }
    ParseTableHints(*ref);
    return ref;
  }

  // (INDEX i [PREFETCH n] [LRU | MRU]), HOLDLOCK, NOHOLDLOCK, SHARED.
  void ParseTableHints(TableRef& ref) {
    // Hints may come in any order and may repeat. A repeated INDEX replaces the earlier one.
    while (true) {
      if (AtPunct("(") && IsKeyword(Peek(1), "index")) {
        Next();
        Next();
        // The index may be given by name or by number. `(index 1)` stores "1".
        const Token& i = Next();
        if (IsName(i)) {
          ref.index = i.value;
        } else if (i.kind == TokenKind::Integer) {
          ref.index = String(i.text);
        } else {
          Fail(i);
        }
        // The PREFETCH size is checked to be a small integer and then dropped. LRU and MRU are
        // dropped too.
        if (Peek().kind == TokenKind::Identifier && Peek().lower == "prefetch") {
          Next();
          ParseSmallInteger();
        }
        if (Peek().kind == TokenKind::Identifier && (Peek().lower == "lru" || Peek().lower == "mru")) {
          Next();
        }
        ExpectPunct(")");
      } else if (Accept("holdlock")) {
        ref.holdlock = true;
      } else if (Accept("noholdlock")) {
        ref.noholdlock = true;
      } else if (Accept("shared")) {
        ref.shared = true;
      } else {
        return;
      }
    }
  }

  // Each item is ascending unless DESC follows it.
  void ParseOrderBy(SelectStmt& s) {
    Expect("order");
    Expect("by");
    do {
      OrderItem item;
      item.expr = ParseValue();
      if (Accept("desc")) {
        item.descending = true;
      } else {
        Accept("asc");
      }
      s.orderBy.push_back(std::move(item));
    } while (AcceptPunct(","));
  }

  // The leading COMPUTE is consumed here. `compute sum(a), count(b) by c` gives two aggregates and
  // one BY value.
  ComputeClause ParseCompute() {
    ComputeClause c;
    c.line = Next().line;
    do {
      c.aggregates.push_back(ParseValue());
    } while (AcceptPunct(","));
    if (Accept("by")) {
      do {
        c.by.push_back(ParseValue());
      } while (AcceptPunct(","));
    }
    return c;
  }

  // Either FOR READ ONLY, or FOR UPDATE with an optional OF column list.
  void ParseForClause(SelectStmt& s) {
    Expect("for");
    if (Accept("read")) {
      Expect("only");
      s.forReadOnly = true;
      return;
    }
    Expect("update");
    s.forUpdate = true;
    if (Accept("of")) {
      do {
        s.forUpdateColumns.push_back(ExpectName());
      } while (AcceptPunct(","));
    }
  }

  // A level's words or number as the number the server uses (0 to 3).
  int ParseIsolationLevel() {
    // `read committed` gives 1, `repeatable read` gives 2, and `serializable` gives 3.
    if (Accept("read")) {
      const Token& t = Peek();
      if (t.kind == TokenKind::Identifier && t.lower == "uncommitted") {
        Next();
        return 0;
      }
      if (t.kind == TokenKind::Identifier && t.lower == "committed") {
        Next();
        return 1;
      }
      Fail(t);
    }
    const Token& t = Peek();
    if (t.kind == TokenKind::Identifier && t.lower == "repeatable") {
      Next();
      Expect("read");
      return 2;
    }
    if (t.kind == TokenKind::Identifier && t.lower == "serializable") {
      Next();
      return 3;
    }
    // Only one digit from 0 to 3 is taken: "4" and "01" fail.
    if (t.kind == TokenKind::Integer && t.text.size() == 1 && t.text[0] >= '0' && t.text[0] <= '3') {
      Next();
      return t.text[0] - '0';
    }
    Fail(t);
  }

  void ParseAtIsolation(SelectStmt& s) {
    Expect("at");
    Expect("isolation");
    s.atIsolation = ParseIsolationLevel();
  }

  // -------------------------------------------------------------------------
  // Statements

  template <typename T>
  std::unique_ptr<T> Begin(const Token& first, std::unique_ptr<T> s) {
    // `first` may already be consumed. It stays valid because it refers into FTokens.
    s->line = first.line;
    s->span.begin = first.offset;
    return s;
  }

  template <typename T>
  std::unique_ptr<Stmt> Done(std::unique_ptr<T> s) {
    // Ends the span at the last consumed token and returns the statement as a plain Stmt.
    s->span.end = FPrevEnd;
    return s;
  }

  // Chooses the statement by its leading word, lower-cased. Anything else must be a label
  // (`name:`) or it fails at that first token.
  std::unique_ptr<Stmt> ParseStatement() {
    DepthGuard guard(*this);
    const Token& t = Peek();
    if (t.kind == TokenKind::Identifier) {
      std::string_view w = t.lower;
      if (w == "select") {
        std::unique_ptr<SelectStmt> s = ParseSelect(SelectContext::Statement);
        return s;
      }
      if (w == "insert") return ParseInsert();
      if (w == "update") return ParseUpdate();
      if (w == "delete") return ParseDelete();
      if (w == "truncate") return ParseTruncate();
      if (w == "create") return ParseCreate();
      if (w == "drop") return ParseDrop();
      if (w == "use") return ParseUse();
      if (w == "exec" || w == "execute") return ParseExecute(true);
      if (w == "declare") return ParseDeclare();
      if (w == "set") return ParseSet();
      if (w == "print") return ParsePrint();
      if (w == "raiserror") return ParseRaiserror();
      if (w == "if") return ParseIf();
      if (w == "while") return ParseWhile();
      // BREAK and CONTINUE consist of their one word only.
      if (w == "break" || w == "continue") {
        auto s = Begin(Next(), std::make_unique<SimpleStmt>(w == "break" ? StmtKind::Break
                                                                         : StmtKind::Continue));
        return Done(std::move(s));
      }
      if (w == "begin") return ParseBegin();
      if (w == "commit" || w == "rollback" || w == "save") return ParseTransaction();
      if (w == "return") return ParseReturn();
      if (w == "goto") {
        auto s = Begin(Next(), std::make_unique<LabelStmt>(StmtKind::Goto));
        s->label = ExpectName();
        return Done(std::move(s));
      }
      if (w == "open" || w == "fetch" || w == "close" || w == "deallocate") return ParseCursorStmt();
    }
    if (IsName(t) && IsPunct(Peek(1), ":")) {
      auto s = Begin(t, std::make_unique<LabelStmt>(StmtKind::Label));
      s->label = Next().value;
      Next();
      return Done(std::move(s));
    }
    Fail(t);
  }

  // Statements until END (inBlock) or the end of the batch.
  StmtList ParseStatementList(bool inBlock) {
    // Each statement gets its own depth guard through ParseStatement, so a long list does not add
    // to the depth.
    StmtList list;
    while (true) {
      while (AcceptPunct(";")) {
      }
      // END is left for the caller to consume.
      if (inBlock && At("end")) break;
      // End of batch inside a block fails, naming the last token. Outside a block it ends the
      // list. Procedure and trigger bodies therefore run to the end of the batch.
      if (Peek().kind == TokenKind::End) {
        if (inBlock) Fail(Peek());
        break;
      }
      list.push_back(ParseStatement());
    }
    return list;
  }

  // INTO is optional: `insert t values (1)` and `insert into t values (1)` parse alike.
  std::unique_ptr<Stmt> ParseInsert() {
    auto s = Begin(Next(), std::make_unique<InsertStmt>());
    Accept("into");
    s->table = ParseObjectName();
    // "(" followed by SELECT is a parenthesized query, not a column list.
    if (AtPunct("(") && !IsKeyword(Peek(1), "select")) s->columns = ParseNameList();
    if (Accept("values")) {
      ExpectPunct("(");
      do {
        s->values.push_back(ParseValue());
      } while (AcceptPunct(","));
      ExpectPunct(")");
    } else if (At("select")) {
      s->query = ParseSelect(SelectContext::Insert);
    } else if (AtPunct("(") && IsKeyword(Peek(1), "select")) {
      Next();
      s->query = ParseSelect(SelectContext::Insert);
      ExpectPunct(")");
    } else {
      Fail(Peek());
    }
    return Done(std::move(s));
  }

  std::unique_ptr<Stmt> ParseUpdate() {
    auto s = Begin(Next(), std::make_unique<UpdateStmt>());
    s->table = ParseObjectName();
    Expect("set");
    do {
      SetClause c;
      // The SET target may be qualified: `set t.a = 1` gives ["t", "a"].
      c.column = ParseNameParts();
      ExpectPunct("=");
      c.value = ParseValue();
      s->sets.push_back(std::move(c));
    } while (AcceptPunct(","));
    if (Accept("from")) s->from = ParseFromList();
    if (Accept("where")) s->where = ParseCondition();
    return Done(std::move(s));
  }

  // `delete t` and `delete from t` parse alike. A second FROM adds a join source list, as in
  // `delete t from t, u where ...`.
  std::unique_ptr<Stmt> ParseDelete() {
    auto s = Begin(Next(), std::make_unique<DeleteStmt>());
    Accept("from");
    s->table = ParseObjectName();
    if (Accept("from")) s->from = ParseFromList();
    if (Accept("where")) s->where = ParseCondition();
    return Done(std::move(s));
  }

  std::unique_ptr<Stmt> ParseTruncate() {
    auto s = Begin(Next(), std::make_unique<TruncateStmt>());
    Expect("table");
    s->table = ParseObjectName();
    return Done(std::move(s));
  }

  // CREATE is consumed here. Each sub-parser then consumes or checks its own keyword.
  std::unique_ptr<Stmt> ParseCreate() {
    const Token& create = Next();
    if (At("table")) return ParseCreateTable(create);
    if (At("unique") || At("clustered") || At("nonclustered") || At("index")) {
      return ParseCreateIndex(create);
    }
    if (At("view")) return ParseCreateView(create);
    if (At("proc") || At("procedure")) return ParseCreateProcedure(create);
    if (At("trigger")) return ParseCreateTrigger(create);
    if (At("default") || At("rule")) return ParseCreateDefault(create);
    // CREATE DATABASE takes only a name.
    if (Accept("database")) {
      auto s = Begin(create, std::make_unique<CreateDatabaseStmt>());
      s->database = ExpectName();
      return Done(std::move(s));
    }
    Fail(Peek());
  }

  // Unspecified when neither word is present.
  Clustering ParseClustering() {
    if (Accept("clustered")) return Clustering::Clustered;
    if (Accept("nonclustered")) return Clustering::Nonclustered;
    return Clustering::Unspecified;
  }

  std::unique_ptr<Stmt> ParseCreateTable(const Token& create) {
    auto s = Begin(create, std::make_unique<CreateTableStmt>());
    Next();
    s->table = ParseObjectName();
    ExpectPunct("(");
    do {
      // These keywords open a table constraint. Any other item is a column definition.
      if (At("constraint") || At("primary") || At("unique") || At("check") || At("foreign")) {
        s->constraints.push_back(ParseConstraint(true));
      } else {
        s->columns.push_back(ParseColumnDef());
      }
    } while (AcceptPunct(","));
    ExpectPunct(")");
    return Done(std::move(s));
  }

  ColumnDef ParseColumnDef() {
    ColumnDef c;
    c.line = Peek().line;
    c.name = ExpectName();
    c.type = ParseDataType();
    // Column options come in any order. A later NULL or NOT NULL replaces an earlier one.
    while (true) {
      if (Accept("null")) {
        c.nullability = Nullability::Null;
      } else if (At("not") && IsKeyword(Peek(1), "null")) {
        Next();
        Next();
        c.nullability = Nullability::NotNull;
      } else if (Accept("identity")) {
        c.identity = true;
      } else if (Accept("default")) {
        // The default is read like a value, but through ParseBitwise directly, so it takes no
        // depth level of its own.
        c.defaultValue = ParseBitwise();
      } else if (At("constraint") || At("primary") || At("unique") || At("check") ||
                 At("references")) {
        c.constraints.push_back(ParseConstraint(false));
      } else {
        return c;
      }
    }
  }

  // A constraint of a table (with its column list) or of one column.
  Constraint ParseConstraint(bool tableLevel) {
    // `constraint pk primary key clustered (a, b)` sets name, kind, clustering and columns. A
    // column-level constraint has no column list.
    Constraint k;
    k.line = Peek().line;
    if (Accept("constraint")) k.name = ExpectName();
    if (Accept("primary")) {
      Expect("key");
      k.kind = Constraint::PrimaryKey;
      k.clustering = ParseClustering();
      if (tableLevel) k.columns = ParseNameList();
    } else if (Accept("unique")) {
      k.kind = Constraint::Unique;
      k.clustering = ParseClustering();
      if (tableLevel) k.columns = ParseNameList();
    } else if (Accept("check")) {
      k.kind = Constraint::Check;
      ExpectPunct("(");
      k.check = ParseCondition();
      ExpectPunct(")");
    } else {
      // Reached on FOREIGN or REFERENCES. At table level, FOREIGN KEY and its columns are
      // required. At column level, the clause starts at REFERENCES.
      k.kind = Constraint::ForeignKey;
      if (tableLevel) {
        Expect("foreign");
        Expect("key");
        k.columns = ParseNameList();
      }
      Expect("references");
      k.refTable = ParseObjectName();
      if (AtPunct("(")) k.refColumns = ParseNameList();
    }
    return k;
  }

  // `create unique clustered index i on t (a desc, b)` sets unique, clustering, and two columns
  // with the first one descending.
  std::unique_ptr<Stmt> ParseCreateIndex(const Token& create) {
    auto s = Begin(create, std::make_unique<CreateIndexStmt>());
    s->unique = Accept("unique");
    s->clustering = ParseClustering();
    Expect("index");
    s->name = ExpectName();
    Expect("on");
    s->table = ParseObjectName();
    ExpectPunct("(");
    do {
      IndexColumn c;
      c.name = ExpectName();
      if (Accept("desc")) {
        c.descending = true;
      } else {
        Accept("asc");
      }
      s->columns.push_back(std::move(c));
    } while (AcceptPunct(","));
    ExpectPunct(")");
    return Done(std::move(s));
  }

  // Cuts the batch text from `begin` to the end of the last consumed token.
  String SourceFrom(std::size_t begin) const {
    return String(FText.substr(begin, FPrevEnd - begin));
  }

  std::unique_ptr<Stmt> ParseCreateView(const Token& create) {
    auto s = Begin(create, std::make_unique<CreateViewStmt>());
    Next();
    s->view = ParseObjectName();
    if (AtPunct("(")) s->columns = ParseNameList();
    Expect("as");
    // A view's query may take ORDER BY and COMPUTE, but no INTO, FOR or AT ISOLATION.
    s->query = ParseSelect(SelectContext::View);
    // The stored text runs from CREATE through the view's last token.
    s->text = SourceFrom(s->span.begin);
    return Done(std::move(s));
  }

  std::unique_ptr<Stmt> ParseCreateProcedure(const Token& create) {
    auto s = Begin(create, std::make_unique<CreateProcedureStmt>());
    Next();
    s->procedure = ParseObjectName();
    // Parameters may be enclosed in parentheses or not. A list is read only when a variable comes
    // first.
    bool parenthesized = AcceptPunct("(");
    if (Peek().kind == TokenKind::Variable) {
      do {
        s->params.push_back(ParseProcParam());
      } while (AcceptPunct(","));
    }
    if (parenthesized) ExpectPunct(")");
    if (Accept("with")) {
      const Token& r = Peek();
      if (r.kind != TokenKind::Identifier || r.lower != "recompile") Fail(r);
      Next();
      s->recompile = true;
    }
    Expect("as");
    // The body takes every statement up to the end of the batch, so the stored text includes them
    // all.
    s->body = ParseStatementList(false);
    s->text = SourceFrom(s->span.begin);
    return Done(std::move(s));
  }

  // `@p int = 5 output` gives name "@p", type int, default 5 and output set. The default is one
  // primary with optional prefix signs.
  ProcParam ParseProcParam() {
    ProcParam p;
    p.line = Peek().line;
    if (Peek().kind != TokenKind::Variable) Fail(Peek());
    p.name = String(Next().text);
    p.type = ParseDataType();
    if (AcceptPunct("=")) p.defaultValue = ParseUnary();
    p.output = Accept("output") || Accept("out");
    return p;
  }

  std::unique_ptr<Stmt> ParseCreateTrigger(const Token& create) {
    auto s = Begin(create, std::make_unique<CreateTriggerStmt>());
    Next();
    s->trigger = ParseObjectName();
    Expect("on");
    s->table = ParseObjectName();
    Expect("for");
    // INSERT, UPDATE and DELETE may be listed in any order. Repeating one only sets its flag
    // again.
    do {
      if (Accept("insert")) {
        s->onInsert = true;
      } else if (Accept("update")) {
        s->onUpdate = true;
      } else {
        Expect("delete");
        s->onDelete = true;
      }
    } while (AcceptPunct(","));
    Expect("as");
    s->body = ParseStatementList(false);
    s->text = SourceFrom(s->span.begin);
    return Done(std::move(s));
  }

  // A rule's value is a condition, such as `@v > 0`. A default's value is an ordinary value.
  std::unique_ptr<Stmt> ParseCreateDefault(const Token& create) {
    StmtKind kind = At("rule") ? StmtKind::CreateRule : StmtKind::CreateDefault;
    auto s = Begin(create, std::make_unique<CreateDefaultStmt>(kind));
    Next();
    s->object = ParseObjectName();
    Expect("as");
    s->value = kind == StmtKind::CreateRule ? ParseCondition() : ParseValue();
    s->text = SourceFrom(s->span.begin);
    return Done(std::move(s));
  }

  std::unique_ptr<Stmt> ParseDrop() {
    const Token& drop = Next();
    // Each target needs a table and an index: `drop index t.i` gives table ["t"] and index "i". A
    // one-part name fails at the token after it.
    if (Accept("index")) {
      auto s = Begin(drop, std::make_unique<DropIndexStmt>());
      do {
        ObjectName name = ParseObjectName();
        if (name.parts.size() < 2) Fail(Peek());
        DropIndexStmt::Target target;
        target.index = name.parts.back();
        name.parts.pop_back();
        target.table = std::move(name);
        s->indexes.push_back(std::move(target));
      } while (AcceptPunct(","));
      return Done(std::move(s));
    }
    auto s = Begin(drop, std::make_unique<DropStmt>());
    if (Accept("table")) {
      s->what = DropStmt::Table;
    } else if (Accept("view")) {
      s->what = DropStmt::View;
    } else if (Accept("proc") || Accept("procedure")) {
      s->what = DropStmt::Procedure;
    } else if (Accept("trigger")) {
      s->what = DropStmt::Trigger;
    } else if (Accept("default")) {
      s->what = DropStmt::Default;
    } else if (Accept("rule")) {
      s->what = DropStmt::Rule;
    } else if (Accept("database")) {
      s->what = DropStmt::Database;
    } else {
      Fail(Peek());
    }
    // The other DROP forms take a comma list of object names of the chosen kind.
    do {
      s->names.push_back(ParseObjectName());
    } while (AcceptPunct(","));
    return Done(std::move(s));
  }

  std::unique_ptr<Stmt> ParseUse() {
    auto s = Begin(Next(), std::make_unique<UseStmt>());
    s->database = ExpectName();
    return Done(std::move(s));
  }

  // Can the token begin a procedure argument (a value or `@name =`)?
  bool StartsExecArg(const Token& t) const {
    // Decides whether ParseExecute reads arguments at all. Reserved words other than NULL, labels
    // and "(" start none, so `exec p select 1` ends the EXEC before SELECT.
    switch (t.kind) {
      case TokenKind::Integer: case TokenKind::Decimal: case TokenKind::Float:
      case TokenKind::String: case TokenKind::Binary: case TokenKind::Variable:
      case TokenKind::GlobalVariable: case TokenKind::Placeholder:
      case TokenKind::QuotedIdentifier:
        return true;
      case TokenKind::Identifier:
        return t.lower == "null" || (!IsReservedWord(t.lower) && !IsPunct(Peek(1), ":"));
      case TokenKind::Punct:
        return t.text == "-" || t.text == "+";
      default:
        return false;
    }
  }

  std::unique_ptr<Stmt> ParseExecute(bool withKeyword) {
    // The span begins at EXEC, or at the procedure name when the keyword is omitted.
    auto s = Begin(Peek(), std::make_unique<ExecuteStmt>());
    if (withKeyword) Next();
    // `exec @rc = p` stores the return status variable "@rc".
    if (Peek().kind == TokenKind::Variable && IsPunct(Peek(1), "=")) {
      s->statusVariable = String(Next().text);
      Next();
    }
    s->procedure = ParseObjectName();
    if (StartsExecArg(Peek())) {
      do {
        s->args.push_back(ParseExecArg());
      } while (AcceptPunct(","));
    }
    return Done(std::move(s));
  }

  // `@x = 'a' output` gives name "@x", value 'a' and output set. Arguments without a name are
  // positional.
  ExecArg ParseExecArg() {
    ExecArg a;
    if (Peek().kind == TokenKind::Variable && IsPunct(Peek(1), "=")) {
      a.name = String(Next().text);
      Next();
    }
    // A bare word is a character value: `sp_help mytable`.
    if (IsName(Peek())) {
      a.value = ParseLiteral(ExprKind::StringLiteral, Peek().value);
    } else {
      // A value argument is one primary with optional prefix signs, so `p -1` passes Unary(-, 1).
      a.value = ParseUnary();
    }
    a.output = Accept("output") || Accept("out");
    return a;
  }

  std::unique_ptr<Stmt> ParseDeclare() {
    const Token& declare = Next();
    // `declare c cursor for select ...` declares a cursor. Any other form declares a list of
    // variables.
    if (IsName(Peek()) && IsKeyword(Peek(1), "cursor")) {
      auto s = Begin(declare, std::make_unique<DeclareCursorStmt>());
      s->cursor = Next().value;
      Next();
      Expect("for");
      s->query = ParseSelect(SelectContext::Cursor);
      return Done(std::move(s));
    }
    auto s = Begin(declare, std::make_unique<DeclareStmt>());
    do {
      VariableDecl v;
      v.line = Peek().line;
      if (Peek().kind != TokenKind::Variable) Fail(Peek());
      v.name = String(Next().text);
      // AS between a variable and its type is optional.
      Accept("as");
      v.type = ParseDataType();
      s->variables.push_back(std::move(v));
    } while (AcceptPunct(","));
    return Done(std::move(s));
  }

  std::unique_ptr<Stmt> ParseSet() {
    const Token& set = Next();
    // `set @v = expr` assigns a variable. Anything else sets an option named by its first word,
    // lower-cased.
    if (Peek().kind == TokenKind::Variable) {
      auto s = Begin(set, std::make_unique<SetVariableStmt>());
      s->variable = String(Next().text);
      ExpectPunct("=");
      s->value = ParseValue();
      return Done(std::move(s));
    }
    auto s = Begin(set, std::make_unique<SetOptionStmt>());
    if (Peek().kind != TokenKind::Identifier) Fail(Peek());
    s->option = Next().lower;
    // The level is stored as an integer literal, so `set transaction isolation level read
    // committed` gives option "transaction isolation level" with value "1".
    if (s->option == "transaction") {
      Expect("isolation");
      Expect("level");
      s->option = "transaction isolation level";
      s->valueKind = SetOptionStmt::Value;
      int line = Peek().line;
      s->value = NewExpr(ExprKind::IntegerLiteral, line);
      s->value->text = std::to_string(ParseIsolationLevel());
      return Done(std::move(s));
    }
    // The table is read before ON or OFF: `set identity_insert t on`.
    if (s->option == "identity_insert") s->target = ParseObjectName();
    // Options of two words, and the arithmetic options' optional kind.
    if (s->option == "statistics" && (At("io") || At("time"))) {
      s->option += " " + String(Next().lower);
    } else if ((s->option == "arithabort" || s->option == "arithignore") && At("arith_overflow")) {
      // ARITH_OVERFLOW is dropped, so `set arithabort arith_overflow on` names the option
      // "arithabort". NUMERIC_TRUNCATION is added to the name.
      Next();
    } else if (s->option == "arithabort" && At("numeric_truncation")) {
      s->option += " " + String(Next().lower);
    }
    // ON and OFF are recorded as value kinds. IDENTITY_INSERT accepts only these two.
    if (Accept("on")) {
      s->valueKind = SetOptionStmt::On;
    } else if (Accept("off")) {
      s->valueKind = SetOptionStmt::Off;
    } else if (s->option == "identity_insert") {
      Fail(Peek());
    } else {
      s->valueKind = SetOptionStmt::Value;
      // A word value (`set dateformat mdy`) is kept as its text.
      if (IsName(Peek())) {
        s->value = ParseLiteral(ExprKind::StringLiteral, Peek().value);
      } else {
        // A value such as `set rowcount 10` is one primary with optional prefix signs.
        s->value = ParseUnary();
      }
    }
    return Done(std::move(s));
  }

  // A format value, then any values after commas.
  std::unique_ptr<Stmt> ParsePrint() {
    auto s = Begin(Next(), std::make_unique<PrintStmt>());
    s->format = ParseValue();
    while (AcceptPunct(",")) s->args.push_back(ParseValue());
    return Done(std::move(s));
  }

  // The parenthesized form needs message, severity and state, then optional arguments after
  // commas.
  std::unique_ptr<Stmt> ParseRaiserror() {
    auto s = Begin(Next(), std::make_unique<RaiserrorStmt>());
    if (AcceptPunct("(")) {
      s->parenthesized = true;
      s->message = ParseValue();
      ExpectPunct(",");
      s->severity = ParseValue();
      ExpectPunct(",");
      s->state = ParseValue();
      while (AcceptPunct(",")) s->args.push_back(ParseValue());
      ExpectPunct(")");
      return Done(std::move(s));
    }
    // The bare form is a number, then an optional message, then arguments after commas: `raiserror
    // 50001 'bad', @x`.
    s->number = ParseUnary();
    TokenKind k = Peek().kind;
    // Only a string or a variable counts as the message. Anything else is left for the comma loop
    // or the next statement.
    if (k == TokenKind::String || k == TokenKind::Variable) s->message = ParsePrimary();
    while (AcceptPunct(",")) s->args.push_back(ParseValue());
    return Done(std::move(s));
  }

  // Each branch is one statement. Several statements need BEGIN and END.
  std::unique_ptr<Stmt> ParseIf() {
    auto s = Begin(Next(), std::make_unique<IfStmt>());
    s->condition = ParseCondition();
    s->then = ParseStatement();
    // A nested IF takes ELSE first, so an ELSE goes with the nearest IF.
    if (Accept("else")) s->otherwise = ParseStatement();
    return Done(std::move(s));
  }

  // The body is one statement, which may be a BEGIN and END block.
  std::unique_ptr<Stmt> ParseWhile() {
    auto s = Begin(Next(), std::make_unique<WhileStmt>());
    s->condition = ParseCondition();
    s->body = ParseStatement();
    return Done(std::move(s));
  }

  std::unique_ptr<Stmt> ParseBegin() {
    // BEGIN TRAN or BEGIN TRANSACTION is a transaction statement. Any other BEGIN opens a block.
    if (IsKeyword(Peek(1), "tran") || IsKeyword(Peek(1), "transaction")) return ParseTransaction();
    auto s = Begin(Next(), std::make_unique<BlockStmt>());
    s->statements = ParseStatementList(true);
    Expect("end");
    return Done(std::move(s));
  }

  // The leading word chooses the action. A word that is none of begin, commit or save means
  // rollback.
  std::unique_ptr<Stmt> ParseTransaction() {
    const Token& first = Next();
    auto s = Begin(first, std::make_unique<TransactionStmt>());
    std::string_view w = first.lower;
    s->action = w == "begin"    ? TransactionStmt::Begin
                : w == "commit" ? TransactionStmt::Commit
                : w == "save"   ? TransactionStmt::Save
                                : TransactionStmt::Rollback;
    bool tran = Accept("tran") || Accept("transaction");
    // BEGIN and SAVE need TRAN or TRANSACTION. COMMIT and ROLLBACK may omit it.
    if (!tran && (s->action == TransactionStmt::Begin || s->action == TransactionStmt::Save)) {
      Fail(Peek());
    }
    // `commit work` and `rollback work` end the statement with no name.
    if (!tran && s->action != TransactionStmt::Begin && Accept("work")) return Done(std::move(s));
    // A name is read only after TRAN, and never a label: `rollback tran sp1` gives name "sp1".
    if (tran && IsName(Peek()) && !IsPunct(Peek(1), ":")) s->name = Next().value;
    // SAVE TRAN needs a savepoint name.
    if (s->action == TransactionStmt::Save && s->name.empty()) Fail(Peek());
    return Done(std::move(s));
  }

  // Does the token begin the optional value of RETURN?
  bool StartsReturnValue(const Token& t) const {
    // RETURN followed by a new statement's keyword, a label or the end of the batch takes no
    // value. `return 1` and `return @x` take one.
    switch (t.kind) {
      case TokenKind::Identifier:
        // These reserved words open an expression, so they start a value.
        if (t.lower == "null" || t.lower == "case" || t.lower == "convert") return true;
        return !IsReservedWord(t.lower) && !IsPunct(Peek(1), ":");
      case TokenKind::Punct:
        return t.text == "(" || t.text == "-" || t.text == "+" || t.text == "~";
      case TokenKind::End:
      case TokenKind::Invalid:
        return false;
      case TokenKind::QuotedIdentifier:
        return !IsPunct(Peek(1), ":");
      default:
        return true;
    }
  }

  // The value is optional. StartsReturnValue decides whether one is read.
  std::unique_ptr<Stmt> ParseReturn() {
    auto s = Begin(Next(), std::make_unique<ReturnStmt>());
    if (StartsReturnValue(Peek())) s->value = ParseValue();
    return Done(std::move(s));
  }

  // The leading word chooses the action. `deallocate cursor c` and `deallocate c` parse alike.
  std::unique_ptr<Stmt> ParseCursorStmt() {
    const Token& first = Next();
    auto s = Begin(first, std::make_unique<CursorStmt>());
    std::string_view w = first.lower;
    s->action = w == "open"    ? CursorStmt::Open
                : w == "fetch" ? CursorStmt::Fetch
                : w == "close" ? CursorStmt::Close
                               : CursorStmt::Deallocate;
    // Only FETCH may take INTO, and only a list of variables: `fetch c into @a, @b`.
    if (s->action == CursorStmt::Deallocate) Accept("cursor");
    s->cursor = ExpectName();
    if (s->action == CursorStmt::Fetch && Accept("into")) {
      do {
        if (Peek().kind != TokenKind::Variable) Fail(Peek());
        s->into.push_back(String(Next().text));
      } while (AcceptPunct(","));
    }
    return Done(std::move(s));
  }

  // A view of the batch text, for SourceFrom.
  std::string_view FText;
  ParseOptions FOptions;
  std::vector<Token> FTokens;
  // Index of the current token in FTokens. It never passes the final End or Invalid token.
  std::size_t FPos = 0;
  // The end offset of the last consumed token. It stays 0 until the first token is consumed.
  std::size_t FPrevEnd = 0;
  // Current nesting, raised by DepthGuard and ChainGuard::Link and compared with maxDepth.
  int FDepth = 0;
  // Count of "?" tokens read so far, and the last number given to one.
  int FPlaceholders = 0;
};

}  // namespace

// Only a Failure is caught. In that case `batch` is left as it was and `ok` is never set to true.
ParseResult ParseBatch(std::string_view text, const ParseOptions& options) {
  ParseResult result;
  try {
    Parser parser(text, options);
    result.batch = parser.Run();
    result.ok = true;
  } catch (const Failure& f) {
    result.error = f.error;
  }
  return result;
}

}  // namespace tsql
