// The Unix-domain socket round trip: a socket pair, a forked child that
// reads each message whole and answers it, and the parent timing the trips.
#include "SocketRoundTrip.h"

#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <vector>

namespace {

bool ReadWhole(int fd, char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::read(fd, data, size);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool WriteWhole(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

double UnixSocketRoundTripsPerSecond(int trips, std::size_t bytes) {
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return 0;
  std::vector<char> message(bytes, 'x');
  char answer[16] = {};
  pid_t child = ::fork();
  if (child < 0) return 0;
  if (child == 0) {
    ::close(pair[0]);
    while (ReadWhole(pair[1], message.data(), bytes) && WriteWhole(pair[1], answer, sizeof answer)) {
    }
    ::_exit(0);
  }
  ::close(pair[1]);
  auto start = std::chrono::steady_clock::now();
  int done = 0;
  for (; done < trips; ++done)
    if (!WriteWhole(pair[0], message.data(), bytes) || !ReadWhole(pair[0], answer, sizeof answer)) break;
  std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  ::close(pair[0]);
  ::waitpid(child, nullptr, 0);
  return done == trips && elapsed.count() > 0 ? trips / elapsed.count() : 0;
}
