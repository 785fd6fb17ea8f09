// The system procedures a batch can EXEC: sp_addtype, sp_addgroup,
// sp_adduser and sp_dropuser, each checking its arguments and changing the
// catalogue of the database its name gives (master..sp_addtype), else of the
// current one, atomically; sp_bindefault and sp_bindrule go to the rules of
// Triggers.cpp.
//
// Relies on the batch run (EngineInt.h) and the catalogue.
#include "executor/EngineInt.h"

namespace server::executor {

// The value of argument `position` (0-based) of an EXEC, or of the one
// named `name`, as text; nothing when it is not given or NULL.
std::optional<String> Batch::Impl::ProcArgument(const tsql::ExecuteStmt& e, std::size_t position, const String& name) {
  const tsql::ExecArg* found = nullptr;
  for (std::size_t i = 0; i < e.args.size(); ++i) {
    const auto& a = e.args[i];
    if (a.name.empty() ? i == position : LowerCase(a.name) == name) found = &a;
  }
  if (found == nullptr || !found->value) return std::nullopt;
  const Value v = Evaluate(*found->value);
  if (v.IsNull()) return std::nullopt;
  return StoredText(v);
}

// sp_addtype, sp_addgroup, sp_adduser and sp_dropuser; false for any
// other procedure. Every argument is a value: names are checked against
// the server's name rules and reach the catalogue as bound values only.
bool Batch::Impl::RunSystemProcedure(const tsql::ExecuteStmt& e) {
  const String proc = e.procedure.Empty() ? String() : e.procedure.Object();
  if (proc == "sp_bindefault" || proc == "sp_bindrule") return RunBind(e, proc);
  if (proc != "sp_addtype" && proc != "sp_addgroup" && proc != "sp_adduser" && proc != "sp_dropuser") return false;
  if (e.args.size() > 3) throw Failure(8144, 16, "Procedure " + proc + " has too many arguments specified.");
  for (std::size_t i = 0; i < e.args.size(); ++i)
    for (std::size_t j = 0; j < i; ++j)
      if (!e.args[i].name.empty() && LowerCase(e.args[i].name) == LowerCase(e.args[j].name))
        throw Failure(8143, 16, "Parameter '" + Shown(e.args[i].name) + "' was supplied multiple times.");
  // The procedure acts on the database its name gives (master..sp_addtype), else the current one.
  String schema;
  try {
    schema = Conn.SchemaFor(e.procedure, e.line);
  } catch (const BindError& b) {
    throw Failure(b.number, b.severity, b.text);
  }
  auto required = [&](std::size_t i, const char* name) {
    auto v = ProcArgument(e, i, name);
    if (!v) throw Failure(201, 16, "Procedure " + proc + " expects parameter " + name + ", which was not supplied.");
    return *v;
  };
  auto validName = [&](const String& name) {
    if (!storage::IsValidName(name)) throw Failure(15000 + 2, 16, "'" + Shown(name) + "' is not a valid name.");
    return name;
  };
  auto unusedName = [&](const String& name) {
    if (catalog::FindUser(Db(), schema, name))
      throw Failure(15023, 16, "A user or group with the name '" + name + "' already exists in the current database.");
  };
  if (proc == "sp_addtype") {
    catalog::UserTypeInfo type;
    type.name = validName(required(0, "@typename"));
    String error;
    if (tc::TypeFromDeclaration(LowerCase(type.name), std::nullopt, std::nullopt, error) || !error.empty() ||
        catalog::FindUserType(Db(), schema, type.name))
      throw Failure(17331, 16, "A type with the name '" + type.name + "' already exists.");
    type.type = PhysicalType(required(1, "@phystype"));
    const String nulls = LowerCase(Trim(ProcArgument(e, 2, "@nulltype").value_or("not null")));
    if (nulls != "null" && nulls != "not null" && nulls != "nonull")
      throw Failure(17330, 16, "The null type must be 'null', 'not null' or 'nonull'.");
    type.allowNulls = nulls == "null";
    Atomically(e.line, [&] { catalog::AddUserType(Db(), schema, type); });
  } else if (proc == "sp_addgroup") {
    catalog::UserInfo group;
    group.name = validName(required(0, "@grpname"));
    unusedName(group.name);
    Atomically(e.line, [&] { catalog::AddUser(Db(), schema, group, true); });
  } else if (proc == "sp_adduser") {
    const String login = required(0, "@loginame");
    std::optional<storage::LoginInfo> info;
    for (const auto& l : Conn.Server->Logins())
      if (l.Name == login) info = l;
    if (!info) throw Failure(15007, 16, "No login with the name '" + Shown(login) + "' exists.");
    catalog::UserInfo user;
    user.name = validName(ProcArgument(e, 1, "@name_in_db").value_or(login));
    user.suid = info->Suid;
    unusedName(user.name);
    for (const auto& u : catalog::UsersOf(Db(), schema))
      if (u.suid == user.suid)
        throw Failure(15024, 16, "The login '" + login + "' already has an account in the current database.");
    if (auto groupName = ProcArgument(e, 2, "@grpname")) {
      auto group = catalog::FindUser(Db(), schema, *groupName);
      if (!group || group->uid != group->gid)
        throw Failure(15025, 16, "No group with the name '" + Shown(*groupName) + "' exists in the current database.");
      user.gid = group->uid;
    }
    Atomically(e.line, [&] { catalog::AddUser(Db(), schema, user, false); });
  } else {
    const String name = required(0, "@name_in_db");
    auto user = catalog::FindUser(Db(), schema, name);
    if (!user || user->uid == user->gid)
      throw Failure(15008, 16, "No user with the name '" + Shown(name) + "' exists in the current database.");
    if (user->uid == 1) throw Failure(15109, 16, "The database owner cannot be dropped.");
    Atomically(e.line, [&] { catalog::RemoveUser(Db(), schema, user->uid); });
  }
  SucceedAsProcedure();
  return true;
}

// A physical type as sp_addtype takes it: "varchar(20)", "numeric(10,2)", "int".
TypeInfo Batch::Impl::PhysicalType(const String& text) {
  const String t = LowerCase(Trim(text));
  const auto open = t.find('(');
  String name = Trim(t.substr(0, open));
  std::optional<int> length, scale;
  bool ok = !name.empty();
  if (open != String::npos) {
    const auto close = t.find(')', open);
    ok = ok && close == t.size() - 1;
    const String inside = ok ? t.substr(open + 1, close - open - 1) : String();
    const auto comma = inside.find(',');
    auto number = [&](const String& digits) -> std::optional<int> {
      const String d = Trim(digits);
      if (d.empty() || d.size() > 5 || d.find_first_not_of("0123456789") != String::npos) return std::nullopt;
      return std::stoi(d);
    };
    length = number(inside.substr(0, comma));
    if (comma != String::npos) scale = number(inside.substr(comma + 1));
    ok = ok && length && (comma == String::npos || scale);
  }
  String error;
  auto type = ok ? tc::TypeFromDeclaration(name, length, scale, error) : std::nullopt;
  if (!type)
    throw Failure(17324, 16, error.empty() ? "'" + Shown(Trim(text)) + "' is not a physical type of this server." : error);
  return *type;
}

}  // namespace server::executor
