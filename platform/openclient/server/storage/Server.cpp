// Creating and opening servers, and the administration of their databases
// and logins through the master database.
//
// All work on master goes through one administrative connection per Server
// object, under its mutex; each change is one IMMEDIATE transaction, so two
// processes changing the same server take turns instead of failing midway.
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cassert>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>

#include "storage/Passwords.h"
#include "storage/StorageInt.h"

namespace fs = std::filesystem;

namespace server::storage {
namespace {

using detail::Exec;
using detail::Statement;

constexpr std::size_t MaxNameLength = 30;

bool IsNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsNamePart(char c) { return IsNameStart(c) || (c >= '0' && c <= '9'); }

void CheckPassword(std::string_view password) {
  if (password.empty()) throw StorageError(StorageErrorKind::InvalidPassword, "The password is empty.");
  if (password.find('\0') != std::string_view::npos)
    throw StorageError(StorageErrorKind::InvalidPassword, "The password holds a zero byte.");
  if (password.size() > MaxPasswordLength)
    throw StorageError(StorageErrorKind::InvalidPassword,
                       "The password is longer than " + std::to_string(MaxPasswordLength) + " bytes.");
}

String ErrnoText(int error) { return std::strerror(error); }

[[noreturn]] void ThrowIo(const String& what, int error) {
  throw StorageError(StorageErrorKind::Io, what + ": " + ErrnoText(error) + ".");
}

// Makes a directory's entries durable.
void SyncDirectory(const String& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) ThrowIo("Cannot open directory '" + path + "'", errno);
  const int rc = ::fsync(fd);
  const int error = errno;
  ::close(fd);
  if (rc != 0) ThrowIo("Cannot sync directory '" + path + "'", error);
}

// Creates an empty file readable by its owner only; false if it exists.
bool CreatePrivateFile(const String& path) {
  const int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    if (errno == EEXIST) return false;
    ThrowIo("Cannot create file '" + path + "'", errno);
  }
  ::close(fd);
  return true;
}

[[noreturn]] void ThrowUntrusted(const String& what, const char* why) {
  throw StorageError(StorageErrorKind::Untrusted, what + " " + why + "; the server does not trust it.");
}

// The data directory itself: this user's, and writable by no one else, so
// that nobody else can swap its files.
void CheckPrivateDirectory(const String& path) {
  struct stat st {};
  const String what = "The data directory '" + path + "'";
  if (::lstat(path.c_str(), &st) != 0) ThrowIo("Cannot read the data directory '" + path + "'", errno);
  if (S_ISLNK(st.st_mode)) ThrowUntrusted(what, "is a symbolic link");
  if (!S_ISDIR(st.st_mode)) ThrowUntrusted(what, "is not a directory");
  if (st.st_uid != ::geteuid()) ThrowUntrusted(what, "belongs to another user");
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) ThrowUntrusted(what, "can be written by other users");
}

// Removes a database file with its log and shared-memory files.
void RemoveDatabaseFiles(const String& path) {
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) ::unlink((path + suffix).c_str());
}

// A transaction on the administrative connection that rolls back unless
// committed.
class AdminTransaction {
 public:
  explicit AdminTransaction(sqlite3* db) : FDb(db) { Exec(db, "BEGIN IMMEDIATE"); }
  ~AdminTransaction() {
    if (!FDone) sqlite3_exec(FDb, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  void Commit() {
    Exec(FDb, "COMMIT");
    FDone = true;
  }

 private:
  sqlite3* FDb;
  bool FDone = false;
};

class Connection {
 public:
  explicit Connection(sqlite3* db) : FDb(db) {}
  ~Connection() { detail::CloseDatabaseFile(FDb); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  sqlite3* get() const { return FDb; }
  sqlite3* release() { return std::exchange(FDb, nullptr); }

 private:
  sqlite3* FDb;
};

constexpr const char* MasterLayout =
    "CREATE TABLE srv_databases("
    " dbid INTEGER PRIMARY KEY AUTOINCREMENT,"
    " name TEXT NOT NULL UNIQUE COLLATE NOCASE,"
    " file TEXT NOT NULL UNIQUE,"
    " crdate TEXT NOT NULL);"
    "CREATE TABLE srv_logins("
    " suid INTEGER PRIMARY KEY AUTOINCREMENT,"
    " name TEXT NOT NULL UNIQUE,"
    " hash TEXT NOT NULL,"
    " dbname TEXT NOT NULL COLLATE NOCASE);";

constexpr const char* Now = "strftime('%Y-%m-%d %H:%M:%f','now','localtime')";

// Writes master.db into a fresh directory.
void BuildMaster(const String& directory, std::string_view saPassword) {
  const String path = directory + "/" + detail::MasterFile;
  CreatePrivateFile(path);
  const String hash = detail::HashPassword(saPassword);
  Connection db(detail::OpenDatabaseFile(path));
  Exec(db.get(), "BEGIN");
  Exec(db.get(), MasterLayout);
  Exec(db.get(), ("PRAGMA application_id=" + std::to_string(detail::ApplicationId)).c_str());
  Exec(db.get(), ("PRAGMA user_version=" + std::to_string(detail::LayoutVersion)).c_str());
  Statement(db.get(), (String("INSERT INTO srv_databases(dbid,name,file,crdate) VALUES(1,'master','master.db',") +
                       Now + ")").c_str())
      .Step();
  Statement(db.get(), "INSERT INTO srv_logins(suid,name,hash,dbname) VALUES(1,'sa',?1,'master')")
      .Bind(1, hash)
      .Step();
  Exec(db.get(), "COMMIT");
}

// ---------------------------------------------------------------------------
// Creations under way, for RemoveUnfinishedCreations
//
// A signal handler may read these at any moment, so each scratch directory
// is a fixed buffer that an atomic flag publishes; a signal handler neither
// allocates nor locks.

static_assert(std::atomic<bool>::is_always_lock_free);

struct CreationSlot {
  std::atomic<bool> Taken{false};
  std::atomic<bool> Published{false};
  char Directory[PATH_MAX] = {};
};

// Creations at once in one process; one more runs without signal clean-up.
CreationSlot CreationSlots[8];

// The files a scratch directory may hold: master and SQLite's companions.
constexpr const char* ScratchFiles[] = {"master.db", "master.db-wal", "master.db-shm", "master.db-journal"};

// `directory` + "/" + `name` into `out`, cut to fit; async-signal-safe.
void JoinPath(char* out, std::size_t size, const char* directory, const char* name) {
  std::size_t n = 0;
  for (const char* p = directory; *p && n + 1 < size; ++p) out[n++] = *p;
  if (n + 1 < size) out[n++] = '/';
  for (const char* p = name; *p && n + 1 < size; ++p) out[n++] = *p;
  out[n] = '\0';
}

// The scratch directory of one Create: made by mkdtemp from `pattern` and
// published to signal handlers until Release.
class ScratchDirectory {
 public:
  explicit ScratchDirectory(const String& pattern) {
    for (CreationSlot& slot : CreationSlots)
      if (pattern.size() < sizeof slot.Directory && !slot.Taken.exchange(true)) {
        FSlot = &slot;
        break;
      }
    // Signals wait while the directory is made and published, so that a
    // handler never finds a made directory unpublished.
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &previous);
    FPath = pattern;
    const bool made = ::mkdtemp(FPath.data()) != nullptr;
    const int error = errno;
    if (made && FSlot) {
      FPath.copy(FSlot->Directory, FPath.size());
      FSlot->Directory[FPath.size()] = '\0';
      FSlot->Published.store(true);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (!made) {
      Release();
      ThrowIo("Cannot create a directory in '" + fs::path(pattern).parent_path().string() + "'", error);
    }
  }
  ~ScratchDirectory() { Release(); }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const String& Path() const { return FPath; }
  // The directory is gone or renamed: signal handlers leave it alone.
  void Release() {
    if (!FSlot) return;
    FSlot->Published.store(false);
    FSlot->Taken.store(false);
    FSlot = nullptr;
  }

 private:
  CreationSlot* FSlot = nullptr;
  String FPath;
};

// A directory name with its trailing separators removed, made absolute.
fs::path TargetPath(const String& dataDirectory) {
  if (dataDirectory.empty()) throw StorageError(StorageErrorKind::Io, "No data directory was given.");
  fs::path path = fs::absolute(fs::path(dataDirectory)).lexically_normal();
  if (path.filename().empty()) path = path.parent_path();
  return path;
}

void CheckTargetFree(const fs::path& target) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(target, ec);
  if (!fs::exists(status)) return;
  if (!fs::is_directory(status))
    throw StorageError(StorageErrorKind::AlreadyExists, "'" + target.string() + "' exists and is not a directory.");
  if (!fs::is_empty(target, ec) || ec)
    throw StorageError(StorageErrorKind::AlreadyExists, "The directory '" + target.string() + "' is not empty.");
}

DatabaseInfo DatabaseFromRow(const Statement& row) {
  DatabaseInfo info{row.Text(0), static_cast<int>(row.Int(1)), row.Text(2), row.Text(3)};
  // The file name comes from a file on disk: it must stay inside the data
  // directory whatever master holds.
  if (info.File.empty() || info.File.front() == '.' || info.File.find('/') != String::npos)
    throw StorageError(StorageErrorKind::NotAServer,
                       "The entry of database '" + info.Name + "' names no file of the data directory.");
  return info;
}

LoginInfo LoginFromRow(const Statement& row) {
  return LoginInfo{row.Text(0), static_cast<int>(row.Int(1)), row.Text(2)};
}

std::optional<DatabaseInfo> FindDatabaseLocked(sqlite3* admin, const String& name) {
  if (!IsValidName(name)) return std::nullopt;
  Statement find(admin, "SELECT name,dbid,file,crdate FROM srv_databases WHERE name=?1");
  find.Bind(1, name);
  if (!find.Step()) return std::nullopt;
  return DatabaseFromRow(find);
}

[[noreturn]] void ThrowNoDatabase(const String& name) {
  throw StorageError(StorageErrorKind::NotFound, "Database '" + name + "' does not exist.");
}

}  // namespace

void detail::CheckPrivateFile(const String& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return;
  const String what = "The database file '" + path + "'";
  if (S_ISLNK(st.st_mode)) ThrowUntrusted(what, "is a symbolic link");
  if (!S_ISREG(st.st_mode)) ThrowUntrusted(what, "is not a regular file");
  if (st.st_uid != ::geteuid()) ThrowUntrusted(what, "belongs to another user");
  if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0) ThrowUntrusted(what, "is open to other users");
}

bool IsValidName(std::string_view name) {
  if (name.empty() || name.size() > MaxNameLength || !IsNameStart(name.front())) return false;
  for (char c : name)
    if (!IsNamePart(c)) return false;
  return true;
}

// ---------------------------------------------------------------------------
// Creating and opening

void Server::Create(const String& dataDirectory, std::string_view saPassword) {
  CheckPassword(saPassword);
  const fs::path target = TargetPath(dataDirectory);
  CheckTargetFree(target);
  const fs::path parent = target.parent_path();
  std::error_code ec;
  if (!fs::is_directory(parent, ec))
    throw StorageError(StorageErrorKind::Io, "The directory '" + parent.string() + "' does not exist.");

  // The server is built in a private directory beside the target and
  // renamed into place, so that a failure leaves nothing behind; a signal
  // handler that ends the process removes it through
  // RemoveUnfinishedCreations.
  ScratchDirectory directory((parent / ("." + target.filename().string() + ".creating-XXXXXX")).string());
  const String& scratch = directory.Path();
  try {
    BuildMaster(scratch, saPassword);
    detail::PassFaultPoint(detail::FaultPoint::CreateServerBeforeRename);
    SyncDirectory(scratch);
    // rename() replaces an empty directory and fails on a non-empty one,
    // so a directory filled since the check above is never overwritten.
    if (::rename(scratch.c_str(), target.c_str()) != 0) {
      const int error = errno;
      if (error == ENOTEMPTY || error == EEXIST || error == ENOTDIR)
        throw StorageError(StorageErrorKind::AlreadyExists,
                           "The directory '" + target.string() + "' is not empty.");
      ThrowIo("Cannot create the data directory '" + target.string() + "'", error);
    }
    directory.Release();
  } catch (...) {
    fs::remove_all(scratch, ec);
    throw;
  }
  SyncDirectory(parent.string());
}

void RemoveUnfinishedCreations() noexcept {
  for (CreationSlot& slot : CreationSlots) {
    if (!slot.Published.load()) continue;
    char path[PATH_MAX + 32];
    for (const char* name : ScratchFiles) {
      JoinPath(path, sizeof path, slot.Directory, name);
      ::unlink(path);
    }
    ::rmdir(slot.Directory);
  }
}

void InterruptNextCreate(int signal) { detail::ArmFault(detail::FaultPoint::CreateServerBeforeRename, signal); }

Server::Server(std::unique_ptr<Impl> impl) : FImpl(std::move(impl)) {}

Server::~Server() { detail::CloseDatabaseFile(FImpl->Admin); }

std::shared_ptr<Server> Server::Open(const String& dataDirectory) {
  // Never destroyed: a login on another thread may still open a server
  // while the program's static destructors run at exit.
  static auto* registryMutex = new std::mutex;
  static auto* registry = new std::map<String, std::weak_ptr<Server>>;

  std::error_code ec;
  const fs::path directory = fs::canonical(fs::path(dataDirectory), ec);
  if (ec || !fs::is_directory(directory, ec))
    throw StorageError(StorageErrorKind::NotFound, "The data directory '" + dataDirectory + "' does not exist.");
  const String key = directory.string();
  // Checked at every open, a server already open included: its directory
  // may have changed hands since.
  CheckPrivateDirectory(key);
  const String master = key + "/" + detail::MasterFile;
  detail::CheckPrivateFile(master);

  std::lock_guard<std::mutex> lock(*registryMutex);
  if (auto alive = (*registry)[key].lock()) return alive;

  const String notAServer = "'" + dataDirectory + "' is not a data directory of this server.";
  if (!fs::is_regular_file(master, ec)) throw StorageError(StorageErrorKind::NotAServer, notAServer);
  sqlite3* admin = nullptr;
  try {
    admin = detail::OpenDatabaseFile(master);
  } catch (const StorageError& e) {
    if (e.Kind() == StorageErrorKind::NotAServer) throw StorageError(StorageErrorKind::NotAServer, notAServer);
    throw;
  }
  Connection guard(admin);
  sqlite3_busy_timeout(admin, detail::AdminBusyTimeoutMs);
  Statement id(admin, "PRAGMA application_id");
  Statement version(admin, "PRAGMA user_version");
  if (!id.Step() || id.Int(0) != detail::ApplicationId || !version.Step() || version.Int(0) != detail::LayoutVersion)
    throw StorageError(StorageErrorKind::NotAServer, notAServer);

  auto impl = std::make_unique<Impl>();
  impl->Directory = key;
  impl->Admin = guard.release();
  std::shared_ptr<Server> server(new Server(std::move(impl)));
  (*registry)[key] = server;
  return server;
}

const String& Server::DataDirectory() const { return FImpl->Directory; }

// ---------------------------------------------------------------------------
// Databases

std::vector<DatabaseInfo> Server::Databases() const {
  std::lock_guard<std::mutex> lock(FImpl->Mutex);
  Statement all(FImpl->Admin, "SELECT name,dbid,file,crdate FROM srv_databases ORDER BY dbid");
  std::vector<DatabaseInfo> list;
  while (all.Step()) list.push_back(DatabaseFromRow(all));
  return list;
}

std::optional<DatabaseInfo> Server::FindDatabase(const String& name) const {
  std::lock_guard<std::mutex> lock(FImpl->Mutex);
  return FindDatabaseLocked(FImpl->Admin, name);
}

DatabaseInfo Server::CreateDatabase(const String& name) {
  if (!IsValidName(name))
    throw StorageError(StorageErrorKind::InvalidName, "'" + name + "' is not a valid database name.");
  std::lock_guard<std::mutex> lock(FImpl->Mutex);
  AdminTransaction transaction(FImpl->Admin);
  if (FindDatabaseLocked(FImpl->Admin, name))
    throw StorageError(StorageErrorKind::AlreadyExists, "Database '" + name + "' already exists.");
  const String file = detail::LowerCase(name) + ".db";
  const String path = FImpl->FilePath(file);
  if (!CreatePrivateFile(path))
    throw StorageError(StorageErrorKind::AlreadyExists,
                       "The file '" + file + "' of the data directory belongs to no database; it is left from "
                       "an interrupted change and must be removed before database '" + name + "' can be created.");
  try {
    detail::CloseDatabaseFile(detail::OpenDatabaseFile(path));
    Statement(FImpl->Admin, (String("INSERT INTO srv_databases(name,file,crdate) VALUES(?1,?2,") + Now + ")").c_str())
        .Bind(1, name)
        .Bind(2, file)
        .Step();
    detail::PassFaultPoint(detail::FaultPoint::CreateDatabaseBeforeCommit);
    transaction.Commit();
  } catch (...) {
    RemoveDatabaseFiles(path);
    throw;
  }
  return *FindDatabaseLocked(FImpl->Admin, name);
}

void Server::DropDatabase(const String& name) {
  const String key = detail::LowerCase(name);
  if (key == detail::MasterName)
    throw StorageError(StorageErrorKind::NotPermitted, "The database 'master' cannot be dropped.");
  std::lock_guard<std::mutex> lock(FImpl->Mutex);
  AdminTransaction transaction(FImpl->Admin);
  const auto info = FindDatabaseLocked(FImpl->Admin, name);
  if (!info) ThrowNoDatabase(name);
  if (auto used = FImpl->InUse.find(key); used != FImpl->InUse.end() && used->second > 0)
    throw StorageError(StorageErrorKind::InUse, "Database '" + info->Name + "' is in use and cannot be dropped.");
  Statement(FImpl->Admin, "DELETE FROM srv_databases WHERE dbid=?1").Bind(1, info->DbId).Step();
  Statement(FImpl->Admin, "UPDATE srv_logins SET dbname='master' WHERE dbname=?1").Bind(1, info->Name).Step();
  transaction.Commit();
  // The database is gone once master says so; a file that cannot be removed
  // now only blocks a later database of the same name, which says so.
  RemoveDatabaseFiles(FImpl->FilePath(info->File));
}

DatabaseInfo Server::Impl::Acquire(const String& name) {
  std::lock_guard<std::mutex> lock(Mutex);
  auto info = FindDatabaseLocked(Admin, name);
  if (!info) ThrowNoDatabase(name);
  ++InUse[detail::LowerCase(name)];
  return *info;
}

void Server::Impl::Release(const String& name) {
  std::lock_guard<std::mutex> lock(Mutex);
  auto used = InUse.find(detail::LowerCase(name));
  assert(used != InUse.end() && used->second > 0);
  if (--used->second == 0) InUse.erase(used);
}

// ---------------------------------------------------------------------------
// Logins

std::vector<LoginInfo> Server::Logins() const {
  std::lock_guard<std::mutex> lock(FImpl->Mutex);
  Statement all(FImpl->Admin, "SELECT name,suid,dbname FROM srv_logins ORDER BY suid");
  std::vector<LoginInfo> list;
  while (all.Step()) list.push_back(LoginFromRow(all));
  return list;
}

LoginInfo Server::AddLogin(const String& name, std::string_view password, const String& defaultDatabase) {
  if (!IsValidName(name))
    throw StorageError(StorageErrorKind::InvalidName, "'" + name + "' is not a valid login name.");
  CheckPassword(password);
  const String hash = detail::HashPassword(password);  // slow: outside the lock
  std::lock_guard<std::mutex> lock(FImpl->Mutex);
  AdminTransaction transaction(FImpl->Admin);
  Statement existing(FImpl->Admin, "SELECT 1 FROM srv_logins WHERE name=?1");
  if (existing.Bind(1, name).Step())
    throw StorageError(StorageErrorKind::AlreadyExists, "Login '" + name + "' already exists.");
  const auto database = FindDatabaseLocked(FImpl->Admin, defaultDatabase);
  if (!database) ThrowNoDatabase(defaultDatabase);
  Statement(FImpl->Admin, "INSERT INTO srv_logins(name,hash,dbname) VALUES(?1,?2,?3)")
      .Bind(1, name)
      .Bind(2, hash)
      .Bind(3, database->Name)
      .Step();
  const auto suid = static_cast<int>(sqlite3_last_insert_rowid(FImpl->Admin));
  transaction.Commit();
  return LoginInfo{name, suid, database->Name};
}

std::optional<LoginInfo> Server::CheckLogin(const String& name, std::string_view password) const {
  std::optional<LoginInfo> login;
  String hash;
  {
    std::lock_guard<std::mutex> lock(FImpl->Mutex);
    Statement find(FImpl->Admin, "SELECT name,suid,dbname,hash FROM srv_logins WHERE name=?1");
    if (find.Bind(1, name).Step()) {
      login = LoginFromRow(find);
      hash = find.Text(3);
    }
  }
  // crypt_r takes a zero-terminated key: a password with a zero byte in it
  // could otherwise match on its prefix.
  const bool acceptable = password.find('\0') == std::string_view::npos;
  if (!login || !acceptable) {
    detail::SpendVerifyTime(password.substr(0, password.find('\0')));
    return std::nullopt;
  }
  if (!detail::VerifyPassword(password, hash)) return std::nullopt;
  return login;
}

}  // namespace server::storage
