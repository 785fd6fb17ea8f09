// The canonical S-expression text of a syntax tree. Each node prints as
// "(head child ...)"; leaves print bare: numbers as written, strings in
// single quotes (a quote doubled; backslash, line feed, carriage return and
// tab as \\, \n, \r, \t so that a statement stays on one line), names with
// their parts joined by dots, a part that is not a plain identifier in
// brackets. Placeholders print as ?1, ?2...
#include "parser/Printer.h"

#include <cctype>

#include "parser/Lexer.h"

namespace tsql {

namespace {

// Decides whether a name part can print without brackets. The first byte must be a letter,
// underscore, # or @; each later byte may also be a digit or $. Any byte of 0x80 or above passes,
// so multibyte UTF-8 names stay bare. The part must also not be a reserved word. For example,
// "my_tab" passes, while "1abc", "my table" and "order" fail. An empty string fails as well.
bool IsPlainName(const String& s) {
  if (s.empty()) return false;
  auto c0 = static_cast<unsigned char>(s[0]);
  // Each byte is cast to unsigned char before the <cctype> call, because passing a negative char
  // value to those functions is undefined.
  if (!(std::isalpha(c0) || c0 == '_' || c0 == '#' || c0 == '@' || c0 >= 0x80)) return false;
  // The loop checks the first byte again. That is harmless, because the set of allowed later bytes
  // contains every allowed first byte.
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    if (!(std::isalnum(c) || c == '_' || c == '#' || c == '$' || c == '@' || c >= 0x80)) return false;
  }
  // The reserved-word check is made on a lowercased copy, so "SELECT", "Select" and "select" all
  // reach IsReservedWord as "select" and all end up bracketed.
  String lower(s);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return !IsReservedWord(lower);
}

// An empty part is returned as is, not as "[]". Any other part that is not plain is wrapped in
// brackets, with each ] inside doubled so that the closing bracket stays unambiguous. For example,
// a]b prints as [a]]b].
String NamePart(const String& s) {
  if (IsPlainName(s) || s.empty()) return s;
  String out = "[";
  for (char c : s) {
    out += c;
    if (c == ']') out += ']';
  }
  return out + "]";
}

// Each part is bracketed on its own, so {"dbo", "my table"} prints as dbo.[my table]. An empty
// middle part stays empty, so {"db", "", "t"} prints as db..t.
String Name(const std::vector<String>& parts) {
  String out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '.';
    out += NamePart(parts[i]);
  }
  return out;
}

// Function names print as written: a reserved word such as count or right
// is a function name here, never a delimited one.
String FunctionName(const std::vector<String>& parts) {
  String out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '.';
    out += parts[i];
  }
  return out;
}

// Doubling the quote keeps the literal delimited, and the escapes keep line breaks and tabs out of
// the output. For example, it's becomes 'it''s', and a real line feed becomes the two characters
// \n. Any other byte is copied unchanged.
String Quote(const String& s) {
  String out = "'";
  for (char c : s) {
    switch (c) {
      case '\'': out += "''"; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: out += c;
    }
  }
  return out + "'";
}

String Type(const DataType& t) {
  // "double precision" is the one type name that is exempted from bracketing. Without the
  // exemption, its space would make it non-plain, and it would print as [double precision].
  String out = t.name == "double precision" ? t.name : NamePart(t.name);
  // The scale is printed only inside a length, so numeric with length 10 and scale 2 prints as
  // numeric(10,2), and a type with no length prints bare.
  if (t.length) {
    out += "(" + std::to_string(*t.length);
    if (t.scale) out += "," + std::to_string(*t.scale);
    out += ")";
  }
  return out;
}

// The text carries its own leading space, so callers can append it directly. Unspecified adds
// nothing at all.
String ClusteringText(Clustering c) {
  switch (c) {
    case Clustering::Clustered: return " clustered";
    case Clustering::Nonclustered: return " nonclustered";
    case Clustering::Unspecified: break;
  }
  return "";
}

// Accumulates the whole text in out. Every Write method appends one parenthesised form or one bare
// leaf, and the recursion follows the tree's shape, so its depth follows the tree's height.
class Printer {
 public:
  String out;

  void WriteExpr(const Expr& e) {
    switch (e.kind) {
      case ExprKind::IntegerLiteral:
      case ExprKind::DecimalLiteral:
      case ExprKind::FloatLiteral:
      case ExprKind::Variable:
      case ExprKind::GlobalVariable:
        out += e.text;
        return;
      case ExprKind::StringLiteral: out += Quote(e.text); return;
      // e.text holds only the hex digits, and the 0x prefix is added back here.
      case ExprKind::BinaryLiteral: out += "0x" + e.text; return;
      case ExprKind::NullLiteral: out += "null"; return;
      case ExprKind::Column: out += Name(e.name); return;
      // The placeholder's number is printed after a question mark, so placeholder 3 prints as ?3.
      case ExprKind::Placeholder: out += "?" + std::to_string(e.placeholder); return;
      case ExprKind::Unary: {
        // Unary minus and plus get word heads so that they cannot be confused with the binary
        // nodes of the same text. For example, -x prints as (neg x), but a-b prints as (- a b).
        // Any other unary operator text is used as its own head.
        const char* head = e.text == "-" ? "neg" : e.text == "+" ? "pos" : e.text.c_str();
        return Node(head, e.args);
      }
      case ExprKind::Binary: return Node(e.text.c_str(), e.args);
      case ExprKind::Like: return Node(e.negated ? "not-like" : "like", e.args);
      case ExprKind::Between: return Node(e.negated ? "not-between" : "between", e.args);
      // args[0] is the tested value and the rest are the listed items, so x in (1, 2) prints as
      // (in x (list 1 2)).
      case ExprKind::InList:
        out += e.negated ? "(not-in " : "(in ";
        WriteExpr(*e.args[0]);
        out += " (list";
        for (std::size_t i = 1; i < e.args.size(); ++i) Child(*e.args[i]);
        out += "))";
        return;
      // The tested value is args[0], and the subquery is held in e.query, not in args. WriteSelect
      // supplies the subquery's own (select ...) form.
      case ExprKind::InSubquery:
        out += e.negated ? "(not-in " : "(in ";
        WriteExpr(*e.args[0]);
        out += " ";
        WriteSelect(*e.query);
        out += ")";
        return;
      case ExprKind::IsNull: return Node(e.negated ? "is-not-null" : "is-null", e.args);
      case ExprKind::Exists:
      case ExprKind::Subquery:
        out += e.kind == ExprKind::Exists ? "(exists " : "(subquery ";
        WriteSelect(*e.query);
        out += ")";
        return;
      case ExprKind::Case: return WriteCase(e);
      case ExprKind::FunctionCall:
        // A star or distinct marker comes before the arguments. For example, count(*) prints as
        // (call count *), and count(distinct x) prints as (call count distinct x).
        out += "(call " + FunctionName(e.name);
        if (e.star) out += " *";
        if (e.distinct) out += " distinct";
        for (const auto& a : e.args) Child(*a);
        out += ")";
        return;
      // Convert puts the type first and cast puts it last, each following its source order.
      // convert(int, x) prints as (convert int x), and cast(x as int) prints as (cast x int).
      case ExprKind::Convert:
        out += "(convert " + Type(e.type);
        for (const auto& a : e.args) Child(*a);
        out += ")";
        return;
      case ExprKind::Cast:
        out += "(cast ";
        WriteExpr(*e.args[0]);
        out += " " + Type(e.type) + ")";
        return;
    }
  }

  // Every child is preceded by exactly one space, so the output reads head, space, child, space,
  // child.
  void Child(const Expr& e) {
    out += " ";
    WriteExpr(e);
  }

  void Node(const char* head, const ExprList& args) {
    out += "(";
    out += head;
    for (const auto& a : args) Child(*a);
    out += ")";
  }

  // The when and then expressions are stored flat in args as pairs. The i + 1 < size test avoids
  // unsigned underflow when args is empty. For example, case x when 1 then 'a' else 'b' end prints
  // as (case x (when 1 'a') (else 'b')).
  void WriteCase(const Expr& e) {
    out += "(case";
    if (e.operand) Child(*e.operand);
    for (std::size_t i = 0; i + 1 < e.args.size(); i += 2) {
      out += " (when ";
      WriteExpr(*e.args[i]);
      Child(*e.args[i + 1]);
      out += ")";
    }
    if (e.elseResult) {
      out += " (else ";
      WriteExpr(*e.elseResult);
      out += ")";
    }
    out += ")";
  }

  // An empty list prints nothing, not an empty "(values)", so optional clauses simply vanish from
  // the text.
  void List(const char* head, const ExprList& list) {
    if (list.empty()) return;
    out += " (";
    out += head;
    for (const auto& e : list) Child(*e);
    out += ")";
  }

  void Names(const char* head, const std::vector<String>& names) {
    if (names.empty()) return;
    out += " (";
    out += head;
    for (const auto& n : names) out += " " + NamePart(n);
    out += ")";
  }

  // ---------------------------------------------------------------------------

  void Item(const SelectItem& item) {
    // A star keeps its qualifier, as in t.*. An assignment prints its variable as written, with no
    // bracketing. A value with an alias prints as (as expr alias), and one without an alias prints
    // bare.
    switch (item.kind) {
      case SelectItem::Star:
        out += item.qualifier.empty() ? "*" : Name(item.qualifier) + ".*";
        return;
      case SelectItem::Assign:
        out += "(set " + item.variable + " ";
        WriteExpr(*item.expr);
        out += ")";
        return;
      case SelectItem::Value:
        if (item.alias.empty()) return WriteExpr(*item.expr);
        out += "(as ";
        WriteExpr(*item.expr);
        out += " " + NamePart(item.alias) + ")";
        return;
    }
  }

  void WriteTable(const TableRef& t) {
    switch (t.kind) {
      case TableRef::Named: {
        // A named table with no alias, no index and no lock hints prints as its bare name, which
        // keeps simple FROM lists short. Anything else gets a (table ...) form.
        bool plain = t.alias.empty() && t.index.empty() && !t.holdlock && !t.noholdlock && !t.shared;
        if (plain) {
          out += Name(t.name.parts);
          return;
        }
        out += "(table " + Name(t.name.parts);
        if (!t.alias.empty()) out += " (alias " + NamePart(t.alias) + ")";
        if (!t.index.empty()) {
          // An index hint made only of digits is an index number and prints bare. Otherwise the
          // hint is a name that may need brackets. The !empty test above matters here, because
          // find_first_not_of on an empty string also returns npos.
          bool number = t.index.find_first_not_of("0123456789") == String::npos;
          out += " (index " + (number ? t.index : NamePart(t.index)) + ")";
        }
        if (t.holdlock) out += " holdlock";
        if (t.noholdlock) out += " noholdlock";
        if (t.shared) out += " shared";
        out += ")";
        return;
      }
      case TableRef::Derived:
        out += "(derived ";
        WriteSelect(*t.query);
        out += " (alias " + NamePart(t.alias) + "))";
        return;
      case TableRef::Join:
        // Inner and Left are checked explicitly, and any other join type prints as right-join.
        out += t.join == JoinType::Inner ? "(inner-join " : t.join == JoinType::Left ? "(left-join " : "(right-join ";
        WriteTable(*t.left);
        out += " ";
        WriteTable(*t.right);
        Child(*t.on);
        out += ")";
        return;
    }
  }

  void From(const TableRefList& from) {
    if (from.empty()) return;
    out += " (from";
    for (const auto& t : from) {
      out += " ";
      WriteTable(*t);
    }
    out += ")";
  }

  void Where(const ExprPtr& where) {
    if (!where) return;
    out += " (where ";
    WriteExpr(*where);
    out += ")";
  }

  // The select form is deliberately left open, with no closing parenthesis. This lets WriteSelect
  // append unions, order-by, compute and the for clauses inside the same form, and WriteSelect
  // closes it at the end.
  void WriteQuery(const QuerySpec& q) {
    out += "(select";
    if (q.distinct) out += " distinct";
    if (q.top) {
      out += " (top ";
      WriteExpr(*q.top);
      out += ")";
    }
    out += " (items";
    for (const auto& item : q.items) {
      out += " ";
      Item(item);
    }
    out += ")";
    if (q.into) out += " (into " + Name(q.into->parts) + ")";
    From(q.from);
    Where(q.where);
    // The group-by form is opened by either ALL or a non-empty list, followed by any listed
    // expressions. It is closed only under the same condition that opened it.
    if (q.groupByAll) out += " (group-by-all";
    else if (!q.groupBy.empty()) out += " (group-by";
    for (const auto& g : q.groupBy) Child(*g);
    if (q.groupByAll || !q.groupBy.empty()) out += ")";
    if (q.having) {
      out += " (having ";
      WriteExpr(*q.having);
      out += ")";
    }
  }

  void WriteSelect(const SelectStmt& s) {
    WriteQuery(*s.query);
    for (const auto& u : s.unions) {
      // WriteQuery opens a nested select that it leaves open, so the "))" closes both that select
      // and the union form. For example, select a union all select b prints as (select (items a)
      // (union-all (select (items b)))).
      out += u.all ? " (union-all " : " (union ";
      WriteQuery(*u.query);
      out += "))";
    }
    if (!s.orderBy.empty()) {
      out += " (order-by";
      for (const auto& o : s.orderBy) {
        out += o.descending ? " (desc " : " (asc ";
        WriteExpr(*o.expr);
        out += ")";
      }
      out += ")";
    }
    // Each compute clause gets its own form, with its aggregates first and then an optional (by
    // ...) list.
    for (const auto& c : s.compute) {
      out += " (compute";
      for (const auto& a : c.aggregates) Child(*a);
      List("by", c.by);
      out += ")";
    }
    if (s.forUpdate) {
      out += " (for-update";
      for (const auto& c : s.forUpdateColumns) out += " " + NamePart(c);
      out += ")";
    }
    if (s.forReadOnly) out += " (for-read-only)";
    if (s.atIsolation) out += " (at-isolation " + std::to_string(*s.atIsolation) + ")";
    // Closes the outer select form that WriteQuery opened.
    out += ")";
  }

  // ---------------------------------------------------------------------------

  void WriteConstraint(const Constraint& k) {
    // The heads are indexed by k.kind, so their order must match the order of Constraint's kinds.
    static const char* const kHeads[] = {"primary-key", "unique", "check", "foreign-key"};
    out += " (";
    out += kHeads[k.kind];
    if (!k.name.empty()) out += " (name " + NamePart(k.name) + ")";
    out += ClusteringText(k.clustering);
    Names("columns", k.columns);
    if (k.check) Child(*k.check);
    // Only a foreign key prints its referenced table and the referenced columns.
    if (k.kind == Constraint::ForeignKey) {
      out += " (references " + Name(k.refTable.parts);
      Names("columns", k.refColumns);
      out += ")";
    }
    out += ")";
  }

  void Body(const StmtList& body) {
    out += " (body";
    for (const auto& s : body) {
      out += " ";
      WriteStmt(*s);
    }
    out += ")";
  }

  // Each case casts to the statement struct that matches s.kind, so a node's kind must agree with
  // its actual type.
  void WriteStmt(const Stmt& s) {
    switch (s.kind) {
      case StmtKind::Select: return WriteSelect(static_cast<const SelectStmt&>(s));
      case StmtKind::Insert: {
        const auto& i = static_cast<const InsertStmt&>(s);
        out += "(insert " + Name(i.table.parts);
        Names("columns", i.columns);
        List("values", i.values);
        if (i.query) {
          out += " ";
          WriteSelect(*i.query);
        }
        out += ")";
        return;
      }
      case StmtKind::Update: {
        const auto& u = static_cast<const UpdateStmt&>(s);
        // Each assignment prints as (= column value) inside one (set ...) form. FROM and WHERE
        // follow only when they are present.
        out += "(update " + Name(u.table.parts) + " (set";
        for (const auto& c : u.sets) {
          out += " (= " + Name(c.column);
          Child(*c.value);
          out += ")";
        }
        out += ")";
        From(u.from);
        Where(u.where);
        out += ")";
        return;
      }
      case StmtKind::Delete: {
        const auto& d = static_cast<const DeleteStmt&>(s);
        out += "(delete " + Name(d.table.parts);
        From(d.from);
        Where(d.where);
        out += ")";
        return;
      }
      case StmtKind::Truncate:
        out += "(truncate " + Name(static_cast<const TruncateStmt&>(s).table.parts) + ")";
        return;
      case StmtKind::CreateTable: return WriteCreateTable(static_cast<const CreateTableStmt&>(s));
      case StmtKind::CreateIndex: {
        const auto& c = static_cast<const CreateIndexStmt&>(s);
        out += "(create-index";
        if (c.unique) out += " unique";
        out += ClusteringText(c.clustering);
        // For example, create unique index ix on t (a, b desc) prints as (create-index unique ix t
        // (columns a (desc b))).
        out += " " + NamePart(c.name) + " " + Name(c.table.parts) + " (columns";
        for (const auto& col : c.columns) {
          out += col.descending ? " (desc " + NamePart(col.name) + ")" : " " + NamePart(col.name);
        }
        out += "))";
        return;
      }
      case StmtKind::CreateView: {
        const auto& v = static_cast<const CreateViewStmt&>(s);
        out += "(create-view " + Name(v.view.parts);
        Names("columns", v.columns);
        out += " ";
        WriteSelect(*v.query);
        // The view's source text is printed quoted, after its tree. Quote's escapes keep it on one
        // line.
        out += " (text " + Quote(v.text) + "))";
        return;
      }
      case StmtKind::CreateProcedure: return WriteCreateProcedure(static_cast<const CreateProcedureStmt&>(s));
      case StmtKind::CreateTrigger: {
        const auto& t = static_cast<const CreateTriggerStmt&>(s);
        out += "(create-trigger " + Name(t.trigger.parts) + " " + Name(t.table.parts) + " (for";
        if (t.onInsert) out += " insert";
        if (t.onUpdate) out += " update";
        if (t.onDelete) out += " delete";
        out += ")";
        Body(t.body);
        out += " (text " + Quote(t.text) + "))";
        return;
      }
      case StmtKind::CreateDefault:
      case StmtKind::CreateRule: {
        // Rules and defaults are both read through CreateDefaultStmt, and only the head differs
        // between them.
        const auto& d = static_cast<const CreateDefaultStmt&>(s);
        out += s.kind == StmtKind::CreateRule ? "(create-rule " : "(create-default ";
        out += Name(d.object.parts);
        Child(*d.value);
        out += " (text " + Quote(d.text) + "))";
        return;
      }
      case StmtKind::CreateDatabase:
        out += "(create-database " + NamePart(static_cast<const CreateDatabaseStmt&>(s).database) + ")";
        return;
      case StmtKind::Drop: {
        // Indexed by d.what, so the order must match the order of DropStmt's kinds. Each dropped
        // name follows the head.
        static const char* const kHeads[] = {"drop-table", "drop-view", "drop-procedure",
                                             "drop-trigger", "drop-default", "drop-rule",
                                             "drop-database"};
        const auto& d = static_cast<const DropStmt&>(s);
        out += "(";
        out += kHeads[d.what];
        for (const auto& n : d.names) out += " " + Name(n.parts);
        out += ")";
        return;
      }
      case StmtKind::DropIndex: {
        out += "(drop-index";
        for (const auto& t : static_cast<const DropIndexStmt&>(s).indexes) {
          out += " (index " + Name(t.table.parts) + " " + NamePart(t.index) + ")";
        }
        out += ")";
        return;
      }
      case StmtKind::Use:
        out += "(use " + NamePart(static_cast<const UseStmt&>(s).database) + ")";
        return;
      case StmtKind::Execute: return WriteExecute(static_cast<const ExecuteStmt&>(s));
      case StmtKind::Declare: {
        out += "(declare";
        for (const auto& v : static_cast<const DeclareStmt&>(s).variables) {
          out += " (" + v.name + " " + Type(v.type) + ")";
        }
        out += ")";
        return;
      }
      case StmtKind::DeclareCursor: {
        const auto& c = static_cast<const DeclareCursorStmt&>(s);
        out += "(declare-cursor " + NamePart(c.cursor) + " ";
        WriteSelect(*c.query);
        out += ")";
        return;
      }
      case StmtKind::SetVariable: {
        const auto& v = static_cast<const SetVariableStmt&>(s);
        out += "(set " + v.variable;
        Child(*v.value);
        out += ")";
        return;
      }
      case StmtKind::SetOption: {
        const auto& o = static_cast<const SetOptionStmt&>(s);
        // The option name sits between single quotes as it is stored, without going through Quote.
        out += "(set-option '" + o.option + "'";
        if (!o.target.Empty()) out += " " + Name(o.target.parts);
        if (o.valueKind == SetOptionStmt::On) out += " on";
        if (o.valueKind == SetOptionStmt::Off) out += " off";
        if (o.value) Child(*o.value);
        out += ")";
        return;
      }
      case StmtKind::Print: {
        const auto& p = static_cast<const PrintStmt&>(s);
        out += "(print";
        Child(*p.format);
        for (const auto& a : p.args) Child(*a);
        out += ")";
        return;
      }
      case StmtKind::Raiserror: return WriteRaiserror(static_cast<const RaiserrorStmt&>(s));
      case StmtKind::If: {
        const auto& i = static_cast<const IfStmt&>(s);
        out += "(if";
        Child(*i.condition);
        out += " ";
        // The then branch is a single statement. A BEGIN...END branch prints as its own (begin
        // ...) form.
        WriteStmt(*i.then);
        if (i.otherwise) {
          out += " (else ";
          WriteStmt(*i.otherwise);
          out += ")";
        }
        out += ")";
        return;
      }
      case StmtKind::While: {
        const auto& w = static_cast<const WhileStmt&>(s);
        out += "(while";
        Child(*w.condition);
        out += " ";
        WriteStmt(*w.body);
        out += ")";
        return;
      }
      case StmtKind::Break: out += "(break)"; return;
      case StmtKind::Continue: out += "(continue)"; return;
      case StmtKind::Block: {
        out += "(begin";
        for (const auto& c : static_cast<const BlockStmt&>(s).statements) {
          out += " ";
          WriteStmt(*c);
        }
        out += ")";
        return;
      }
      case StmtKind::Return: {
        const auto& r = static_cast<const ReturnStmt&>(s);
        out += "(return";
        if (r.value) Child(*r.value);
        out += ")";
        return;
      }
      case StmtKind::Goto:
      case StmtKind::Label:
        out += s.kind == StmtKind::Goto ? "(goto " : "(label ";
        out += NamePart(static_cast<const LabelStmt&>(s).label) + ")";
        return;
      case StmtKind::Transaction: {
        // These heads include the opening parenthesis, and the optional transaction name follows
        // after a space.
        static const char* const kHeads[] = {"(begin-tran", "(commit-tran", "(rollback-tran",
                                             "(save-tran"};
        const auto& t = static_cast<const TransactionStmt&>(s);
        out += kHeads[t.action];
        if (!t.name.empty()) out += " " + NamePart(t.name);
        out += ")";
        return;
      }
      case StmtKind::Cursor: {
        // These heads carry a trailing space so that the cursor name can follow directly. The into
        // variables print raw.
        static const char* const kHeads[] = {"(open ", "(fetch ", "(close ", "(deallocate "};
        const auto& c = static_cast<const CursorStmt&>(s);
        out += kHeads[c.action] + NamePart(c.cursor);
        if (!c.into.empty()) {
          out += " (into";
          for (const auto& v : c.into) out += " " + v;
          out += ")";
        }
        out += ")";
        return;
      }
    }
  }

  // Column-level constraints print inside their column's form, and table-level constraints follow
  // after all the columns.
  void WriteCreateTable(const CreateTableStmt& t) {
    out += "(create-table " + Name(t.table.parts);
    for (const auto& c : t.columns) {
      out += " (column " + NamePart(c.name) + " " + Type(c.type);
      if (c.nullability == Nullability::Null) out += " null";
      if (c.nullability == Nullability::NotNull) out += " not-null";
      if (c.identity) out += " identity";
      if (c.defaultValue) {
        out += " (default ";
        WriteExpr(*c.defaultValue);
        out += ")";
      }
      for (const auto& k : c.constraints) WriteConstraint(k);
      out += ")";
    }
    for (const auto& k : t.constraints) WriteConstraint(k);
    out += ")";
  }

  void WriteCreateProcedure(const CreateProcedureStmt& p) {
    out += "(create-procedure " + Name(p.procedure.parts);
    for (const auto& a : p.params) {
      // Parameter names print as written, with their type, an optional default and an output
      // marker.
      out += " (param " + a.name + " " + Type(a.type);
      if (a.defaultValue) {
        out += " (default ";
        WriteExpr(*a.defaultValue);
        out += ")";
      }
      if (a.output) out += " output";
      out += ")";
    }
    if (p.recompile) out += " recompile";
    Body(p.body);
    out += " (text " + Quote(p.text) + "))";
  }

  // The status variable comes before the procedure name. A positional argument prints bare, but a
  // named or output argument is wrapped. For example, exec @r = p 5, @a = 1, @b output prints as
  // (exec (status @r) p 5 (arg @a 1) (arg @b output)).
  void WriteExecute(const ExecuteStmt& e) {
    out += "(exec";
    if (!e.statusVariable.empty()) out += " (status " + e.statusVariable + ")";
    out += " " + Name(e.procedure.parts);
    for (const auto& a : e.args) {
      bool wrap = !a.name.empty() || a.output;
      if (!wrap) {
        Child(*a.value);
        continue;
      }
      out += " (arg";
      if (!a.name.empty()) out += " " + a.name;
      Child(*a.value);
      if (a.output) out += " output";
      out += ")";
    }
    out += ")";
  }

  void WriteRaiserror(const RaiserrorStmt& r) {
    // The parenthesised form prints its message, severity and state. The older form prints its
    // number and an optional message. Any further arguments follow in both forms.
    if (r.parenthesized) {
      out += "(raiserror-args";
      Child(*r.message);
      Child(*r.severity);
      Child(*r.state);
    } else {
      out += "(raiserror";
      Child(*r.number);
      if (r.message) Child(*r.message);
    }
    for (const auto& a : r.args) Child(*a);
    out += ")";
  }
};

}  // namespace

// A fresh Printer is used for each call, so calls share no state.
String CanonicalText(const Expr& expr) {
  Printer p;
  p.WriteExpr(expr);
  return p.out;
}

String CanonicalText(const Stmt& stmt) {
  Printer p;
  p.WriteStmt(stmt);
  return p.out;
}

// Each statement's text is followed by a line feed, so an empty batch gives an empty string.
String CanonicalText(const Batch& batch) {
  String out;
  for (const auto& s : batch.statements) out += CanonicalText(*s) + "\n";
  return out;
}

}  // namespace tsql
