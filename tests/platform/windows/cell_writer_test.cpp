/*
 * Checks how PC screen cells become Windows console cells, and which parts of the console are
 * written again. ConsoleCellOf converts one character byte and attribute for a given blink phase.
 * CellWriter keeps the converted cells from one Update to the next and returns the rectangles that
 * differ, so each expectation depends on the updates before it.
 */
#include "platform/windows/cell_writer.hpp"

#include <gtest/gtest.h>

namespace vardolin::windows {
namespace {

using screen::TextScreen;

TEST(ConsoleCellOf, GlyphsAndAttributes) {
  EXPECT_EQ(ConsoleCellOf({'A', 0x1E}, true), (ConsoleCell{u'A', 0x1E}));
  EXPECT_EQ(ConsoleCellOf({0, 0x07}, true), (ConsoleCell{u' ', 0x07}));
  EXPECT_EQ(ConsoleCellOf({1, 0x07}, true), (ConsoleCell{u'☺', 0x07}));
  EXPECT_EQ(ConsoleCellOf({0xF8, 0x07}, true), (ConsoleCell{u'°', 0x07}));
  EXPECT_EQ(ConsoleCellOf({0xDB, 0x07}, true), (ConsoleCell{u'█', 0x07}));
  // The blink bit is never the console's bright background; in the hidden
  // phase the foreground takes the background's colour.
  EXPECT_EQ(ConsoleCellOf({'x', 0x8E}, true), (ConsoleCell{u'x', 0x0E}));
  // Hiding copies the background digit over the foreground once the blink bit is gone: 0xF4 has
  // background 7 and becomes 0x77, while 0x74 has no blink bit and keeps its colours.
  EXPECT_EQ(ConsoleCellOf({'x', 0x8E}, false), (ConsoleCell{u'x', 0x00}));
  EXPECT_EQ(ConsoleCellOf({'x', 0xF4}, false), (ConsoleCell{u'x', 0x77}));
  EXPECT_EQ(ConsoleCellOf({'x', 0x74}, false), (ConsoleCell{u'x', 0x74}));
}

TEST(CellWriter, WritesEverythingFirstThenTheChangedRectangles) {
  TextScreen screen(80, 25);
  CellWriter writer(80, 25);
  EXPECT_EQ(writer.Update(screen, true), (std::vector<CellRectangle>{{0, 0, 24, 79}}));
  EXPECT_TRUE(writer.Update(screen, true).empty());

  // SetCell counts rows and columns from 1; rectangles count from 0 as top, left, bottom, right,
  // both ends included. Column 5 of row 3 and column 70 thus give the edges 4 and 69.
  screen.SetCell(3, 5, {'a', 0x07});
  screen.SetCell(3, 70, {'b', 0x0F});
  screen.SetCell(4, 10, {'c', 0x07});
  screen.SetCell(10, 1, {'d', 0x07});
  screen.SetCell(25, 80, {'e', 0x07});
  // Rows 3-4 in one rectangle spanning both rows' changes; 10 and 25 apart.
  EXPECT_EQ(writer.Update(screen, true),
            (std::vector<CellRectangle>{{2, 4, 3, 69}, {9, 0, 9, 0}, {24, 79, 24, 79}}));
  const auto& cells = writer.Cells();
  EXPECT_EQ(cells[2 * 80 + 69], (ConsoleCell{u'b', 0x0F}));
  EXPECT_EQ(cells[24 * 80 + 79], (ConsoleCell{u'e', 0x07}));

  // The same content stored again is no change.
  screen.SetCell(3, 5, {'a', 0x07});
  EXPECT_TRUE(writer.Update(screen, true).empty());

  // After this an unchanged screen is written whole again, as on the first update.
  writer.Invalidate();
  EXPECT_EQ(writer.Update(screen, true), (std::vector<CellRectangle>{{0, 0, 24, 79}}));
}

TEST(CellWriter, OnlyBlinkingCellsChangeWithThePhase) {
  TextScreen screen(80, 25);
  CellWriter writer(80, 25);
  writer.Update(screen, true);
  EXPECT_FALSE(writer.Blinking());
  // With no blinking cell, a change of phase alone leaves nothing to write.
  EXPECT_TRUE(writer.Update(screen, false).empty());

  screen.SetCell(7, 20, {'*', 0x8F});
  writer.Update(screen, true);
  EXPECT_TRUE(writer.Blinking());
  EXPECT_EQ(writer.Update(screen, false), (std::vector<CellRectangle>{{6, 19, 6, 19}}));
  EXPECT_EQ(writer.Cells()[6 * 80 + 19], (ConsoleCell{u'*', 0x00}));
  EXPECT_EQ(writer.Update(screen, true), (std::vector<CellRectangle>{{6, 19, 6, 19}}));
}

}  // namespace
}  // namespace vardolin::windows
