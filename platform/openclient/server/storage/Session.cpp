// A client connection's SQLite connection: the databases it reaches through
// ATTACH, least recently used first out when SQLite's limit is reached, the
// busy handler that carries the client's time-out, and the authorizer that
// keeps the master tables out of reach of the SQL a client sends.
#include <algorithm>
#include <cassert>
#include <thread>

#include "storage/StorageInt.h"

namespace server::storage {
namespace {

using detail::LowerCase;

String SchemaName(const String& key) { return "db_" + key; }

bool SameNoCase(const char* a, const String& b) { return a != nullptr && LowerCase(a) == LowerCase(b); }

// Lets the session's own ATTACH and DETACH statements past the authorizer.
class AttachScope {
 public:
  explicit AttachScope(Session::Impl& s) : FSession(s) { FSession.Attaching = true; }
  ~AttachScope() { FSession.Attaching = false; }

 private:
  Session::Impl& FSession;
};

// Denies statements that attach or detach files of their own choosing, any
// use of the logins table and any change of the database list: those belong
// to the server's administration, never to a client's SQL.
int Authorize(void* context, int action, const char* arg1, const char* arg2, const char* schema, const char*) {
  auto* session = static_cast<Session::Impl*>(context);
  if (action == SQLITE_ATTACH || action == SQLITE_DETACH) return session->Attaching ? SQLITE_OK : SQLITE_DENY;
  const char* where = action == SQLITE_ALTER_TABLE ? arg1 : schema;
  if (!SameNoCase(where, session->MasterSchema)) return SQLITE_OK;
  for (const char* name : {arg1, arg2}) {
    if (SameNoCase(name, detail::LoginsTable)) return SQLITE_DENY;
    if (SameNoCase(name, detail::DatabasesTable) && action != SQLITE_READ) return SQLITE_DENY;
  }
  return SQLITE_OK;
}

// Waits in growing steps until the session's time-out has passed since the
// first refusal of this lock, or until the session's stop hook says so,
// serving the session's wait hook meanwhile.
int BusyWait(void* context, int count) {
  using namespace std::chrono;
  auto* session = static_cast<Session::Impl*>(context);
  const auto now = steady_clock::now();
  if (count == 0) session->WaitStart = now;
  const auto waited = duration_cast<milliseconds>(now - session->WaitStart);
  if (session->Timeout != Session::NoTimeLimit && waited >= session->Timeout) return 0;
  if (session->StopWaiting && session->StopWaiting()) return 0;
  if (session->WhileWaiting) session->WhileWaiting();
  auto step = milliseconds(1 << std::min(count, 5));
  if (session->Timeout != Session::NoTimeLimit) step = std::min(step, session->Timeout - waited);
  std::this_thread::sleep_for(step);
  return 1;
}

}  // namespace

Session::Session(std::unique_ptr<Impl> impl) : FImpl(std::move(impl)) {}
Session::~Session() = default;

Session::Impl::~Impl() {
  detail::CloseDatabaseFile(Db);
  for (const auto& [key, attached] : Databases) Owner->FImpl->Release(key);
}

std::unique_ptr<Session> Server::OpenSession(const String& database) {
  const DatabaseInfo info = FImpl->Acquire(database);
  auto impl = std::make_unique<Session::Impl>();
  impl->Owner = shared_from_this();
  const String key = LowerCase(info.Name);
  impl->Databases[key] = Session::Impl::Attached{info.Name, "main", 0};
  impl->MainDatabase = key;
  impl->Current = info.Name;
  impl->CurrentKey = key;
  impl->MasterSchema = key == detail::MasterName ? String("main") : SchemaName(detail::MasterName);
  detail::CheckPrivateFile(FImpl->FilePath(info.File));
  // A session is used by one thread at a time (Storage.h).
  impl->Db = detail::OpenDatabaseFile(FImpl->FilePath(info.File), detail::Threads::OneAtATime);
  sqlite3_set_authorizer(impl->Db, Authorize, impl.get());
  sqlite3_busy_handler(impl->Db, BusyWait, impl.get());
  return std::unique_ptr<Session>(new Session(std::move(impl)));
}

sqlite3* Session::Handle() const { return FImpl->Db; }
const String& Session::CurrentDatabase() const { return FImpl->Current; }

void Session::Use(const String& database) {
  FImpl->SchemaOf(database);
  const String key = LowerCase(database);
  FImpl->Current = FImpl->Databases.at(key).Name;
  FImpl->CurrentKey = key;
}

String Session::SchemaOf(const String& database) { return FImpl->SchemaOf(database); }

void Session::Detach(const String& database) {
  const String key = LowerCase(database);
  if (key == FImpl->MainDatabase || key == FImpl->CurrentKey || !FImpl->Databases.contains(key)) return;
  if (!FImpl->TryDetach(key))
    throw StorageError(StorageErrorKind::InUse, "Database '" + database + "' is in use by an open transaction.");
}

void Session::SetBusyTimeout(std::chrono::milliseconds timeout) {
  FImpl->Timeout = std::max(timeout, std::chrono::milliseconds(0));
}

std::chrono::milliseconds Session::BusyTimeout() const { return FImpl->Timeout; }

void Session::SetBusyWait(std::function<void()> whileWaiting) { FImpl->WhileWaiting = std::move(whileWaiting); }

void Session::SetBusyStop(std::function<bool()> stopWaiting) { FImpl->StopWaiting = std::move(stopWaiting); }
void Session::SetAttachHook(std::function<void(const String& schema)> hook) { FImpl->AttachHook = std::move(hook); }

void Session::Execute(const String& sql) { detail::Exec(FImpl->Db, sql.c_str()); }

void Session::Check(int resultCode) const {
  if (resultCode == SQLITE_OK || resultCode == SQLITE_ROW || resultCode == SQLITE_DONE) return;
  detail::ThrowSqlite(FImpl->Db, resultCode);
}

// ---------------------------------------------------------------------------
// Attached databases

String Session::Impl::SchemaOf(const String& name) {
  const String key = LowerCase(name);
  if (auto found = Databases.find(key); found != Databases.end()) {
    found->second.LastUse = ++UseClock;
    return found->second.Schema;
  }
  const DatabaseInfo info = Owner->FImpl->Acquire(name);
  try {
    AttachDatabase(key, info);
  } catch (...) {
    Owner->FImpl->Release(key);
    throw;
  }
  return Databases.at(key).Schema;
}

void Session::Impl::AttachDatabase(const String& key, const DatabaseInfo& info) {
  assert(IsValidName(key));  // names reach here only after the catalogue found them
  MakeRoomForOneMore();
  const String schema = SchemaName(key);
  {
    AttachScope scope(*this);
    detail::CheckPrivateFile(Owner->FImpl->FilePath(info.File));
    detail::Statement attach(Db, ("ATTACH DATABASE ?1 AS \"" + schema + "\"").c_str());
    attach.Bind(1, Owner->FImpl->FilePath(info.File)).Step();
  }
  Databases[key] = Attached{info.Name, schema, ++UseClock};
  try {
    KeepServerSettings(schema, info.Name);
    if (AttachHook) AttachHook(schema);
  } catch (...) {
    TryDetach(key);
    throw;
  }
}

// An attached file gets the settings OpenDatabaseFile gives a main one.
// SQLite attaches with synchronous=FULL and the file keeps its WAL mode, so
// inside a transaction (where neither may change) nothing needs setting.
void Session::Impl::KeepServerSettings(const String& schema, const String& name) {
  const String prefix = "PRAGMA \"" + schema + "\".";
  detail::Statement mode(Db, (prefix + "journal_mode").c_str());
  if (!mode.Step() || LowerCase(mode.Text(0)) != "wal") {
    detail::Statement change(Db, (prefix + "journal_mode=WAL").c_str());
    if (!change.Step() || LowerCase(change.Text(0)) != "wal")
      throw StorageError(StorageErrorKind::Io, "Database '" + name + "' cannot use write-ahead logging.");
  }
  detail::Statement level(Db, (prefix + "synchronous").c_str());
  if (!level.Step() || level.Int(0) < 2) detail::Exec(Db, (prefix + "synchronous=FULL").c_str());
}

void Session::Impl::MakeRoomForOneMore() {
  const int limit = sqlite3_limit(Db, SQLITE_LIMIT_ATTACHED, -1);
  const auto attached = static_cast<int>(Databases.size()) - 1;  // "main" is not attached
  if (attached < limit) return;
  std::vector<std::pair<std::uint64_t, String>> candidates;
  for (const auto& [key, entry] : Databases)
    if (key != MainDatabase && key != CurrentKey) candidates.emplace_back(entry.LastUse, key);
  std::sort(candidates.begin(), candidates.end());
  for (const auto& candidate : candidates)
    if (TryDetach(candidate.second)) return;
  throw StorageError(StorageErrorKind::TooManyDatabases,
                     "Too many databases are in use in one transaction; at most " + std::to_string(limit) +
                         " besides the connection's own can be open at once.");
}

bool Session::Impl::TryDetach(const String& key) {
  const auto found = Databases.find(key);
  assert(found != Databases.end() && key != MainDatabase);
  {
    AttachScope scope(*this);
    // Fails while the database takes part in a transaction or a statement.
    const String sql = "DETACH DATABASE \"" + found->second.Schema + "\"";
    if (sqlite3_exec(Db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) return false;
  }
  Databases.erase(found);
  Owner->FImpl->Release(key);
  return true;
}

}  // namespace server::storage
