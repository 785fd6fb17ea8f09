// A result grid on a connection logged in to the embedded server, the cells
// of a grid as rows of texts, and a raw connection that holds a table's write
// lock while a test needs a batch to wait.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "CTLibGrid.h"
#include "QueryFixture.h"

namespace gridtest {

using Cells = std::vector<std::vector<String>>;

// Columns 0 .. cols - 1 of rows 0 .. RowCount - 1.
inline Cells GridCells(const TStringGrid& grid, int cols) {
  Cells cells;
  for (int row = 0; row < grid.RowCount(); ++row) {
    std::vector<String> texts;
    for (int col = 0; col < cols; ++col) texts.push_back(grid.Cells(col, row));
    cells.push_back(texts);
  }
  return cells;
}

// Waits, serving Synchronize steps, until the grid's run has ended; false
// when it did not end within the time (a fault of the run).
inline bool WaitForRun(const TCTLibGrid& grid, int timeoutMs = 30000) {
  return ServeSynchronizeUntil([&grid] { return !grid.Executing(); }, timeoutMs) || !grid.Executing();
}

class GridTest : public cp::ConnectedTest {
 protected:
  void SetUp() override {
    cp::ConnectedTest::SetUp();
    grid = std::make_unique<TCTLibGrid>(nullptr);
    grid->SetDbName("qdb");
  }
  void TearDown() override {
    grid.reset();
    cp::ConnectedTest::TearDown();
  }
  std::unique_ptr<TCTLibGrid> grid;
};

}  // namespace gridtest
