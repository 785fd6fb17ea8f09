// Two measures of the demonstration program, each printed against its peer.
//
// Bulk copy: the dialog Tf_bulkcopy, shown, copies the table big
// (1,000,000 rows; 5,000 at smoke size) out to a data file through its
// Copy button, its AfterRow handler counting and repainting e_cnt once a
// row; the peer is the same copy by a TCTLibBulk with the dialog's
// settings and no AfterRow handler, on the same connection, in the same
// run. Goal: dialog time over bare time at most 1.5.
//
// Cold start: a fresh process of this program makes the application and
// Tf_main from its resource and runs until the first paint of the
// maximised window; the peer is a fresh process that shows a bare
// maximised Qt window. Both are timed from before the fork to the paint.
//
// Each measure and its peer run pass by pass in turn; each ratio printed
// is the min/median/max of the pairs. The temporary folders, the children's
// too, are removed however a run ends.
//
// The connection is made through the window's own login panel, as a user
// makes it, against an embedded server in a temporary SYBASE folder.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>

#include "BenchTable.h"
#include "CTLibQuery.h"
#include "DialogSeam.h"
#include "u_bulkcopy.h"
#include "u_main.h"
#include "storage/Interfaces.h"
#include "storage/Storage.h"

namespace {

constexpr const char* kPassword = "Bench-only-pw-79";

// Nanoseconds on the clock every process of the machine shares.
long long MonotonicNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// A SYBASE folder at `directory`, made the program's SYBASE, with an INI
// folder for its interfaces file.
void UseSybaseFolder(const std::string& directory) {
  std::filesystem::create_directories(directory + "/INI");
  setenv("SYBASE", directory.c_str(), 1);
}

// A temporary SYBASE folder whose interfaces file names the server BENCH.
struct SybaseFolder {
  bench::TempFolder Folder{"bench-demo"};
  std::string Directory = Folder.Path();
  std::string Data = Directory + "/server";
  SybaseFolder() { UseSybaseFolder(Directory); }
  void WriteInterfaces() const {
    std::ofstream(Directory + "/INI/SQL.INI") << "[BENCH]\n" << server::storage::EmbeddedQueryLine(Data) << "\n";
  }
};

// The main window logged in through its panel, in the database bench that
// holds the table big. Made with new: the application frees its windows at
// exit; End() logs out and removes the folder before that.
struct Fixture {
  std::optional<SybaseFolder> Folder{std::in_place};
  TDialogRecorder Dialogs;  // confirms the login dialog
  Tf_bulkcopy* Dialog = nullptr;

  Fixture() {
    server::storage::Server::Create(Folder->Data, kPassword);
    server::storage::Server::Open(Folder->Data)->CreateDatabase("bench");
    Folder->WriteInterfaces();
    Application->Initialize();
    Dialogs.SetAnswer([](TDialogRequest& request) { return request.Kind == dkModalForm ? int(mrOk) : 0; });
    Application->CreateForm(f_main);
    f_main->Show();
    f_main->e_password->WSTextEdited(kPassword);
    f_main->btn_connect->Click();
    if (!f_main->db->Connected()) throw std::runtime_error("login failed");
    f_main->db->SetDBName("bench");
    TCTLibQuery query(nullptr);
    query.SetDbName("db");
    query.SetSql(bench::FillScript("big"));
    if (query.Execute() != CS_SUCCEED) throw std::runtime_error("filling the table failed");
    while (query.FetchNext()) {
    }
    // The dialog as its menu command makes it, shown but not modal, so
    // that the benchmark presses its button.
    Dialog = new Tf_bulkcopy(f_main);
    Dialog->Show();
    Application->ProcessMessages();
    if (Dialog->lb_tablename->ItemIndex() != 0 || Dialog->lb_tablename->Items()[0] != "big")
      throw std::runtime_error("the dialog does not offer the table big");
    Dialog->e_file->WSTextEdited(File("dialog"));
  }
  std::string File(const std::string& name) const { return Folder->Directory + "/" + name + ".bcp"; }
  void End() {
    if (f_main != nullptr) f_main->db->SetConnected(false);
    Folder.reset();
  }
};

Fixture* TheFixture = nullptr;

Fixture& Shared() {
  if (TheFixture == nullptr) TheFixture = new Fixture;
  return *TheFixture;
}

bench::Passes Dialog, Bare, ProgramStart, BareStart;

// The dialog's copy and the bare one pass by pass in turn, so that both
// meet the same load of a shared machine.
void BM_DialogThenBareCopyOut(benchmark::State& state) {
  Fixture& f = Shared();
  TCTLibBulk bulk(nullptr);
  bulk.SetFormat(bcCharacter);
  bulk.SetDirection(bdOut);
  bulk.SetBackground(false);
  bulk.SetBatchSize(0);
  bulk.SetLastRow(0);
  bulk.SetDbName("db");
  bulk.SetTableName("big");
  bulk.SetDataFile(f.File("bare"));
  for (auto _ : state) {
    Dialog.Start();
    f.Dialog->btn_copy->Click();
    Dialog.Stop();
    if (f.Dialog->RowCount() != bench::RowCount()) state.SkipWithError("wrong row count");
    Bare.Start();
    bulk.Execute();
    Bare.Stop();
    if (bulk.RowsCopied() != static_cast<unsigned>(bench::RowCount())) state.SkipWithError("wrong row count");
  }
  state.SetItemsProcessed(state.iterations() * bench::RowCount() * 2);
}

// Runs this program again as `mode`, its SYBASE folder `folder` (which the
// caller removes, however the child ends), and returns the nanoseconds from
// before the fork to the first paint it reports, or -1.
long long TimeToFirstPaint(const char* self, const char* mode, const char* folder) {
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) return -1;
  const long long start = MonotonicNs();
  pid_t child = fork();
  if (child == 0) {
    ::dup2(pipeEnds[1], STDOUT_FILENO);
    execl(self, self, mode, folder, static_cast<char*>(nullptr));
    _exit(127);
  }
  ::close(pipeEnds[1]);
  char text[64] = {};
  ssize_t n = ::read(pipeEnds[0], text, sizeof text - 1);
  ::close(pipeEnds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (n <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return std::atoll(text) - start;
}

std::string Self;

// One cold start of the child `mode` into `passes`; false when it did not
// paint.
bool ColdStartPass(benchmark::State& state, const char* mode, bench::Passes& passes) {
  bench::TempFolder folder("bench-demo-child");  // an interfaces file that names no server
  const long long ns = TimeToFirstPaint(Self.c_str(), mode, folder.Path().c_str());
  if (ns < 0) {
    state.SkipWithError("the child did not paint");
    return false;
  }
  passes.Add(static_cast<double>(ns) / 1e9);
  return true;
}

// The program's cold start and the bare window's pass by pass in turn.
void BM_ProgramThenBareColdStartToFirstPaint(benchmark::State& state) {
  for (auto _ : state) {
    if (!ColdStartPass(state, "--first-paint-program", ProgramStart)) return;
    if (!ColdStartPass(state, "--first-paint-bare", BareStart)) return;
  }
}

BENCHMARK(BM_DialogThenBareCopyOut)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ProgramThenBareColdStartToFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(5);

// Writes the clock to standard output at the first paint of a maximised
// window and ends the process.
class FirstPaintReporter : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      auto* widget = qobject_cast<QWidget*>(watched);
      if (widget && (widget->window()->windowState() & Qt::WindowMaximized)) {
        std::printf("%lld\n", MonotonicNs());
        std::fflush(stdout);
        _exit(0);
      }
    }
    return false;
  }
};

// The child side of the cold start: the program's start, or the bare peer,
// with the SYBASE folder its parent made.
int FirstPaintChild(const std::string& mode, const std::string& folder) {
  UseSybaseFolder(folder);
  FirstPaintReporter reporter;
  if (mode == "--first-paint-program") {
    Application->Initialize();
    qApp->installEventFilter(&reporter);
    Application->SetTitle("Quorrin");
    Application->CreateForm(f_main);
    Application->Run();
  } else {
    int argc = 1;
    char name[] = "bare";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    app.installEventFilter(&reporter);
    QWidget window;
    window.resize(586, 479);
    window.showMaximized();
    app.exec();
  }
  return 1;  // ended without a paint
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]).rfind("--first-paint-", 0) == 0) return FirstPaintChild(argv[1], argv[2]);
  Self = std::filesystem::canonical("/proc/self/exe").string();
  const bool ran = bench::RunBenchmarks(argc, argv);
  if (TheFixture != nullptr) TheFixture->End();
  if (!ran) return 1;
  std::printf("rows copied: %ld\n", bench::RowCount());
  bench::PrintTimeRatio("bulk-copy dialog copy out/TCTLibBulk copy out without AfterRow", Dialog, Bare,
                        " (goal <= 1.5)");
  bench::PrintTimeRatio("cold start to first paint of the maximised window/bare Qt window", ProgramStart, BareStart);
  if (ProgramStart.Known() && BareStart.Known())
    std::printf("  medians: program %.0f ms, bare Qt window %.0f ms\n", ProgramStart.Median() * 1e3,
                BareStart.Median() * 1e3);
  return 0;
}
