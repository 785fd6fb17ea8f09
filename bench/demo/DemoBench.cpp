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

// A temporary SYBASE folder whose interfaces file names the server BENCH.
struct SybaseFolder {
  std::string Directory;
  std::string Data;
  SybaseFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "bench-demo-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    Directory = pattern;
    Data = Directory + "/server";
    std::filesystem::create_directories(Directory + "/INI");
    setenv("SYBASE", Directory.c_str(), 1);
  }
  void WriteInterfaces() const {
    std::ofstream(Directory + "/INI/SQL.INI") << "[BENCH]\n" << server::storage::EmbeddedQueryLine(Data) << "\n";
  }
  ~SybaseFolder() {
    std::error_code ec;
    std::filesystem::remove_all(Directory, ec);
  }
};

// The main window logged in through its panel, in the database bench that
// holds the table big.
struct Fixture {
  SybaseFolder Folder;
  TDialogRecorder Dialogs;  // confirms the login dialog
  Tf_bulkcopy* Dialog = nullptr;

  Fixture() {
    server::storage::Server::Create(Folder.Data, kPassword);
    server::storage::Server::Open(Folder.Data)->CreateDatabase("bench");
    Folder.WriteInterfaces();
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
  std::string File(const std::string& name) const { return Folder.Directory + "/" + name + ".bcp"; }
};

Fixture& Shared() {
  static Fixture* fixture = new Fixture;  // the application frees its windows at exit
  return *fixture;
}

bench::Best Dialog, Bare;

// The shortest of the timings a child process reported.
struct Shortest {
  double Seconds = 0;
  bool Known = false;
  void Record(double seconds) {
    if (!Known || seconds < Seconds) Seconds = seconds;
    Known = true;
  }
};
Shortest ProgramStart, BareStart;

void BM_DialogCopyOut(benchmark::State& state) {
  Fixture& f = Shared();
  for (auto _ : state) {
    Dialog.Start();
    f.Dialog->btn_copy->Click();
    Dialog.Stop();
    if (f.Dialog->RowCount() != bench::RowCount()) state.SkipWithError("wrong row count");
  }
  state.SetItemsProcessed(state.iterations() * bench::RowCount());
}

void BM_BareCopyOut(benchmark::State& state) {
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
    Bare.Start();
    bulk.Execute();
    Bare.Stop();
    if (bulk.RowsCopied() != static_cast<unsigned>(bench::RowCount())) state.SkipWithError("wrong row count");
  }
  state.SetItemsProcessed(state.iterations() * bench::RowCount());
}

// Runs this program again as `mode` and returns the nanoseconds from before
// the fork to the first paint it reports, or -1.
long long TimeToFirstPaint(const char* self, const char* mode) {
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) return -1;
  const long long start = MonotonicNs();
  pid_t child = fork();
  if (child == 0) {
    ::dup2(pipeEnds[1], STDOUT_FILENO);
    execl(self, self, mode, static_cast<char*>(nullptr));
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

void ColdStart(benchmark::State& state, const char* mode, Shortest& best) {
  for (auto _ : state) {
    const long long ns = TimeToFirstPaint(Self.c_str(), mode);
    if (ns < 0) {
      state.SkipWithError("the child did not paint");
      return;
    }
    state.SetIterationTime(static_cast<double>(ns) / 1e9);
    best.Record(static_cast<double>(ns) / 1e9);
  }
}

void BM_ProgramColdStartToFirstPaint(benchmark::State& state) { ColdStart(state, "--first-paint-program", ProgramStart); }
void BM_BareWindowColdStartToFirstPaint(benchmark::State& state) { ColdStart(state, "--first-paint-bare", BareStart); }

BENCHMARK(BM_DialogCopyOut)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BareCopyOut)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ProgramColdStartToFirstPaint)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_BareWindowColdStartToFirstPaint)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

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

// The child side of the cold start: the program's start, or the bare peer.
int FirstPaintChild(const std::string& mode) {
  SybaseFolder folder;  // an interfaces file that names no server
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

void PrintTimeRatio(const char* what, const bench::Best& ours, const bench::Best& peer, double goal) {
  if (!ours.Known() || !peer.Known()) return;
  std::printf("%s: %.3f s against %.3f s, ratio %.2f (goal <= %.1f)\n", what, ours.Seconds(), peer.Seconds(),
              ours.Seconds() / peer.Seconds(), goal);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]).rfind("--first-paint-", 0) == 0) return FirstPaintChild(argv[1]);
  Self = std::filesystem::canonical("/proc/self/exe").string();
  if (!bench::RunBenchmarks(argc, argv)) return 1;
  std::printf("rows copied: %ld\n", bench::RowCount());
  PrintTimeRatio("bulk-copy dialog copy out/TCTLibBulk copy out without AfterRow", Dialog, Bare, 1.5);
  if (ProgramStart.Known && BareStart.Known)
    std::printf("cold start to first paint of the maximised window: %.0f ms, bare Qt window %.0f ms, ratio %.2f\n",
                ProgramStart.Seconds * 1e3, BareStart.Seconds * 1e3, ProgramStart.Seconds / BareStart.Seconds);
  return 0;
}
