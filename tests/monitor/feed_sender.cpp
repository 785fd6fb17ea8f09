// Sends each argument as one line of the monitor feed, in the shape of the
// component set's sender: the window found by class "tf_main" and caption
// "Kestrune", dwData 99, cbData the length plus one, the text followed by a
// zero byte. An argument @path sends the bytes of that file instead (a
// text longer than a command line takes). Prints each answer on its own
// line; exits 2 when no monitor window is found, 3 when a file is missing.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "WindowMessages.h"

int main(int argc, char** argv) {
  HWND monitor = FindWindow("tf_main", "Kestrune");
  if (!monitor) return 2;
  for (int i = 1; i < argc; ++i) {
    String text = argv[i];
    if (text.size() > 1 && text[0] == '@') {
      std::ifstream in(text.substr(1), std::ios::binary);
      if (!in) return 3;
      text.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    COPYDATASTRUCT record{99, static_cast<DWORD>(buffer.size()), buffer.data()};
    LRESULT answer = SendMessage(monitor, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&record));
    std::printf("%ld\n", static_cast<long>(answer));
  }
  return 0;
}
