// The translation of the built-in functions to SQLite SQL: each function of
// the server (aggregate, string, mathematical, date, conversion, system and
// server-state functions) checked for its number of arguments, typed as the
// server types its result, and written as SQLite's own function or a call
// of the functions the executor registers (tsql_conv, tsql_dateadd, ...);
// the values of server-state functions are asked of the BindContext's
// SystemFunction.
//
// Relies on the binder (BinderInt.h) and the catalogue's types.
#include "binder/BinderInt.h"

#include <cctype>

#include "catalog/Exact.h"

namespace server::binder {
namespace {

using catalog::MakeType;
using tsql::ExprKind;
namespace tc = catalog;

// Returns a lowered copy, one byte at a time; the cast to unsigned char keeps std::tolower defined
// for bytes above 127. Function names and date parts are compared in this form, so GETDATE and
// getdate match.
String Lower(String s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A datetime part name as the date functions take it, canonical.
String DatePart(const tsql::Expr& e) {
  // The part may come as a one-part bare name, which the parser reads as a column (dateadd(day,
  // ...)), or as a string literal ('day'). Any other argument leaves the word empty, and the
  // search below then fails with 155.
  String word;
  if (e.kind == ExprKind::Column && e.name.size() == 1) word = Lower(e.name[0]);
  else if (e.kind == ExprKind::StringLiteral) word = Lower(e.text);
  // Every accepted spelling maps to one canonical code, so the executor's date functions only see
  // yy, qq, mm, dy, dd, wk, dw, hh, mi, ss and ms; for example both "minute" and "n" give "mi".
  static const std::pair<const char*, const char*> names[] = {
      {"year", "yy"}, {"yy", "yy"}, {"yyyy", "yy"}, {"quarter", "qq"}, {"qq", "qq"}, {"q", "qq"},
      {"month", "mm"}, {"mm", "mm"}, {"m", "mm"}, {"dayofyear", "dy"}, {"dy", "dy"}, {"y", "dy"},
      {"day", "dd"}, {"dd", "dd"}, {"d", "dd"}, {"week", "wk"}, {"wk", "wk"}, {"ww", "wk"},
      {"weekday", "dw"}, {"dw", "dw"}, {"hour", "hh"}, {"hh", "hh"}, {"minute", "mi"}, {"mi", "mi"},
      {"n", "mi"}, {"second", "ss"}, {"ss", "ss"}, {"s", "ss"}, {"millisecond", "ms"}, {"ms", "ms"},
  };
  for (const auto& [name, canonical] : names)
    if (word == name) return canonical;
  // Fail does not return, so nothing follows it; an unknown part is a severity-15 error that names
  // the lowered word.
  Fail(155, e.line, "'" + word + "' is not a recognized datepart option.", false, 15);
}

// A constant as the server-state functions read it: an exact key as an
// integer when it is whole, else as the nearest double.
Value PlainConstant(const Value& v, const tc::TypeInfo& type) {
  // Only an exact value (money or numeric) held as a key blob is rewritten; integers, floats, text
  // and NULL pass through as they are.
  if (v.kind != Value::Kind::Binary || FormOf(type) != NumberForm::Exact) return v;
  // Money keys are decoded at scale 4 and numeric keys at the type's own scale; a key that does
  // not decode is passed on unchanged.
  const auto exact = tc::FromKey(v.s.data(), v.s.size(), type.IsMoney() ? 4 : type.scale);
  if (!exact) return v;
  // Truncating to scale 0 and scaling back gives the same unscaled value only when there is no
  // fraction. For 12.00 at scale 2, 1200 gives 12, which goes back to 1200 and is equal, so the
  // result is Int 12. For 12.50, 1250 gives 12, which goes back to 1200 and is not equal, so the
  // result is the double 12.5. A whole value must also fit in 64 bits to become an Int.
  const auto whole = tc::Rescale(*exact, 0, tc::Cut::Truncate);
  if (whole && tc::Rescale(*whole, exact->scale)->unscaled == exact->unscaled && whole->unscaled >= INT64_MIN &&
      whole->unscaled <= INT64_MAX)
    return Value::OfInt(static_cast<std::int64_t>(whole->unscaled));
  return Value::OfFloat(tc::ExactToDouble(*exact));
}

// A function of the server's state given a column: not computed per row here.
constexpr int NotConstant = 40003;

}  // namespace

// Dispatches on the lowered last part of the name. Each branch checks its argument count, binds
// the arguments through Expr, types the result as the server does and writes the SQL. A name that
// no branch takes ends in 14216.
BoundExpr Binder::Function(const tsql::Expr& e, const Scope& scope) {
  const String name = Lower(e.name.back());
  const auto argc = e.args.size();
  // Binds argument i afresh at each call, so a branch that calls arg(i) twice binds it twice.
  auto arg = [&](std::size_t i) { return Expr(*e.args[i], scope); };
  // Error 174 names the bound that was missed. With too few arguments it reports the low bound and
  // with too many the high one: substring with 2 arguments gives "requires 3 arguments".
  auto need = [&](std::size_t low, std::size_t high) {
    if (argc < low || argc > high)
      Fail(174, e.line, "The function '" + name + "' requires " + std::to_string(argc < low ? low : high) + " arguments.",
           false, 15);
  };
  BoundExpr b;
  // Aggregates.
  if (name == "count" || name == "sum" || name == "avg" || name == "min" || name == "max") {
    b.aggregate = true;
    // Only count takes *, and sum(*) or max(*) is syntax error 102; count(*) is an int and never
    // NULL.
    if (e.star) {
      if (name != "count") Fail(102, e.line, "Incorrect syntax near '*'.", false, 15);
      b.sql = "count(*)";
      b.type = MakeType(tc::tcInt);
      b.nullable = false;
      return b;
    }
    need(1, 1);
    BoundExpr a = arg(0);
    const String distinct = e.distinct ? "DISTINCT " : "";
    // count of an expression, with DISTINCT when given, is an int and is never NULL.
    if (name == "count") {
      b.sql = "count(" + distinct + a.sql + ")";
      b.type = MakeType(tc::tcInt);
      b.nullable = false;
      return b;
    }
    // sum and avg need a numeric argument; min and max take any type and keep it.
    if ((name == "sum" || name == "avg") && !a.type.IsNumber())
      Fail(409, e.line, "The " + name + " operation cannot take a " + Lower(tc::TypeName(a.type.code)) + " datatype as an argument.");
    b.type = (name == "sum" || name == "avg") && a.type.IsInteger() ? MakeType(tc::tcInt) : a.type;
    b.sql = name + "(" + distinct + a.sql + ")";
    // Exact arguments are added up as keys by tsql_sum or tsql_avg, and tsql_fit checks the total
    // against the result type's code, precision and scale. For example, sum over numeric(10,2) is
    // typed numeric(38,2), and the argument's code is kept.
    if ((name == "sum" || name == "avg") && FormOf(a.type) == NumberForm::Exact) {
      // Added up exactly as keys; the result is money, or numeric of 38
      // digits at the argument's scale, with the overflow check of its type.
      b.type = a.type.IsMoney() ? MakeType(tc::tcMoney) : MakeType(a.type.code, 0, 38, a.type.scale);
      b.sql = "tsql_fit(tsql_" + name + "(" + distinct + a.sql + "), " + std::to_string(b.type.code) + ", " +
              std::to_string(b.type.precision) + ", " + std::to_string(b.type.scale) + ")";
    }
    // SQLite's avg yields a REAL, so the average of integers is cast back, which cuts toward zero:
    // the avg of 1 and 2 is 1.5, which becomes 1.
    if (name == "avg" && a.type.IsInteger()) b.sql = "CAST(" + b.sql + " AS INTEGER)";
    return b;
  }
  if (name == "isnull") {
    need(2, 2);
    BoundExpr a = arg(0), c = arg(1);
    // The result takes the first argument's type unless that argument is the NULL literal. The
    // second argument is then converted to that type implicitly, and nullability follows the
    // second argument.
    b.type = a.isNull ? c.type : a.type;
    b.sql = "coalesce(" + a.sql + ", " + (a.isNull ? c.sql : Conv(c, b.type, e.line, false)) + ")";
    b.nullable = c.nullable;
    b.aggregate = a.aggregate || c.aggregate;
    return b;
  }
  if (name == "getdate") {
    need(0, 0);
    b.sql = "tsql_getdate()";
    b.type = MakeType(tc::tcDateTime);
    b.nullable = false;
    return b;
  }
  if (name == "upper" || name == "lower" || name == "ltrim" || name == "rtrim" || name == "reverse") {
    need(1, 1);
    BoundExpr a = arg(0);
    // The result is varchar of the input's length, or of 255 when the input is not a string. ltrim
    // and rtrim are given ' ' as the set, and reverse goes to tsql_reverse.
    b.type = a.type.IsString() ? MakeType(tc::tcVarChar, a.type.length) : MakeType(tc::tcVarChar, 255);
    const String fn = name == "ltrim" ? "ltrim" : name == "rtrim" ? "rtrim" : name == "reverse" ? "tsql_reverse" : name;
    b.sql = fn + "(" + a.sql + (name == "ltrim" || name == "rtrim" ? ", ' ')" : ")");
    b.aggregate = a.aggregate;
    return b;
  }
  if (name == "len" || name == "char_length" || name == "datalength") {
    need(1, 1);
    BoundExpr a = arg(0);
    // For datalength, text and numbers are measured as bytes through a BLOB cast. len and
    // char_length use length() on the value as it is.
    b.sql = name == "datalength" ? "length(CAST(" + a.sql + " AS BLOB))" : "length(" + a.sql + ")";
    // char and exact values report the declared length of their type, not their stored size, and
    // NULL stays NULL; a char(10) holding 'ab' gives 10.
    if (name == "datalength" && (a.type.code == tc::tcChar || FormOf(a.type) == NumberForm::Exact))
      b.sql = "(CASE WHEN " + a.sql + " IS NULL THEN NULL ELSE " + std::to_string(a.type.length) + " END)";
    b.type = MakeType(tc::tcInt);
    b.aggregate = a.aggregate;
    return b;
  }
  if (name == "substring") {
    need(3, 3);
    BoundExpr a = arg(0);
    b.sql = "substr(" + a.sql + ", " + arg(1).sql + ", " + arg(2).sql + ")";
    b.type = MakeType(a.type.IsBinary() ? tc::tcVarBinary : tc::tcVarChar, a.type.length);
    return b;
  }
  if (name == "right" || name == "left") {
    need(2, 2);
    BoundExpr a = arg(0), n = arg(1);
    b.sql = name == "left" ? "substr(" + a.sql + ", 1, " + n.sql + ")"
                           : "tsql_right(" + a.sql + ", " + n.sql + ")";
    b.type = MakeType(tc::tcVarChar, a.type.length);
    return b;
  }
  if (name == "replicate" || name == "space") {
    need(name == "space" ? 1 : 2, name == "space" ? 1 : 2);
    b.sql = name == "space" ? "tsql_replicate(' ', " + arg(0).sql + ")"
                            : "tsql_replicate(" + arg(0).sql + ", " + arg(1).sql + ")";
    b.type = MakeType(tc::tcVarChar, 16384);  // as long as tsql_replicate makes it
    return b;
  }
  if (name == "charindex") {
    need(2, 2);
    // The arguments are swapped, because charindex(pattern, text) is instr(text, pattern); both
    // are 1-based and give 0 when the pattern is not found.
    b.sql = "instr(" + arg(1).sql + ", " + arg(0).sql + ")";
    b.type = MakeType(tc::tcInt);
    return b;
  }
  if (name == "ascii") {
    need(1, 1);
    // SQLite's unicode() gives the code point of the first character.
    b.sql = "unicode(" + arg(0).sql + ")";
    b.type = MakeType(tc::tcInt);
    return b;
  }
  if (name == "char") {
    need(1, 1);
    b.sql = "char(" + arg(0).sql + ")";
    b.type = MakeType(tc::tcVarChar, 1);
    return b;
  }
  if (name == "abs" || name == "floor" || name == "ceiling" || name == "sign" || name == "round") {
    const bool round = name == "round";
    need(round ? 2 : 1, round ? 2 : 1);
    BoundExpr a = arg(0);
    b.type = name == "sign" ? MakeType(tc::tcInt) : a.type;
    b.aggregate = a.aggregate && !round;
    // An exact argument stays exact. The selector 0 to 4 tells tsql_exactfn which function to
    // apply, the type's code, precision and scale travel with it, and round appends its digits
    // argument.
    if (FormOf(a.type) == NumberForm::Exact) {
      // Kept exact, in the argument's type (sign gives an int).
      const int fn = name == "abs" ? 0 : name == "ceiling" ? 1 : name == "floor" ? 2 : name == "sign" ? 3 : 4;
      b.sql = "tsql_exactfn(" + std::to_string(fn) + ", " + a.sql + ", " + std::to_string(a.type.code) + ", " +
              std::to_string(a.type.precision) + ", " + std::to_string(a.type.scale) +
              (round ? ", " + arg(1).sql : String()) + ")";
      return b;
    }
    if (round) {
      b.sql = "round(" + a.sql + ", " + arg(1).sql + ")";
      // SQLite's round returns a REAL, so rounding an integer is cast back to INTEGER to keep the
      // int type.
      if (a.type.IsInteger()) b.sql = "CAST(" + b.sql + " AS INTEGER)";
      return b;
    }
    const String fn = name == "ceiling" ? "ceil" : name;
    b.sql = fn + "(" + a.sql + ")";
    // ceil and floor return REAL for integer input, so the result is cast back; sign is cast as
    // well because its type is int.
    if (a.type.IsInteger() && (name == "floor" || name == "ceiling")) b.sql = "CAST(" + b.sql + " AS INTEGER)";
    if (name == "sign") b.sql = "CAST(sign(" + a.sql + ") AS INTEGER)";
    return b;
  }
  if (name == "power" || name == "sqrt" || name == "exp" || name == "log" || name == "log10" ||
      name == "sin" || name == "cos" || name == "tan" || name == "pi") {
    const std::size_t n = name == "pi" ? 0 : name == "power" ? 2 : 1;
    need(n, n);
    String sql = name + "(";
    // Each argument is first put into REAL form (exact keys are converted), and the result is
    // float.
    for (std::size_t i = 0; i < n; ++i) sql += (i ? ", " : "") + InForm(arg(i), NumberForm::Approx, e.line);
    b.sql = sql + ")";
    b.type = MakeType(tc::tcFloat);
    // An integer base makes power an int: the float result is converted with an explicit
    // conversion, so power(2, 3) gives 8.0, then 8.
    if (name == "power" && arg(0).type.IsInteger()) {
      b.type = MakeType(tc::tcInt);
      BoundExpr raw;
      raw.sql = b.sql;
      raw.type = MakeType(tc::tcFloat);
      b.sql = Conv(raw, b.type, e.line, true);
    }
    return b;
  }
  if (name == "datediff" || name == "dateadd" || name == "datepart" || name == "datename") {
    need(name == "datepart" || name == "datename" ? 2 : 3, name == "datepart" || name == "datename" ? 2 : 3);
    const String part = DatePart(*e.args[0]);
    auto date = [&](std::size_t i) {
      BoundExpr d = arg(i);
      // A date argument that is not already datetime is converted to datetime implicitly.
      return d.type.IsDateTime() ? d.sql : Conv(d, MakeType(tc::tcDateTime), e.line, false);
    };
    // The number is an int; text converts as CONVERT would (249, 247).
    auto number = [&](std::size_t i) {
      BoundExpr n = arg(i);
      // An exact number goes in as a REAL. A NULL or any other number is passed as it is. Anything
      // else is converted to int, explicitly when it is text, so '5' converts as CONVERT would.
      if (FormOf(n.type) == NumberForm::Exact) return InForm(n, NumberForm::Approx, e.line);
      return n.isNull || n.type.IsNumber() ? n.sql : Conv(n, MakeType(tc::tcInt), e.line, n.type.IsString());
    };
    // The canonical part is bound as a text parameter before the date arguments are bound. Its ?n
    // is taken at once from FParams' size, so parameters added by the arguments later do not
    // change it.
    FParams.push_back(Value::OfText(part));
    const String partParam = "?" + std::to_string(FParams.size());
    if (name == "datediff") {
      b.sql = "tsql_datediff(" + partParam + ", " + date(1) + ", " + date(2) + ")";
      b.type = MakeType(tc::tcInt);
    } else if (name == "dateadd") {
      b.sql = "tsql_dateadd(" + partParam + ", " + number(1) + ", " + date(2) + ")";
      b.type = MakeType(tc::tcDateTime);
    } else {
      // datepart and datename share tsql_datepart; the last argument is 1 for datename, which
      // gives varchar(30), and 0 for datepart, which gives an int.
      b.sql = "tsql_datepart(" + partParam + ", " + date(1) + ", " + std::to_string(name == "datename") + ")";
      b.type = name == "datename" ? MakeType(tc::tcVarChar, 30) : MakeType(tc::tcInt);
    }
    return b;
  }
  if (name == "stuff") {
    need(4, 4);
    b.sql = "tsql_stuff(" + arg(0).sql + ", " + arg(1).sql + ", " + arg(2).sql + ", " + arg(3).sql + ")";
    b.type = MakeType(tc::tcVarChar, 16384);  // as long as tsql_stuff makes it
    return b;
  }
  if (name == "hextoint" || name == "inttohex") {
    need(1, 1);
    b.sql = "tsql_" + name + "(" + arg(0).sql + ")";
    b.type = name == "hextoint" ? MakeType(tc::tcInt) : MakeType(tc::tcVarChar, 8);
    return b;
  }
  if (name == "trim") {
    need(1, 1);
    BoundExpr a = arg(0);
    b.sql = "trim(" + a.sql + ", ' ')";
    b.type = a.type.IsString() ? MakeType(tc::tcVarChar, a.type.length) : MakeType(tc::tcVarChar, 255);
    b.aggregate = a.aggregate;
    return b;
  }
  if (name == "index_col") {
    need(3, 4);
    return IndexColumn(e, scope);
  }
  if (name == "object_id" && argc == 1) {
    // A name from a column is looked up row by row in sysobjects; a constant
    // one (which may name another database) once, below.
    BoundExpr a = arg(0);
    // A name that is neither the NULL literal nor a lone parameter comes from the row, so it
    // becomes a correlated subquery on sysobjects' SELECT. A constant name goes on to the
    // server-state lookup below.
    if (!a.isNull && !IsParamRef(a.sql)) {
      const auto objects = SystemTableHere("sysobjects", e.line);
      b.sql = "(SELECT \"id\" FROM (" + objects.source + ") WHERE \"name\" = " + a.sql + ")";
      b.type = MakeType(tc::tcInt);
      return b;
    }
  }
  {
    // Functions of the server's state take constants (literals, variables).
    static const struct { const char* name; std::size_t low, high; } counts[] = {
        {"db_id", 0, 1},     {"db_name", 0, 1},     {"host_id", 0, 0},  {"host_name", 0, 0},  {"show_role", 0, 0},
        {"suser_id", 0, 1},  {"suser_name", 0, 1},  {"user_id", 0, 1},  {"user_name", 0, 1},  {"object_id", 1, 1},
        {"object_name", 1, 2}, {"col_length", 2, 2}, {"col_name", 2, 3}};
    // The argument counts are checked only for the server-state functions listed; other names pass
    // here unchecked.
    for (const auto& c : counts)
      if (name == c.name) need(c.low, c.high);
    std::vector<Value> values;
    bool constant = true;
    // A NULL literal gives a null Value, and a lone ?n gives FParams[n-1] in plain form, so
    // db_name(?3) reads FParams[2]. Any other argument makes the call non-constant.
    for (std::size_t i = 0; i < argc; ++i) {
      BoundExpr a = arg(i);
      if (a.isNull) values.emplace_back();
      else if (!a.sql.empty() && a.sql[0] == '?' && a.sql.find_first_not_of("0123456789", 1) == String::npos)
        values.push_back(PlainConstant(FParams[std::stoul(a.sql.substr(1)) - 1], a.type));
      else constant = false;
    }
    TypeInfo type;
    Value result;
    // When the context knows the function, its result becomes a new parameter and is marked
    // nullable. An unknown name falls through to the functions below.
    if (constant && FContext.SystemFunction(name, values, type, result)) {
      BoundExpr r = Param(result, type, e.line);
      r.nullable = true;
      return r;
    }
    // A call with empty arguments only asks whether the name is a server-state function; if it is,
    // non-constant arguments fail with 40003.
    if (!constant && FContext.SystemFunction(name, {}, type, result))
      Fail(NotConstant, e.line, "The arguments of " + name + " must be constants or variables on this server.");
  }
  if (name == "str") {
    need(1, 3);
    // str defaults to a length of 10 and 0 decimals, and the number is passed as a REAL.
    b.sql = "tsql_str(" + InForm(arg(0), NumberForm::Approx, e.line) + ", " + (argc > 1 ? arg(1).sql : "10") + ", " + (argc > 2 ? arg(2).sql : "0") + ")";
    b.type = MakeType(tc::tcVarChar, 255);
    return b;
  }
  if (name == "nullif") {
    need(2, 2);
    BoundExpr a = arg(0);
    b.sql = "nullif(" + a.sql + ", " + arg(1).sql + ")";
    b.type = a.type;
    return b;
  }
  if (name == "coalesce") {
    // With no arguments, need(1, 1) raises 174; coalesce has no upper bound on its arguments.
    if (argc < 1) need(1, 1);
    String sql = "coalesce(";
    for (std::size_t i = 0; i < argc; ++i) {
      BoundExpr a = arg(i);
      if (i == 0 || b.isNull) b.type = a.type;
      sql += (i ? ", " : "") + a.sql;
    }
    b.sql = sql + ")";
    return b;
  }
  // A name that no branch or server-state lookup took fails here, with the name as the client
  // wrote it.
  Fail(14216, e.line, "Function '" + e.name.back() + "' not found. If this is a SQLJ function, use sp_help to check whether the object exists.");
}

}  // namespace server::binder
