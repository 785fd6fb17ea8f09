// The binder: turns a statement's syntax tree into SQLite SQL. Every name is
// resolved against the catalogue (through the executor's BindContext), every
// expression gets its server datatype, and every literal and variable
// becomes a bound parameter, so no text a client sent is ever pasted into
// the SQL. Where the server's semantics differ from SQLite's the binder
// writes calls of the functions the executor registers on the connection:
// tsql_conv (conversion to a declared type), tsql_like, tsql_getdate,
// tsql_datediff, tsql_dateadd, tsql_datepart, tsql_timestamp, tsql_key
// (an index's n-th key column, for index_col).
//
// A system table is read as the derived table of its SELECT (SystemTables.h);
// a view as the derived table of its stored SELECT, bound again at each use.
//
// A name or type fault is thrown as a BindError carrying the server's
// message; whether it ends the batch is the executor's rule.
//
// Relies on the parser's tree, the catalogue and SQLite's SQL dialect.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "catalog/Catalog.h"
#include "parser/Ast.h"

namespace server::binder {

using catalog::TableInfo;
using catalog::TypeInfo;
using catalog::Value;

struct BindError {
  int number = 0;
  int severity = 16;
  int line = 0;
  String text;
  bool unknownObject = false;  // 208 and 207: the statement fails and the batch ends
};

// What the binder needs from the connection that runs the statement.
class BindContext {
 public:
  virtual ~BindContext() = default;
  // The table a name reaches, or nothing; the database part of the name is
  // attached as needed. An unknown database throws BindError.
  virtual std::optional<TableInfo> FindTable(const tsql::ObjectName& name) = 0;
  // A local variable's type and value, or nullptr.
  virtual const std::pair<TypeInfo, Value>* FindVariable(const String& name) = 0;
  // The value given for the n-th `?` of the batch (1-based), or nullptr.
  virtual const std::pair<TypeInfo, Value>* FindPlaceholder(int n) = 0;
  // A global variable ("@@rowcount") as a value and type; false if unknown.
  virtual bool GlobalVariable(const String& name, TypeInfo& type, Value& value) = 0;
  // A built-in function that reads the server's state (db_id, db_name,
  // object_id, col_length, suser_name, host_name, ...) applied to constant
  // arguments in their stored form; false if `name` is none of them.
  virtual bool SystemFunction(const String& name, const std::vector<Value>& args, TypeInfo& type, Value& result) = 0;
  // `set ansinull`: on, `x = NULL` is unknown; off (the server's default),
  // it is `x IS NULL`.
  virtual bool AnsiNull() const { return false; }
  // `set string_rtruncation` (and not `truncignore`): a character or binary
  // value longer than the column it is stored in fails with 8152 rather
  // than being cut.
  virtual bool StringTruncationFails() const { return false; }
  // Makes names without a database part resolve in `schema` (empty: the
  // current database again) and gives the setting it replaces; a view's
  // SELECT reads the tables of the view's own database.
  virtual String ScopeNames(const String&) { return String(); }
};

// A column of a bound query's result.
struct ResultColumn {
  String name;
  TypeInfo type;
  bool nullable = true;
  bool identity = false;
};

struct BoundExpr {
  String sql;
  TypeInfo type;
  bool nullable = true;
  bool isNull = false;      // the NULL literal
  bool nullValue = false;   // a variable that holds NULL
  bool aggregate = false;
  String name;              // a column reference's name
  bool identity = false;
};

// A query the executor runs: its SQL, its parameters in order (?1, ?2, ...)
// and its result columns (the SQL's columns are named c1, c2, ...).
struct BoundQuery {
  String sql;
  std::vector<Value> params;  // Null, Int, Float, Text or Binary
  std::vector<ResultColumn> columns;
  std::vector<String> assignTo;  // SELECT @v = ...: one variable per column
};

// The forms numbers take in SQLite: INTEGER for the integer types, exact
// keys for money and numeric (catalog/Exact.h), REAL for float and real.
// Two numbers of different forms meet in one: an integer and an exact
// value as keys, an exact value and a float as REALs.
enum class NumberForm { None, Integer, Exact, Approx };
NumberForm FormOf(const TypeInfo& type);
NumberForm CommonForm(NumberForm a, NumberForm b);

// The binder of one statement. Parameters accumulate across its calls.
class Binder {
 public:
  explicit Binder(BindContext& context) : FContext(context) {}

  BoundQuery Select(const tsql::SelectStmt& select);
  // INSERT; the table's catalogue entry is given by the caller's lookup.
  BoundQuery Insert(const tsql::InsertStmt& insert, const TableInfo& table);
  // `rowLimit` (from `set rowcount`) stops after that many rows; 0 for all.
  BoundQuery Update(const tsql::UpdateStmt& update, const TableInfo& table, int rowLimit = 0);
  BoundQuery Delete(const tsql::DeleteStmt& del, const TableInfo& table, int rowLimit = 0);
  // A scalar expression with no table in scope (SET @v =, IF, PRINT, ...):
  // the SQL of `SELECT <expr>`.
  BoundQuery Scalar(const tsql::Expr& expr);
  // `SELECT tsql_conv(expr, ...)` converting to `type`, for assignments;
  // `explicitConversion` allows what only CONVERT allows.
  BoundQuery ScalarAs(const tsql::Expr& expr, const TypeInfo& type, int line, bool explicitConversion = false);

 private:
  struct SourceColumn {
    String name;
    String sql;  // the reference: "alias"."col"
    TypeInfo type;
    bool nullable = true;
    bool identity = false;
  };
  struct Source {
    String alias;  // the name a qualifier must match
    String tableName;
    std::vector<SourceColumn> columns;
    std::vector<String> storedOrder;  // references of a system table's stored-order columns
  };
  struct Scope {
    std::vector<Source> sources;
    const Scope* outer = nullptr;
  };

  BoundExpr Expr(const tsql::Expr& e, const Scope& scope);
  BoundExpr Column(const tsql::Expr& e, const Scope& scope);
  BoundExpr Binary(const tsql::Expr& e, const Scope& scope);
  BoundExpr Function(const tsql::Expr& e, const Scope& scope);
  BoundExpr Param(const Value& v, const TypeInfo& type, int line);
  String Query(const tsql::SelectStmt& s, const Scope* outer, std::vector<ResultColumn>& columns,
               std::vector<String>* assignTo);
  String UnitedArms(const tsql::SelectStmt& s, std::vector<String>& arms,
                    const std::vector<std::vector<TypeInfo>>& armTypes, std::vector<ResultColumn>& columns);
  String QueryBlock(const tsql::QuerySpec& q, const Scope* outer, std::vector<ResultColumn>& columns,
              std::vector<String>* assignTo, Scope& scope);
  String From(const tsql::TableRef& ref, Scope& scope, int& counter);
  String Conv(const BoundExpr& from, const TypeInfo& to, int line, bool explicitConversion);
  // `e`'s SQL in the SQLite form `form`, converted when it is in another.
  String InForm(const BoundExpr& e, NumberForm form, int line);
  // An operator whose result is money or numeric, exact (tsql_arith).
  String ExactArith(int op, const BoundExpr& l, const BoundExpr& r, const TypeInfo& type);
  // The conversion of a value an INSERT or UPDATE stores in a column of `to`.
  String Store(const BoundExpr& from, const TypeInfo& to, int line);
  String Condition(const tsql::Expr& e, const Scope& scope);
  String ViewQuery(const TableInfo& view, int line, Source& source, const String& sqlAlias);
  BoundExpr IndexColumn(const tsql::Expr& e, const Scope& scope);
  // A system table of the current database.
  TableInfo SystemTableHere(const String& name, int line);

  BindContext& FContext;
  std::vector<Value> FParams;
  int FAliasCounter = 0;
  int FViewDepth = 0;
};

// An object name given as text ("db..t", "dbo.t", "#t") split into its
// parts, each trimmed.
tsql::ObjectName ObjectNameFromText(const String& text, int line = 0);

// The result type of mixing two numeric types, by the server's precedence.
TypeInfo NumericResult(const TypeInfo& a, const TypeInfo& b);
// True when a value of `from` may be put into `to` without CONVERT.
bool ImplicitlyConvertible(const TypeInfo& from, const TypeInfo& to);

}  // namespace server::binder
