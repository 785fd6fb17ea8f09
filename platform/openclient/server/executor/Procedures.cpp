// Stored procedures: CREATE PROCEDURE (the text kept in the catalogue),
// EXEC (the body read from the catalogue and parsed once per batch, run as a
// frame of its own with the caller's arguments as its variables), RETURN, and
// the end of a call: its status, its output parameters and the count of its
// last change.
//
// Relies on the batch run (EngineInt.h), the parser and the catalogue.
#include "executor/EngineInt.h"

#include <cassert>

namespace server::executor {

void Batch::Impl::RunCreateProcedure(const tsql::CreateProcedureStmt& s) {
  const String schema = Conn.SchemaFor(s.procedure, s.line);
  const String name = s.procedure.Object();
  if (schema == storage::Session::TempSchema)
    throw Failure(NotSupported, 16, "A procedure cannot be created among the temporary tables.");
  if (name.empty() || name.size() > 255)
    throw Failure(103, 15, "The identifier that starts with '" + name.substr(0, 30) + "' is too long.");
  if (name.rfind("cat_", 0) == 0 || catalog::IsSystemTableName(name) || catalog::FindObjectId(Db(), schema, name))
    throw Failure(2714, 16, "There is already an object named '" + name + "' in the database.");
  for (std::size_t i = 0; i < s.params.size(); ++i) {
    const auto& p = s.params[i];
    for (std::size_t j = 0; j < i; ++j)
      if (s.params[j].name == p.name)
        throw Failure(134, 15, "The variable name '" + p.name + "' has already been declared. Variable names must be unique within a query batch or stored procedure.");
    String error;
    if (!tc::TypeFromDeclaration(p.type.name, p.type.length, p.type.scale, error))
      throw Failure(error.empty() ? 2715 : 2756, 16, error.empty() ? "Can't find type '" + p.type.name + "'." : error);
  }
  TableInfo object;
  object.name = name;
  Atomically(s.line, [&] {
    catalog::AddTable(Db(), schema, object, "P");
    catalog::AddComments(Db(), schema, object.id, s.text);
  });
  Succeed(-1);
}

// The definition of procedure `name`, read once per batch.
std::shared_ptr<const tsql::ParseResult> Batch::Impl::ReadProcedure(const tsql::ObjectName& name, int line) {
  const String schema = Conn.SchemaFor(name, line);
  auto id = schema == storage::Session::TempSchema ? std::nullopt
                                                   : catalog::FindObjectId(Db(), schema, name.Object(), "P");
  if (!id) {
    String full;
    for (const auto& p : name.parts) full += (full.empty() ? "" : ".") + p;
    StatementFailure f = Failure(2812, 16, "Stored procedure '" + full + "' not found. Specify owner.objectname or use sp_help to check whether the object exists (sp_help may produce lots of output).");
    f.endsBatch = true;
    throw f;
  }
  const String text = catalog::CommentsOf(Db(), schema, *id);
  auto& parsed = ProcedureTexts[text];
  if (!parsed) parsed = std::make_shared<const tsql::ParseResult>(tsql::ParseBatch(text));
  if (!parsed->ok || parsed->batch.statements.size() != 1 ||
      parsed->batch.statements[0]->kind != tsql::StmtKind::CreateProcedure)
    throw Failure(NotSupported, 16, "The definition of procedure '" + name.Object() + "' cannot be read.");
  return parsed;
}

// EXEC: the arguments are evaluated in the caller's scope and converted
// to the parameters' types; the body then runs in a scope of its own.
void Batch::Impl::RunExecute(const tsql::ExecuteStmt& e) {
  constexpr int DeepestNesting = 16;
  auto parsed = ReadProcedure(e.procedure, e.line);
  const auto& definition = static_cast<const tsql::CreateProcedureStmt&>(*parsed->batch.statements[0]);
  const String name = e.procedure.Object();
  if (Conn.NestLevel >= DeepestNesting)
    throw Failure(217, 16, "Maximum stored procedure nesting level exceeded (limit " + std::to_string(DeepestNesting) + ").");
  if (e.args.size() > definition.params.size())
    throw Failure(8144, 16, "Procedure " + name + " has too many arguments specified.");
  std::vector<const tsql::ExecArg*> given(definition.params.size(), nullptr);
  for (std::size_t i = 0; i < e.args.size(); ++i) {
    const auto& a = e.args[i];
    std::size_t k = i;
    if (!a.name.empty()) {
      for (k = 0; k < definition.params.size() && definition.params[k].name != a.name; ++k) {
      }
      if (k == definition.params.size())
        throw Failure(8145, 16, a.name + " is not a parameter for procedure " + name + ".");
      if (given[k] != nullptr)
        throw Failure(8143, 16, "Parameter '" + Shown(a.name) + "' was supplied multiple times.");
    }
    given[k] = &a;
  }
  auto call = std::make_shared<Call>();
  call->parsed = parsed;
  call->definition = &definition;
  call->name = name;
  call->statusVariable = e.statusVariable;
  if (!e.statusVariable.empty() && !Conn.Variables.count(e.statusVariable))
    throw Failure(137, 15, "Must declare variable '" + e.statusVariable + "'.");
  std::map<String, std::pair<TypeInfo, Value>> scope;
  for (std::size_t k = 0; k < definition.params.size(); ++k) {
    const auto& p = definition.params[k];
    String error;
    const TypeInfo type = *tc::TypeFromDeclaration(p.type.name, p.type.length, p.type.scale, error);
    const tsql::Expr* value = given[k] ? given[k]->value.get() : p.defaultValue.get();
    if (value == nullptr)
      throw Failure(201, 16, "Procedure " + name + " expects parameter " + p.name + ", which was not supplied.");
    binder::Binder b(Conn);
    scope[p.name] = {type, Scalar(b.ScalarAs(*value, type, e.line), e.line)};
    if (given[k] && given[k]->output && p.output) {
      // A placeholder of a prepared EXEC is an output too: its value goes
      // back to the client only, in the output-parameter result.
      const bool placeholder = value->kind == tsql::ExprKind::Placeholder;
      if (!placeholder && (value->kind != tsql::ExprKind::Variable || !Conn.Variables.count(value->text)))
        throw Failure(179, 15, "Cannot use the OUTPUT option when passing a constant to a stored procedure.");
      call->outputs.emplace_back(p.name, placeholder ? String() : value->text);
    }
  }
  call->callerVariables = std::move(Conn.Variables);
  Conn.Variables = std::move(scope);
  ++Conn.NestLevel;
  Calls.push_back(call);
  Frame frame;
  for (const auto& stmt : definition.body) frame.stmts.push_back(stmt.get());
  frame.call = std::move(call);
  Frames.push_back(std::move(frame));
}

// RETURN ends the innermost procedure with its status, or the batch.
void Batch::Impl::RunReturn(const tsql::ReturnStmt& s) {
  if (Calls.empty()) {
    Frames.clear();
    return;
  }
  std::optional<int> status = 0;
  if (s.value) {
    binder::Binder b(Conn);
    const Value v = Scalar(b.ScalarAs(*s.value, tc::MakeType(tc::tcInt), s.line), s.line);
    status = v.IsNull() ? 0 : static_cast<int>(v.i);
  }
  while (!Frames.empty()) {
    std::shared_ptr<Call> call = std::move(Frames.back().call);
    Frames.pop_back();
    if (call) {
      call->status = status;
      FinishCall(*call);
      return;
    }
  }
}

// A value in the form Row() hands out, from its stored form.
Value Batch::Impl::OutputForm(const Value& stored, const TypeInfo& type) {
  Prepared stmt(Prepare("SELECT ?1", {stored}, 0));
  Value out;
  if (sqlite3_step(stmt.Get()) == SQLITE_ROW) OutputValue(stmt.Get(), 0, type, Conn.Opts.textsize, out);
  return out;
}

// The end of a procedure: output parameters and the status go back to
// the caller's variables; at the outermost call, to the client too.
void Batch::Impl::FinishCall(Call& call) {
  assert(!Calls.empty() && Calls.back().get() == &call);
  if (call.triggerId != 0) {
    // A trigger gives nothing of its own; its firing statement reads `failed`.
    Conn.Variables = std::move(call.callerVariables);
    Calls.pop_back();
    --Conn.NestLevel;
    return;
  }
  const int status = call.status.value_or(call.failed ? -6 : 0);
  std::vector<ColumnDesc> columns;
  std::vector<Value> row;
  std::vector<std::pair<String, Value>> results;
  for (const auto& [param, variable] : call.outputs) {
    const auto& inner = Conn.Variables[param];
    binder::ResultColumn c{param, inner.first, true, false};
    columns.push_back(Describe(c, Conn.Opts));
    row.push_back(OutputForm(inner.second, inner.first));
    const auto target = call.callerVariables.find(variable);
    if (target == call.callerVariables.end()) continue;
    // The caller's variable takes the value in its own type.
    tsql::Expr ref;
    ref.kind = tsql::ExprKind::Variable;
    ref.text = param;
    binder::Binder b(Conn);
    try {
      results.emplace_back(variable, Scalar(b.ScalarAs(ref, target->second.first, call.definition->line), 0));
    } catch (const StatementFailure& f) {
      Message(f.number, f.severity, call.definition->line, f.text);
    } catch (const BindError& f) {
      Message(f.number, f.severity, call.definition->line, f.text);
    }
  }
  Conn.Variables = std::move(call.callerVariables);
  for (auto& [variable, value] : results) Conn.Variables[variable].second = std::move(value);
  if (!call.statusVariable.empty()) Conn.Variables[call.statusVariable].second = Value::OfInt(status);
  const long lastCount = call.lastCount;
  Calls.pop_back();
  --Conn.NestLevel;
  Conn.LastError = call.failed ? Conn.LastError : 0;
  if (!Calls.empty()) {
    if (call.failed) Calls.back()->failed = true;
    return;
  }
  Event e;
  e.kind = Result::Status;
  e.status = status;
  Queue.push_back(std::move(e));
  if (!columns.empty()) {
    Event p;
    p.kind = Result::Params;
    p.columns = std::move(columns);
    p.row = std::move(row);
    Queue.push_back(std::move(p));
  }
  Push(Result::CmdSucceed, Count(lastCount));
  Push(Result::CmdDone, Count(lastCount));
}

}  // namespace server::executor
