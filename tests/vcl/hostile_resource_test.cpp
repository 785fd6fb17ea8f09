// Form resources are outside input: absurd geometry, counts and font sizes
// are kept in range, and the window shows them without failing.
#include <gtest/gtest.h>

#include <memory>

#include "FormReader.h"
#include "Forms.h"
#include "Grids.h"

namespace {

TEST(HostileResource, AbsurdValuesAreKeptInRangeAndShown) {
  const char* text =
      "object f: TForm\n"
      "  Left = -2147483648\n"
      "  ClientWidth = 2147483647\n"
      "  ClientHeight = 300\n"
      "  Font.Height = -2147483647\n"
      "  object grid: TStringGrid\n"
      "    Left = 2147483647\n"
      "    Width = 2147483647\n"
      "    Height = -50\n"
      "    ColCount = 2000000000\n"
      "    RowCount = 2147483647\n"
      "    DefaultRowHeight = 2147483647\n"
      "    DefaultColWidth = -7\n"
      "  end\n"
      "end\n";
  // The last argument names the source text that reading is done from.
  std::unique_ptr<TComponent> root(ReadComponentFromText(text, nullptr, "hostile.dfm"));
  auto* form = dynamic_cast<TForm*>(root.get());
  ASSERT_NE(form, nullptr);
  auto* grid = dynamic_cast<TStringGrid*>(form->FindComponent("grid"));
  ASSERT_NE(grid, nullptr);
  // Left and Width both came in as 2147483647, yet their sum must be at most 2 << 24 (33,554,432),
  // so each was reduced before any sum is taken.
  EXPECT_LE(grid->Left() + grid->Width(), 2 << 24);  // no overflow in the sum
  // A negative height is raised to 0.
  EXPECT_EQ(grid->Height(), 0);
  // ColCount 2,000,000,000 is cut to 1 << 16 (65,536), while RowCount keeps its full value below.
  EXPECT_EQ(grid->ColCount(), 1 << 16);
  EXPECT_EQ(grid->DefaultColWidth(), 0);
  EXPECT_EQ(grid->RowCount(), 2147483647);
  // Column 3 of the last row index, 2147483646, is written, and the form is then shown and
  // repainted with it.
  grid->SetCells(3, 2147483646, "last");
  form->Show();
  Application->ProcessMessages();
  grid->Refresh();
  EXPECT_EQ(grid->Cells(3, 2147483646), "last");
  EXPECT_LE(form->ClientWidth(), 1 << 24);
  form->Hide();
}

TEST(HostileResource, AnUnknownPropertyNamesItsLine) {
  const char* text =
      "object f: TForm\n"
      "  object grid: TStringGrid\n"
      "    Anchors = [akLeft]\n"
      "  end\n"
      "end\n";
  try {
    std::unique_ptr<TComponent> root(ReadComponentFromText(text, nullptr, "unknown.dfm"));
    FAIL() << "read a property that does not exist";
  } catch (const EReadError& e) {
    EXPECT_EQ(e.Line(), 3);
    EXPECT_NE(e.Message().find("Anchors"), String::npos);
  }
  // When reading fails, the partly built form is not left among Screen's forms.
  EXPECT_EQ(Screen->FormCount(), 0);  // the half-read form is gone
}

}  // namespace
