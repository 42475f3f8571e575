/*
 * Keeps a copy of the console cells last handed out, compares the text screen with it and reports
 * the differences as rectangles. Update converts each model cell with ConsoleCellOf and stores
 * what changed, and the caller then copies the rectangles' contents out of Cells().
 */
#include "platform/windows/cell_writer.hpp"

#include <algorithm>

#include "console/terminal/cp437.hpp"

namespace vardolin::windows {

ConsoleCell ConsoleCellOf(screen::Cell cell, bool blink_shown) {
  // Attribute 0x9E splits into background 1 and foreground 14: the result is 0x1E while blinking
  // cells are shown and 0x11 in the hidden phase.
  const int background = (cell.attribute >> 4) & 0x07;
  int foreground = cell.attribute & 0x0F;
  if ((cell.attribute & 0x80) != 0 && !blink_shown) foreground = background;
  // Every glyph of code page 437 is in the Basic Multilingual Plane.
  return {static_cast<char16_t>(terminal::Cp437ToUnicode(cell.character)),
          static_cast<std::uint16_t>(background << 4 | foreground)};
}

CellWriter::CellWriter(int width, int height)
    : width_(width), height_(height), cells_(static_cast<std::size_t>(width * height)) {}

std::vector<CellRectangle> CellWriter::Update(const screen::TextScreen& screen, bool blink_shown) {
  std::vector<CellRectangle> changed;
  blinking_ = false;
  for (int row = 0; row < height_; ++row) {
    int first = width_;
    int last = -1;
    for (int column = 0; column < width_; ++column) {
      const screen::Cell cell = screen.At(row + 1, column + 1);
      blinking_ = blinking_ || (cell.attribute & 0x80) != 0;
      const ConsoleCell want = ConsoleCellOf(cell, blink_shown);
      ConsoleCell& have = cells_[static_cast<std::size_t>(row * width_ + column)];
      if (valid_ && have == want) continue;
      have = want;
      first = std::min(first, column);
      last = column;
    }
    if (last < 0) continue;
    // Adjoining rows share one rectangle: changes in columns 3-5 of one row and 10-12 of the next
    // give columns 3-12.
    if (!changed.empty() && changed.back().bottom == row - 1) {
      CellRectangle& run = changed.back();
      run.bottom = row;
      run.left = std::min(run.left, first);
      run.right = std::max(run.right, last);
    } else {
      changed.push_back({row, first, row, last});
    }
  }
  valid_ = true;
  return changed;
}

}  // namespace vardolin::windows
