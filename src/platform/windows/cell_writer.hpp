// The screen model as Windows console cells, and which rectangles of them
// changed since they were last written. No Windows header: a ConsoleCell is
// laid out as CHAR_INFO is (the console layer checks it).
//
// The PC's attribute byte is the console's: foreground bits 0-3 and
// background bits 4-6 mean the same colours. The console has no blink bit
// (its bit 7 is a bright background), so blinking is drawn here: in the
// hidden phase a blinking cell's foreground takes its background's colour.
#pragma once

#include <cstdint>
#include <vector>

#include "console/screen/text_screen.hpp"

namespace vardolin::windows {

struct ConsoleCell {
  char16_t character = u' ';
  std::uint16_t attributes = 0x07;
  friend bool operator==(const ConsoleCell&, const ConsoleCell&) = default;
};

// Cells top..bottom, left..right, 0-based and inclusive.
struct CellRectangle {
  int top, left, bottom, right;
  friend bool operator==(const CellRectangle&, const CellRectangle&) = default;
};

ConsoleCell ConsoleCellOf(screen::Cell cell, bool blink_shown);

class CellWriter {
 public:
  CellWriter(int width, int height);

  // Brings the cells up to the model, blinking cells in the given phase, and
  // returns the rectangles that changed: one per run of rows with changes,
  // from the leftmost to the rightmost changed column of those rows.
  std::vector<CellRectangle> Update(const screen::TextScreen& screen, bool blink_shown);
  // The console's contents are unknown: the next update writes every cell.
  void Invalidate() { valid_ = false; }
  // Row-major, Width() x Height(): what the rectangles are written from.
  const std::vector<ConsoleCell>& Cells() const { return cells_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  // Whether a cell of the last update blinks (the blink timer runs only then).
  bool Blinking() const { return blinking_; }

 private:
  int width_;
  int height_;
  std::vector<ConsoleCell> cells_;
  bool valid_ = false;
  bool blinking_ = false;
};

}  // namespace vardolin::windows
