// The headers used from C: the C client in c_sequence.c compiles as C,
// links against every declared call (its table of their addresses) and runs
// the context start-up.
#include <string>
#include <vector>

#include "OpenClientNames.h"
#include "OpenClientTestSupport.h"

extern "C" int oc_c_sequence(char* charset);

namespace {

TEST(CInterface, StartUpSequenceRunsFromC) {
  char charset[32] = {};
  EXPECT_EQ(oc_c_sequence(charset), 0) << "the step number that failed";
  EXPECT_FALSE(std::string(charset).empty());
}

TEST(CInterface, CallsNotBuiltYetFailAndClearTheirOutputs) {
  CS_CONNECTION* con = reinterpret_cast<CS_CONNECTION*>(0x1);
  CS_COMMAND* cmd = reinterpret_cast<CS_COMMAND*>(0x1);
  CS_BLKDESC* blk = reinterpret_cast<CS_BLKDESC*>(0x1);
  CS_INT rows = 9;
  EXPECT_EQ(ct_con_alloc(nullptr, &con), CS_FAIL);
  EXPECT_EQ(ct_cmd_alloc(nullptr, &cmd), CS_FAIL);
  EXPECT_EQ(blk_alloc(nullptr, BLK_VERSION_100, &blk), CS_FAIL);
  EXPECT_EQ(ct_fetch(nullptr, CS_UNUSED, CS_UNUSED, CS_UNUSED, &rows), CS_FAIL);
  EXPECT_EQ(con, nullptr);
  EXPECT_EQ(cmd, nullptr);
  EXPECT_EQ(blk, nullptr);
  EXPECT_EQ(rows, 0);
}

// A qualified name's parts as the server reads them, or none for a
// malformed name.
TEST(CInterface, NamePartsAreReadAsTheServerReadsThem) {
  struct Case {
    const char* Name;
    std::vector<std::string> Parts;  // empty: refused
  };
  const Case cases[] = {
      {"t", {"t"}},
      {"db..t", {"db", "", "t"}},
      {"db.owner.t", {"db", "owner", "t"}},
      {"[a]]b].\"x\"\"y\"", {"a]b", "x\"y"}},
      {"[x.y].[my table]", {"x.y", "my table"}},
      {"a[b]", {"a[b]"}},
      {"[open", {}},
      {"[a]b", {}},
      {"\"a\"b.t", {}},
  };
  for (const Case& c : cases) {
    const std::string name = c.Name;
    std::vector<char> buffer(2 * name.size() + 2, 'z');
    const int count = oc_name_parts(c.Name, buffer.data(), static_cast<int>(buffer.size()));
    std::vector<std::string> parts;
    for (const char* part = buffer.data(); static_cast<int>(parts.size()) < count; part += parts.back().size() + 1)
      parts.emplace_back(part);
    EXPECT_EQ(parts, c.Parts) << name;
  }
  char small[4];
  EXPECT_EQ(oc_name_parts("abcd", small, sizeof small), 0) << "no room for the terminator";
  EXPECT_EQ(oc_name_parts("abc", small, sizeof small), 1);
  EXPECT_EQ(oc_name_parts(nullptr, small, sizeof small), 0);
}

}  // namespace
