// With the SQL monitor's window running in another process: the object-
// information dialog's statements arrive in its log, and nothing from the
// connection db or the result grid does (only the dialog's catalogue
// component has Monitor on).
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "DemoFixture.h"
#include "WindowMessages.h"
#include "u_info.h"

namespace demotest {
namespace {

class MonitorFeed : public DemoTest {
 protected:
  void SetUp() override {
    DemoTest::SetUp();
    FLogFile = PathOf("monitor.log");
    FProbe = fork();
    if (FProbe == 0) {
      // The windows directory and the offscreen platform are inherited.
      execl(MONITOR_PROBE_PATH, MONITOR_PROBE_PATH, FLogFile.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    ASSERT_GT(FProbe, 0);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!FindWindow("tf_main", "Kestrune") && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_NE(FindWindow("tf_main", "Kestrune"), nullptr) << "the monitor's window did not come up";
  }
  void TearDown() override {
    if (FProbe > 0) EndProbe();
    DemoTest::TearDown();
  }
  // Ends the monitor and reads the texts its log held.
  std::vector<String> EndProbe() {
    kill(FProbe, SIGTERM);
    int status = 0;
    waitpid(FProbe, &status, 0);
    FProbe = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::vector<String> lines;
    std::istringstream in(ReadText(FLogFile));
    for (String line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

 private:
  String FLogFile;
  pid_t FProbe = -1;
};

TEST_F(MonitorFeed, TheObjectInformationStatementsArriveAndNothingFromTheConnectionOrTheGrid) {
  Connect();
  Run("create table t_traced (k int)");
  Form->btn_execute->Click();
  Form->lb_databases->WSItemSelected(1);
  bool opened = OpenDialog(MenuEntry("Object Info"), [](TCustomForm& form) {
    auto& d = dynamic_cast<Tf_info&>(form);
    d.Button3->Click();
    d.UserTables1Click(&d);
    int index = d.lb_objects->Items().IndexOf("t_traced");
    ASSERT_GE(index, 0);
    d.lb_objects->WSSelectionChanged({index}, index);
    d.Button1->Click();
  });
  ASSERT_TRUE(opened);
  std::vector<String> log = EndProbe();
  ASSERT_FALSE(log.empty()) << "nothing reached the monitor";
  auto logged = [&](const String& part) {
    for (const String& line : log)
      if (line.find(part) != String::npos) return true;
    return false;
  };
  EXPECT_TRUE(logged("sysdatabases")) << "the database list";
  EXPECT_TRUE(logged("SQL Execute: SELECT * FROM t_traced WHERE 1=2")) << "the table text";
  for (const char* foreign : {"db_name()", "#mytable", "select @i", "name,id,type", "use master", "ct_connect",
                              "create table t_traced"})
    EXPECT_FALSE(logged(foreign)) << foreign << " came from a component without Monitor";
}

}  // namespace
}  // namespace demotest
