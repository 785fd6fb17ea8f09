// Sends the given number of trace lines to the monitor window, each in the
// feed's shape (window looked up by class and caption before every line,
// dwData 99, cbData the length plus one). Exits 0 when every line was taken,
// 1 when one was not, 2 when there is no monitor.
#include <cstdlib>
#include <string>
#include <vector>

#include "WindowMessages.h"

int main(int argc, char** argv) {
  long count = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 0;
  if (!FindWindow("tf_main", "Kestrune")) return 2;
  const std::string prefix = "SQL Execute: select name, id from sysobjects where type = 'U' -- line ";
  int status = 0;
  for (long i = 0; i < count; ++i) {
    std::string text = prefix + std::to_string(i);
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    COPYDATASTRUCT record{99, static_cast<DWORD>(buffer.size()), buffer.data()};
    HWND monitor = FindWindow("tf_main", "Kestrune");
    if (!monitor || SendMessage(monitor, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&record)) != 1) status = 1;
  }
  return status;
}
