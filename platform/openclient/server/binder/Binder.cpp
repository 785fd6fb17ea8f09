// Name resolution, typing and translation of statements to SQLite SQL.
#include "binder/BinderInt.h"

#include <cassert>
#include <cerrno>
#include <cstdlib>

#include "catalog/Exact.h"
#include "parser/Parser.h"

namespace server::binder {
namespace {

// Each level of the walk over expressions, tables and query blocks looks
// at the stack first: a tree within the parser's depth limit may still
// need more stack than the thread has (see tsql::StackTooLowForMore).
void CheckStack(int line) {
  // Stack depth is checked at each level of the walk rather than only by the parser. When the
  // thread runs short, the walk throws BindError 191 with the parser's too-deep text, so a deep
  // but legal tree ends the statement with an error instead of running out of stack.
  if (tsql::StackTooLowForMore()) throw BindError{191, 15, line, tsql::TooDeepText};
}

using catalog::MakeType;
using catalog::QuoteName;
using tsql::ExprKind;
namespace tc = catalog;

// Every select item is given the alias "c" plus its one-based position, in double quotes: index 0
// gives "c1" and index 4 gives "c5". Outer queries reach columns of an inner one by this alias and
// not by the user's names: derived tables, views, the wrapped arms of a UNION, IN subqueries and
// INSERT … SELECT all do this.
String ColumnAlias(std::size_t i) { return "\"c" + std::to_string(i + 1) + "\""; }

// The parts are joined with dots, and an empty part is kept. {"db", "", "t"} gives "db..t", so the
// not-found message repeats the name as the statement wrote it.
String JoinName(const std::vector<String>& parts) {
  String out;
  for (const auto& p : parts) out += (out.empty() ? "" : ".") + p;
  return out;
}

// The server's order of numeric types, lowest first.
int NumericRank(int code) {
  // NumericResult uses the rank to pick the wider operand. Numeric and decimal share rank 5, and
  // every non-number gets 0.
  switch (code) {
    case tc::tcBit: return 1;
    case tc::tcTinyInt: return 2;
    case tc::tcSmallInt: return 3;
    case tc::tcInt: return 4;
    case tc::tcNumeric:
    case tc::tcDecimal: return 5;
    case tc::tcMoney4: return 6;
    case tc::tcMoney: return 7;
    case tc::tcReal: return 8;
    case tc::tcFloat: return 9;
    default: return 0;
  }
}

// A statement this server does not carry out.
constexpr int NotSupportedHere = 40000;

}  // namespace

// This is the one way a bind error leaves the binder. The thrown BindError carries the message
// number, severity and line. unknownObject is set by the callers that report a name not found
// (207, 208).
[[noreturn]] void Fail(int number, int line, String text, bool unknownObject, int severity) {
  BindError e;
  e.number = number;
  e.severity = severity;
  e.line = line;
  e.text = std::move(text);
  e.unknownObject = unknownObject;
  throw e;
}

// The test is true only for "?" followed by one or more digits, such as "?12". "?" alone and "?1 +
// x" are false. Param produces exactly this form, so a true result means the expression is a
// single bound constant whose value sits in FParams at index N-1.
bool IsParamRef(const String& sql) {
  return sql.size() > 1 && sql[0] == '?' && sql.find_first_not_of("0123456789", 1) == String::npos;
}

// The text is split at every dot and each part is trimmed. "db..t" gives three parts with an empty
// middle one, and "a . b" gives "a" and "b".
tsql::ObjectName ObjectNameFromText(const String& text, int line) {
  tsql::ObjectName name;
  name.line = line;
  std::size_t start = 0;
  for (;;) {
    const auto dot = text.find('.', start);
    name.parts.push_back(Trim(text.substr(start, dot == String::npos ? String::npos : dot - start)));
    if (dot == String::npos) break;
    start = dot + 1;
  }
  return name;
}

// Bit, tinyint and smallint widen to int. For numeric/decimal the result keeps the larger scale
// and the larger count of integer digits, counting 10 integer digits for a non-decimal operand,
// plus one digit for carry, capped at 38. numeric(5,2)+numeric(7,3) gives numeric(8,3): scale 3,
// integer digits max(3,4)=4, so 4+3+1. numeric(5,2)+int gives numeric(13,2). Money, real and float
// come back as the wider operand's type unchanged.
TypeInfo NumericResult(const TypeInfo& a, const TypeInfo& b) {
  const TypeInfo& hi = NumericRank(a.code) >= NumericRank(b.code) ? a : b;
  if (hi.code == tc::tcBit || hi.code == tc::tcTinyInt || hi.code == tc::tcSmallInt) return MakeType(tc::tcInt);
  if (hi.IsExactDecimal()) {
    const TypeInfo& lo = &hi == &a ? b : a;
    const int scale = std::max(hi.scale, lo.IsExactDecimal() ? lo.scale : 0);
    const int intDigits = std::max(hi.precision - hi.scale, lo.IsExactDecimal() ? lo.precision - lo.scale : 10);
    return MakeType(hi.code, 0, std::min(38, intDigits + scale + 1), scale);
  }
  return hi;
}

// The form decides how a value is held in SQLite. Exact values (money, numeric, decimal) travel as
// byte keys built by catalog::KeyOf, approximate ones as SQLite REALs, and integers as SQLite
// INTEGERs. None marks a value that is not a number.
NumberForm FormOf(const TypeInfo& type) {
  if (type.IsMoney() || type.IsExactDecimal()) return NumberForm::Exact;
  if (type.code == tc::tcFloat || type.code == tc::tcReal) return NumberForm::Approx;
  return type.IsInteger() ? NumberForm::Integer : NumberForm::None;
}

// Two equal forms give that form. A None beside a different form gives None, which means no
// conversion. A mix with Approx gives Approx, and the remaining mix, integer with exact, gives
// Exact. For example, Integer with Approx gives Approx, and Integer with Exact gives Exact.
NumberForm CommonForm(NumberForm a, NumberForm b) {
  if (a == b || a == NumberForm::None || b == NumberForm::None) return a == b ? a : NumberForm::None;
  if (a == NumberForm::Approx || b == NumberForm::Approx) return NumberForm::Approx;
  return NumberForm::Exact;  // an integer and an exact value
}

// These rules allow implicit conversion within each family of types, between date-times and
// strings in both directions, and from binary to strings and integers. Every other pair, including
// string to binary and string to number, is refused, and Conv reports the refusal as error 257.
bool ImplicitlyConvertible(const TypeInfo& from, const TypeInfo& to) {
  if (from.IsString() && to.IsString()) return true;
  if (from.IsBinary() && to.IsBinary()) return true;
  if (from.IsNumber() && to.IsNumber()) return true;
  if (from.IsDateTime() && to.IsDateTime()) return true;
  if (from.IsString() && to.IsDateTime()) return true;  // date text is accepted everywhere
  if (from.IsDateTime() && to.IsString()) return true;
  if (from.IsBinary() && (to.IsString() || to.IsInteger())) return true;
  if (from.IsString() && to.IsBinary()) return false;
  return false;
}

// ---------------------------------------------------------------------------
// Expressions

namespace {

// A constant of an exact type goes to SQLite as its key, as its column's
// values are kept, so that comparing the two compares the values.
Value ExactConstant(const Value& v, const TypeInfo& type) {
  // Ints and floats become Exact values, a float rounded to the type's scale, or to 4 places for
  // money. Any other kind of value, or a number that gives no Exact, is returned as it came.
  std::optional<tc::Exact> exact;
  if (v.kind == Value::Kind::Int) exact = tc::ExactFromInt(v.i);
  else if (v.kind == Value::Kind::Float) exact = tc::ExactFromDouble(v.f, type.IsMoney() ? 4 : type.scale);
  if (!exact) return v;
  const tc::ExactKey key = tc::KeyOf(*exact);
  return Value::OfBinary(String(reinterpret_cast<const char*>(key.data()), key.size()));
}

// A number literal of up to 38 digits as an exact key; a longer one stays
// its text, which its conversion to a type refuses as an overflow.
Value ExactLiteral(const String& text) {
  // The scale is read off the literal's own text, so "1.50" keeps two places. The result is the
  // same byte key that ExactConstant makes, so a literal compares with stored exact values.
  if (const auto exact = tc::ParseExact(text, tc::LiteralScale(text), false)) {
    const tc::ExactKey key = tc::KeyOf(*exact);
    return Value::OfBinary(String(reinterpret_cast<const char*>(key.data()), key.size()));
  }
  return Value::OfText(text);
}

// Int and Float values are negated in place. An exact key is decoded with the type's scale (4 for
// money), its unscaled integer negated and re-encoded, so the parameter stays a key of the same
// type. A key that does not decode is left unchanged.
void NegateConstant(Value& v, const TypeInfo& type) {
  if (v.kind == Value::Kind::Int) {
    v.i = -v.i;
  } else if (v.kind == Value::Kind::Float) {
    v.f = -v.f;
  } else if (v.kind == Value::Kind::Binary && FormOf(type) == NumberForm::Exact) {
    if (auto exact = tc::FromKey(v.s.data(), v.s.size(), type.IsMoney() ? 4 : type.scale)) {
      exact->unscaled = -exact->unscaled;
      const tc::ExactKey key = tc::KeyOf(*exact);
      v.s.assign(reinterpret_cast<const char*>(key.data()), key.size());
    }
  }
}

}  // namespace

// Each constant becomes the next SQLite parameter. Its reference is "?" plus the new size of
// FParams, so the first one bound in a statement is "?1", whatever its place in the SQL text. A
// value of an exact type is stored as its key. nullable reflects only the value held now.
BoundExpr Binder::Param(const Value& v, const TypeInfo& type, int line) {
  FParams.push_back(FormOf(type) == NumberForm::Exact ? ExactConstant(v, type) : v);
  BoundExpr b;
  b.sql = "?" + std::to_string(FParams.size());
  b.type = type;
  b.nullable = v.IsNull();
  return b;
}

// An untyped NULL passes as the literal NULL and skips the convertibility check. Otherwise the
// check raises 257 unless the conversion is explicit (CONVERT or CAST). The SQL function gets the
// value, the target's code, length, precision and scale, and the source's code and scale, so it
// can decode exact keys of the source type.
String Binder::Conv(const BoundExpr& from, const TypeInfo& to, int line, bool explicitConversion) {
  if (from.isNull) return "NULL";
  if (!explicitConversion && !ImplicitlyConvertible(from.type, to))
    Fail(257, line, "Implicit conversion from datatype '" + tc::TypeName(from.type.code) + "' to '" +
                        tc::TypeName(to.code) + "' is not allowed.  Use the CONVERT function to run this query.");
  return "tsql_conv(" + from.sql + ", " + std::to_string(to.code) + ", " + std::to_string(to.length) + ", " +
         std::to_string(to.precision) + ", " + std::to_string(to.scale) + ", " + std::to_string(from.type.code) + ", " +
         std::to_string(from.type.scale) + ")";
}

// Nothing changes when the value is NULL, no form is asked for, it is already in that form, or it
// is not a number. Otherwise it is converted explicitly: to float for Approx and to numeric(38,0)
// for Exact. An Integer target never needs a conversion, because integers are the narrowest form.
String Binder::InForm(const BoundExpr& e, NumberForm form, int line) {
  if (e.isNull || form == NumberForm::None || FormOf(e.type) == form || FormOf(e.type) == NumberForm::None) return e.sql;
  if (form == NumberForm::Approx) return Conv(e, MakeType(tc::tcFloat), line, true);
  if (form == NumberForm::Exact) return Conv(e, MakeType(tc::tcNumeric, 0, 38, 0), line, true);
  return e.sql;
}

// The SQL function receives both operands with their type codes and scales, plus the result's
// code, precision and scale. It decodes each operand from its own form and encodes the result as a
// key of the result type. The op number is a tc::ExactOp cast to int.
String Binder::ExactArith(int op, const BoundExpr& l, const BoundExpr& r, const TypeInfo& type) {
  auto typeArgs = [](const TypeInfo& t) { return std::to_string(t.code) + ", " + std::to_string(t.scale); };
  return "tsql_arith(" + std::to_string(op) + ", " + l.sql + ", " + r.sql + ", " + typeArgs(l.type) + ", " +
         typeArgs(r.type) + ", " + std::to_string(type.code) + ", " + std::to_string(type.precision) + ", " +
         std::to_string(type.scale) + ")";
}

// Sized types are checked against their length only when the context's setting says truncation
// fails. In that case the value is first converted to the same type with the largest length, so
// nothing is cut, and tsql_fits then compares it with the column's real length. A NULL, or any
// other column type, goes through a plain implicit conversion.
String Binder::Store(const BoundExpr& from, const TypeInfo& to, int line) {
  const bool sized = to.code == tc::tcChar || to.code == tc::tcVarChar || to.code == tc::tcBinary ||
                     to.code == tc::tcVarBinary;
  if (!sized || from.isNull || !FContext.StringTruncationFails()) return Conv(from, to, line, false);
  // Converted whole, then checked against the column's length.
  TypeInfo whole = to;
  whole.length = 2147483647;
  if (to.code == tc::tcBinary) whole.code = tc::tcVarBinary;  // binary pads to its length; its reader pads again
  return "tsql_fits(" + Conv(from, whole, line, false) + ", " + std::to_string(to.length) + ")";
}

// Only the last two parts of the name matter: the column and, when given, the alias before it.
// Scopes are searched from the innermost outward, and the first scope with a match wins, so an
// inner column hides an outer one of the same name. Two matches within one scope raise 209. A
// qualifier is compared with each source's alias, which is the table name when no alias was given.
BoundExpr Binder::Column(const tsql::Expr& e, const Scope& scope) {
  const String& column = e.name.back();
  const String qualifier = e.name.size() >= 2 ? e.name[e.name.size() - 2] : String();
  for (const Scope* s = &scope; s != nullptr; s = s->outer) {
    const SourceColumn* found = nullptr;
    for (const auto& source : s->sources) {
      if (!qualifier.empty() && source.alias != qualifier) continue;
      for (const auto& c : source.columns) {
        if (c.name != column) continue;
        if (found != nullptr) Fail(209, e.line, "Ambiguous column name " + column);
        found = &c;
      }
    }
    if (found != nullptr) {
      BoundExpr b;
      b.sql = found->sql;
      b.type = found->type;
      b.nullable = found->nullable;
      b.identity = found->identity;
      b.name = found->name;
      return b;
    }
  }
  // The search failed. If no scope at any level has the qualifier as an alias, 107 reports the
  // prefix; otherwise the column itself is unknown and 207 is raised.
  if (!qualifier.empty()) {
    bool known = false;
    for (const Scope* s = &scope; s != nullptr; s = s->outer)
      for (const auto& source : s->sources) known = known || source.alias == qualifier;
    if (!known)
      Fail(107, e.line, "The column prefix '" + qualifier + "' does not match with a table name or alias name used in the query.");
  }
  Fail(207, e.line, "Invalid column name '" + column + "'.", true);
}

// The condition's SQL is taken as bound, and its type is not checked to be a truth value.
String Binder::Condition(const tsql::Expr& e, const Scope& scope) { return Expr(e, scope).sql; }

BoundExpr Binder::Binary(const tsql::Expr& e, const Scope& scope) {
  const String& op = e.text;
  if (op == "and" || op == "or") {
    BoundExpr b;
    const String left = Expr(*e.args[0], scope).sql;  // parameters are numbered left to right
    const String right = Expr(*e.args[1], scope).sql;
    b.sql = "(" + left + (op == "and" ? " AND " : " OR ") + right + ")";
    b.type = MakeType(tc::tcInt);
    return b;
  }
  BoundExpr l = Expr(*e.args[0], scope);
  BoundExpr r = Expr(*e.args[1], scope);
  BoundExpr b;
  b.aggregate = l.aggregate || r.aggregate;
  b.nullable = l.nullable || r.nullable;
  // These T-SQL spellings map to SQLite's operators: "!=" becomes "<>", "!<" (not less) becomes
  // ">=", and "!>" becomes "<=".
  static const std::pair<const char*, const char*> comparisons[] = {
      {"=", "="}, {"<>", "<>"}, {"!=", "<>"}, {"<", "<"}, {">", ">"}, {"<=", "<="}, {">=", ">="}, {"!<", ">="}, {"!>", "<="}};
  for (const auto& [tsqlOp, sqlOp] : comparisons) {
    if (op != tsqlOp) continue;
    b.type = MakeType(tc::tcInt);
    // nullValue is set by Expr for a variable holding NULL right now, so `c = @v` with @v NULL and
    // ansinull off binds as "(c IS NULL)". In that case the variable's own parameter is still
    // bound but goes unused in the SQL.
    const bool lNull = l.isNull || l.nullValue, rNull = r.isNull || r.nullValue;
    if (lNull || rNull) {
      // While ansinull is off, `x = NULL` and `x != NULL` are `x IS NULL`
      // and `x IS NOT NULL` when a side is NULL or a variable holding NULL;
      // with it on they are unknown, as every other comparison with NULL.
      const BoundExpr& other = lNull ? r : l;
      const String sql = String(sqlOp);
      if (!FContext.AnsiNull() && (sql == "=" || sql == "<>")) {
        b.sql = "(" + other.sql + (sql == "=" ? " IS NULL)" : " IS NOT NULL)");
        return b;
      }
      // Only an untyped NULL literal folds the comparison to NULL here. A variable holding NULL is
      // still compared in SQL, where SQLite's comparison with NULL gives NULL.
      if (l.isNull || r.isNull) {
        b.sql = "NULL";
        return b;
      }
    }
    // Trailing blanks do not count when text is compared with char data,
    // which is kept without them.
    for (const BoundExpr* side : {&l, &r}) {
      const BoundExpr* other = side == &l ? &r : &l;
      if (other->type.code != tc::tcChar || side->sql.empty() || side->sql[0] != '?') continue;
      Value& param = FParams[std::stoul(side->sql.substr(1)) - 1];
      if (param.kind == Value::Kind::Text)
        while (!param.s.empty() && param.s.back() == ' ') param.s.pop_back();
    }
    String ls = l.sql, rs = r.sql;
    // A string compared with a date-time is converted to that date-time type, so the comparison is
    // between dates and not between texts.
    if (l.type.IsDateTime() && r.type.IsString()) rs = Conv(r, l.type, e.line, false);
    else if (r.type.IsDateTime() && l.type.IsString()) ls = Conv(l, r.type, e.line, false);
    else if (!ImplicitlyConvertible(r.type, l.type) && !ImplicitlyConvertible(l.type, r.type))
      Conv(r, l.type, e.line, false);  // throws 257
    else if ((l.type.IsString() && r.type.IsNumber()) || (l.type.IsNumber() && r.type.IsString()))
      Conv(r.type.IsString() ? r : l, r.type.IsString() ? l.type : r.type, e.line, false);
    // Numbers of different forms are brought to one before comparing. An int column against a
    // numeric literal converts the column to numeric(38,0) so both sides are exact keys; an int
    // against a float converts the int to float. The step is skipped when either side is an
    // untyped NULL.
    const NumberForm form = CommonForm(FormOf(l.type), FormOf(r.type));
    if (form != NumberForm::None && !l.isNull && !r.isNull) ls = InForm(l, form, e.line), rs = InForm(r, form, e.line);
    b.sql = "(" + ls + " " + sqlOp + " " + rs + ")";
    return b;
  }
  // The old outer-join operators are refused as a syntax error of severity 15.
  if (op == "*=" || op == "=*")
    Fail(102, e.line, "Incorrect syntax near '" + op + "'.", false, 15);
  // String concatenation is tried when either side is a string or an untyped NULL and the two are
  // not both numbers. It is used only when both sides are strings or NULL; a string with a number
  // falls through to the arithmetic branch, which raises 257.
  if (op == "+" && (l.type.IsString() || r.type.IsString() || l.isNull || r.isNull) &&
      !(l.type.IsNumber() && r.type.IsNumber())) {
    if ((l.type.IsString() || l.isNull) && (r.type.IsString() || r.isNull)) {
      // char data is kept without its trailing blanks; joined, it has them.
      auto padded = [](const BoundExpr& x) {
        // A non-NULL char value is padded back to its declared length with printf's left-justified
        // %-Ns. A char(5) holding 'ab' joins as 'ab   '. Other types are joined as they are.
        if (x.type.code != tc::tcChar) return x.sql;
        return "(CASE WHEN " + x.sql + " IS NULL THEN NULL ELSE printf('%-" + std::to_string(x.type.length) + "s', " +
               x.sql + ") END)";
      };
      b.sql = "tsql_concat(" + padded(l) + ", " + padded(r) + ")";
      // The result's length is the sum of both lengths, a NULL counting 0, kept between 1 and
      // 16384. char(5)+varchar(10) gives varchar(15), and NULL+NULL gives varchar(1).
      const int length = (l.isNull ? 0 : l.type.length) + (r.isNull ? 0 : r.type.length);
      b.type = MakeType(tc::tcVarChar, std::max(1, std::min(16384, length)));
      return b;
    }
  }
  // Binary values are joined as they are. The length is capped at 16384 with no lower bound.
  if (op == "+" && l.type.IsBinary() && r.type.IsBinary()) {
    b.sql = "tsql_concat(" + l.sql + ", " + r.sql + ")";
    b.type = MakeType(tc::tcVarBinary, std::min(16384, l.type.length + r.type.length));
    return b;
  }
  if (op == "+" || op == "-" || op == "*" || op == "/" || op == "%" || op == "&" || op == "|" || op == "^") {
    // Only a date-time on the left takes a number of days; a number + date-time reaches the check
    // below and raises 257. An exact number is first converted to int, since it is held as a key
    // and SQLite could not use it as a day count. getdate() - 1 binds as tsql_dateadd('dd', -(?1),
    // …) and keeps the date's type.
    const bool datePlus = (op == "+" || op == "-") && l.type.IsDateTime() && r.type.IsNumber();
    if (datePlus) {
      // datetime + n adds days.
      const String days = FormOf(r.type) == NumberForm::Exact ? Conv(r, MakeType(tc::tcInt), e.line, true) : r.sql;
      b.sql = "tsql_dateadd('dd', " + String(op == "-" ? "-" : "") + "(" + days + "), " + l.sql + ")";
      b.type = l.type;
      return b;
    }
    // The message names the non-number side's type and the other side's type. It names int when
    // the other side is NULL, because a NULL literal is typed int.
    if (!(l.type.IsNumber() || l.isNull) || !(r.type.IsNumber() || r.isNull)) {
      const BoundExpr& bad = (l.type.IsNumber() || l.isNull) ? r : l;
      const BoundExpr& good = (l.type.IsNumber() || l.isNull) ? l : r;
      Fail(257, e.line, "Implicit conversion from datatype '" + tc::TypeName(bad.type.code) + "' to '" +
                            tc::TypeName(good.isNull ? tc::tcInt : good.type.code) +
                            "' is not allowed.  Use the CONVERT function to run this query.");
    }
    // An untyped NULL side takes the other side's type, so NULL + 2.5 is typed numeric like 2.5.
    b.type = NumericResult(l.isNull ? r.type : l.type, r.isNull ? l.type : r.type);
    // Exact arithmetic goes through tsql_arith because exact values are byte keys that SQLite
    // cannot add. Bitwise operators are excluded and use SQLite's integer operators even on an
    // exact type.
    if (FormOf(b.type) == NumberForm::Exact && op != "&" && op != "|" && op != "^") {
      const tc::ExactOp exactOp = op == "+" ? tc::ExactOp::Add : op == "-" ? tc::ExactOp::Subtract
                                  : op == "*" ? tc::ExactOp::Multiply : op == "/" ? tc::ExactOp::Divide
                                                                      : tc::ExactOp::Modulo;
      b.sql = ExactArith(static_cast<int>(exactOp), l, r, b.type);
      return b;
    }
    // With a float or real result, both sides are read as REALs first; otherwise an exact operand
    // would still be its key.
    if (FormOf(b.type) == NumberForm::Approx) {
      l.sql = InForm(l, NumberForm::Approx, e.line);
      r.sql = InForm(r, NumberForm::Approx, e.line);
    }
    // Division and modulo go through tsql_div. It is told whether the operation is modulo and
    // whether the result type is an integer, so integer division truncates the server's way rather
    // than SQLite's.
    if (op == "/" || op == "%") {
      b.sql = "tsql_div(" + l.sql + ", " + r.sql + ", " + std::to_string(op == "%") + ", " +
              std::to_string(b.type.IsInteger()) + ")";
    } else if (op == "&" || op == "|" || op == "^") {
      // SQLite has no exclusive-or operator, so it is built as (a|b)-(a&b). For 6^3 that gives
      // 7-2=5.
      if (op == "^") b.sql = "((" + l.sql + " | " + r.sql + ") - (" + l.sql + " & " + r.sql + "))";
      else b.sql = "(" + l.sql + " " + op + " " + r.sql + ")";
    } else {
      b.sql = "(" + l.sql + " " + op + " " + r.sql + ")";
    }
    // Even an int result is checked, because NumericResult widens bit, tinyint and smallint
    // operands to int.
    if (b.type.IsInteger()) {
      // The range check of the result gives the server's overflow error
      // (the source type -1 tells tsql_conv it checks an operator's result).
      const TypeInfo& t = b.type;
      b.sql = "tsql_conv(" + b.sql + ", " + std::to_string(t.code) + ", " + std::to_string(t.length) + ", " +
              std::to_string(t.precision) + ", " + std::to_string(t.scale) + ", -1, 0)";
    }
    return b;
  }
  // An operator none of the branches handles is reported as a syntax error.
  Fail(102, e.line, "Incorrect syntax near '" + op + "'.", false, 15);
}

// A system table is looked up by its bare name in the context's current naming. Debug builds
// assert that it exists; other builds report 208.
TableInfo Binder::SystemTableHere(const String& name, int line) {
  tsql::ObjectName n;
  n.parts = {name};
  n.line = line;
  auto table = FContext.FindTable(n);
  assert(table && table->kind == TableInfo::Kind::System);
  if (!table) Fail(208, line, name + " not found.", true);
  return *table;
}

// index_col(object, indid, key [, uid]): the key-th key column of index
// indid, NULL when there is none. A constant object name (which may name
// another database) is resolved once; a name from a column row by row in
// the current database.
BoundExpr Binder::IndexColumn(const tsql::Expr& e, const Scope& scope) {
  // The arguments are bound in order, so the object's parameter number comes first. The result is
  // typed varchar(255).
  BoundExpr object = Expr(*e.args[0], scope);
  const String indid = Expr(*e.args[1], scope).sql;
  const String key = Expr(*e.args[2], scope).sql;
  BoundExpr b;
  b.type = MakeType(tc::tcVarChar, 255);
  if (object.isNull) {
    b.sql = "NULL";
    return b;
  }
  String keys;
  // A constant name is resolved now, against the catalogue, so it may name another database.
  // Anything that is not text, not found, or not a user table gives NULL without touching SQLite.
  if (IsParamRef(object.sql)) {
    const Value& v = FParams[std::stoul(object.sql.substr(1)) - 1];
    std::optional<TableInfo> table;
    if (v.kind == Value::Kind::Text) {
      try {
        table = FContext.FindTable(ObjectNameFromText(v.s, e.line));
      } catch (const BindError&) {
        // An unknown database in the name: no such object either.
      }
    }
    if (!table || table->kind != TableInfo::Kind::Table) {
      b.sql = "NULL";
      return b;
    }
    // The index row is read from cat_indexes of the schema holding the table, by the table's id
    // and the bound indid.
    keys = "(SELECT keys FROM " + QuoteName(table->schema) + ".cat_indexes WHERE id = " + std::to_string(table->id) +
           " AND indid = " + indid + ")";
  } else {
    // A name taken from a row is matched at run time against user tables ('U') in cat_objects of
    // the schema that holds sysobjects.
    const String q = QuoteName(SystemTableHere("sysobjects", e.line).schema);
    keys = "(SELECT i.keys FROM " + q + ".cat_indexes i JOIN " + q + ".cat_objects o ON o.id = i.id WHERE o.name = " +
           object.sql + " AND o.type = 'U' AND i.indid = " + indid + ")";
  }
  // tsql_key picks the key-th column from the index's keys; the NULL case is described above.
  b.sql = "tsql_key(" + keys + ", " + key + ")";
  return b;
}

BoundExpr Binder::Expr(const tsql::Expr& e, const Scope& scope) {
  // The stack is checked before every expression node, since each kind below may call Expr again.
  CheckStack(e.line);
  BoundExpr b;
  switch (e.kind) {
    case ExprKind::IntegerLiteral: {
      // A literal above 2147483647 becomes numeric, with one digit of precision per character up
      // to 38. 3000000000 becomes numeric(10,0) holding an Int value, which Param turns into a
      // key. A literal too big even for long long (strtoll sets ERANGE) is parsed from its text by
      // ExactLiteral.
      errno = 0;
      const long long v = std::strtoll(e.text.c_str(), nullptr, 10);
      if (errno == 0 && v <= 2147483647LL) return Param(Value::OfInt(v), MakeType(tc::tcInt), e.line);
      const int digits = static_cast<int>(std::min<std::size_t>(38, e.text.size()));
      if (errno == 0) return Param(Value::OfInt(v), MakeType(tc::tcNumeric, 0, digits, 0), e.line);
      return Param(ExactLiteral(e.text), MakeType(tc::tcNumeric, 0, digits, 0), e.line);
    }
    case ExprKind::DecimalLiteral: {
      const auto point = e.text.find('.');
      // The scale counts the digits after the point, and the precision counts every character but
      // the point, between 1 and 38 and at least the scale. "12.345" gives numeric(5,3); ".5"
      // gives numeric(1,1).
      const int scale = point == String::npos ? 0 : static_cast<int>(e.text.size() - point - 1);
      const int precision = std::min(38, std::max(1, static_cast<int>(e.text.size()) - 1));
      return Param(ExactLiteral(e.text), MakeType(tc::tcNumeric, 0, std::max(precision, scale), scale), e.line);
    }
    case ExprKind::FloatLiteral:
      return Param(Value::OfFloat(std::strtod(e.text.c_str(), nullptr)), MakeType(tc::tcFloat), e.line);
    case ExprKind::StringLiteral:
      // The length is at least 1, so '' is varchar(1).
      return Param(Value::OfText(e.text),
                   MakeType(tc::tcVarChar, std::max<int>(1, static_cast<int>(e.text.size()))), e.line);
    case ExprKind::BinaryLiteral: {
      String bytes;
      // An odd count of hex digits gets a leading zero, so "abc" reads as 0a bc. Each pair is
      // parsed base 16 into one byte.
      const String hex = e.text.size() % 2 ? "0" + e.text : e.text;
      for (std::size_t i = 0; i + 1 < hex.size() + 1 && i < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
      return Param(Value::OfBinary(bytes),
                   MakeType(tc::tcVarBinary, std::max<int>(1, static_cast<int>(bytes.size()))), e.line);
    }
    // An untyped NULL is typed int so that arithmetic and CASE typing can treat it as a number;
    // isNull tells the operators it is no real value.
    case ExprKind::NullLiteral:
      b.sql = "NULL";
      b.isNull = true;
      b.type = MakeType(tc::tcInt);
      return b;
    case ExprKind::Column:
      return Column(e, scope);
    case ExprKind::Variable: {
      const auto* v = FContext.FindVariable(e.text);
      if (v == nullptr) Fail(137, e.line, "Must declare variable '" + e.text + "'.", false, 15);
      // The variable's current value is bound as a parameter when the statement is bound, so a
      // later change to the variable does not reach this statement.
      BoundExpr b = Param(v->second, v->first, e.line);
      b.nullable = true;  // a variable may hold NULL whatever it holds now
      b.nullValue = v->second.IsNull();
      return b;
    }
    case ExprKind::GlobalVariable: {
      TypeInfo type;
      Value value;
      if (!FContext.GlobalVariable(e.text, type, value))
        Fail(137, e.line, "Must declare variable '" + e.text + "'.", false, 15);
      // The context supplies both the type and the value; an unknown name gets the same 137 error
      // as a local variable.
      return Param(value, type, e.line);
    }
    case ExprKind::Placeholder: {
      // The value given for the statement's numbered placeholder is bound like a variable. A
      // missing one raises 7332.
      const auto* v = FContext.FindPlaceholder(e.placeholder);
      if (v == nullptr)
        Fail(7332, e.line, "No value was given for parameter " + std::to_string(e.placeholder) + " of the statement.");
      BoundExpr b = Param(v->second, v->first, e.line);
      b.nullable = true;
      return b;
    }
    case ExprKind::Unary: {
      const ExprKind inner = e.args[0]->kind;
      if (e.text == "-" && (inner == ExprKind::IntegerLiteral || inner == ExprKind::DecimalLiteral ||
                            inner == ExprKind::FloatLiteral)) {
        // A negative number is a constant, as its literal is.
        BoundExpr a = Expr(*e.args[0], scope);
        // The literal was just bound, so its value is the last entry of FParams. Negating it there
        // keeps -5 a single constant parameter with the literal's type, where an expression would
        // be typed by arithmetic. The assert holds that the reference and the last parameter
        // match.
        Value& v = FParams.back();
        assert(a.sql == "?" + std::to_string(FParams.size()));
        NegateConstant(v, a.type);
        a.name.clear();
        return a;
      }
      BoundExpr a = Expr(*e.args[0], scope);
      if (e.text == "not") {
        a.sql = "(NOT " + a.sql + ")";
        return a;
      }
      // Unary minus and ~ accept only a number or an untyped NULL; anything else raises 257.
      if (!a.type.IsNumber() && !a.isNull)
        Fail(257, e.line, "Implicit conversion from datatype '" + tc::TypeName(a.type.code) +
                              "' to 'INT' is not allowed.  Use the CONVERT function to run this query.");
      if (e.text == "-" && FormOf(a.type) == NumberForm::Exact) {
        // An exact value is a key, so its negation is computed as 0 - a through tsql_arith, with
        // the int zero and a result of a's own type.
        BoundExpr zero;
        zero.sql = "0";
        zero.type = MakeType(tc::tcInt);
        a.sql = ExactArith(static_cast<int>(tc::ExactOp::Subtract), zero, a, a.type);
      } else if (e.text == "-") {
        a.sql = "(-" + a.sql + ")";
      }
      else if (e.text == "~") a.sql = "(~" + a.sql + ")";
      a.name.clear();
      return a;
    }
    case ExprKind::Binary:
      return Binary(e, scope);
    case ExprKind::Like: {
      // The value is bound first, then the pattern, then the optional escape, giving
      // tsql_like(value, pattern[, escape]).
      BoundExpr v = Expr(*e.args[0], scope);
      b.sql = "tsql_like(" + v.sql + ", " + Expr(*e.args[1], scope).sql;
      if (e.args.size() > 2) b.sql += ", " + Expr(*e.args[2], scope).sql;
      b.sql += ")";
      if (e.negated) b.sql = "(NOT " + b.sql + ")";
      b.type = MakeType(tc::tcInt);
      return b;
    }
    case ExprKind::Between: {
      BoundExpr v = Expr(*e.args[0], scope);
      BoundExpr lo = Expr(*e.args[1], scope), hi = Expr(*e.args[2], scope);
      // A string bound compared with a date-time value is converted to that value's type, as for
      // comparisons.
      const String los = v.type.IsDateTime() && lo.type.IsString() ? Conv(lo, v.type, e.line, false) : lo.sql;
      const String his = v.type.IsDateTime() && hi.type.IsString() ? Conv(hi, v.type, e.line, false) : hi.sql;
      const NumberForm low = CommonForm(FormOf(v.type), FormOf(lo.type));
      const NumberForm high = CommonForm(FormOf(v.type), FormOf(hi.type));
      // One BETWEEN needs the value and both bounds in one form. When a bound's form differs from
      // the value's, each half is built on its own in its common form. An int column BETWEEN 1.5
      // AND 10 becomes (conv(c) >= ?1 AND c <= ?2), the low half exact and the high half integer.
      if ((low != NumberForm::None && low != FormOf(lo.type)) || (high != NumberForm::None && high != FormOf(hi.type)) ||
          (low != NumberForm::None && low != FormOf(v.type)) || (high != NumberForm::None && high != FormOf(v.type))) {
        // Numbers of different forms meet in one, each bound on its own.
        b.sql = String(e.negated ? "(NOT " : "(") + "(" + InForm(v, low, e.line) + " >= " + InForm(lo, low, e.line) +
                " AND " + InForm(v, high, e.line) + " <= " + InForm(hi, high, e.line) + "))";
      } else {
        b.sql = "(" + v.sql + (e.negated ? " NOT" : "") + " BETWEEN " + los + " AND " + his + ")";
      }
      b.type = MakeType(tc::tcInt);
      return b;
    }
    case ExprKind::InList: {
      BoundExpr v = Expr(*e.args[0], scope);
      std::vector<BoundExpr> bound;
      // The form accumulates over the value and every non-NULL item. int IN (1, 2.5) ends Exact,
      // so the value and 1 are converted to numeric(38,0). A non-number item turns the form to
      // None, and CommonForm keeps it None, so nothing is converted.
      NumberForm form = FormOf(v.type);
      for (std::size_t i = 1; i < e.args.size(); ++i) {
        bound.push_back(Expr(*e.args[i], scope));
        if (!bound.back().isNull) form = CommonForm(form, FormOf(bound.back().type));
      }
      String items;
      for (const BoundExpr& item : bound)
        items += (items.empty() ? "" : ", ") +
                 (v.type.IsDateTime() && item.type.IsString() ? Conv(item, v.type, e.line, false) : InForm(item, form, e.line));
      b.sql = "(" + InForm(v, form, e.line) + (e.negated ? " NOT IN (" : " IN (") + items + "))";
      b.type = MakeType(tc::tcInt);
      return b;
    }
    case ExprKind::InSubquery: {
      BoundExpr v = Expr(*e.args[0], scope);
      std::vector<ResultColumn> columns;
      // The current scope is the subquery's outer scope, so it may refer to this query's columns.
      const String sub = Query(*e.query, &scope, columns, nullptr);
      if (columns.size() != 1) Fail(4102, e.line, "Only one expression can be specified in the select list when the subquery is not introduced with EXISTS.");
      const NumberForm form = CommonForm(FormOf(v.type), FormOf(columns[0].type));
      String values = sub;
      // When the subquery's single column needs another form, the subquery is wrapped as SELECT
      // conv("c1") FROM (subquery), reaching its column by the alias every select item carries.
      if (form != NumberForm::None && form != FormOf(columns[0].type)) {
        BoundExpr column;
        column.sql = ColumnAlias(0);
        column.type = columns[0].type;
        values = "SELECT " + InForm(column, form, e.line) + " FROM (" + sub + ")";
      }
      b.sql = "(" + InForm(v, form, e.line) + (e.negated ? " NOT IN (" : " IN (") + values + "))";
      b.type = MakeType(tc::tcInt);
      return b;
    }
    case ExprKind::IsNull: {
      BoundExpr v = Expr(*e.args[0], scope);
      b.sql = "(" + v.sql + (e.negated ? " IS NOT NULL)" : " IS NULL)");
      b.type = MakeType(tc::tcInt);
      return b;
    }
    case ExprKind::Exists: {
      std::vector<ResultColumn> columns;
      // The subquery's columns are not checked; EXISTS accepts any select list.
      b.sql = "(EXISTS (" + Query(*e.query, &scope, columns, nullptr) + "))";
      b.type = MakeType(tc::tcInt);
      return b;
    }
    case ExprKind::Subquery: {
      std::vector<ResultColumn> columns;
      b.sql = "(" + Query(*e.query, &scope, columns, nullptr) + ")";
      // The count is checked after the subquery is bound, so a bind error inside it is reported
      // first.
      if (columns.size() != 1) Fail(4102, e.line, "Only one expression can be specified in the select list when the subquery is not introduced with EXISTS.");
      b.type = columns[0].type;
      return b;
    }
    case ExprKind::Case: {
      String sql = "(CASE";
      // For a simple CASE the operand is bound first. Then each WHEN and THEN pair is bound in
      // order, with args holding them alternately.
      if (e.operand) sql += " " + Expr(*e.operand, scope).sql;
      bool typed = false;
      std::vector<String> whens;
      std::vector<BoundExpr> thens;
      for (std::size_t i = 0; i + 1 < e.args.size(); i += 2) {
        whens.push_back(Expr(*e.args[i], scope).sql);
        BoundExpr then = Expr(*e.args[i + 1], scope);
        // The first non-NULL THEN sets the type. Later numeric THENs widen it through
        // NumericResult, and later string THENs widen its length. The ELSE widens only numbers.
        if (!then.isNull && !typed) b.type = then.type, typed = true;
        else if (!then.isNull && then.type.IsNumber() && b.type.IsNumber()) b.type = NumericResult(b.type, then.type);
        else if (!then.isNull && then.type.IsString() && b.type.IsString()) b.type.length = std::max(b.type.length, then.type.length);
        b.aggregate = b.aggregate || then.aggregate;
        thens.push_back(std::move(then));
      }
      std::optional<BoundExpr> other;
      if (e.elseResult) {
        other = Expr(*e.elseResult, scope);
        if (!other->isNull && !typed) b.type = other->type, typed = true;
        else if (!other->isNull && other->type.IsNumber() && b.type.IsNumber()) b.type = NumericResult(b.type, other->type);
      }
      // A CASE whose every branch is NULL is typed int, as a NULL literal is.
      if (!typed) b.type = MakeType(tc::tcInt);
      // Numbers of every branch in the form of the result's type.
      const NumberForm form = FormOf(b.type);
      // Each THEN and the ELSE is converted to the result's form. CASE … THEN 1 ELSE 2.5 END is
      // typed numeric(12,1), and its 1 is converted to numeric(38,0), so SQLite returns keys only.
      for (std::size_t i = 0; i < whens.size(); ++i)
        sql += " WHEN " + whens[i] + " THEN " + InForm(thens[i], form, e.line);
      if (other) sql += " ELSE " + InForm(*other, form, e.line);
      b.sql = sql + " END)";
      return b;
    }
    case ExprKind::FunctionCall:
      return Function(e, scope);
    case ExprKind::Convert:
    case ExprKind::Cast: {
      String error;
      // A declaration the catalogue cannot read raises 2715 when it reports no reason; otherwise
      // 2756 with the reason it gives.
      auto type = catalog::TypeFromDeclaration(e.type.name, e.type.length, e.type.scale, error);
      if (!type) Fail(error.empty() ? 2715 : 2756, e.line, error.empty() ? "Can't find type '" + e.type.name + "'." : error);
      if (!e.type.length && (type->code == tc::tcVarChar || type->code == tc::tcChar ||
                             type->code == tc::tcVarBinary || type->code == tc::tcBinary))
        type->length = 30;  // convert(varchar, x) has a length of 30
      BoundExpr v = Expr(*e.args[0], scope);
      // An explicit conversion skips the implicit-conversion check.
      b.sql = Conv(v, *type, e.line, true);
      if (e.args.size() > 1) {
        // The style picks the date-time text form.
        b.sql.pop_back();
        b.sql += ", " + Expr(*e.args[1], scope).sql + ")";
      }
      b.type = *type;
      b.aggregate = v.aggregate;
      // isNull is carried so that CONVERT(int, NULL) is still treated by operators as an untyped
      // NULL.
      b.isNull = v.isNull;
      return b;
    }
  }
  // Any expression kind the switch does not return for ends here as a syntax error.
  Fail(102, e.line, "Incorrect syntax.", false, 15);
}

// ---------------------------------------------------------------------------
// Queries

namespace {

// A table column in an expression. A numeric identity is its table's
// INTEGER rowid and is read as the exact key its type has elsewhere.
String ColumnReference(const String& sqlAlias, const catalog::ColumnInfo& c) {
  // A numeric identity column is held as the table's INTEGER rowid. It is read through tsql_conv
  // from int to its declared type so that it arrives as an exact key, like the other values of
  // that type.
  const String ref = QuoteName(sqlAlias) + "." + QuoteName(c.name);
  if (!c.identity || FormOf(c.type) != NumberForm::Exact) return ref;
  return "tsql_conv(" + ref + ", " + std::to_string(c.type.code) + ", " + std::to_string(c.type.length) + ", " +
         std::to_string(c.type.precision) + ", " + std::to_string(c.type.scale) + ", " + std::to_string(tc::tcInt) +
         ", 0)";
}

}  // namespace

String Binder::From(const tsql::TableRef& ref, Scope& scope, int& counter) {
  // The stack is checked before every table reference, since joins and derived tables recurse.
  CheckStack(ref.line);
  switch (ref.kind) {
    case tsql::TableRef::Named: {
      auto table = FContext.FindTable(ref.name);
      // A missing table raises 208 with unknownObject set, like an unknown column.
      if (!table) Fail(208, ref.line, JoinName(ref.name.parts) + " not found. Specify owner.objectname or use sp_help to check whether the object exists (sp_help may produce lots of output).", true);
      Source source;
      // FAliasCounter belongs to the binder, so SQL aliases t1, t2, … stay distinct across
      // subqueries, views and every FROM entry of one statement. The user's alias, or the table
      // name when none is given, is kept separately for matching qualifiers.
      const String sqlAlias = "t" + std::to_string(++FAliasCounter);
      source.alias = ref.alias.empty() ? table->name : ref.alias;
      source.tableName = table->name;
      // A view contributes its bound query as a subquery. Its columns are filled in by ViewQuery.
      if (table->kind == TableInfo::Kind::View) {
        String sql = ViewQuery(*table, ref.line, source, sqlAlias);
        scope.sources.push_back(std::move(source));
        return "(" + sql + ") AS " + QuoteName(sqlAlias);
      }
      for (const auto& c : table->columns)
        source.columns.push_back({c.name, ColumnReference(sqlAlias, c), c.type, c.nullable, c.identity});
      // storedOrder holds the key columns a system table keeps its rows in. Query uses it as the
      // default ORDER BY for a simple query.
      for (const auto& c : table->storedOrder) source.storedOrder.push_back(QuoteName(sqlAlias) + "." + QuoteName(c));
      scope.sources.push_back(std::move(source));
      // A system table's source is SQL text, inlined as a subquery under the alias; a user table
      // is read under its qualified name.
      if (table->kind == TableInfo::Kind::System) return "(" + table->source + ") AS " + QuoteName(sqlAlias);
      return table->QualifiedName() + " AS " + QuoteName(sqlAlias);
    }
    case tsql::TableRef::Derived: {
      std::vector<ResultColumn> columns;
      // A derived table is bound with the enclosing query's scope as its outer one, not the
      // current FROM list, so it cannot see the tables beside it.
      const String sub = Query(*ref.query, scope.outer, columns, nullptr);
      const String sqlAlias = "t" + std::to_string(++FAliasCounter);
      Source source;
      source.alias = ref.alias;
      for (std::size_t i = 0; i < columns.size(); ++i)
        source.columns.push_back({columns[i].name, QuoteName(sqlAlias) + "." + ColumnAlias(i), columns[i].type,
                                  columns[i].nullable, columns[i].identity});
      scope.sources.push_back(std::move(source));
      return "(" + sub + ") AS " + QuoteName(sqlAlias);
    }
    case tsql::TableRef::Join: {
      // Both sides are added to the same scope before ON is bound, so the condition sees both
      // sides and the FROM entries before them. A join with no condition gets "ON 1" and keeps
      // every pair.
      const String left = From(*ref.left, scope, counter);
      const String right = From(*ref.right, scope, counter);
      const char* kind = ref.join == tsql::JoinType::Left ? " LEFT JOIN " : ref.join == tsql::JoinType::Right ? " RIGHT JOIN " : " JOIN ";
      String sql = left + kind + right;
      if (ref.on) sql += " ON " + Condition(*ref.on, scope);
      else sql += " ON 1";
      return sql;
    }
  }
  // Only a TableRef kind outside the switch reaches this point, and it contributes no SQL.
  return String();
}

// A view is read through its stored SELECT, bound afresh at each use, so
// that its literals stay parameters and its tables are those of today's
// catalogue; its columns take the names the view gave them.
String Binder::ViewQuery(const TableInfo& view, int line, Source& source, const String& sqlAlias) {
  // Views reading views are bound recursively, at most 16 deep; a deeper nest raises 40000.
  constexpr int DeepestViews = 16;
  if (FViewDepth >= DeepestViews)
    Fail(NotSupportedHere, line, "View '" + view.name + "' nests views more deeply than this server reads.");
  // The stored source must parse as exactly one CREATE VIEW with a query; anything else raises
  // 40000.
  const tsql::ParseResult parsed = tsql::ParseBatch(view.source);
  const tsql::CreateViewStmt* create = nullptr;
  if (parsed.ok && parsed.batch.statements.size() == 1 && parsed.batch.statements[0]->kind == tsql::StmtKind::CreateView)
    create = static_cast<const tsql::CreateViewStmt*>(parsed.batch.statements[0].get());
  if (create == nullptr || !create->query)
    Fail(NotSupportedHere, line, "The definition of view '" + view.name + "' cannot be read.");
  std::vector<ResultColumn> columns;
  ++FViewDepth;
  // Names inside the view resolve in the view's own schema. ScopeNames returns the previous
  // setting, and that setting is put back on every way out, together with FViewDepth, so an error
  // in the view leaves the reading statement's naming intact.
  const String outer = FContext.ScopeNames(view.schema);
  String sql;
  try {
    // The view is bound with no outer scope, so it cannot see the query reading it. Its literals
    // go into this statement's FParams.
    sql = Query(*create->query, nullptr, columns, nullptr);
  } catch (BindError& e) {
    // The fault is reported on the line of the statement that reads the view.
    FContext.ScopeNames(outer);
    --FViewDepth;
    e.line = line;
    throw;
  } catch (...) {
    FContext.ScopeNames(outer);
    --FViewDepth;
    throw;
  }
  FContext.ScopeNames(outer);
  --FViewDepth;
  // The fresh binding must give as many columns as the catalogue records for the view; otherwise
  // 4413 is raised.
  if (columns.size() != view.columns.size())
    Fail(4413, line, "Could not use view '" + view.name + "' because of previous binding errors.");
  // The columns are named as the catalogue names them but typed as the fresh binding types them.
  // None of them counts as an identity.
  for (std::size_t i = 0; i < columns.size(); ++i)
    source.columns.push_back({view.columns[i].name, QuoteName(sqlAlias) + "." + ColumnAlias(i), columns[i].type,
                              columns[i].nullable, false});
  return sql;
}

String Binder::QueryBlock(const tsql::QuerySpec& q, const Scope* outer, std::vector<ResultColumn>& columns,
                    std::vector<String>* assignTo, Scope& scope) {
  CheckStack(q.line);
  // The outer scope is set before FROM is bound, because derived tables bind against scope.outer.
  scope.outer = outer;
  String from;
  int counter = 0;
  for (const auto& ref : q.from) from += (from.empty() ? "" : ", ") + From(*ref, scope, counter);
  String items;
  bool assigns = false, values = false;
  // Each item is written with the alias "cN" matching its index in columns, so columns and SQL
  // stay in step.
  auto addItem = [&](const String& sql, ResultColumn column) {
    items += (items.empty() ? "" : ", ") + sql + " AS " + ColumnAlias(columns.size());
    columns.push_back(std::move(column));
  };
  for (const auto& item : q.items) {
    if (item.kind == tsql::SelectItem::Star) {
      values = true;
      const String qualifier = item.qualifier.empty() ? String() : item.qualifier.back();
      bool matched = false;
      for (const auto& source : scope.sources) {
        if (!qualifier.empty() && source.alias != qualifier) continue;
        matched = true;
        for (const auto& c : source.columns) addItem(c.sql, {c.name, c.type, c.nullable, c.identity});
      }
      // A bare * with no FROM raises 263. A qualified one whose alias matches no source raises
      // 107.
      if (!matched) Fail(qualifier.empty() ? 263 : 107, item.line, qualifier.empty()
          ? String("Must specify table to select from.")
          : "The column prefix '" + qualifier + "' does not match with a table name or alias name used in the query.");
      continue;
    }
    BoundExpr e = Expr(*item.expr, scope);
    if (item.kind == tsql::SelectItem::Assign) {
      assigns = true;
      // Assignment is allowed only where the caller collects targets. The value is converted to
      // the variable's type with the implicit check, and assignTo keeps the variable names in item
      // order.
      if (assignTo == nullptr) Fail(141, item.line, "A SELECT statement that assigns a value to a variable must not be combined with data-retrieval operations.");
      assignTo->push_back(item.variable);
      const auto* variable = FContext.FindVariable(item.variable);
      if (variable == nullptr) Fail(137, item.line, "Must declare variable '" + item.variable + "'.", false, 15);
      e.sql = Conv(e, variable->first, item.line, false);
    } else {
      values = true;
    }
    // An aliased item loses its identity mark; an unaliased one keeps the expression's name.
    addItem(e.sql, {item.alias.empty() ? e.name : item.alias, e.type, e.nullable, e.identity && item.alias.empty()});
  }
  // Mixing assignments with other items is refused even though each was accepted alone.
  if (assigns && values)
    Fail(141, q.line, "A SELECT statement that assigns a value to a variable must not be combined with data-retrieval operations.");
  String sql = String("SELECT ") + (q.distinct ? "DISTINCT " : "") + items;
  if (!from.empty()) sql += " FROM " + from;
  if (q.where) sql += " WHERE " + Condition(*q.where, scope);
  if (!q.groupBy.empty()) {
    String group;
    for (const auto& g : q.groupBy) group += (group.empty() ? "" : ", ") + Expr(*g, scope).sql;
    sql += " GROUP BY " + group;
  }
  if (q.having) sql += " HAVING " + Condition(*q.having, scope);
  // TOP's expression is bound like any other, so its number becomes a parameter of LIMIT.
  if (q.top) sql += " LIMIT " + Expr(*q.top, scope).sql;
  return sql;
}

// The arms of a UNION joined. Where a column holds money or numeric in one
// arm and another number in another, the column takes the type of their
// mix and every arm gives it in that type's form, so that rows compare
// (UNION drops duplicates) and sort as values.
String Binder::UnitedArms(const tsql::SelectStmt& s, std::vector<String>& arms,
                          const std::vector<std::vector<TypeInfo>>& armTypes, std::vector<ResultColumn>& columns) {
  // A column is considered only when some arm holds it as an exact value and every arm holds a
  // number. It is marked mixed when the arms' forms differ.
  std::vector<bool> mixed(columns.size(), false);
  for (std::size_t i = 0; i < columns.size(); ++i) {
    bool exact = false, allNumbers = true;
    for (const auto& types : armTypes) {
      exact = exact || FormOf(types[i]) == NumberForm::Exact;
      allNumbers = allNumbers && types[i].IsNumber();
    }
    if (!exact || !allNumbers) continue;
    // The united type folds NumericResult over the arms. With an int in arm 1 and numeric(5,2) in
    // arm 2 the column becomes numeric(13,2), and only arm 1, whose form differs, is rewritten.
    TypeInfo united = armTypes[0][i];
    for (const auto& types : armTypes) {
      if (FormOf(types[i]) != FormOf(united)) mixed[i] = true;
      united = NumericResult(united, types[i]);
    }
    if (mixed[i]) columns[i].type = united;
  }
  String sql;
  for (std::size_t a = 0; a < arms.size(); ++a) {
    bool wrap = false;
    for (std::size_t i = 0; i < columns.size(); ++i)
      wrap = wrap || (mixed[i] && FormOf(armTypes[a][i]) != FormOf(columns[i].type));
    if (!wrap) {
      sql += arms[a];
      continue;
    }
    // An arm after the first starts with its UNION keyword.
    const std::size_t select = arms[a].find("SELECT");
    String items;
    for (std::size_t i = 0; i < columns.size(); ++i) {
      BoundExpr column;
      column.sql = ColumnAlias(i);
      column.type = armTypes[a][i];
      column.nullable = false;
      items += (i ? ", " : "") + (mixed[i] ? InForm(column, FormOf(columns[i].type), s.line) : column.sql) + " AS " +
               ColumnAlias(i);
    }
    sql += arms[a].substr(0, select) + "SELECT " + items + " FROM (" + arms[a].substr(select) + ")";
  }
  return sql;
}

String Binder::Query(const tsql::SelectStmt& s, const Scope* outer, std::vector<ResultColumn>& columns,
                     std::vector<String>* assignTo) {
  // The first arm's scope is kept because ORDER BY expressions are bound in it after the whole
  // query.
  Scope first;
  String sql = QueryBlock(*s.query, outer, columns, assignTo, first);
  const bool compound = !s.unions.empty();
  // With a UNION, the first arm's TOP would otherwise limit the whole compound; wrapped, it limits
  // only that arm.
  if (compound && s.query->top) sql = "SELECT * FROM (" + sql + ")";
  std::vector<String> arms = {sql};
  std::vector<std::vector<TypeInfo>> armTypes(1);
  for (const auto& c : columns) armTypes[0].push_back(c.type);
  for (const auto& part : s.unions) {
    std::vector<ResultColumn> other;
    Scope scope;
    // Each further arm gets a fresh scope with the same outer scope and may not assign to
    // variables.
    String more = QueryBlock(*part.query, outer, other, nullptr, scope);
    if (other.size() != columns.size())
      Fail(205, part.query->line, "All queries in a SQL statement containing a UNION operator must have an equal number of expressions in their target lists.");
    armTypes.emplace_back();
    for (std::size_t i = 0; i < columns.size(); ++i) {
      // The result columns merge over the arms: nullable if any arm is, and the longest string
      // length.
      columns[i].nullable = columns[i].nullable || other[i].nullable;
      if (columns[i].type.IsString() && other[i].type.IsString())
        columns[i].type.length = std::max(columns[i].type.length, other[i].type.length);
      armTypes.back().push_back(other[i].type);
    }
    arms.push_back((part.all ? " UNION ALL " : " UNION ") + more);
  }
  if (compound) sql = UnitedArms(s, arms, armTypes, columns);
  if (!s.orderBy.empty()) {
    String order;
    for (const auto& item : s.orderBy) {
      const tsql::Expr& e = *item.expr;
      String term;
      // A number names a select-list position from 1 to the column count, otherwise 108. A bare
      // name equal to an output column's name also becomes its position.
      if (e.kind == ExprKind::IntegerLiteral) {
        const long position = std::strtol(e.text.c_str(), nullptr, 10);
        if (position < 1 || position > static_cast<long>(columns.size()))
          Fail(108, e.line, "The order by position number " + e.text + " is out of range of the number of items in the select-list.");
        term = std::to_string(position);
      } else if (e.kind == ExprKind::Column && e.name.size() == 1) {
        for (std::size_t i = 0; i < columns.size() && term.empty(); ++i)
          if (columns[i].name == e.name[0]) term = std::to_string(i + 1);
      }
      if (term.empty()) {
        // With a UNION only select-list items may order. Otherwise another expression is bound
        // against the first arm's tables.
        if (compound) Fail(104, e.line, "Order-by items must appear in the select-list if the statement contains set operators.");
        term = Expr(e, first).sql;
      }
      order += (order.empty() ? "" : ", ") + term + (item.descending ? " DESC" : "");
    }
    sql += " ORDER BY " + order;
  } else if (!compound && !s.query->top && !s.query->distinct && s.query->groupBy.empty() && !s.query->groupByAll) {
    // No order named: the rows come as the plan reads the first system
    // table that keeps an order of its own, outermost, through that order
    // (an index's key columns in key order). SQLite's planner would
    // otherwise choose the nesting of the joins itself.
    for (const auto& source : first.sources) {
      // Only the first source with a stored order is used; a query whose sources keep no order
      // gets no ORDER BY.
      if (source.storedOrder.empty()) continue;
      String order;
      for (const auto& ref : source.storedOrder) order += (order.empty() ? "" : ", ") + ref;
      sql += " ORDER BY " + order;
      break;
    }
  }
  return sql;
}

BoundQuery Binder::Select(const tsql::SelectStmt& select) {
  BoundQuery q;
  q.sql = Query(select, nullptr, q.columns, &q.assignTo);
  // The parameters move into the result, and the clear leaves FParams empty, so the next statement
  // bound by this binder numbers from ?1 again.
  q.params = std::move(FParams);
  FParams.clear();
  return q;
}

BoundQuery Binder::Scalar(const tsql::Expr& expr) {
  Scope none;
  BoundQuery q;
  // A scalar sees no tables, so any column name raises 207. Its one column is unnamed and marked
  // nullable.
  BoundExpr e = Expr(expr, none);
  q.sql = "SELECT " + e.sql;
  q.columns.push_back({String(), e.type, true, false});
  q.params = std::move(FParams);
  FParams.clear();
  return q;
}

BoundQuery Binder::ScalarAs(const tsql::Expr& expr, const TypeInfo& type, int line, bool explicitConversion) {
  Scope none;
  BoundQuery q;
  BoundExpr e = Expr(expr, none);
  // The value is converted to the caller's type, with the implicit check unless the conversion is
  // explicit.
  q.sql = "SELECT " + (e.isNull ? String("NULL") : Conv(e, type, line, explicitConversion));
  q.columns.push_back({String(), type, true, false});
  q.params = std::move(FParams);
  FParams.clear();
  return q;
}

// ---------------------------------------------------------------------------
// Changes

BoundQuery Binder::Insert(const tsql::InsertStmt& insert, const TableInfo& table) {
  // Without a column list, every column except identity and timestamp columns is a target, in
  // table order. With a list, an unknown name raises 207 and an identity column raises 584.
  std::vector<int> targets;
  if (insert.columns.empty()) {
    for (std::size_t i = 0; i < table.columns.size(); ++i)
      if (!table.columns[i].identity && !table.columns[i].type.timestamp) targets.push_back(static_cast<int>(i));
  } else {
    for (const auto& name : insert.columns) {
      const int i = table.ColumnIndex(name);
      if (i < 0) Fail(207, insert.line, "Invalid column name '" + name + "'.", true);
      if (table.columns[i].identity)
        Fail(584, insert.line, "Explicit value specified for identity field in table '" + table.name + "' when 'SET IDENTITY_INSERT' is OFF.");
      targets.push_back(i);
    }
  }
  // Columns the statement leaves out get their default, a new timestamp or NULL.
  std::vector<String> names, values;
  std::vector<char> given(table.columns.size(), 0);
  for (int i : targets) given[i] = 1;
  // The columns left out come first, in table order: a timestamp gets a new one, a getdate default
  // the current date, and a value default its text converted to the column's type. A non-nullable
  // column with none of these raises 233; a nullable one is left out and stored as NULL.
  for (std::size_t i = 0; i < table.columns.size(); ++i) {
    const auto& c = table.columns[i];
    if (given[i] || c.identity) continue;
    if (c.type.timestamp) {
      names.push_back(QuoteName(c.name));
      values.push_back("tsql_timestamp()");
    } else if (c.defaultKind == catalog::ColumnInfo::Default::GetDate) {
      names.push_back(QuoteName(c.name));
      values.push_back("tsql_getdate()");
    } else if (c.defaultKind == catalog::ColumnInfo::Default::Value) {
      names.push_back(QuoteName(c.name));
      // A default's text is bound as a varchar(255) parameter and then converted explicitly. The
      // source is described as float for a numeric column, so tsql_conv reads it as a number.
      values.push_back(Param(Value::OfText(c.defaultValue), MakeType(tc::tcVarChar, 255), insert.line).sql);
      BoundExpr raw;
      raw.sql = values.back();
      raw.type = c.type.IsNumber() ? MakeType(tc::tcFloat) : MakeType(tc::tcVarChar, 255);
      values.back() = Conv(raw, c.type, insert.line, true);
    } else if (!c.nullable) {
      Fail(233, insert.line, "The column " + c.name + " in table " + table.name + " does not allow null values.");
    }
  }
  BoundQuery q;
  String sql = "INSERT INTO " + table.QualifiedName() + " (";
  // The target names follow the defaulted ones, and their values are appended in the same order
  // below. In INSERT t(a) VALUES (1), with a defaulted b, names are b, a and the values ?1 (b's
  // default) and ?2 (the 1).
  for (int i : targets) names.push_back(QuoteName(table.columns[i].name));
  if (insert.query) {
    std::vector<ResultColumn> columns;
    const String sub = Query(*insert.query, nullptr, columns, nullptr);
    if (columns.size() != targets.size())
      Fail(213, insert.line, "Insert error: column name or number of supplied values does not match table definition.");
    String select;
    for (const auto& v : values) select += (select.empty() ? "" : ", ") + v;
    for (std::size_t k = 0; k < targets.size(); ++k) {
      BoundExpr source;
      // The subquery's columns are read by their "cN" aliases and stored with the column's length
      // check.
      source.sql = ColumnAlias(k);
      source.type = columns[k].type;
      select += (select.empty() ? "" : ", ") + Store(source, table.columns[targets[k]].type, insert.line);
    }
    for (std::size_t k = 0; k < names.size(); ++k) sql += (k ? ", " : "") + names[k];
    if (names.empty()) q.sql = "INSERT INTO " + table.QualifiedName() + " DEFAULT VALUES";
    else q.sql = sql + ") SELECT " + select + " FROM (" + sub + ")";
  } else {
    if (insert.values.size() != targets.size())
      Fail(213, insert.line, "Insert error: column name or number of supplied values does not match table definition.");
    Scope none;
    for (std::size_t k = 0; k < targets.size(); ++k) {
      const auto& column = table.columns[targets[k]];
      BoundExpr v = Expr(*insert.values[k], none);
      // An untyped NULL into a non-nullable column is refused at bind time with 233; a NULL
      // arriving at run time is not caught here.
      if (v.isNull && !column.nullable)
        Fail(233, insert.line, "The column " + column.name + " in table " + table.name + " does not allow null values.");
      values.push_back(Store(v, column.type, insert.line));
    }
    String valueList;
    for (std::size_t k = 0; k < names.size(); ++k) {
      sql += (k ? ", " : "") + names[k];
      valueList += (k ? ", " : "") + values[k];
    }
    q.sql = names.empty() ? "INSERT INTO " + table.QualifiedName() + " DEFAULT VALUES" : sql + ") VALUES (" + valueList + ")";
  }
  q.params = std::move(FParams);
  FParams.clear();
  return q;
}

// UPDATE and DELETE see their target and the other FROM tables; a FROM
// entry naming the target itself only lends it its alias.
BoundQuery Binder::Update(const tsql::UpdateStmt& update, const TableInfo& table, int rowLimit) {
  Scope scope;
  Source target;
  // The target is first in the scope, and its alias is the table name unless FROM renames it.
  // Columns named in both the target and another FROM table are ambiguous (209).
  target.alias = table.name;
  target.tableName = table.name;
  String from;
  int counter = 0;
  for (const auto& ref : update.from) {
    if (ref->kind == tsql::TableRef::Named) {
      auto other = FContext.FindTable(ref->name);
      // A FROM entry is the target when schema and id match; it is not joined a second time.
      if (other && other->schema == table.schema && other->id == table.id) {
        if (!ref->alias.empty()) target.alias = ref->alias;
        continue;
      }
    }
    Scope partial;
    // Each FROM entry is bound in a scope of its own and its sources are then moved into the
    // statement's scope.
    from += (from.empty() ? "" : ", ") + From(*ref, partial, counter);
    for (auto& s : partial.sources) scope.sources.push_back(std::move(s));
  }
  const String sqlAlias = "t" + std::to_string(++FAliasCounter);
  for (const auto& c : table.columns)
    target.columns.push_back({c.name, ColumnReference(sqlAlias, c), c.type, c.nullable, c.identity});
  scope.sources.insert(scope.sources.begin(), std::move(target));
  String sets;
  for (const auto& set : update.sets) {
    const String& name = set.column.back();
    const int i = table.ColumnIndex(name);
    if (i < 0) Fail(207, update.line, "Invalid column name '" + name + "'.", true);
    const auto& column = table.columns[i];
    if (column.identity) Fail(8102, update.line, "Cannot update identity column '" + name + "'.");
    BoundExpr v = Expr(*set.value, scope);
    if (v.isNull && !column.nullable)
      Fail(233, update.line, "The column " + column.name + " in table " + table.name + " does not allow null values.");
    sets += (sets.empty() ? "" : ", ") + QuoteName(name) + " = " + Store(v, column.type, update.line);
  }
  // Every timestamp column gets a fresh value on every update, whether or not the statement sets
  // it.
  for (const auto& c : table.columns)
    if (c.type.timestamp) sets += ", " + QuoteName(c.name) + " = tsql_timestamp()";
  BoundQuery q;
  q.sql = "UPDATE " + table.QualifiedName() + " AS " + QuoteName(sqlAlias) + " SET " + sets;
  if (!from.empty()) q.sql += " FROM " + from;
  const String where = update.where ? Condition(*update.where, scope) : String();
  if (!where.empty()) q.sql += " WHERE " + where;
  // A row limit repeats the same FROM and WHERE text inside a rowid subquery with LIMIT.
  // Parameters are numbered, so the repeated condition reuses the same ?N values.
  if (rowLimit > 0) {
    // The same tables and condition, cut to the first rows, inside.
    q.sql += String(where.empty() ? " WHERE " : " AND ") + QuoteName(sqlAlias) + ".rowid IN (SELECT " +
             QuoteName(sqlAlias) + ".rowid FROM " + table.QualifiedName() + " AS " + QuoteName(sqlAlias) +
             (from.empty() ? "" : ", " + from) + (where.empty() ? "" : " WHERE " + where) + " LIMIT " +
             std::to_string(rowLimit) + ")";
  }
  q.params = std::move(FParams);
  FParams.clear();
  return q;
}

// DELETE resolves its target as UPDATE does. Here each FROM entry is prefixed with ", " so that it
// can follow the target's alias in the subquery.
BoundQuery Binder::Delete(const tsql::DeleteStmt& del, const TableInfo& table, int rowLimit) {
  Scope scope;
  Source target;
  target.alias = table.name;
  target.tableName = table.name;
  String from;
  int counter = 0;
  for (const auto& ref : del.from) {
    if (ref->kind == tsql::TableRef::Named) {
      auto other = FContext.FindTable(ref->name);
      if (other && other->schema == table.schema && other->id == table.id) {
        if (!ref->alias.empty()) target.alias = ref->alias;
        continue;
      }
    }
    Scope partial;
    from += ", " + From(*ref, partial, counter);
    for (auto& s : partial.sources) scope.sources.push_back(std::move(s));
  }
  const String sqlAlias = "t" + std::to_string(++FAliasCounter);
  for (const auto& c : table.columns)
    target.columns.push_back({c.name, ColumnReference(sqlAlias, c), c.type, c.nullable, c.identity});
  scope.sources.insert(scope.sources.begin(), std::move(target));
  BoundQuery q;
  const String where = del.where ? Condition(*del.where, scope) : String();
  // Without other tables or a row limit, a plain DELETE on the aliased target is enough. Otherwise
  // the rows are chosen by rowid through a subquery that joins the FROM tables and applies the
  // condition and limit.
  if (from.empty() && rowLimit == 0) {
    q.sql = "DELETE FROM " + table.QualifiedName() + " AS " + QuoteName(sqlAlias);
    if (!where.empty()) q.sql += " WHERE " + where;
  } else {
    q.sql = "DELETE FROM " + table.QualifiedName() + " WHERE rowid IN (SELECT " + QuoteName(sqlAlias) + ".rowid FROM " +
            table.QualifiedName() + " AS " + QuoteName(sqlAlias) + from + (where.empty() ? "" : " WHERE " + where) +
            (rowLimit > 0 ? " LIMIT " + std::to_string(rowLimit) : String()) + ")";
  }
  q.params = std::move(FParams);
  FParams.clear();
  return q;
}

}  // namespace server::binder
