// The syntax tree of one T-SQL batch, as the parser builds it and the binder
// reads it. Plain structs: each node owns its children through unique_ptr and
// carries the line (1-based, within the batch) where it begins. Names keep
// their spelling with the delimiters ([x], "x") removed; keywords and type
// names of the built-in types are lower-cased. Nothing here is resolved or
// typed: that is the binder's work.
//
// Relies on the platform String only.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "SysUtils.h"

namespace tsql {

struct SelectStmt;
struct Stmt;

using StmtList = std::vector<std::unique_ptr<Stmt>>;

// Byte offsets [begin, end) of a node's text within the batch.
struct SourceSpan {
  std::size_t begin = 0;
  std::size_t end = 0;
};

// A dot-separated name of one to four parts, as written: `t`, `owner.t`,
// `db.owner.t`, `db..t` (the middle part empty). The last part is the object.
struct ObjectName {
  std::vector<String> parts;
  int line = 0;

  bool Empty() const { return parts.empty(); }
  const String& Object() const { return parts.back(); }
  // The part `back` places before the object (1 = owner, 2 = database), or
  // the empty text when the name has no such part.
  String Qualifier(std::size_t back) const {
    return parts.size() > back ? parts[parts.size() - 1 - back] : String();
  }
};

// A datatype as written: `varchar(10)`, `numeric(10,2)`, `double precision`,
// or a user type name. Built-in names are lower-cased, user names kept.
struct DataType {
  String name;
  std::optional<int> length;  // length, or precision for numeric/decimal/float
  std::optional<int> scale;
  int line = 0;
};

enum class ExprKind {
  IntegerLiteral,  // text: the digits
  DecimalLiteral,  // text: as written, with its point
  FloatLiteral,    // text: as written, with its exponent
  StringLiteral,   // text: the value, quotes removed and doubled quotes undone
  BinaryLiteral,   // text: the hex digits after 0x, lower-cased
  NullLiteral,
  Column,          // name: 1 to 4 parts, the last the column
  Variable,        // text: "@name"
  GlobalVariable,  // text: "@@name", lower-cased
  Placeholder,     // placeholder: 1-based, numbered in order of appearance
  Unary,           // text: "-", "+", "~" or "not"; args: {operand}
  Binary,          // text: the operator ("*", "and", "<>", "*=", ...); args: {left, right}
  Like,            // args: {value, pattern[, escape]}; negated: NOT LIKE
  Between,         // args: {value, low, high}; negated: NOT BETWEEN
  InList,          // args: {value, item...}; negated: NOT IN
  InSubquery,      // args: {value}; query; negated: NOT IN
  IsNull,          // args: {value}; negated: IS NOT NULL
  Exists,          // query
  Subquery,        // query: a scalar subquery
  Case,            // operand (simple form) or null; args: when, then, when, then...; elseResult
  FunctionCall,    // name: the function's parts; args; distinct; star: count(*)
  Convert,         // type; args: {value[, style]}
  Cast,            // type; args: {value}
};

struct Expr {
  ExprKind kind = ExprKind::NullLiteral;
  int line = 0;
  String text;
  std::vector<String> name;
  std::vector<std::unique_ptr<Expr>> args;
  std::unique_ptr<SelectStmt> query;
  std::unique_ptr<Expr> operand;
  std::unique_ptr<Expr> elseResult;
  DataType type;
  bool negated = false;
  bool distinct = false;
  bool star = false;
  int placeholder = 0;

  Expr();
  ~Expr();
};

using ExprPtr = std::unique_ptr<Expr>;
using ExprList = std::vector<ExprPtr>;

// ---------------------------------------------------------------------------
// SELECT

struct SelectItem {
  enum Kind { Value, Star, Assign };
  Kind kind = Value;
  ExprPtr expr;                   // Value, Assign
  String alias;                   // Value: `alias = expr`, `expr [AS] alias`
  std::vector<String> qualifier;  // Star: `t.*` gives {"t"}; empty for `*`
  String variable;                // Assign: "@v" of `@v = expr`
  int line = 0;
};

enum class JoinType { Inner, Left, Right };

struct TableRef {
  enum Kind { Named, Derived, Join };
  Kind kind = Named;
  int line = 0;
  // Named
  ObjectName name;
  String alias;
  String index;  // the `(INDEX i)` hint
  bool holdlock = false;
  bool noholdlock = false;
  bool shared = false;
  // Derived (also uses alias)
  std::unique_ptr<SelectStmt> query;
  // Join
  JoinType join = JoinType::Inner;
  std::unique_ptr<TableRef> left;
  std::unique_ptr<TableRef> right;
  ExprPtr on;

  TableRef();
  ~TableRef();
};

using TableRefList = std::vector<std::unique_ptr<TableRef>>;

// One SELECT ... [FROM] [WHERE] [GROUP BY] [HAVING] of a query, before any
// UNION, ORDER BY or COMPUTE.
struct QuerySpec {
  int line = 0;
  bool distinct = false;
  ExprPtr top;
  std::vector<SelectItem> items;
  std::optional<ObjectName> into;
  TableRefList from;
  ExprPtr where;
  bool groupByAll = false;
  ExprList groupBy;
  ExprPtr having;
};

struct OrderItem {
  ExprPtr expr;  // a name, an expression, or an integer literal for a position
  bool descending = false;
};

struct ComputeClause {
  ExprList aggregates;  // FunctionCall nodes
  ExprList by;
  int line = 0;
};

struct UnionPart {
  bool all = false;
  std::unique_ptr<QuerySpec> query;
};

// ---------------------------------------------------------------------------
// Statements

enum class StmtKind {
  Select, Insert, Update, Delete, Truncate,
  CreateTable, CreateIndex, CreateView, CreateProcedure, CreateTrigger,
  CreateDefault, CreateRule, CreateDatabase, Drop, DropIndex, Use,
  Execute, Declare, DeclareCursor, SetVariable, SetOption, Print, Raiserror,
  If, While, Break, Continue, Block, Return, Goto, Label,
  Transaction, Cursor,
};

struct Stmt {
  const StmtKind kind;
  int line = 0;
  SourceSpan span;

  explicit Stmt(StmtKind k) : kind(k) {}
  virtual ~Stmt() = default;
};

struct SelectStmt : Stmt {
  std::unique_ptr<QuerySpec> query;
  std::vector<UnionPart> unions;
  std::vector<OrderItem> orderBy;
  std::vector<ComputeClause> compute;
  bool forUpdate = false;
  std::vector<String> forUpdateColumns;
  bool forReadOnly = false;
  std::optional<int> atIsolation;  // 0, 1 or 3

  SelectStmt() : Stmt(StmtKind::Select) {}
};

struct InsertStmt : Stmt {
  ObjectName table;
  std::vector<String> columns;
  ExprList values;                    // VALUES (...), or
  std::unique_ptr<SelectStmt> query;  // a SELECT

  InsertStmt() : Stmt(StmtKind::Insert) {}
};

struct SetClause {
  std::vector<String> column;  // 1 or more parts, the last the column
  ExprPtr value;
};

struct UpdateStmt : Stmt {
  ObjectName table;
  std::vector<SetClause> sets;
  TableRefList from;
  ExprPtr where;

  UpdateStmt() : Stmt(StmtKind::Update) {}
};

struct DeleteStmt : Stmt {
  ObjectName table;
  TableRefList from;
  ExprPtr where;

  DeleteStmt() : Stmt(StmtKind::Delete) {}
};

struct TruncateStmt : Stmt {
  ObjectName table;
  TruncateStmt() : Stmt(StmtKind::Truncate) {}
};

enum class Clustering { Unspecified, Clustered, Nonclustered };

struct Constraint {
  enum Kind { PrimaryKey, Unique, Check, ForeignKey };
  Kind kind = PrimaryKey;
  String name;                   // CONSTRAINT name, or empty
  Clustering clustering = Clustering::Unspecified;
  std::vector<String> columns;   // table form; the column itself when inline
  ExprPtr check;
  ObjectName refTable;
  std::vector<String> refColumns;
  int line = 0;
};

enum class Nullability { Unspecified, Null, NotNull };

struct ColumnDef {
  String name;
  DataType type;
  Nullability nullability = Nullability::Unspecified;
  bool identity = false;
  ExprPtr defaultValue;
  std::vector<Constraint> constraints;  // column-level ones
  int line = 0;
};

struct CreateTableStmt : Stmt {
  ObjectName table;
  std::vector<ColumnDef> columns;
  std::vector<Constraint> constraints;  // table-level ones

  CreateTableStmt() : Stmt(StmtKind::CreateTable) {}
};

struct IndexColumn {
  String name;
  bool descending = false;
};

struct CreateIndexStmt : Stmt {
  bool unique = false;
  Clustering clustering = Clustering::Unspecified;
  String name;
  ObjectName table;
  std::vector<IndexColumn> columns;

  CreateIndexStmt() : Stmt(StmtKind::CreateIndex) {}
};

struct CreateViewStmt : Stmt {
  ObjectName view;
  std::vector<String> columns;
  std::unique_ptr<SelectStmt> query;
  String text;  // the statement's source, CREATE to the end of the SELECT

  CreateViewStmt() : Stmt(StmtKind::CreateView) {}
};

struct ProcParam {
  String name;  // "@a"
  DataType type;
  ExprPtr defaultValue;
  bool output = false;
  int line = 0;
};

struct CreateProcedureStmt : Stmt {
  ObjectName procedure;
  std::vector<ProcParam> params;
  bool recompile = false;
  StmtList body;
  String text;  // the statement's source, CREATE to its last token (the batch's last)

  CreateProcedureStmt() : Stmt(StmtKind::CreateProcedure) {}
};

struct CreateTriggerStmt : Stmt {
  ObjectName trigger;
  ObjectName table;
  bool onInsert = false;
  bool onUpdate = false;
  bool onDelete = false;
  StmtList body;
  String text;  // CREATE to its last token (the batch's last)

  CreateTriggerStmt() : Stmt(StmtKind::CreateTrigger) {}
};

// CREATE DEFAULT name AS expr, and CREATE RULE name AS condition.
struct CreateDefaultStmt : Stmt {
  ObjectName object;
  ExprPtr value;
  String text;

  explicit CreateDefaultStmt(StmtKind k) : Stmt(k) {}
};

struct CreateDatabaseStmt : Stmt {
  String database;
  CreateDatabaseStmt() : Stmt(StmtKind::CreateDatabase) {}
};

// DROP TABLE | VIEW | PROCEDURE | TRIGGER | DEFAULT | RULE | DATABASE names.
struct DropStmt : Stmt {
  enum What { Table, View, Procedure, Trigger, Default, Rule, Database };
  What what = Table;
  std::vector<ObjectName> names;

  DropStmt() : Stmt(StmtKind::Drop) {}
};

struct DropIndexStmt : Stmt {
  struct Target {
    ObjectName table;
    String index;
  };
  std::vector<Target> indexes;  // DROP INDEX t.i [, t2.i2]

  DropIndexStmt() : Stmt(StmtKind::DropIndex) {}
};

struct UseStmt : Stmt {
  String database;
  UseStmt() : Stmt(StmtKind::Use) {}
};

struct ExecArg {
  String name;  // "@p" of `@p = value`, or empty
  ExprPtr value;  // a bare word is kept as a StringLiteral
  bool output = false;
};

struct ExecuteStmt : Stmt {
  String statusVariable;  // "@s" of `EXEC @s = proc`, or empty
  ObjectName procedure;
  std::vector<ExecArg> args;

  ExecuteStmt() : Stmt(StmtKind::Execute) {}
};

struct VariableDecl {
  String name;  // "@v"
  DataType type;
  int line = 0;
};

struct DeclareStmt : Stmt {
  std::vector<VariableDecl> variables;
  DeclareStmt() : Stmt(StmtKind::Declare) {}
};

struct DeclareCursorStmt : Stmt {
  String cursor;
  std::unique_ptr<SelectStmt> query;  // carries FOR UPDATE / FOR READ ONLY

  DeclareCursorStmt() : Stmt(StmtKind::DeclareCursor) {}
};

struct SetVariableStmt : Stmt {
  String variable;
  ExprPtr value;
  SetVariableStmt() : Stmt(StmtKind::SetVariable) {}
};

// SET option ON | OFF | value. `option` is lower-cased, its words joined by
// one blank ("transaction isolation level", "statistics io", "statistics
// time", "arithabort numeric_truncation"; `arithabort arith_overflow` and
// `arithignore arith_overflow` are "arithabort" and "arithignore");
// `target` is the table of `identity_insert`. The isolation level's words
// become its number.
struct SetOptionStmt : Stmt {
  enum ValueKind { On, Off, Value };
  String option;
  ObjectName target;
  ValueKind valueKind = On;
  ExprPtr value;

  SetOptionStmt() : Stmt(StmtKind::SetOption) {}
};

struct PrintStmt : Stmt {
  ExprPtr format;
  ExprList args;
  PrintStmt() : Stmt(StmtKind::Print) {}
};

// RAISERROR n ['text' | @v] [, args] and RAISERROR (msg, severity, state [, args]).
struct RaiserrorStmt : Stmt {
  bool parenthesized = false;
  ExprPtr number;    // first form
  ExprPtr message;   // either form; in the second it is the first argument
  ExprPtr severity;  // second form
  ExprPtr state;     // second form
  ExprList args;

  RaiserrorStmt() : Stmt(StmtKind::Raiserror) {}
};

struct IfStmt : Stmt {
  ExprPtr condition;
  std::unique_ptr<Stmt> then;
  std::unique_ptr<Stmt> otherwise;
  IfStmt() : Stmt(StmtKind::If) {}
};

struct WhileStmt : Stmt {
  ExprPtr condition;
  std::unique_ptr<Stmt> body;
  WhileStmt() : Stmt(StmtKind::While) {}
};

struct BlockStmt : Stmt {
  StmtList statements;
  BlockStmt() : Stmt(StmtKind::Block) {}
};

struct ReturnStmt : Stmt {
  ExprPtr value;
  ReturnStmt() : Stmt(StmtKind::Return) {}
};

// BREAK and CONTINUE carry nothing but their kind.
struct SimpleStmt : Stmt {
  explicit SimpleStmt(StmtKind k) : Stmt(k) {}
};

// GOTO label, and the `label:` it jumps to.
struct LabelStmt : Stmt {
  String label;
  explicit LabelStmt(StmtKind k) : Stmt(k) {}
};

struct TransactionStmt : Stmt {
  enum Action { Begin, Commit, Rollback, Save };
  Action action = Begin;
  String name;
  TransactionStmt() : Stmt(StmtKind::Transaction) {}
};

struct CursorStmt : Stmt {
  enum Action { Open, Fetch, Close, Deallocate };
  Action action = Open;
  String cursor;
  std::vector<String> into;  // FETCH c INTO @a, @b

  CursorStmt() : Stmt(StmtKind::Cursor) {}
};

// A parsed batch: its statements in order and how many `?` it holds.
struct Batch {
  StmtList statements;
  int placeholderCount = 0;
};

}  // namespace tsql
