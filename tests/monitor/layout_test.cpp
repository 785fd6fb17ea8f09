// The entry fields and the fixed-column lines of copy, print and save, and
// the reading of a copy-data block.
#include <gtest/gtest.h>

#include "u_main.h"

namespace {

TEST(LogEntry, IsCutAtItsFirstAndSecondTab) {
  TLogEntryFields fields = SplitLogEntry("12\t14:05:09\tselect\t1\tfrom t");
  EXPECT_EQ(fields.Number, "12");
  EXPECT_EQ(fields.Time, "14:05:09");
  EXPECT_EQ(fields.Text, "select\t1\tfrom t");
  EXPECT_EQ(SplitLogEntry("3\t14:05:09\t").Text, "");
  EXPECT_EQ(SplitLogEntry("no tabs").Number, "no tabs");
  EXPECT_EQ(SplitLogEntry("no tabs").Text, "");
}

struct LayoutCase {
  const char* Entry;
  const char* Copy;
  const char* Save;
};

// Columns: copy and print put the time in column 10 and the text in 23;
// save ends a time of up to 10 characters in column 15, the text in 19.
const LayoutCase kLayouts[] = {
    {"1\t14:05:09\tselect 1", "1        14:05:09     select 1", "1      14:05:09   select 1"},
    {"12345\t14:05:09\tx", "12345    14:05:09     x", "12345  14:05:09   x"},
    // Six digits and more: the first five only, in every layout.
    {"123456\t14:05:09\tx", "12345    14:05:09     x", "12345  14:05:09   x"},
    // A time with a suffix stays whole in copy; in save it pushes the text
    // once number and time are longer than 15.
    {"7\t02:05:09 PM\tx", "7        02:05:09 PM  x", "7   02:05:09 PM   x"},
    {"12345\t02:05:09 PM\tx", "12345    02:05:09 PM  x", "1234502:05:09 PM   x"},
    {"1\t02:05:09 a.m.\tx", "1        02:05:09 a.m x", "1  02:05:09 a.m   x"},
    {"99\t14:05:09\ta\tb", "99       14:05:09     a\tb", "99     14:05:09   a\tb"},
    {"100\t14:05:09\t", "100      14:05:09     ", "100    14:05:09   "},
};

class Layouts : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(Layouts, CopyAndSaveLines) {
  EXPECT_EQ(CopyLine(GetParam().Entry), GetParam().Copy);
  EXPECT_EQ(SaveLine(GetParam().Entry), GetParam().Save);
}

INSTANTIATE_TEST_SUITE_P(Entries, Layouts, ::testing::ValuesIn(kLayouts));

// A selection of the memo, where every line break is CR LF, read back
// from the text as received.
TEST(ReceivedSelection, MapsTheMemosLineBreaksBackToTheReceivedOnes) {
  struct {
    const char* Received;
    std::size_t From, To;  // in the memo's text
    const char* Selected;
  } cases[] = {
      {"a\nb\rc\r\nd", 0, 10, "a\nb\rc\r\nd"},   // the whole of it
      {"a\nb\rc\r\nd", 1, 3, "\n"},              // a lone LF alone
      {"a\nb\rc\r\nd", 3, 7, "b\rc"},            // a lone CR inside
      {"a\nb\rc\r\nd", 7, 9, "\r\n"},            // a CR LF stays one
      {"a\nb\rc\r\nd", 2, 10, "b\rc\r\nd"},     // from inside a break: after it
      {"a\r\r\nb", 1, 5, "\r\r\n"},              // CR, then CR LF
      {"plain", 1, 3, "la"},
      {"plain", 3, 99, "in"},                      // clamped to the text
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Received) + " " + std::to_string(c.From) + ".." + std::to_string(c.To));
    String shown;
    for (const char* p = c.Received; *p; ++p) {
      if (*p == '\r' && p[1] == '\n') ++p;
      shown += *p == '\r' || *p == '\n' ? String("\r\n") : String(1, *p);
    }
    EXPECT_EQ(ReceivedSelection(c.Received, shown, c.From, c.To), c.Selected);
  }
  // A memo that shows another text gives its own selection.
  EXPECT_EQ(ReceivedSelection("select 1", "other text", 0, 5), "other");
  EXPECT_EQ(ReceivedSelection("a\nb", "a\nb", 0, 3), "a\nb");
}

TEST(CopyDataText, ReadsUpToTheZeroByteAndNeverPastTheCount) {
  const char withZero[] = {'a', 'b', '\0', 'c', 'd'};
  EXPECT_EQ(CopyDataText(withZero, sizeof withZero), "ab");
  const char noZero[] = {'s', 'e', 'l', 'X', 'X'};
  EXPECT_EQ(CopyDataText(noZero, 3), "sel");
  EXPECT_EQ(CopyDataText(nullptr, 10), "");
  EXPECT_EQ(CopyDataText(noZero, 0), "");
  EXPECT_EQ(CopyDataText("\0x", 2), "");
}

}  // namespace
