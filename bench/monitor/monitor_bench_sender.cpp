// The sender of the monitor window's benchmark: feeds trace lines to the
// monitor window through the feed's sender, SendToMonitor, as a component
// does. Started once for the whole run, so that its start is not timed: it
// reads a count from each line of its standard input, sends that many
// lines, and answers with one line: 0 when every line was taken, 1 when
// one was not, 2 when there is no monitor. Ends at the end of its input.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "CTLibMonitor.h"

namespace {

int SendLines(long count) {
  if (!FindWindow(MonitorWindowClass, MonitorWindowCaption)) return 2;
  const std::string prefix = "SQL Execute: select name, id from sysobjects where type = 'U' -- line ";
  int status = 0;
  for (long i = 0; i < count; ++i)
    if (!SendToMonitor(nullptr, prefix + std::to_string(i))) status = 1;
  return status;
}

}  // namespace

int main() {
  char line[64];
  while (std::fgets(line, sizeof line, stdin)) {
    std::printf("%d\n", SendLines(std::strtol(line, nullptr, 10)));
    std::fflush(stdout);
  }
  return 0;
}
