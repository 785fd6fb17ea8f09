// Sends each argument as one line of the monitor feed, in the shape of the
// component set's sender: the window found by class "tf_main" and caption
// "Kestrune", dwData 99, cbData the length plus one, the text followed by a
// zero byte. Prints each answer on its own line; exits 2 when no monitor
// window is found.
#include <cstdio>
#include <vector>

#include "WindowMessages.h"

int main(int argc, char** argv) {
  HWND monitor = FindWindow("tf_main", "Kestrune");
  if (!monitor) return 2;
  for (int i = 1; i < argc; ++i) {
    String text = argv[i];
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    COPYDATASTRUCT record{99, static_cast<DWORD>(buffer.size()), buffer.data()};
    LRESULT answer = SendMessage(monitor, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&record));
    std::printf("%ld\n", static_cast<long>(answer));
  }
  return 0;
}
