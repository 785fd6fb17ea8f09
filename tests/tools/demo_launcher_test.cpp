// The demonstration's launcher run as a process, with its data folder in a
// temporary directory and a stand-in for the program that records the
// environment it was started with: the first run (server, sample database,
// interfaces file, the password on a terminal), later runs that reuse the
// server, an interrupted first run, the interfaces file rewritten around a
// user's sections, and the refusal without a display.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "ToolProcess.h"
#include "storage/Interfaces.h"
#include "storage/Storage.h"

namespace fs = std::filesystem;
using server::storage::InterfacesFile;
using server::storage::InterfacesLookup;
using tooltest::Outcome;
using tooltest::QueryRows;
using tooltest::QueryValue;
using tooltest::ReadAll;
using tooltest::WriteAll;
using Rows = std::vector<std::vector<std::string>>;

namespace {

constexpr const char* Password = "Demo-launcher-test-pw";

class DemoLauncherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "demo-launcher-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    Dir = pattern;
    // A blank in the folder's name, as a home folder may have.
    Home = Dir + "/data home/quorrin";
    ProgramLog = Dir + "/program-environment";
    StandIn = Dir + "/stand-in";
    WriteAll(StandIn, "#!/bin/sh\nenv > '" + ProgramLog + "'\n");
    ASSERT_EQ(::chmod(StandIn.c_str(), 0700), 0);
    WriteAll(Dir + "/password", std::string(Password) + "\n");
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(Dir, ec);
  }

  // The environment a user's desktop would give, plus what the
  // tests set: the data folder, the stand-in and the build.
  std::map<std::string, std::string> Environment() const {
    return {{"PATH", ::getenv("PATH") ? ::getenv("PATH") : "/usr/bin:/bin"},
            {"HOME", Dir},
            {"DISPLAY", ":99"},
            {"QT_QPA_PLATFORM", "offscreen"},
            {"QUORRIN_DEMO_HOME", Home},
            {"QUORRIN_PROGRAM", StandIn},
            {"BUILD_DIR", BUILD_DIR}};
  }

  Outcome Launch(const std::vector<std::string>& args, const std::map<std::string, std::string>& env) {
    std::error_code ec;
    fs::remove(ProgramLog, ec);
    tooltest::ProcessRequest request;
    request.Program = "/bin/bash";
    request.Args = {LAUNCHER_PATH};
    request.Args.insert(request.Args.end(), args.begin(), args.end());
    for (const auto& [name, value] : env) request.Environment.push_back(name + "=" + value);
    request.Scratch = Dir;
    return tooltest::RunProcess(request);
  }
  Outcome Launch(const std::vector<std::string>& args = {}) { return Launch(args, Environment()); }
  Outcome FirstRun() { return Launch({"--password-file", Dir + "/password"}); }

  std::string ServerDir() const { return Home + "/server"; }
  std::string Interfaces() const { return Home + "/sybase/INI/SQL.INI"; }
  bool ProgramStarted() const { return fs::exists(ProgramLog); }

  // The stand-in's environment, one entry per variable.
  std::map<std::string, std::string> ProgramEnvironment() const {
    std::map<std::string, std::string> env;
    const std::string text = ReadAll(ProgramLog);
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      const std::string line = text.substr(start, end - start);
      const auto eq = line.find('=');
      if (eq != std::string::npos) env[line.substr(0, eq)] = line.substr(eq + 1);
      start = end + 1;
    }
    return env;
  }

  // What an interrupted first run leaves: the temporary directories.
  std::vector<std::string> PartialDirectories() const {
    std::vector<std::string> found;
    if (!fs::exists(Home)) return found;
    for (const auto& entry : fs::directory_iterator(Home))
      if (entry.path().filename().string().rfind(".server.partial-", 0) == 0) found.push_back(entry.path());
    return found;
  }
  // Everything in the folder but the launcher's lock, the server and the
  // interfaces folder.
  std::vector<std::string> StrayEntries() const {
    std::vector<std::string> found;
    if (!fs::exists(Home)) return found;
    for (const auto& entry : fs::directory_iterator(Home)) {
      const std::string name = entry.path().filename().string();
      if (name != ".lock" && name != "server" && name != "sybase") found.push_back(name);
    }
    return found;
  }

  // A mark in the server that only survives if the server is not made again.
  void MarkServer() {
    ASSERT_TRUE(server::storage::Server::Open(ServerDir())->CreateDatabase("kept_mark").Name == "kept_mark");
  }
  bool ServerMarked() const {
    return server::storage::Server::Open(ServerDir())->FindDatabase("kept_mark").has_value();
  }

  // The interfaces file leads a client to the server, whose sa has the password.
  void ExpectInterfacesLeadToTheServer() {
    const InterfacesFile file = InterfacesFile::Load(Interfaces());
    ASSERT_TRUE(file.Loaded());
    ASSERT_FALSE(file.SectionNames().empty());
    EXPECT_EQ(file.SectionNames().front(), "QUORRIN_DEMO");
    const auto entry = file.Resolve("QUORRIN_DEMO");
    ASSERT_EQ(entry.Kind, InterfacesLookup::Embedded);
    EXPECT_EQ(entry.DataDirectory, fs::canonical(ServerDir()).string());
    EXPECT_TRUE(server::storage::Server::Open(entry.DataDirectory)->CheckLogin("sa", Password));
  }

  std::string Dir, Home, ProgramLog, StandIn;
};

TEST_F(DemoLauncherTest, FirstRunMakesTheServerAndStartsTheProgramWithItsOwnSybase) {
  const Outcome run = FirstRun();
  ASSERT_EQ(run.Exit, 0) << run.Err;
  ASSERT_TRUE(fs::is_directory(ServerDir()));
  for (const std::string& folder : {Home, ServerDir()}) {
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
  }
  EXPECT_TRUE(PartialDirectories().empty());
  ExpectInterfacesLeadToTheServer();
  EXPECT_EQ(run.Out.find(Password), std::string::npos);
  EXPECT_EQ(run.Err.find(Password), std::string::npos);

  ASSERT_TRUE(ProgramStarted()) << run.Err;
  const auto env = ProgramEnvironment();
  ASSERT_TRUE(env.count("SYBASE"));
  EXPECT_EQ(env.at("SYBASE"), Home + "/sybase");
  EXPECT_EQ(env.count("QT_QPA_PLATFORM"), 0u) << "offscreen reached the program";
  EXPECT_EQ(env.at("DISPLAY"), ":99");
  for (const auto& [name, value] : env) EXPECT_EQ(value.find(Password), std::string::npos) << name;
}

// The sample database: named to sort after master, with an object of every
// kind the dialogs list, its rows, and its default, rule, trigger and
// unique indexes at work.
TEST_F(DemoLauncherTest, FirstRunLoadsTheSampleDatabase) {
  ASSERT_EQ(FirstRun().Exit, 0);
  const std::string dir = ServerDir();
  EXPECT_EQ(QueryRows(dir, "master", "select name from master..sysdatabases order by name"),
            (Rows{{"master"}, {"sample"}}));
  // The bulk copy dialog selects the first user table: one with rows.
  const Rows userTables = QueryRows(dir, "sample", "select name from sysobjects where type = 'U' order by name");
  ASSERT_FALSE(userTables.empty());
  EXPECT_EQ(userTables.front(), (std::vector<std::string>{"sales"}));

  const Rows objects = QueryRows(dir, "sample",
                                 "select name, type from sysobjects where type in ('U', 'V', 'P', 'TR', 'D', 'R') "
                                 "order by name");
  const Rows expected = {{"qty_default", "D"},         {"qty_rule", "R"},
                         {"sales", "U"},               {"sales_copy", "U"},
                         {"sales_of_title", "P"},      {"stores", "U"},
                         {"title_sales", "V"},         {"titles", "U"},
                         {"titles_price_change", "TR"}, {"titles_price_log", "U"}};
  Rows trimmed = objects;
  for (auto& row : trimmed)
    for (auto& value : row) value.erase(value.find_last_not_of(' ') + 1);
  EXPECT_EQ(trimmed, expected);

  const std::vector<std::pair<std::string, std::string>> counts = {
      {"stores", "12"},    {"titles", "200"},          {"sales", "6000"},
      {"sales_copy", "0"}, {"titles_price_log", "0"}, {"title_sales", "200"}};
  for (const auto& [table, count] : counts)
    EXPECT_EQ(QueryValue(dir, "sample", "select count(*) from " + table), count) << table;

  EXPECT_EQ(QueryValue(dir, "sample", "select count(*) from systypes where name = 'money_code' and usertype >= 100"),
            "1");
  EXPECT_EQ(QueryValue(dir, "sample", "select count(*) from sysusers where name = 'clerks' and uid = gid"), "1");
  // Only titles_price_log has no index.
  EXPECT_EQ(QueryRows(dir, "sample",
                      "select o.name from sysobjects o where o.type = 'U' and not exists "
                      "(select * from sysindexes i where i.id = o.id and i.indid > 0) order by o.name"),
            (Rows{{"titles_price_log"}}));
  EXPECT_EQ(QueryRows(dir, "sample",
                      "select o.name, i.name from sysindexes i, sysobjects o where o.id = i.id and i.indid > 0 "
                      "and i.status & 2 = 2 order by o.name"),
            (Rows{{"sales", "sales_key"}, {"sales_copy", "sales_copy_key"}, {"stores", "stores_id"},
                  {"titles", "titles_id"}}));

  // The behaviour behind the objects, in one batch: the default fills qty,
  // the rule refuses 0, the unique index refuses a second row of a key, the
  // trigger logs a price change, the procedure gives a title's sales.
  std::vector<int> errors;
  const Rows probe = QueryRows(
      dir, "sample",
      "insert sales_copy (stor_id, ord_num, title_id, ord_date) values ('7001', 1, 'BK0001', getdate()) "
      "insert sales_copy values ('7001', 2, 'BK0001', getdate(), 0, null) "
      "insert sales_copy values ('7001', 1, 'BK0001', getdate(), 5, null) "
      "update titles set price = price + 1 where title_id = 'BK0001' "
      "select (select count(*) from sales_copy), (select min(qty) from sales_copy), "
      "(select count(*) from titles_price_log where title_id = 'BK0001' and new_price = old_price + 1)",
      &errors);
  EXPECT_EQ(probe, (Rows{{"1", "1", "1"}}));
  EXPECT_EQ(errors, (std::vector<int>{513, 2601}));
  EXPECT_EQ(QueryRows(dir, "sample", "exec sales_of_title 'BK0001'").size(),
            std::stoul(QueryValue(dir, "sample", "select count(*) from sales where title_id = 'BK0001'")));
}

TEST_F(DemoLauncherTest, LaterRunsReuseTheServerWithoutAskingForAPassword) {
  ASSERT_EQ(FirstRun().Exit, 0);
  MarkServer();
  const std::string firstInterfaces = ReadAll(Interfaces());
  // No password file and no terminal: a run that asked would fail.
  const Outcome again = Launch();
  ASSERT_EQ(again.Exit, 0) << again.Err;
  EXPECT_TRUE(ProgramStarted());
  EXPECT_TRUE(ServerMarked());
  EXPECT_EQ(ReadAll(Interfaces()), firstInterfaces);
  EXPECT_EQ(again.Out.find("First run"), std::string::npos) << again.Out;
}

// The launcher is killed while it loads the sample: no server appears, and
// the next run clears what was left and makes the whole server.
TEST_F(DemoLauncherTest, AnInterruptedFirstRunLeavesNothingHalfMade) {
  auto env = Environment();
  env["QUORRIN_DEMO_FAULT"] = "after-create";
  const Outcome killed = Launch({"--password-file", Dir + "/password"}, env);
  EXPECT_EQ(killed.Signal, SIGKILL) << killed.Err;
  EXPECT_FALSE(fs::exists(ServerDir()));
  EXPECT_FALSE(fs::exists(Interfaces()));
  EXPECT_FALSE(ProgramStarted());
  ASSERT_EQ(PartialDirectories().size(), 1u) << "the launcher was not stopped during the load";
  EXPECT_TRUE(fs::exists(PartialDirectories().front() + "/server/master.db"));
  EXPECT_EQ(StrayEntries(), PartialDirectories().size() == 1
                                ? std::vector<std::string>{fs::path(PartialDirectories().front()).filename()}
                                : std::vector<std::string>{})
      << "everything the run made is inside its temporary directory";

  // Without a password the next run cannot make the server; it still clears.
  const Outcome refused = Launch();
  EXPECT_EQ(refused.Exit, 1);
  EXPECT_NE(refused.Err.find("--password-file"), std::string::npos) << refused.Err;
  EXPECT_TRUE(PartialDirectories().empty());
  EXPECT_FALSE(fs::exists(ServerDir()));

  const Outcome next = FirstRun();
  ASSERT_EQ(next.Exit, 0) << next.Err;
  EXPECT_TRUE(PartialDirectories().empty());
  EXPECT_EQ(QueryValue(ServerDir(), "sample", "select count(*) from sales"), "6000");
  ExpectInterfacesLeadToTheServer();
}

// ocserver is interrupted by a signal while it creates the server, as a
// Ctrl-C early in the first run interrupts it: the run fails, and nothing of
// the creation is left in the folder, the scratch directory that ocserver
// makes beside the server included. The next run makes the whole server.
TEST_F(DemoLauncherTest, ASignalDuringTheServersCreationLeavesNothingBehind) {
  auto env = Environment();
  env["OCSERVER_FAULT"] = "interrupt-create";
  const Outcome interrupted = Launch({"--password-file", Dir + "/password"}, env);
  EXPECT_EQ(interrupted.Exit, 1) << interrupted.Err;
  EXPECT_NE(interrupted.Err.find("the server was not made"), std::string::npos) << interrupted.Err;
  EXPECT_FALSE(ProgramStarted());
  EXPECT_FALSE(fs::exists(ServerDir()));
  EXPECT_EQ(StrayEntries(), std::vector<std::string>{});

  const Outcome next = FirstRun();
  ASSERT_EQ(next.Exit, 0) << next.Err;
  EXPECT_EQ(StrayEntries(), std::vector<std::string>{});
  ExpectInterfacesLeadToTheServer();
}

// What a kill in the middle of a creation leaves, in this launcher's layout
// and in that of earlier ones (ocserver's creation directory beside the
// temporary directory, with an empty master.db), is removed by the next run.
TEST_F(DemoLauncherTest, LeftoversOfAKilledCreationAreRemovedByTheNextRun) {
  const std::vector<std::string> leftovers = {"..server.partial-Ab12Cd.creating-Ef34Gh",
                                              ".server.partial-Ij56Kl/.server.creating-Mn78Op",
                                              ".server.partial-Qr90St"};
  for (const std::string& leftover : leftovers) {
    fs::create_directories(Home + "/" + leftover);
    WriteAll(Home + "/" + leftover + "/master.db", "");
  }
  ASSERT_EQ(StrayEntries().size(), 3u);
  const Outcome run = FirstRun();
  ASSERT_EQ(run.Exit, 0) << run.Err;
  EXPECT_EQ(StrayEntries(), std::vector<std::string>{});
  ExpectInterfacesLeadToTheServer();
}

// A missing interfaces file, a missing section and a stale one are mended
// without making the server again; the user's sections and the lines above
// the first section stay as written, and a second run changes nothing.
TEST_F(DemoLauncherTest, TheInterfacesFileIsRewrittenKeepingTheUsersSections) {
  ASSERT_EQ(FirstRun().Exit, 0);
  MarkServer();
  const std::string mine = "[MINE]\r\nquery=EMBEDDED,/srv/mine\r\n\r\n";
  const std::string other = "[OTHER]\nquery=NLWNSCK,dbhost,5000\n";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"missing file", ""},
      {"only the user's section", mine},
      {"the server's section after the user's", mine + "[quorrin_demo]\nquery=EMBEDDED,/old/place\n" + other},
      {"comments above and a stale section first", "; my servers\n[ Quorrin_Demo ]\nquery=NLWNSCK,x,1\n" + mine},
      {"a section header with no end", "[broken\n" + other},
  };
  for (const auto& [what, text] : cases) {
    SCOPED_TRACE(what);
    if (text.empty())
      fs::remove(Interfaces());
    else
      WriteAll(Interfaces(), text);
    const Outcome run = Launch();
    ASSERT_EQ(run.Exit, 0) << run.Err;
    EXPECT_TRUE(ProgramStarted());
    ExpectInterfacesLeadToTheServer();
    const std::string rewritten = ReadAll(Interfaces());
    for (const std::string& kept : {mine, other, std::string("; my servers\n"), std::string("[broken\n")})
      if (text.find(kept) != std::string::npos) {
        EXPECT_NE(rewritten.find(kept), std::string::npos) << rewritten;
      }
    EXPECT_EQ(rewritten.find("/old/place"), std::string::npos) << rewritten;
    EXPECT_EQ(rewritten.find("NLWNSCK,x,1"), std::string::npos) << rewritten;
    ASSERT_EQ(Launch().Exit, 0);
    EXPECT_EQ(ReadAll(Interfaces()), rewritten) << "a second run changed the file";
  }
  EXPECT_TRUE(ServerMarked());
}

// Without a display the launcher and the demonstration command refuse at
// once, before making anything; a Wayland display counts as a display too.
TEST_F(DemoLauncherTest, RefusesWithoutADisplay) {
  auto noDisplay = Environment();
  noDisplay.erase("DISPLAY");
  for (const char* script : {LAUNCHER_PATH, RUN_DEMO_PATH}) {
    tooltest::ProcessRequest request;
    request.Program = "/bin/bash";
    request.Args = {script, "--password-file", Dir + "/password"};
    for (const auto& [name, value] : noDisplay) request.Environment.push_back(name + "=" + value);
    request.Scratch = Dir;
    const Outcome refused = tooltest::RunProcess(request);
    EXPECT_EQ(refused.Exit, 1) << script;
    EXPECT_NE(refused.Err.find("no display"), std::string::npos) << refused.Err;
    EXPECT_FALSE(fs::exists(Home)) << script;
    EXPECT_FALSE(ProgramStarted()) << script;
  }
  auto wayland = noDisplay;
  wayland["WAYLAND_DISPLAY"] = "wayland-0";
  const Outcome run = Launch({"--password-file", Dir + "/password"}, wayland);
  EXPECT_EQ(run.Exit, 0) << run.Err;
  EXPECT_TRUE(ProgramStarted());
}

// Where the folder goes: QUORRIN_DEMO_HOME, else the data folder of
// XDG_DATA_HOME when it is absolute, else that of the home folder.
TEST_F(DemoLauncherTest, TheFolderFollowsTheVariablesOfTheDataFolder) {
  const std::vector<std::tuple<std::string, std::map<std::string, std::string>, std::string>> cases = {
      {"XDG_DATA_HOME", {{"XDG_DATA_HOME", Dir + "/xdg"}}, Dir + "/xdg/quorrin-demo"},
      {"no XDG_DATA_HOME", {}, Dir + "/.local/share/quorrin-demo"},
      {"a relative XDG_DATA_HOME", {{"XDG_DATA_HOME", "relative/xdg"}}, Dir + "/.local/share/quorrin-demo"},
  };
  for (const auto& [what, extra, folder] : cases) {
    auto env = Environment();
    env.erase("QUORRIN_DEMO_HOME");
    env.insert(extra.begin(), extra.end());
    const Outcome run = Launch({"--password-file", Dir + "/password"}, env);
    ASSERT_EQ(run.Exit, 0) << what << ": " << run.Err;
    EXPECT_TRUE(server::storage::Server::Open(folder + "/server")->CheckLogin("sa", Password)) << what;
    EXPECT_EQ(ProgramEnvironment()["SYBASE"], folder + "/sybase") << what;
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
  EXPECT_FALSE(fs::exists(Home));

  // A folder the user already has keeps its mode; the server in it is private.
  const std::string own = Dir + "/own";
  ASSERT_TRUE(fs::create_directory(own));
  ASSERT_EQ(::chmod(own.c_str(), 0755), 0);
  auto env = Environment();
  env["QUORRIN_DEMO_HOME"] = own;
  ASSERT_EQ(Launch({"--password-file", Dir + "/password"}, env).Exit, 0);
  struct stat st {};
  ASSERT_EQ(::stat(own.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  ASSERT_EQ(::stat((own + "/server").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// On a terminal the first run asks for the password twice without echo,
// asks again when the two differ, and takes what was typed the same twice.
TEST_F(DemoLauncherTest, TheFirstRunAsksForThePasswordOnTheTerminalWithoutEcho) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);

  Outcome outcome;
  std::thread launcher([&] {
    tooltest::ProcessRequest request;
    request.Program = "/bin/bash";
    request.Args = {LAUNCHER_PATH};
    for (const auto& [name, value] : Environment()) request.Environment.push_back(name + "=" + value);
    request.InputFd = slave;
    request.Scratch = Dir;
    outcome = tooltest::RunProcess(request);
  });
  // Type only once echo is off (what is typed before that is flushed); the
  // first try has a typing error in its second line.
  ASSERT_TRUE(tooltest::WaitForEchoOff(slave)) << "the password was never asked for";
  const std::string typed = "typed-at-the-terminal\ntyped-at-the-termnial\n"
                            "typed-at-the-terminal\ntyped-at-the-terminal\n";
  ASSERT_EQ(::write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  launcher.join();
  ASSERT_EQ(outcome.Exit, 0) << outcome.Err;

  const std::string echoed = tooltest::ReadTerminal(master);
  EXPECT_EQ(echoed.find("typed-at"), std::string::npos) << "echoed: " << echoed;
  EXPECT_NE(outcome.Err.find("Password for sa"), std::string::npos) << outcome.Err;
  EXPECT_NE(outcome.Err.find("Retype the password for sa"), std::string::npos) << outcome.Err;
  EXPECT_NE(outcome.Err.find("The two passwords differ"), std::string::npos) << outcome.Err;
  ::close(slave);
  ::close(master);
  EXPECT_TRUE(server::storage::Server::Open(ServerDir())->CheckLogin("sa", "typed-at-the-terminal"));
  EXPECT_TRUE(ProgramStarted());
}

// A first run that cannot get a password, or whose folder cannot be named in
// an interfaces file, makes nothing.
TEST_F(DemoLauncherTest, AFirstRunWithoutAUsablePasswordOrFolderMakesNothing) {
  WriteAll(Dir + "/empty", "\n");
  auto backslash = Environment();
  backslash["QUORRIN_DEMO_HOME"] = Dir + "/back\\slash";
  const std::vector<std::tuple<std::string, std::vector<std::string>, std::map<std::string, std::string>>> cases = {
      {"the password is empty", {"--password-file", Dir + "/empty"}, Environment()},
      {"no such password file", {"--password-file", Dir + "/none"}, Environment()},
      {"no terminal and no file", {}, Environment()},
      {"a backslash in the folder", {"--password-file", Dir + "/password"}, backslash},
  };
  for (const auto& [what, args, env] : cases) {
    const Outcome run = Launch(args, env);
    EXPECT_EQ(run.Exit, 1) << what;
    EXPECT_FALSE(run.Err.empty()) << what;
    EXPECT_FALSE(fs::exists(ServerDir())) << what;
    EXPECT_TRUE(PartialDirectories().empty()) << what;
    EXPECT_FALSE(ProgramStarted()) << what;
  }
  EXPECT_FALSE(fs::exists(Dir + "/back\\slash"));
  EXPECT_EQ(Launch({"--no-such-option"}).Exit, 2);
}

}  // namespace
