// The server-state functions the binder asks the connection for through its
// SystemFunction hook (db_id, db_name, host_id, host_name, show_role,
// suser_id, suser_name, user_id, user_name, object_id, object_name,
// col_length, col_name): each is answered from the server's databases and
// logins or the current database's catalogue, and its value is bound into the
// statement like a literal.
//
// Relies on the connection's state (EngineInt.h), the storage server and the
// catalogue.
#include "executor/EngineInt.h"

#include <unistd.h>

#include <cstdlib>

namespace server::executor {

namespace {

// An id is an int: a number outside its range names nothing.
std::optional<int> AsId(const Value& v) {
  if (v.kind == Value::Kind::Int)
    return v.i >= INT32_MIN && v.i <= INT32_MAX ? std::optional<int>(static_cast<int>(v.i)) : std::nullopt;
  if (v.kind == Value::Kind::Float && v.f > -2147483649.0 && v.f < 2147483648.0) return static_cast<int>(v.f);
  return std::nullopt;
}

// A number given as a number or as its decimal text ("1"), or nothing.
std::optional<long> NumberOf(const Value& v) {
  if (IsNumber(v)) return AsId(v);
  if (v.kind != Value::Kind::Text) return std::nullopt;
  const String t = Trim(v.s);
  if (t.empty() || t.size() > 10 || t.find_first_not_of("-0123456789") != String::npos) return std::nullopt;
  return std::strtol(t.c_str(), nullptr, 10);
}

}  // namespace

bool Connection::Impl::SystemFunction(const String& name, const std::vector<Value>& args, TypeInfo& type,
                                      Value& result) {
  static const char* const known[] = {"db_id", "db_name", "host_id", "host_name", "show_role", "suser_id",
                                      "suser_name", "user_id", "user_name", "object_id", "object_name",
                                      "col_length", "col_name"};
  bool isKnown = false;
  for (const char* k : known) isKnown = isKnown || name == k;
  if (!isKnown) return false;
  result = Value();
  type = tc::MakeType(tc::tcInt);
  const auto text = [&](std::size_t i) { return i < args.size() && args[i].kind == Value::Kind::Text ? args[i].s : String(); };
  const bool given = !args.empty();
  // Trailing blanks of a name do not count, as in any comparison; leading ones do.
  auto database = [&](const String& n) { return Server->FindDatabase(TrimRight(n)); };
  if (name == "db_id") {
    if (auto db = database(given ? text(0) : Session.CurrentDatabase())) result = Value::OfInt(db->DbId);
  } else if (name == "db_name") {
    type = tc::MakeType(tc::tcVarChar, 30);
    if (!given) result = Value::OfText(Session.CurrentDatabase());
    else if (auto id = NumberOf(args[0]))
      for (const auto& db : Server->Databases())
        if (db.DbId == *id) result = Value::OfText(db.Name);
  } else if (name == "host_id" || name == "host_name") {
    type = tc::MakeType(tc::tcVarChar, 30);
    char host[256] = {};
    if (name == "host_id") result = Value::OfText(std::to_string(::getpid()));
    else if (::gethostname(host, sizeof host - 1) == 0)
      result = Value::OfText(String(host, Utf8PrefixLength(host, 30)));  // the login record keeps 30 bytes
  } else if (name == "show_role") {
    type = tc::MakeType(tc::tcVarChar, 255);
    if (Login == "sa") result = Value::OfText("sa_role sso_role oper_role");
  } else if (name == "suser_id" || name == "suser_name") {
    if (name == "suser_name") type = tc::MakeType(tc::tcVarChar, 30);
    const auto suid = given ? NumberOf(args[0]) : std::nullopt;
    for (const auto& login : Server->Logins()) {
      const bool match = !given ? login.Name == Login
                         : name == "suser_id" ? login.Name == text(0)
                                              : suid && login.Suid == *suid;
      if (match) result = name == "suser_id" ? Value::OfInt(login.Suid) : Value::OfText(login.Name);
    }
  } else if (name == "user_id" || name == "user_name") {
    if (name == "user_name") type = tc::MakeType(tc::tcVarChar, 30);
    const auto users = catalog::UsersOf(Db(), Session.SchemaOf(Session.CurrentDatabase()));
    const auto uid = given && name == "user_name" ? NumberOf(args[0]) : std::nullopt;
    const catalog::UserInfo* found = nullptr;
    if (!given) {
      // The login's user in this database; a login without one works as
      // the database owner in this server.
      for (const auto& login : Server->Logins())
        if (login.Name == Login)
          for (const auto& u : users)
            if (u.suid == login.Suid && u.uid != u.gid) found = &u;
      if (found == nullptr) found = &users[1];
    } else {
      for (const auto& u : users)
        if (name == "user_id" ? u.name == text(0) : uid && u.uid == *uid) found = &u;
    }
    if (found != nullptr) result = name == "user_id" ? Value::OfInt(found->uid) : Value::OfText(found->name);
  } else if (name == "object_id" || name == "col_length") {
    try {
      const tsql::ObjectName object = binder::ObjectNameFromText(text(0));
      // A blank at the start of a part is part of the name, which then names nothing.
      const String named = text(0);
      bool leadingBlank = false;
      for (std::size_t i = 0; i < named.size(); ++i)
        leadingBlank = leadingBlank || (named[i] == ' ' && (i == 0 || named[i - 1] == '.'));
      if (leadingBlank) return true;
      // Procedures have an id too, though no columns.
      std::optional<int> other;
      if (name == "object_id" && !object.Object().empty() && object.Object()[0] != '#')
        other = catalog::FindObjectId(Db(), SchemaFor(object, 0), object.Object());
      if (other) {
        result = Value::OfInt(*other);
      } else if (auto table = FindTable(object)) {
        if (name == "object_id") {
          result = Value::OfInt(table->id);
        } else {
          const int i = table->ColumnIndex(TrimRight(text(1)));
          if (i >= 0) result = Value::OfInt(table->columns[static_cast<std::size_t>(i)].type.length);
        }
      }
    } catch (const BindError&) {
      // An unknown database in the name: the object is unknown too.
    }
  } else if (name == "object_name" || name == "col_name") {
    type = tc::MakeType(tc::tcVarChar, 255);
    const auto id = given ? AsId(args[0]) : std::nullopt;
    if (id) {
      String database = Session.CurrentDatabase();
      const std::size_t dbArg = name == "object_name" ? 1 : 2;
      if (args.size() > dbArg && IsNumber(args[dbArg])) {
        database.clear();
        const auto dbid = AsId(args[dbArg]);
        for (const auto& db : Server->Databases())
          if (dbid && db.DbId == *dbid) database = db.Name;
      }
      if (!database.empty()) {
        const String schema = Session.SchemaOf(database);
        const auto colid = args.size() > 1 ? AsId(args[1]) : std::nullopt;
        if (auto table = FindTableById(schema, *id)) {
          if (name == "object_name") result = Value::OfText(table->name);
          else if (colid)
            for (const auto& c : table->columns)
              if (c.colid == *colid) result = Value::OfText(c.name);
        } else if (name == "object_name") {
          // Procedures, triggers, defaults and rules have names but no columns.
          if (auto other = catalog::FindObjectName(Db(), schema, *id)) result = Value::OfText(*other);
        }
      }
    }
  }
  return true;
}

}  // namespace server::executor
