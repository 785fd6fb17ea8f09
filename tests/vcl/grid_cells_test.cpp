// The string grid's cell store on its own: texts of every length (and with
// zero bytes) come back as written, rewrites in place and elsewhere, rows
// far beyond the dense table, clearing from a row, and memory that stays
// bounded however often rows are rewritten.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GridCells.h"

namespace {

TEST(GridCellStore, EveryTextComesBackAsWritten) {
  const std::vector<String> texts = {"",
                                     " ",
                                     "a",
                                     String(127, 'x'),
                                     String(128, 'y'),
                                     String(20000, 'z'),
                                     String(3u << 20, 'L'),  // longer than a block
                                     String("zero\0inside", 11),
                                     "caf\xc3\xa9"};
  TGridCellStore store;
  store.SetRow(1, texts);
  for (std::size_t c = 0; c < texts.size(); ++c) EXPECT_EQ(store.Cell(static_cast<int>(c), 1), texts[c]) << c;
  EXPECT_EQ(store.Cell(static_cast<int>(texts.size()), 1), "");
  EXPECT_EQ(store.Cell(0, 0), "");
  EXPECT_EQ(store.Cell(0, 2), "");
  EXPECT_TRUE(store.HasRow(0)) << "rows up to the last written are dense";
  EXPECT_FALSE(store.HasRow(2));
}

TEST(GridCellStore, CellWritesFollowTheRules) {
  struct Step {
    int Col, Row;
    const char* Text;
    bool Changes;
  };
  const Step steps[] = {
      {2, 5, "", false},       // an empty text in a row never written stores nothing
      {2, 5, "c", true},       // cells 0 and 1 of the row stay empty
      {0, 5, "a", true},       // the row written last is rewritten in place
      {9, 5, "", false},       // an empty text past the row's last cell stores nothing
      {1, 5, "b", true},
      {0, 3, "above", true},   // another row: row 5 stays as it was
      {2, 5, "longer c", true},  // row 5 moves to the end
      {1, 5, "", true},        // an empty text inside the row empties the cell
  };
  TGridCellStore store;
  for (const Step& s : steps) EXPECT_EQ(store.SetCell(s.Col, s.Row, s.Text), s.Changes) << s.Col << "," << s.Row;
  EXPECT_EQ(store.Cell(0, 5), "a");
  EXPECT_EQ(store.Cell(1, 5), "");
  EXPECT_EQ(store.Cell(2, 5), "longer c");
  EXPECT_EQ(store.Cell(0, 3), "above");
  EXPECT_EQ(store.Cell(1, 3), "");
}

// Whole rows written again, the last one in place and others elsewhere,
// longer and shorter, leave the rows around them as they were.
TEST(GridCellStore, WholeRowsRewrittenLeaveTheirNeighbours) {
  TGridCellStore store;
  store.SetRow(0, {"a", "b"});
  store.SetRow(1, {"first", String(300, 'p')});
  store.SetRow(1, {"again", String(500, 'q'), "third"});  // the last run, longer
  store.SetRow(1, {"short"});                             // and shorter
  store.SetRow(0, {"moved", "", "c"});                    // not the last: moves
  store.SetRow(2, {});
  EXPECT_EQ(store.Cell(0, 1), "short");
  EXPECT_EQ(store.Cell(1, 1), "");
  EXPECT_EQ(store.Cell(0, 0), "moved");
  EXPECT_EQ(store.Cell(1, 0), "");
  EXPECT_EQ(store.Cell(2, 0), "c");
  EXPECT_EQ(store.Cell(0, 2), "");
  EXPECT_EQ(store.LiveBytes(), std::size_t{6 + 6 + 1 + 2});
}

TEST(GridCellStore, FarRowsJoinTheDenseTableWhenItReachesThem) {
  TGridCellStore store;
  store.SetCell(0, 2000000, "far");
  EXPECT_LT(store.DenseRows(), 1000);
  for (int row = 0; row < 2000000; row += 50000) store.SetCell(1, row, "step " + std::to_string(row));
  EXPECT_EQ(store.DenseRows(), 1950001);
  store.SetCell(0, 2000001, "past it");  // the dense table takes the far row in
  EXPECT_EQ(store.DenseRows(), 2000002);
  EXPECT_EQ(store.Cell(0, 2000001), "past it");
  EXPECT_EQ(store.Cell(0, 2000000), "far");
  EXPECT_EQ(store.Cell(1, 1950000), "step 1950000");
  store.ClearFrom(1950000);
  EXPECT_EQ(store.Cell(0, 2000000), "");
  EXPECT_EQ(store.Cell(1, 1950000), "");
  EXPECT_EQ(store.Cell(1, 1900000), "step 1900000");
  store.Clear();
  EXPECT_EQ(store.DenseRows(), 0);
  EXPECT_EQ(store.LiveBytes(), 0u);
  EXPECT_EQ(store.Cell(1, 0), "");
}

TEST(GridCellStore, RewritingRowsKeepsTheMemoryBounded) {
  TGridCellStore store;
  const String text(200, 'r');
  for (int row = 0; row < 1000; ++row) store.SetRow(row, {text, text});
  // Rewriting rows out of order leaves their old bytes behind, until the
  // store compacts itself.
  for (int pass = 0; pass < 200; ++pass)
    for (int row = 0; row < 1000; row += 7) store.SetCell(pass % 2, row, text + std::to_string(pass));
  EXPECT_LT(store.HeldBytes(), 4 * store.LiveBytes() + (std::size_t{3} << 20));
  for (int row = 0; row < 1000; row += 7) {
    EXPECT_EQ(store.Cell(0, row), text + "198");
    EXPECT_EQ(store.Cell(1, row), text + "199");
  }
  EXPECT_EQ(store.Cell(1, 1), text);
  // Clearing all but the first row gives the blocks back but one.
  store.ClearFrom(1);
  EXPECT_EQ(store.Cell(0, 0), text + "198");
  EXPECT_LE(store.HeldBytes(), (std::size_t{1} << 20) + 2048 * 16);
}

}  // namespace
