// The administration command run as a process: its exit codes, where it
// takes passwords from (standard input, a file, a terminal without echo),
// and that what it creates is a server the storage library opens.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "ToolProcess.h"
#include "storage/Interfaces.h"
#include "storage/Storage.h"

using namespace server::storage;
namespace fs = std::filesystem;

namespace {

using tooltest::Outcome;
using tooltest::ReadAll;
using tooltest::WriteAll;

// Each test gets a fresh directory from mkdtemp. DataDir is only a path inside it, and `create`
// makes it. Some tests point DataDir elsewhere for a while and then put it back.
class OcServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the XXXXXX of the pattern in place, which is why the writable
    // `pattern.data()` is passed and `pattern` then holds the real name.
    std::string pattern = (fs::temp_directory_path() / "ocserver-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    Dir = pattern;
    // DataDir is left uncreated because `create` refuses a directory that is not empty, and
    // several tests check that DataDir never appears.
    DataDir = Dir + "/srv";
  }
  void TearDown() override {
    // The error_code overload makes a failed removal leave files behind rather than throw during
    // teardown.
    std::error_code ec;
    fs::remove_all(Dir, ec);
  }

  // Runs the command with `input` as standard input (or `stdinFd` when set).
  Outcome Run(const std::vector<std::string>& args, const std::string& input = "", int stdinFd = -1) {
    // No Environment is set, so the command inherits this process's environment. No TimeLimit is
    // set, so a command that never ends blocks the test.
    tooltest::ProcessRequest request;
    request.Program = OCSERVER_PATH;
    request.Args = args;
    request.Input = input;
    request.InputFd = stdinFd;
    request.Scratch = Dir;
    return tooltest::RunProcess(request);
  }

  void CreateServer(const std::string& password = "sa-pw") {
    // The password goes to standard input with a trailing newline, which `create` strips. A fatal
    // failure here ends only this helper, and the calling test goes on.
    const Outcome created = Run({"create", DataDir}, password + "\n");
    ASSERT_EQ(created.Exit, 0) << created.Err;
  }

  // Dir is removed whole in TearDown, so anything made under it, DataDir included, goes with it.
  std::string Dir;
  std::string DataDir;
};

TEST_F(OcServerTest, HelpDescribesTheCommandsAndTheQueryLine) {
  // The help goes to standard output, and each listed word is looked for there.
  const Outcome help = Run({"--help"});
  EXPECT_EQ(help.Exit, 0);
  for (const char* word : {"create", "add-login", "create-database", "list", "query-line", "run-sql",
                           "--password-file", "query=EMBEDDED,", "SQL.INI"})
    EXPECT_NE(help.Out.find(word), std::string::npos) << word;
}

TEST_F(OcServerTest, WrongUsageExitsWithTwo) {
  WriteAll(Dir + "/pw", "x\n");
  // Each case misuses the command line: a missing or extra argument, an unknown command or option,
  // `--password-file` without its value, or a password file for a command that takes none (`list`,
  // `run-sql`).
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"bogus", DataDir},
      {"create"},
      {"create", DataDir, "extra"},
      {"add-login", DataDir},
      {"create-database", DataDir},
      {"list"},
      {"query-line"},
      {"--frobnicate"},
      {"create", DataDir, "--password-file"},
      {"list", DataDir, "--password-file", Dir + "/pw"},
      {"run-sql", DataDir, "master"},
      {"run-sql", DataDir, "master", Dir + "/pw", "extra"},
      {"run-sql", DataDir, "master", Dir + "/pw", "--password-file", Dir + "/pw"},
  };
  for (const auto& args : cases) {
    // "pw\n" is on standard input, so no case can fail only for want of a password. Exit 2 has to
    // come from the usage check.
    const Outcome outcome = Run(args, "pw\n");
    EXPECT_EQ(outcome.Exit, 2) << ::testing::PrintToString(args);
    EXPECT_FALSE(outcome.Err.empty());
    EXPECT_TRUE(outcome.Out.empty());
  }
  // No wrong usage got as far as creating the server.
  EXPECT_FALSE(fs::exists(DataDir));
}

TEST_F(OcServerTest, CreateTakesThePasswordFromStandardInput) {
  // The password is taken without its newline: the sa login accepts "from-stdin-pw" and refuses it
  // with "\n" on the end. The new directory is private (0700).
  const Outcome created = Run({"create", DataDir}, "from-stdin-pw\n");
  ASSERT_EQ(created.Exit, 0) << created.Err;
  EXPECT_EQ(created.Out.find("from-stdin-pw"), std::string::npos);
  EXPECT_EQ(created.Err.find("from-stdin-pw"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(::stat(DataDir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  auto server = Server::Open(DataDir);
  EXPECT_TRUE(server->CheckLogin("sa", "from-stdin-pw"));
  EXPECT_FALSE(server->CheckLogin("sa", "from-stdin-pw\n"));
}

TEST_F(OcServerTest, CreateTakesThePasswordFromAFile) {
  // Only the first line of the file is used, with its CR LF stripped. Standard input is ignored
  // when a file is given, so "ignored" is not the password.
  WriteAll(Dir + "/pw", "from-file-pw\r\nsecond line\n");
  const Outcome created = Run({"create", DataDir, "--password-file", Dir + "/pw"}, "ignored\n");
  ASSERT_EQ(created.Exit, 0) << created.Err;
  auto server = Server::Open(DataDir);
  EXPECT_TRUE(server->CheckLogin("sa", "from-file-pw"));
  EXPECT_FALSE(server->CheckLogin("sa", "ignored"));
}

TEST_F(OcServerTest, CreateRefusesMissingOrEmptyPasswords) {
  WriteAll(Dir + "/empty", "\n");
  // Refused are an empty line, no input at all, a lone CR LF, a file whose only line is empty, and
  // a missing file. The last also shows that the `--password-file=path` form is accepted. These
  // are well-formed commands, so the exit is 1, not 2.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"create", DataDir}, "\n"},
      {{"create", DataDir}, ""},
      {{"create", DataDir}, "\r\n"},
      {{"create", DataDir, "--password-file", Dir + "/empty"}, "pw\n"},
      {{"create", DataDir, "--password-file=" + Dir + "/none"}, "pw\n"},
  };
  for (const auto& [args, input] : cases) {
    const Outcome outcome = Run(args, input);
    EXPECT_EQ(outcome.Exit, 1) << ::testing::PrintToString(args);
    EXPECT_FALSE(outcome.Err.empty());
    EXPECT_FALSE(fs::exists(DataDir));
  }
}

// Password input is outside input: an endless or overlong line, a device, a
// folder or a pipe given as the password file, each refused at once with a
// clear message, and nothing made. The server's longest password, 511
// bytes, is taken from a file and from standard input, with either line end.
TEST_F(OcServerTest, PasswordInputIsBoundedAndAPasswordFileMustBeARegularFile) {
  const std::string longest(server::storage::MaxPasswordLength, 'p');
  // This pins the limit the messages name. A 512-byte line ("p" times 511 plus "q") is the first
  // length refused.
  ASSERT_EQ(longest.size(), 511u);
  WriteAll(Dir + "/long", longest + "q\n");
  // A file of 1 << 20 = 1048576 bytes with no newline, so a reader that waits for a line end would
  // read all of it.
  WriteAll(Dir + "/unended", std::string(1 << 20, 'x'));
  fs::create_directory(Dir + "/folder");
  // Opening a FIFO for reading blocks until a writer opens it. A tool that opened it before
  // checking its type would hang here, and the time limit would catch that.
  ASSERT_EQ(::mkfifo((Dir + "/fifo").c_str(), 0600), 0);
  // /dev/zero as standard input is an endless stream of zero bytes with no newline.
  const int zero = ::open("/dev/zero", O_RDONLY);
  ASSERT_GE(zero, 0);
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string input;
    int inputFd;
    std::string why;
  };
  const std::vector<Case> cases = {
      {"standard input from /dev/zero", {"create", DataDir}, "", zero, "longer than 511 bytes"},
      {"a line one byte too long", {"create", DataDir}, longest + "q\n", -1, "longer than 511 bytes"},
      {"a long line without an end", {"create", DataDir}, std::string(1 << 20, 'x'), -1, "longer than 511 bytes"},
      {"/dev/zero as the file", {"create", DataDir, "--password-file", "/dev/zero"}, "", -1, "not a regular file"},
      {"a folder as the file", {"create", DataDir, "--password-file", Dir + "/folder"}, "", -1, "not a regular file"},
      {"a pipe as the file", {"create", DataDir, "--password-file", Dir + "/fifo"}, "", -1, "not a regular file"},
      {"a long first line in the file", {"create", DataDir, "--password-file", Dir + "/long"}, "", -1,
       "longer than 511 bytes"},
      {"a file of one endless line", {"create", DataDir, "--password-file", Dir + "/unended"}, "", -1,
       "longer than 511 bytes"},
      {"add-login from /dev/zero", {"add-login", DataDir, "clerk"}, "", zero, "longer than 511 bytes"},
  };
  // The server made here is the target of the `add-login` case, which must leave its logins as
  // they are.
  CreateServer();
  const std::string created = DataDir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // `create` cases go to srv2, because the cases were built with the existing server in DataDir,
    // and creating into it would fail as "not empty" instead of on the password.
    DataDir = c.args[0] == "create" ? Dir + "/srv2" : created;
    std::vector<std::string> args = c.args;
    args[1] = DataDir;
    tooltest::ProcessRequest request;
    request.Program = OCSERVER_PATH;
    request.Args = args;
    request.Input = c.input;
    request.InputFd = c.inputFd;
    request.Scratch = Dir;
    // With the 20 s limit a tool that keeps reading is killed, and TimedOut tells that apart from
    // a refusal.
    request.TimeLimit = std::chrono::seconds(20);
    const Outcome outcome = tooltest::RunProcess(request);
    EXPECT_FALSE(outcome.TimedOut) << "still reading";
    EXPECT_EQ(outcome.Exit, 1) << outcome.Err;
    EXPECT_NE(outcome.Err.find(c.why), std::string::npos) << outcome.Err;
    // srv2 never appears in any case, so the refusal came before anything was made.
    EXPECT_FALSE(fs::exists(Dir + "/srv2"));
  }
  ::close(zero);
  DataDir = created;
  // One login means only sa, so the `add-login` from /dev/zero added nothing.
  EXPECT_EQ(Server::Open(DataDir)->Logins().size(), 1u) << "no login was added";

  WriteAll(Dir + "/longest", longest + "\r\n");
  // Exactly 511 bytes is accepted with a LF, with a CR LF, with no line end at all on standard
  // input, and from a file ending in CR LF.
  const std::vector<std::pair<std::vector<std::string>, std::string>> accepted = {
      {{"create", Dir + "/a"}, longest + "\n"},
      {{"create", Dir + "/b"}, longest + "\r\n"},
      {{"create", Dir + "/c"}, longest},
      {{"create", Dir + "/d", "--password-file", Dir + "/longest"}, ""},
  };
  for (const auto& [args, input] : accepted) {
    const Outcome outcome = Run(args, input);
    ASSERT_EQ(outcome.Exit, 0) << args[1] << ": " << outcome.Err;
    EXPECT_TRUE(Server::Open(args[1])->CheckLogin("sa", longest)) << args[1];
  }
}

// A signal that ends the command while it creates the server (after
// master.db is written, before the rename) leaves nothing behind.
TEST_F(OcServerTest, ASignalDuringCreationRemovesTheHalfMadeServerAtOnce) {
  tooltest::ProcessRequest request;
  request.Program = OCSERVER_PATH;
  request.Args = {"create", DataDir};
  request.Input = "sa-pw\n";
  // Only PATH and the fault variable reach the command. The fault makes it end itself with SIGINT
  // part way through `create`.
  request.Environment = {"PATH=/usr/bin:/bin", "OCSERVER_FAULT=interrupt-create"};
  // The stream files go in their own subdirectory, so the scan of Dir below can skip them and
  // count only what the command left.
  request.Scratch = Dir + "/streams";
  fs::create_directory(request.Scratch);
  const Outcome outcome = tooltest::RunProcess(request);
  // Signal is set only when a signal ended the process. An ordinary exit that cleaned up would
  // leave it at 0.
  EXPECT_EQ(outcome.Signal, SIGINT) << outcome.Err;
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(Dir))
    if (entry.path().filename() != "streams") left.push_back(entry.path().filename().string());
  EXPECT_TRUE(left.empty()) << ::testing::PrintToString(left);
}

TEST_F(OcServerTest, CreateRefusesANonEmptyDirectory) {
  fs::create_directory(DataDir);
  // The user's file has to survive the refusal unchanged.
  WriteAll(DataDir + "/keep", "mine");
  const Outcome outcome = Run({"create", DataDir}, "pw\n");
  EXPECT_EQ(outcome.Exit, 1);
  EXPECT_NE(outcome.Err.find("not empty"), std::string::npos) << outcome.Err;
  EXPECT_EQ(ReadAll(DataDir + "/keep"), "mine");
}

TEST_F(OcServerTest, AddLoginFromStandardInputAndFromAFile) {
  CreateServer();
  const Outcome first = Run({"add-login", DataDir, "alice"}, "alice-pw\n");
  ASSERT_EQ(first.Exit, 0) << first.Err;
  // The file has no newline, so a password file without a line end is accepted too.
  WriteAll(Dir + "/pw", "bob-pw");
  const Outcome second = Run({"add-login", DataDir, "bob", "--password-file", Dir + "/pw"});
  ASSERT_EQ(second.Exit, 0) << second.Err;
  // Each refusal is exit 1: a login that already exists, a name with a blank, an empty password,
  // and a data directory with no server.
  EXPECT_EQ(Run({"add-login", DataDir, "alice"}, "other\n").Exit, 1) << "duplicate";
  EXPECT_EQ(Run({"add-login", DataDir, "no good"}, "pw\n").Exit, 1) << "invalid name";
  EXPECT_EQ(Run({"add-login", DataDir, "carol"}, "\n").Exit, 1) << "empty password";
  EXPECT_EQ(Run({"add-login", Dir + "/nowhere", "dave"}, "pw\n").Exit, 1) << "no server";

  auto server = Server::Open(DataDir);
  EXPECT_TRUE(server->CheckLogin("alice", "alice-pw"));
  EXPECT_TRUE(server->CheckLogin("bob", "bob-pw"));
  EXPECT_FALSE(server->CheckLogin("alice", "other"));
  // carol was refused, so no login exists for her at all.
  EXPECT_FALSE(server->CheckLogin("carol", ""));
}

TEST_F(OcServerTest, CreateDatabaseAndListWithoutHashes) {
  CreateServer("list-sa-pw");
  ASSERT_EQ(Run({"add-login", DataDir, "alice"}, "list-alice-pw\n").Exit, 0);
  const Outcome created = Run({"create-database", DataDir, "pubs2"});
  ASSERT_EQ(created.Exit, 0) << created.Err;
  // "PUBS2" is refused as a duplicate of "pubs2", so database names are compared without regard to
  // case. "../x" is refused as a name.
  EXPECT_EQ(Run({"create-database", DataDir, "PUBS2"}).Exit, 1) << "duplicate";
  EXPECT_EQ(Run({"create-database", DataDir, "../x"}).Exit, 1) << "invalid name";

  const Outcome list = Run({"list", DataDir});
  ASSERT_EQ(list.Exit, 0) << list.Err;
  for (const char* word : {"master", "pubs2", "sa", "alice"})
    EXPECT_NE(list.Out.find(word), std::string::npos) << word << " in\n" << list.Out;
  // '$' is taken as the mark of a stored hash, so `list` shows logins by name only and gives
  // neither hashes nor passwords.
  EXPECT_EQ(list.Out.find('$'), std::string::npos) << "no hash is listed:\n" << list.Out;
  EXPECT_EQ(list.Out.find("list-alice-pw"), std::string::npos);
  EXPECT_EQ(list.Out.find("list-sa-pw"), std::string::npos);
  EXPECT_TRUE(Server::Open(DataDir)->FindDatabase("pubs2"));
}

// Every command that opens a server refuses a data directory another user
// could change, with the reason, and changes nothing.
TEST_F(OcServerTest, CommandsRefuseAnUntrustedDataDirectory) {
  CreateServer();
  // Mode 0644 on master.db is enough for every command below to refuse the directory.
  ASSERT_EQ(::chmod((DataDir + "/master.db").c_str(), 0644), 0);
  const std::vector<std::vector<std::string>> commands = {
      {"list", DataDir},
      {"query-line", DataDir},
      {"create-database", DataDir, "pubs2"},
      {"add-login", DataDir, "eve"},
      {"run-sql", DataDir, "master", Dir + "/script.sql"}};
  WriteAll(Dir + "/script.sql", "create table eve_was_here (a int)\n");
  for (const auto& args : commands) {
    const Outcome outcome = Run(args, "eve-pw\n");
    EXPECT_EQ(outcome.Exit, 1) << ::testing::PrintToString(args);
    EXPECT_NE(outcome.Err.find("is open to other users"), std::string::npos) << outcome.Err;
  }
  EXPECT_FALSE(fs::exists(DataDir + "/pubs2.db"));
  // With the mode back at 0600, the query can open the server and show that `run-sql` made no
  // table while it was 0644.
  ASSERT_EQ(::chmod((DataDir + "/master.db").c_str(), 0600), 0);
  EXPECT_EQ(tooltest::QueryValue(DataDir, "master", "select count(*) from sysobjects where name = 'eve_was_here'"),
            "0");
  // The refusal is not remembered: once master.db is private again, `list` succeeds.
  ASSERT_EQ(::chmod((DataDir + "/master.db").c_str(), 0644), 0);
  ASSERT_EQ(::chmod((DataDir + "/master.db").c_str(), 0600), 0);
  EXPECT_EQ(Run({"list", DataDir}).Exit, 0);
}

TEST_F(OcServerTest, QueryLineLeadsAClientToTheServer) {
  CreateServer();
  // The trailing slash is dropped. The line carries the canonical path and ends in one newline,
  // ready to paste under a section.
  const Outcome line = Run({"query-line", DataDir + "/"});
  ASSERT_EQ(line.Exit, 0) << line.Err;
  EXPECT_EQ(line.Out, "query=EMBEDDED," + fs::canonical(DataDir).string() + "\n");

  WriteAll(Dir + "/sql.ini", "[PUBS]\r\n" + line.Out);
  // The section is written [PUBS] with CR LF and looked up as "pubs", so names match without
  // regard to case and either line end is read.
  const InterfacesEntry entry = ResolveServer(Dir + "/sql.ini", "pubs");
  ASSERT_EQ(entry.Kind, InterfacesLookup::Embedded);
  EXPECT_TRUE(Server::Open(entry.DataDirectory)->CheckLogin("sa", "sa-pw"));

  // Dir exists but holds no server, so `query-line` fails with 1, as `list` does for a path that
  // does not exist.
  EXPECT_EQ(Run({"query-line", Dir}).Exit, 1) << "not a server";
  EXPECT_EQ(Run({"list", Dir + "/nowhere"}).Exit, 1);
}

// run-sql: the batches of a file, split at go lines however they are
// written, run in order on the named database.
TEST_F(OcServerTest, RunSqlRunsTheBatchesOfAFileOnADatabase) {
  CreateServer();
  ASSERT_EQ(Run({"create-database", DataDir, "shop"}).Exit, 0);
  // The script has go lines in either case, with blanks around them, CR LF or LF endings, and a
  // final go with no newline. The "go" inside a string stays data.
  WriteAll(Dir + "/script.sql",
           "create table items (id int not null, name varchar(20) null)\r\n"
           "create unique index items_id on items (id)\r\n"
           "GO\r\n"
           "insert items values (1, 'go')\n"
           "insert items values (2, 'going')\n"
           "  go  \n"
           "\n"
           "go\n"
           "create default one as 1\n"
           "go\n"
           "exec sp_bindefault one, 'items.id'\n"
           "select * from items\n"
           "go");
  const Outcome ran = Run({"run-sql", DataDir, "shop", Dir + "/script.sql"});
  ASSERT_EQ(ran.Exit, 0) << ran.Err;
  // Four batches: the table and index, the two inserts, the default, and the bind with the select.
  // The blank gap between "  go  " and "go" gives an empty batch that is not counted.
  EXPECT_NE(ran.Out.find("Ran 4 batches"), std::string::npos) << ran.Out;
  EXPECT_NE(ran.Out.find("line 11: Default bound to column."), std::string::npos) << ran.Out;
  EXPECT_EQ(tooltest::QueryRows(DataDir, "shop", "select id, name from items order by id"),
            (std::vector<std::vector<std::string>>{{"1", "go"}, {"2", "going"}}));
  // No table in master proves the batches ran on `shop`.
  EXPECT_EQ(tooltest::QueryValue(DataDir, "master", "select count(*) from sysobjects where name = 'items'"), "0")
      << "ran on master";

  WriteAll(Dir + "/empty.sql", "\n  \ngo\n");
  const Outcome empty = Run({"run-sql", DataDir, "shop", Dir + "/empty.sql"});
  EXPECT_EQ(empty.Exit, 0) << empty.Err;
  // A file of blank lines and go runs nothing, and that still counts as success.
  EXPECT_NE(empty.Out.find("Ran 0 batches"), std::string::npos) << empty.Out;
}

// The first batch with an error stops the run: the error names the file's
// line, the batches before it stay done and none after it runs.
TEST_F(OcServerTest, RunSqlStopsAtTheFirstBatchThatFails) {
  CreateServer();
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"insert nosuch values (1)\n", "line 5: Msg 208"},
      {"select from where\n", "line 5: Msg 156"},
      {"insert t values (2)\ninsert t values ('x')\n", "line 6: Msg"},
      {"\xff\xfe\x01 garbage \"unterminated\n", "line 5: Msg"},
  };
  int round = 0;
  for (const auto& [failing, where] : cases) {
    const std::string script = "create table t (a int)\ngo\ninsert t values (1)\ngo\n" + failing +
                               "go\ninsert t values (3)\ngo\n";
    WriteAll(Dir + "/bad.sql", script);
    // Each case gets its own database (db1, db2 and so on), so table t starts empty every round.
    const std::string database = "db" + std::to_string(++round);
    ASSERT_EQ(Run({"create-database", DataDir, database}).Exit, 0);
    const Outcome ran = Run({"run-sql", DataDir, database, Dir + "/bad.sql"});
    EXPECT_EQ(ran.Exit, 1) << failing;
    EXPECT_NE(ran.Err.find("bad.sql, " + where), std::string::npos) << ran.Err;
    EXPECT_NE(ran.Err.find("the 2 batches before it were run"), std::string::npos) << ran.Err;
    // The batch after the failure never ran, while the first insert stayed done.
    EXPECT_EQ(tooltest::QueryValue(DataDir, database, "select count(*) from t where a = 3"), "0") << failing;
    EXPECT_EQ(tooltest::QueryValue(DataDir, database, "select count(*) from t where a = 1"), "1") << failing;
  }
}

// A SQL file is outside input: whatever it is, a clear error and nothing run.
TEST_F(OcServerTest, RunSqlRefusesWhatIsNoSqlFile) {
  CreateServer();
  // The length 24 keeps the NUL: the 22 characters of SQL, then the NUL and the newline. Without
  // it the string would end at the NUL.
  WriteAll(Dir + "/zero.sql", std::string("create table z (a int)\0\n", 24));
  WriteAll(Dir + "/ok.sql", "create table z (a int)\n");
  fs::create_directory(Dir + "/folder.sql");
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"run-sql", DataDir, "master", Dir + "/none.sql"}, "no such file"},
      {{"run-sql", DataDir, "master", Dir + "/folder.sql"}, "not a regular file"},
      {{"run-sql", DataDir, "master", Dir + "/zero.sql"}, "zero byte"},
      {{"run-sql", DataDir, "master", "/dev/zero"}, "not a regular file"},
      {{"run-sql", DataDir, "nosuch", Dir + "/ok.sql"}, "no database 'nosuch'"},
      {{"run-sql", DataDir, "../x", Dir + "/ok.sql"}, "not a valid database name"},
      {{"run-sql", Dir + "/nowhere", "master", Dir + "/ok.sql"}, "nowhere"},
  };
  for (const auto& [args, why] : cases) {
    const Outcome outcome = Run(args);
    EXPECT_EQ(outcome.Exit, 1) << ::testing::PrintToString(args);
    EXPECT_NE(outcome.Err.find(why), std::string::npos) << outcome.Err;
  }
  // No case created table z, though ok.sql would make it.
  EXPECT_EQ(tooltest::QueryValue(DataDir, "master", "select count(*) from sysobjects where name = 'z'"), "0");
}

// Standard input is a terminal: the password must not be echoed, and the
// terminal's echo must be back afterwards.
TEST_F(OcServerTest, ATerminalPasswordIsReadWithoutEcho) {
  // The pseudo-terminal stands in for a user's terminal. O_NOCTTY keeps the slave from becoming
  // the test's controlling terminal.
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);

  Outcome outcome;
  // RunProcess waits for the tool to end, so it runs in a thread while this one does the typing.
  // The slave side is the tool's standard input.
  std::thread tool([&] { outcome = Run({"create", DataDir}, "", slave); });
  // Type only once the tool has turned echo off (what is typed before that
  // is flushed by design).
  ASSERT_TRUE(tooltest::WaitForEchoOff(slave)) << "the tool never turned echo off";
  // `create` asks twice, so the same password is typed on two lines.
  const std::string typed = "tty-secret-pw\ntty-secret-pw\n";
  ASSERT_EQ(::write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  tool.join();
  ASSERT_EQ(outcome.Exit, 0) << outcome.Err;

  // With echo off, what was typed never comes back on the master side.
  const std::string echoed = tooltest::ReadTerminal(master);
  EXPECT_EQ(echoed.find("tty-secret"), std::string::npos) << "echoed: " << echoed;
  EXPECT_NE(outcome.Err.find("Password for sa"), std::string::npos);
  EXPECT_NE(outcome.Err.find("Retype the password for sa"), std::string::npos);
  termios state{};
  // The tool has exited by now, so ECHO on the slave shows it restored the terminal's settings
  // before ending.
  ASSERT_EQ(::tcgetattr(slave, &state), 0);
  EXPECT_NE(state.c_lflag & ECHO, 0u) << "echo was not restored";
  ::close(slave);
  ::close(master);
  EXPECT_TRUE(Server::Open(DataDir)->CheckLogin("sa", "tty-secret-pw"));
}

// On a terminal a new password is typed twice: when the two differ, both
// are asked again, and after three such tries nothing is made. The lines
// are typed ahead, once echo is off, as a quick typist would.
TEST_F(OcServerTest, ATerminalPasswordIsTypedTwiceAndAskedAgainWhenTheTwoDiffer) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string typed;
    int exit;
    // This is counted from standard error. The expected exit goes with it.
    int differ;  // how many times the tool said the two differ
  };
  const std::vector<Case> cases = {
      {"a typing error, then the same twice", {"create", Dir + "/srv-a"}, "first-pw\nfrist-pw\nsecond-pw\nsecond-pw\n", 0, 1},
      {"three tries that differ", {"create", Dir + "/srv-b"}, "a-pw\nb-pw\nc-pw\nd-pw\ne-pw\nf-pw\ng-pw\ng-pw\n", 1, 3},
      {"the terminal ends after one", {"create", Dir + "/srv-c"}, "first-pw\n\x04", 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a fresh pseudo-terminal, closed at the end of the round, so no typed-ahead
    // input carries over.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    Outcome outcome;
    std::thread tool([&] {
      tooltest::ProcessRequest request;
      request.Program = OCSERVER_PATH;
      request.Args = c.args;
      request.InputFd = slave;
      request.Scratch = Dir;
      // The 30 s limit ends a tool that waits for more input, so the thread can always be joined.
      request.TimeLimit = std::chrono::seconds(30);
      outcome = tooltest::RunProcess(request);
    });
    const bool asked = tooltest::WaitForEchoOff(slave);
    // Typing happens only if echo went off. Otherwise the text would be flushed and the failure
    // would show as a hang.
    if (asked) {
      EXPECT_EQ(::write(master, c.typed.data(), c.typed.size()), static_cast<ssize_t>(c.typed.size()));
    }
    tool.join();
    ::close(slave);
    ::close(master);
    // The check comes after the join and the closes, because returning while the thread is
    // joinable would end the program, and the descriptors would leak.
    ASSERT_TRUE(asked) << "the tool never turned echo off";
    EXPECT_FALSE(outcome.TimedOut);
    EXPECT_EQ(outcome.Exit, c.exit) << outcome.Err;
    std::size_t differ = 0;
    // `++at` restarts the search past each match, so every message is counted once.
    for (std::size_t at = 0; (at = outcome.Err.find("The two passwords differ", at)) != std::string::npos; ++at) ++differ;
    EXPECT_EQ(differ, static_cast<std::size_t>(c.differ)) << outcome.Err;
    // No password typed in any case is written back in the messages.
    for (const char* typed : {"first-pw", "second-pw", "frist-pw"})
      EXPECT_EQ(outcome.Err.find(typed), std::string::npos) << outcome.Err;
    if (c.exit == 0) {
      // Only the pair typed the same twice became sa's password, not the first line typed.
      EXPECT_TRUE(Server::Open(c.args[1])->CheckLogin("sa", "second-pw"));
      EXPECT_FALSE(Server::Open(c.args[1])->CheckLogin("sa", "first-pw"));
    } else {
      // A failed `create` leaves no directory at all.
      EXPECT_FALSE(fs::exists(c.args[1]));
    }
  }
}

}  // namespace
