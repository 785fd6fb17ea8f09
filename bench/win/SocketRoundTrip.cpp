// The Unix-domain socket round trip: a socket pair, a forked child that
// reads each message whole and answers it, and the parent making the trips;
// the rate counter and the best-rate report of the feed benchmarks.
#include "SocketRoundTrip.h"

#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

namespace {

// Reads exactly size bytes, looping over short reads. It returns false on end of stream (a read of
// 0) or on an error; the child's answer loop ends this way once the parent closes its end.
bool ReadWhole(int fd, char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::read(fd, data, size);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// The counterpart of ReadWhole for writing: it loops over partial writes and returns false as soon
// as a write gives 0 or an error.
bool WriteWhole(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// The size of each answer: the child writes it and Trips reads it back whole before the next
// message goes out.
constexpr std::size_t AnswerBytes = 16;

}  // namespace

UnixSocketPeer::UnixSocketPeer(std::size_t bytes) : FMessage(bytes, 'x') {
  int pair[2];
  // If socketpair or fork fails, FFd and FChild keep -1, so Started is false and Trips returns
  // false at once.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return;
  pid_t child = ::fork();
  if (child < 0) {
    ::close(pair[0]);
    ::close(pair[1]);
    return;
  }
  if (child == 0) {
    ::close(pair[0]);
    char answer[AnswerBytes] = {};
    // The child answers each whole message with 16 zero bytes until a read or a write fails. _exit
    // then ends it without running the exit handlers it shares with the parent.
    while (ReadWhole(pair[1], FMessage.data(), FMessage.size()) && WriteWhole(pair[1], answer, sizeof answer)) {
    }
    ::_exit(0);
  }
  ::close(pair[1]);
  FFd = pair[0];
  FChild = child;
}

UnixSocketPeer::~UnixSocketPeer() {
  if (FFd >= 0) ::close(FFd);  // end of stream: the child ends
  // Reaps the child once the closed socket has made its read fail.
  if (FChild > 0) ::waitpid(FChild, nullptr, 0);
}

bool UnixSocketPeer::Trips(int count) {
  if (FFd < 0) return false;
  char answer[AnswerBytes];
  for (int i = 0; i < count; ++i)
    if (!WriteWhole(FFd, FMessage.data(), FMessage.size()) || !ReadWhole(FFd, answer, sizeof answer)) return false;
  return true;
}

void ReportRate(benchmark::State& state, long long done) {
  state.counters["per_second"] = benchmark::Counter(static_cast<double>(done), benchmark::Counter::kIsRate);
}

void RunSocketRoundTrips(benchmark::State& state, UnixSocketPeer& peer, int trips) {
  for (auto _ : state) {
    if (!peer.Trips(trips)) {
      state.SkipWithError("the answering process failed");
      return;
    }
  }
  ReportRate(state, static_cast<long long>(trips) * state.iterations());
}

void BestRateReporter::ReportRuns(const std::vector<Run>& runs) {
  for (const auto& run : runs) {
    auto it = run.counters.find("per_second");
    // Only iteration runs that ended without error and carry the rate counter count. FBest's
    // operator[] inserts 0 for a new name, so the first positive rate replaces it.
    if (it == run.counters.end() || run.run_type != Run::RT_Iteration || run.error_occurred) continue;
    double& best = FBest[run.run_name.function_name];
    best = std::max(best, it->second.value);
  }
  ConsoleReporter::ReportRuns(runs);
}

double BestRateReporter::Best(const std::string& name) const {
  auto it = FBest.find(name);
  // A name with no reported run gives 0.
  return it == FBest.end() ? 0.0 : it->second;
}
