// Sends the given number of trace lines to the monitor window through the
// feed's sender, SendToMonitor, as a component does. Exits 0 when every
// line was taken, 1 when one was not, 2 when there is no monitor.
#include <cstdlib>
#include <string>

#include "CTLibMonitor.h"

int main(int argc, char** argv) {
  long count = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 0;
  if (!FindWindow(MonitorWindowClass, MonitorWindowCaption)) return 2;
  const std::string prefix = "SQL Execute: select name, id from sysobjects where type = 'U' -- line ";
  int status = 0;
  for (long i = 0; i < count; ++i)
    if (!SendToMonitor(nullptr, prefix + std::to_string(i))) status = 1;
  return status;
}
