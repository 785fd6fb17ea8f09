// Creating and opening servers, their databases and their logins.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "StorageFixture.h"
#include "storage/StorageInt.h"

using namespace server::storage;
namespace fs = std::filesystem;

namespace {

unsigned ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

std::vector<std::string> EntriesOf(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Opens a file of the data directory directly, as an outsider would.
struct RawDb {
  explicit RawDb(const std::string& path) { sqlite3_open_v2(path.c_str(), &Db, SQLITE_OPEN_READONLY, nullptr); }
  ~RawDb() { sqlite3_close_v2(Db); }
  sqlite3* Db = nullptr;
};

// ---------------------------------------------------------------------------
// Creation

TEST(ServerCreate, MakesPrivateDataDirectoryWithMaster) {
  TempDir temp;
  const std::string dir = temp / "srv";
  Server::Create(dir, "secret");
  EXPECT_EQ(ModeOf(dir), 0700u);
  EXPECT_EQ(ModeOf(dir + "/master.db"), 0600u);
  EXPECT_EQ(EntriesOf(temp.Path()), std::vector<std::string>{"srv"}) << "no scratch directory is left";

  RawDb master(dir + "/master.db");
  EXPECT_EQ(QueryText(master.Db, "PRAGMA journal_mode"), "wal");
  EXPECT_EQ(QueryText(master.Db, "SELECT name||','||dbid||','||file FROM srv_databases"), "master,1,master.db");
  EXPECT_EQ(QueryText(master.Db, "SELECT name||','||suid||','||dbname FROM srv_logins"), "sa,1,master");

  auto server = Server::Open(dir);
  const auto databases = server->Databases();
  ASSERT_EQ(databases.size(), 1u);
  EXPECT_EQ(databases[0].Name, "master");
  EXPECT_EQ(databases[0].DbId, 1);
  EXPECT_EQ(databases[0].CreationDate.size(), 23u) << databases[0].CreationDate;
  const auto logins = server->Logins();
  ASSERT_EQ(logins.size(), 1u);
  EXPECT_EQ(logins[0].Name, "sa");
  EXPECT_EQ(logins[0].Suid, 1);
  EXPECT_EQ(logins[0].DefaultDatabase, "master");
}

TEST(ServerCreate, TakesAnExistingEmptyDirectory) {
  TempDir temp;
  const std::string dir = temp / "srv";
  fs::create_directory(dir);
  fs::permissions(dir, fs::perms::all);
  Server::Create(dir + "/", "secret");
  EXPECT_EQ(ModeOf(dir), 0700u);
  EXPECT_TRUE(Server::Open(dir)->CheckLogin("sa", "secret"));
}

TEST(ServerCreate, RefusesNonEmptyDirectoryAndTouchesNothing) {
  TempDir temp;
  const std::string dir = temp / "srv";
  fs::create_directory(dir);
  WriteWholeFile(dir + "/keep.txt", "mine");
  ExpectStorageError(StorageErrorKind::AlreadyExists, [&] { Server::Create(dir, "secret"); });
  EXPECT_EQ(EntriesOf(dir), std::vector<std::string>{"keep.txt"});
  EXPECT_EQ(ReadWholeFile(dir + "/keep.txt"), "mine");
  EXPECT_EQ(EntriesOf(temp.Path()), std::vector<std::string>{"srv"});
}

TEST(ServerCreate, RefusesAFileAndAMissingParent) {
  TempDir temp;
  WriteWholeFile(temp / "file", "x");
  ExpectStorageError(StorageErrorKind::AlreadyExists, [&] { Server::Create(temp / "file", "secret"); });
  ExpectStorageError(StorageErrorKind::Io, [&] { Server::Create(temp / "no/such/srv", "secret"); });
  ExpectStorageError(StorageErrorKind::Io, [&] { Server::Create("", "secret"); });
}

// The longest password is the longest the system's hashing takes: one byte
// more is refused as a password, not failed as an error of the system.
TEST(ServerCreate, RefusesUnusablePasswords) {
  TempDir temp;
  for (const std::string& password : {std::string(), std::string("ab\0cd", 5), std::string(512, 'x'),
                                      std::string(1025, 'x')}) {
    ExpectStorageError(StorageErrorKind::InvalidPassword, [&] { Server::Create(temp / "srv", password); });
    EXPECT_FALSE(fs::exists(temp / "srv"));
  }
  const std::string longest(MaxPasswordLength, 'x');
  Server::Create(temp / "srv", longest);
  EXPECT_TRUE(Server::Open(temp / "srv")->CheckLogin("sa", longest));
  EXPECT_FALSE(Server::Open(temp / "srv")->CheckLogin("sa", longest + "x"));
}

TEST(ServerCreate, FailureLeavesNoHalfServer) {
  TempDir temp;
  detail::ArmFault(detail::FaultPoint::CreateServerBeforeRename);
  ExpectStorageError(StorageErrorKind::Io, [&] { Server::Create(temp / "srv", "secret"); });
  EXPECT_TRUE(EntriesOf(temp.Path()).empty());
  // The same directory can be created afterwards.
  Server::Create(temp / "srv", "secret");
  EXPECT_TRUE(Server::Open(temp / "srv")->CheckLogin("sa", "secret"));
}

// A child process is interrupted by SIGINT mid-creation, once master.db is
// written: with a handler that calls RemoveUnfinishedCreations, as the
// administration command installs, nothing is left; without it, the
// scratch directory stays (which shows the signal came mid-creation).
TEST(ServerCreate, ASignalMidCreationLeavesNothingWhenTheHandlerCleansUp) {
  for (const bool cleanUp : {true, false}) {
    SCOPED_TRACE(cleanUp ? "with the clean-up" : "without it");
    TempDir temp;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (cleanUp)
        ::signal(SIGINT, [](int signal) {
          RemoveUnfinishedCreations();
          ::signal(signal, SIG_DFL);
          ::raise(signal);
        });
      InterruptNextCreate(SIGINT);
      try {
        Server::Create(temp / "srv", "secret");
      } catch (...) {
      }
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child was not interrupted";
    EXPECT_EQ(WTERMSIG(status), SIGINT);
    const auto entries = EntriesOf(temp.Path());
    if (cleanUp) {
      EXPECT_TRUE(entries.empty()) << ::testing::PrintToString(entries);
    } else {
      ASSERT_EQ(entries.size(), 1u) << ::testing::PrintToString(entries);
      EXPECT_EQ(entries[0].rfind(".srv.creating-", 0), 0u) << entries[0];
      EXPECT_TRUE(fs::exists(temp / (entries[0] + "/master.db")));
    }
  }
}

// ---------------------------------------------------------------------------
// Opening

TEST(ServerOpen, RefusesWhatIsNoServer) {
  TempDir temp;
  ExpectStorageError(StorageErrorKind::NotFound, [&] { Server::Open(temp / "none"); });
  fs::create_directory(temp / "empty");
  ExpectStorageError(StorageErrorKind::NotAServer, [&] { Server::Open(temp / "empty"); });
  fs::create_directory(temp / "garbage");
  WriteWholeFile(temp / "garbage/master.db", std::string(8192, 'G'));
  fs::permissions(temp / "garbage/master.db", fs::perms::owner_read | fs::perms::owner_write);
  ExpectStorageError(StorageErrorKind::NotAServer, [&] { Server::Open(temp / "garbage"); });
  fs::create_directory(temp / "foreign");
  {
    sqlite3* db = nullptr;
    sqlite3_open((temp / "foreign/master.db").c_str(), &db);
    sqlite3_exec(db, "CREATE TABLE srv_logins(x)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  fs::permissions(temp / "foreign/master.db", fs::perms::owner_read | fs::perms::owner_write);
  ExpectStorageError(StorageErrorKind::NotAServer, [&] { Server::Open(temp / "foreign"); });
}

// A data directory or master file that another user could change, or that
// leads elsewhere, is refused with the reason; put right, it opens.
struct UntrustedCase {
  const char* Name;
  std::function<void(const std::string& dir)> Spoil;
  const char* Reason;
};

class UntrustedDataDirectory : public ::testing::TestWithParam<UntrustedCase> {};

TEST_P(UntrustedDataDirectory, IsRefusedWithItsReason) {
  TempDir temp;
  const std::string dir = temp / "srv";
  Server::Create(dir, "secret");
  ASSERT_TRUE(Server::Open(dir)->CheckLogin("sa", "secret")) << "the server opens before it is spoilt";
  GetParam().Spoil(dir);
  const std::string message = ExpectStorageError(StorageErrorKind::Untrusted, [&] { Server::Open(dir); });
  EXPECT_NE(message.find(GetParam().Reason), std::string::npos) << message;
}

void ChangeMode(const std::string& path, unsigned mode) { ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path; }
void ChangeOwner(const std::string& path) {
  if (::geteuid() != 0) GTEST_SKIP() << "only the superuser can give a file away";
  ASSERT_EQ(::lchown(path.c_str(), 54321, static_cast<gid_t>(-1)), 0) << path;
}

INSTANTIATE_TEST_SUITE_P(
    Table, UntrustedDataDirectory,
    ::testing::Values(
        UntrustedCase{"WorldWritableDirectory", [](const std::string& d) { ChangeMode(d, 0777); },
                      "can be written by other users"},
        UntrustedCase{"GroupWritableDirectory", [](const std::string& d) { ChangeMode(d, 0770); },
                      "can be written by other users"},
        UntrustedCase{"DirectoryOfAnotherUser", [](const std::string& d) { ChangeOwner(d); },
                      "belongs to another user"},
        UntrustedCase{"MasterReadableByAll", [](const std::string& d) { ChangeMode(d + "/master.db", 0666); },
                      "is open to other users"},
        UntrustedCase{"MasterReadableByTheGroup", [](const std::string& d) { ChangeMode(d + "/master.db", 0640); },
                      "is open to other users"},
        UntrustedCase{"MasterOfAnotherUser", [](const std::string& d) { ChangeOwner(d + "/master.db"); },
                      "belongs to another user"},
        UntrustedCase{"MasterAsASymbolicLink",
                      [](const std::string& d) {
                        fs::rename(d + "/master.db", d + "/../elsewhere.db");
                        fs::create_symlink(d + "/../elsewhere.db", d + "/master.db");
                      },
                      "is a symbolic link"},
        UntrustedCase{"MasterAsADirectory",
                      [](const std::string& d) {
                        fs::remove(d + "/master.db");
                        fs::create_directory(d + "/master.db");
                        ChangeMode(d + "/master.db", 0700);
                      },
                      "is not a regular file"}),
    [](const auto& info) { return std::string(info.param.Name); });

// A database other than master is checked when a session opens or
// attaches it.
TEST_F(StorageFixture, ADatabaseFileOpenToOthersIsRefusedAtUse) {
  Srv->CreateDatabase("pubs2");
  ChangeMode(DataDir + "/pubs2.db", 0644);
  ExpectStorageError(StorageErrorKind::Untrusted, [&] { Srv->OpenSession("pubs2"); });
  auto session = Srv->OpenSession("master");
  ExpectStorageError(StorageErrorKind::Untrusted, [&] { session->Use("pubs2"); });
  ChangeMode(DataDir + "/pubs2.db", 0600);
  session->Use("pubs2");
  EXPECT_EQ(session->CurrentDatabase(), "pubs2");
}

TEST_F(StorageFixture, OpenGivesTheLiveServerAgain) {
  EXPECT_EQ(Server::Open(DataDir + "/.").get(), Srv.get());
  EXPECT_EQ(Srv->DataDirectory(), fs::canonical(DataDir).string());
}

// ---------------------------------------------------------------------------
// Logins

struct LoginCase {
  std::string Name;
  std::string Password;
  bool Accepted;
};

class LoginCheck : public StorageFixture, public ::testing::WithParamInterface<LoginCase> {};

TEST_P(LoginCheck, AcceptsOnlyTheRightNameAndPassword) {
  Srv->AddLogin("guest_1", "other pw");
  const LoginCase& c = GetParam();
  const auto login = Srv->CheckLogin(c.Name, c.Password);
  EXPECT_EQ(login.has_value(), c.Accepted);
  if (login) {
    EXPECT_EQ(login->Name, c.Name);
    EXPECT_EQ(login->DefaultDatabase, "master");
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, LoginCheck,
                         ::testing::Values(LoginCase{"sa", SaPassword, true},
                                           LoginCase{"guest_1", "other pw", true},
                                           LoginCase{"sa", "other pw", false},
                                           LoginCase{"guest_1", SaPassword, false},
                                           LoginCase{"sa", "zq8-unmistakable-sa-pw", false},
                                           LoginCase{"sa", std::string(SaPassword) + " ", false},
                                           LoginCase{"sa", "Zq8-unmistakable-sa-p", false},
                                           LoginCase{"sa", "", false},
                                           LoginCase{"sa", std::string(SaPassword) + std::string("\0x", 2), false},
                                           LoginCase{"SA", SaPassword, false},
                                           LoginCase{"nobody", SaPassword, false},
                                           LoginCase{"", SaPassword, false}));

TEST_F(StorageFixture, AddLoginRefusesDuplicatesBadNamesAndUnknownDatabases) {
  const LoginInfo added = Srv->AddLogin("alice", "pw1");
  EXPECT_EQ(added.Suid, 2);
  ExpectStorageError(StorageErrorKind::AlreadyExists, [&] { Srv->AddLogin("alice", "pw2"); });
  EXPECT_TRUE(Srv->CheckLogin("alice", "pw1")) << "a refused duplicate changes nothing";
  EXPECT_FALSE(Srv->CheckLogin("alice", "pw2"));
  for (const std::string& name : std::vector<std::string>{"", "1abc", "a b", "a;drop", "x'y", "é", std::string(31, 'a')})
    ExpectStorageError(StorageErrorKind::InvalidName, [&] { Srv->AddLogin(name, "pw"); });
  ExpectStorageError(StorageErrorKind::InvalidPassword, [&] { Srv->AddLogin("bob", ""); });
  ExpectStorageError(StorageErrorKind::NotFound, [&] { Srv->AddLogin("bob", "pw", "nowhere"); });
  Srv->CreateDatabase("pubs2");
  EXPECT_EQ(Srv->AddLogin(std::string(30, 'b'), "pw", "PUBS2").DefaultDatabase, "pubs2");
  EXPECT_EQ(Srv->Logins().size(), 3u);
}

TEST_F(StorageFixture, HashesAreSaltedAndPasswordsAppearNowhere) {
  const std::string password = "Kx7-only-in-memory-pw";
  Srv->AddLogin("alice", password);
  Srv->AddLogin("bob", password);
  const std::string message =
      ExpectStorageError(StorageErrorKind::AlreadyExists, [&] { Srv->AddLogin("bob", password); });
  EXPECT_EQ(message.find(password), std::string::npos);

  RawDb master(DataDir + "/master.db");
  const std::string a = QueryText(master.Db, "SELECT hash FROM srv_logins WHERE name='alice'");
  const std::string b = QueryText(master.Db, "SELECT hash FROM srv_logins WHERE name='bob'");
  EXPECT_EQ(a.front(), '$');
  EXPECT_NE(a, b) << "the same password hashes differently for each login";
  EXPECT_TRUE(Srv->CheckLogin("alice", password));
  EXPECT_TRUE(Srv->CheckLogin("bob", password));

  // Every file of the data directory, logs included, while the server is open.
  for (const auto& entry : fs::recursive_directory_iterator(DataDir)) {
    if (!entry.is_regular_file()) continue;
    const std::string content = ReadWholeFile(entry.path().string());
    EXPECT_EQ(content.find(password), std::string::npos) << entry.path();
    EXPECT_EQ(content.find(SaPassword), std::string::npos) << entry.path();
  }
}

// ---------------------------------------------------------------------------
// Databases

TEST_F(StorageFixture, CreateListAndDropDatabases) {
  const DatabaseInfo pubs = Srv->CreateDatabase("pubs2");
  const DatabaseInfo sales = Srv->CreateDatabase("Sales");
  EXPECT_EQ(pubs.DbId, 2);
  EXPECT_EQ(sales.DbId, 3);
  EXPECT_EQ(sales.File, "sales.db");
  EXPECT_EQ(ModeOf(DataDir + "/sales.db"), 0600u);
  {
    RawDb raw(DataDir + "/sales.db");
    EXPECT_EQ(QueryText(raw.Db, "PRAGMA journal_mode"), "wal");
  }
  std::vector<std::string> names;
  for (const auto& db : Srv->Databases()) names.push_back(db.Name + "/" + std::to_string(db.DbId));
  EXPECT_EQ(names, (std::vector<std::string>{"master/1", "pubs2/2", "Sales/3"}));
  ASSERT_TRUE(Srv->FindDatabase("SALES"));
  EXPECT_EQ(Srv->FindDatabase("SALES")->Name, "Sales");

  Srv->DropDatabase("PUBS2");
  EXPECT_FALSE(Srv->FindDatabase("pubs2"));
  EXPECT_FALSE(fs::exists(DataDir + "/pubs2.db"));
  EXPECT_EQ(Srv->CreateDatabase("pubs3").DbId, 4) << "a dbid is never given twice";
  EXPECT_EQ(Srv->CreateDatabase("pubs2").DbId, 5);

  // Everything is in master, not in the open object.
  Srv.reset();
  EXPECT_EQ(Server::Open(DataDir)->Databases().size(), 4u);
}

TEST_F(StorageFixture, DatabaseNamesAreCheckedAndDuplicatesRefused) {
  Srv->CreateDatabase("pubs2");
  ExpectStorageError(StorageErrorKind::AlreadyExists, [&] { Srv->CreateDatabase("PUBS2"); });
  ExpectStorageError(StorageErrorKind::AlreadyExists, [&] { Srv->CreateDatabase("Master"); });
  for (const std::string& name :
       std::vector<std::string>{"", "9lives", "a-b", "../x", "a/b", "a.b", "x\"y", std::string(31, 'd')})
    ExpectStorageError(StorageErrorKind::InvalidName, [&] { Srv->CreateDatabase(name); });
  ExpectStorageError(StorageErrorKind::NotPermitted, [&] { Srv->DropDatabase("MASTER"); });
  ExpectStorageError(StorageErrorKind::NotFound, [&] { Srv->DropDatabase("nowhere"); });
  ExpectStorageError(StorageErrorKind::NotFound, [&] { Srv->DropDatabase("../master"); });
  EXPECT_EQ(Srv->Databases().size(), 2u);
  EXPECT_TRUE(fs::exists(DataDir + "/master.db"));
}

TEST_F(StorageFixture, DroppingAnOpenDatabaseIsRefused) {
  Srv->CreateDatabase("pubs2");
  {
    auto session = Srv->OpenSession("pubs2");
    ExpectStorageError(StorageErrorKind::InUse, [&] { Srv->DropDatabase("pubs2"); });
  }
  {
    auto session = Srv->OpenSession("master");
    session->SchemaOf("pubs2");
    ExpectStorageError(StorageErrorKind::InUse, [&] { Srv->DropDatabase("pubs2"); });
    session->Detach("pubs2");
    Srv->DropDatabase("pubs2");
  }
  EXPECT_FALSE(Srv->FindDatabase("pubs2"));
}

TEST_F(StorageFixture, DroppingADefaultDatabaseMovesItsLoginsToMaster) {
  Srv->CreateDatabase("pubs2");
  Srv->AddLogin("alice", "pw", "pubs2");
  Srv->DropDatabase("pubs2");
  EXPECT_EQ(Srv->CheckLogin("alice", "pw")->DefaultDatabase, "master");
}

TEST_F(StorageFixture, FailedDatabaseCreationLeavesNothing) {
  detail::ArmFault(detail::FaultPoint::CreateDatabaseBeforeCommit);
  ExpectStorageError(StorageErrorKind::Io, [&] { Srv->CreateDatabase("pubs2"); });
  EXPECT_FALSE(Srv->FindDatabase("pubs2"));
  for (const std::string& name : EntriesOf(DataDir)) EXPECT_EQ(name.rfind("pubs2", 0), std::string::npos) << name;
  EXPECT_EQ(Srv->CreateDatabase("pubs2").DbId, 2);
}

TEST_F(StorageFixture, ALeftoverFileBlocksCreationWithoutBeingOverwritten) {
  WriteWholeFile(DataDir + "/pubs2.db", "someone's data");
  const std::string message =
      ExpectStorageError(StorageErrorKind::AlreadyExists, [&] { Srv->CreateDatabase("pubs2"); });
  EXPECT_NE(message.find("pubs2.db"), std::string::npos) << message;
  EXPECT_EQ(ReadWholeFile(DataDir + "/pubs2.db"), "someone's data");
  EXPECT_FALSE(Srv->FindDatabase("pubs2"));
}

TEST_F(StorageFixture, AMasterEntryCannotPointOutsideTheDataDirectory) {
  Srv.reset();
  {
    sqlite3* db = nullptr;
    sqlite3_open((DataDir + "/master.db").c_str(), &db);
    sqlite3_exec(db, "INSERT INTO srv_databases(name,file,crdate) VALUES('evil','../../etc/passwd','')", nullptr,
                 nullptr, nullptr);
    sqlite3_close(db);
  }
  auto server = Server::Open(DataDir);
  ExpectStorageError(StorageErrorKind::NotAServer, [&] { server->OpenSession("evil"); });
  ExpectStorageError(StorageErrorKind::NotAServer, [&] { server->Databases(); });
}

}  // namespace
