#include "markup/print_marked.hpp"

#include <array>
#include <cstddef>
#include <cstdint>

#include "console/lifecycle/single.hpp"

namespace vardolin::markup {

namespace {

// Base colour by mark index (MarkColour's table); 15 for every other index.
constexpr std::array<std::uint8_t, 13> kBaseColour = {15, 15, 14, 13, 12, 11, 10,
                                                      9,  7,  5,  15, 15, 15};

}  // namespace

Single MarkColour(Single index) {
  const int i = SingleToInt(index);
  return i >= 0 && i < static_cast<int>(kBaseColour.size())
             ? kBaseColour[static_cast<std::size_t>(i)]
             : 15;
}

namespace {

// The mark index of every byte: its 1-based position in kMarkSet, or 0.
constexpr std::array<std::uint8_t, 256> kMarkIndex = [] {
  std::array<std::uint8_t, 256> index{};
  for (std::size_t i = 0; i < kMarkSet.size(); ++i) {
    index[static_cast<unsigned char>(kMarkSet[i])] = static_cast<std::uint8_t>(i + 1);
  }
  return index;
}();

}  // namespace

void PrintMarked(Single row, Single column, std::string_view text, screen::TextScreen& screen) {
  constexpr int kBlinkMark = 10;
  constexpr int kOpenLiteral = 11;
  constexpr int kCloseLiteral = 12;
  constexpr std::size_t kNoRun = std::string_view::npos;

  // Fresh per call: nothing survives from one text to the next.
  int colour = 0;  // small whole numbers: exact in a Single, no rounding to model
  int blink = 0;
  bool literal = false;

  // Printed characters come in runs that share one colour, since only bytes
  // that are not printed change it. Setting the colour before a run and
  // writing its bytes one by one equals setting it before every character.
  std::size_t run_start = kNoRun;
  auto end_run = [&](std::size_t end) {
    if (run_start == kNoRun) return;
    screen.SetForeground(colour);
    screen.WriteEachByte(text.substr(run_start, end - run_start));
    run_start = kNoRun;
  };

  screen.MoveCursor(SingleToInt(row), SingleToInt(column));
  const std::size_t length = text.size();  // taken once
  for (std::size_t i = 0; i < length; ++i) {
    const int mark = kMarkIndex[static_cast<unsigned char>(text[i])];
    if (mark == kOpenLiteral) {
      literal = true;
    } else if (mark == kCloseLiteral) {
      literal = false;
    }
    if (mark > 0 && !literal) {
      end_run(i);
      if (mark == kBlinkMark) {
        blink = 1 - blink;
      } else {
        colour = kBaseColour[static_cast<std::size_t>(mark)] + (blink ? 16 : 0);
      }
    } else if (mark < kOpenLiteral) {
      if (run_start == kNoRun) run_start = i;
    } else {
      end_run(i);  // "[" or "]" inside a literal stretch: not printed
    }
  }
  end_run(length);
}

}  // namespace vardolin::markup
