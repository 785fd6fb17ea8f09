// The peer of the monitor feed's benchmarks: the synchronous round trip of
// a Unix-domain stream socket between two processes of this machine (a
// message out, a short answer back, each waited for), which bounds any
// synchronous feed from one process to another. Also what those benchmarks
// share: the peer's run, the rate counter and the best rate of each over
// the rounds they run in turn.
#pragma once

#include <benchmark/benchmark.h>
#include <sys/types.h>

#include <cstddef>
#include <map>
#include <string>
#include <vector>

// A socket pair with a forked child process answering every message of
// `bytes` bytes with 16 bytes. Made once, before the process grows, and
// kept for the run: trips are then timed without the cost of starting the
// child.
class UnixSocketPeer {
 public:
  explicit UnixSocketPeer(std::size_t bytes);
  ~UnixSocketPeer();
  UnixSocketPeer(const UnixSocketPeer&) = delete;
  UnixSocketPeer& operator=(const UnixSocketPeer&) = delete;

  bool Started() const { return FChild > 0; }
  std::size_t Bytes() const { return FMessage.size(); }
  // `count` round trips, each waited for; false when the child failed.
  bool Trips(int count);

 private:
  int FFd = -1;
  pid_t FChild = -1;
  std::vector<char> FMessage;
};

// The counter every feed benchmark reports: things done a second.
void ReportRate(benchmark::State& state, long long done);

// One run of `trips` round trips of `peer`.
void RunSocketRoundTrips(benchmark::State& state, UnixSocketPeer& peer, int trips);

// The console report, keeping the best rate of each benchmark (by its
// function name) over the rounds.
class BestRateReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override;
  double Best(const std::string& name) const;

 private:
  std::map<std::string, double> FBest;
};
