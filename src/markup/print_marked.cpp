/*
 * Prints marked text from a given cell, either reading its marks on the spot or using runs
 * prepared at compile time; both set the foreground once per run, before its bytes.
 */
#include "markup/print_marked.hpp"

#include <cstddef>

#include "console/arith/single.hpp"

namespace vardolin::markup {

Single MarkColour(Single index) {
  const int i = SingleToInt(index);
  // The sign is tested before the cast to size_t, which would turn -1 into a huge index.
  return i >= 0 && i < static_cast<int>(detail::kBaseColour.size())
             ? static_cast<Single>(detail::kBaseColour[static_cast<std::size_t>(i)])
             : Single{15};
}

void PrintMarked(Single row, Single column, std::string_view text, screen::TextScreen& screen) {
  screen.MoveCursor(SingleToInt(row), SingleToInt(column));
  ForEachRun(text, [&](int colour, std::size_t start, std::size_t length) {
    screen.SetForeground(colour);
    screen.WriteEachByte(text.substr(start, length));
  });
}

void PrintRuns(Single row, Single column, const MarkedText& text, screen::TextScreen& screen) {
  screen.MoveCursor(SingleToInt(row), SingleToInt(column));
  // One byte that does more than move the column makes plain() false and sends the whole text
  // through the loop. An empty text has no back() to read.
  if (text.plain() && screen.OutputDestination() == screen::Destination::kSink) {
    // The colour of each run but the last is never seen.
    if (!text.empty()) screen.SetForeground(text.back().colour);
    screen.WritePlainBytes(text.printed());
    return;
  }
  for (const MarkedText::Run& run : text) {
    screen.SetForeground(run.colour);
    if (run.plain) {
      screen.WritePlainBytes(run.bytes);
    } else {
      screen.WriteEachByte(run.bytes);
    }
  }
}

}  // namespace vardolin::markup
