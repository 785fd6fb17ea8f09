// Short strings cut at N bytes on a character boundary; sets over enumerations.
#include <gtest/gtest.h>

#include "SysUtils.h"

namespace {

struct CutCase {
  const char* input;
  const char* expected;
};

TEST(ShortString, CutsAtMostNBytesOnCharacterBoundary) {
  // N = 5. "é" is two bytes, "€" three.
  const CutCase cases[] = {
      {"", ""},
      {"abc", "abc"},
      {"abcde", "abcde"},
      {"abcdef", "abcde"},
      {"abcdé", "abcd"},      // é would end at byte 6
      {"abcé", "abcé"},       // exactly 5 bytes
      {"a€bc", "a€b"},        // 1 + 3 + 1
      {"ab€", "ab€"},
      {"abc€", "abc"},        // € would cross byte 5
  };
  for (const auto& c : cases) {
    ShortString<5> s = c.input;
    EXPECT_EQ(s.str(), c.expected) << "input: " << c.input;
    EXPECT_LE(s.size(), 5u);
  }
}

TEST(ShortString, ThirtyCharacterName) {
  ShortString<30> name = String(40, 'x');
  EXPECT_EQ(name.size(), 30u);
  ShortString<30> accented = String(29, 'x') + "é";  // 31 bytes
  EXPECT_EQ(accented.str(), String(29, 'x'));
}

enum class Colour { Red, Green, Blue };

TEST(Set, MembersAndOperators) {
  Set<Colour> s{Colour::Red};
  EXPECT_TRUE(s.Contains(Colour::Red));
  EXPECT_FALSE(s.Contains(Colour::Blue));
  s.Include(Colour::Blue);
  EXPECT_EQ(s, (Set<Colour>{Colour::Red, Colour::Blue}));
  EXPECT_EQ(s - Set<Colour>{Colour::Red}, Set<Colour>{Colour::Blue});
  EXPECT_EQ(s * Set<Colour>{Colour::Green}, Set<Colour>{});
  EXPECT_TRUE((Set<Colour>{}).Empty());
}

TEST(Exceptions, AbortAndDatabaseError) {
  EXPECT_THROW(Abort(), EAbort);
  try {
    DatabaseError("DBName not specified");
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "DBName not specified");
  }
}

}  // namespace
