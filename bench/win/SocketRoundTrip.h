// The peer of the monitor feed's benchmarks: the synchronous round trip of
// a Unix-domain stream socket between two processes of this machine (a
// message out, a short answer back, each waited for), which bounds any
// synchronous feed from one process to another.
#pragma once

#include <cstddef>

// Round trips a second over `trips` trips of `bytes` bytes out and a 16-byte
// answer back, with a child process as the answering side; 0 when the
// child could not be started.
double UnixSocketRoundTripsPerSecond(int trips, std::size_t bytes);
