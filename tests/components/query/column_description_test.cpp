// The shared column functions: the type-name lookup and the display width of a
// described column.
#include <gtest/gtest.h>

#include <cstring>

#include "CTLibQuery.h"
#include "SybType.h"

namespace {

// This pairs a type code with the exact name that CSTypeName should return.
struct TNameCase {
  CS_INT Code;
  const char* Name;
};

class TypeName : public ::testing::TestWithParam<TNameCase> {};

// EXPECT_STREQ compares the text of the returned C string, not the pointer.
TEST_P(TypeName, NamesEachCode) { EXPECT_STREQ(CSTypeName(GetParam().Code), GetParam().Name); }

// The codes past the named ones split into "illegal", "unknown" and "unknown/illegal", as the
// expected names list them.
INSTANTIATE_TEST_SUITE_P(Codes, TypeName,
                         ::testing::Values(TNameCase{0, "char"}, TNameCase{2, "char"}, TNameCase{3, "binary"},
                                           TNameCase{12, "datetime"}, TNameCase{13, "smalldatetime"},
                                           TNameCase{20, "int"}, TNameCase{22, "sensitivity_boundry"},
                                           TNameCase{-1, "illegal"}, TNameCase{23, "unknown"},
                                           TNameCase{24, "unknown"}, TNameCase{25, "unknown/illegal"},
                                           TNameCase{-2, "unknown/illegal"}));

struct TWidthCase {
  CS_INT DataType, MaxLength, NameLen, Width;
};

class DisplayWidth : public ::testing::TestWithParam<TWidthCase> {};

// fmt{} zeroes every field, and the test then sets only the type, the maximum length and the name
// length.
TEST_P(DisplayWidth, FollowsTheTypeAndTheName) {
  const TWidthCase& c = GetParam();
  CS_DATAFMT fmt{};
  fmt.datatype = c.DataType;
  fmt.maxlength = c.MaxLength;
  fmt.namelen = c.NameLen;
  EXPECT_EQ(CSDisplayLength(fmt), c.Width);
}

// The name length wins when it is larger. An int with a 2-character name gives 11, with a
// 25-character name gives 25, and a varchar of 3 with a 9-character name gives 9. Binary of 10
// gives 22.
INSTANTIATE_TEST_SUITE_P(
    Columns, DisplayWidth,
    ::testing::Values(TWidthCase{CS_VARBINARY_TYPE, 255, 4, 512}, TWidthCase{CS_VARBINARY_TYPE, 600, 4, 1024},
                      TWidthCase{CS_VARBINARY_TYPE, 2000, 4, 2000}, TWidthCase{CS_BINARY_TYPE, 10, 2, 22},
                      TWidthCase{CS_INT_TYPE, 4, 25, 25}, TWidthCase{CS_INT_TYPE, 4, 2, 11},
                      TWidthCase{CS_DATETIME4_TYPE, 4, 1, 30}, TWidthCase{CS_LONG_TYPE, 4, 1, 12},
                      TWidthCase{CS_TEXT_TYPE, 32768, 4, 32768}, TWidthCase{CS_CHAR_TYPE, 7, 2, 7},
                      TWidthCase{CS_VARCHAR_TYPE, 3, 9, 9}, TWidthCase{CS_TINYINT_TYPE, 1, 1, 3},
                      TWidthCase{CS_BIT_TYPE, 1, 1, 3}, TWidthCase{CS_SMALLINT_TYPE, 2, 1, 6},
                      TWidthCase{CS_MONEY4_TYPE, 4, 1, 24}, TWidthCase{CS_REAL_TYPE, 4, 1, 24},
                      TWidthCase{CS_NUMERIC_TYPE, 35, 1, 79}, TWidthCase{CS_DECIMAL_TYPE, 35, 1, 79},
                      TWidthCase{CS_LONGCHAR_TYPE, 5000, 1, 12}, TWidthCase{CS_IMAGE_TYPE, 100, 1, 100},
                      TWidthCase{CS_USHORT_TYPE, 2, 1, 12}));

TEST(StatusSets, ColumnBitsBecomeTheirMembers) {
  // No bits give the empty set.
  EXPECT_EQ(ColumnStatusOf(0), TCTColumnStatus{});
  EXPECT_EQ(ColumnStatusOf(CS_HIDDEN | CS_CANBENULL | CS_RETURN),
            (TCTColumnStatus{ccHidden, ccCanBeNull, ccReturn}));
  EXPECT_EQ(ColumnStatusOf(CS_TIMESTAMP | CS_NODEFAULT | CS_IDENTITY),
            (TCTColumnStatus{ccTimestamp, ccNoDefault, ccIdentity}));
  // 0x800, 0x1000 and the bits above 0x8000 have no member.
  EXPECT_EQ(ColumnStatusOf(0x800 | 0x1000 | 0x10000 | 0x40000000), TCTColumnStatus{});
  // Each of the eleven low bits maps to its own member, so 0x7ff gives all eleven.
  EXPECT_EQ(ColumnStatusOf(0x7ff), (TCTColumnStatus{ccHidden, ccKey, ccVersionKey, ccNoData, ccUpdatable,
                                                    ccCanBeNull, ccDescIn, ccDescOut, ccInputValue, ccUpdateCol,
                                                    ccReturn}));
}

TEST(StatusSets, CursorBitsBecomeTheirMembersBesideTheFirst) {
  // ccsAlways is in every result, even when no status bit is set.
  EXPECT_EQ(CursorStatusOf(CS_CURSTAT_NONE), TCTCursorStatus{ccsAlways});
  EXPECT_EQ(CursorStatusOf(CS_CURSTAT_DECLARED | CS_CURSTAT_OPEN | CS_CURSTAT_RDONLY),
            (TCTCursorStatus{ccsAlways, ccsDeclared, ccsOpen, ccsReadOnly}));
  // The ROWCOUNT and DEALLOC bits add no member.
  EXPECT_EQ(CursorStatusOf(CS_CURSTAT_CLOSED | CS_CURSTAT_UPDATABLE | CS_CURSTAT_ROWCOUNT | CS_CURSTAT_DEALLOC),
            (TCTCursorStatus{ccsAlways, ccsClosed, ccsUpdatable}));
}

TEST(TimeTag, RunsTheNumbersTogetherWithoutLeadingZeros) {
  // The numbers are run together without padding: 9, 5, 3, 7 gives "9537", and zero still takes
  // one digit, so four zeros give "0000".
  EXPECT_EQ(TimeTagOf(9, 5, 3, 7), "9537");
  EXPECT_EQ(TimeTagOf(0, 0, 0, 0), "0000");
  EXPECT_EQ(TimeTagOf(23, 59, 59, 999), "235959999");
}

}  // namespace
