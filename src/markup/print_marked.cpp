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

  // Fresh per call: nothing survives from one text to the next.
  int colour = 0;  // small whole numbers: exact in a Single, no rounding to model
  int blink = 0;
  bool literal = false;

  screen.MoveCursor(SingleToInt(row), SingleToInt(column));
  const std::size_t length = text.size();  // taken once
  for (std::size_t i = 0; i < length; ++i) {
    const std::string_view c = text.substr(i, 1);
    const int mark = kMarkIndex[static_cast<unsigned char>(c[0])];
    if (mark == kOpenLiteral) {
      literal = true;
    } else if (mark == kCloseLiteral) {
      literal = false;
    }
    if (mark > 0 && !literal) {
      if (mark == kBlinkMark) {
        blink = 1 - blink;
      } else {
        colour = kBaseColour[static_cast<std::size_t>(mark)] + (blink ? 16 : 0);
      }
    } else if (mark < kOpenLiteral) {
      screen.SetForeground(colour);
      screen.WriteText(c);
    }
  }
}

}  // namespace vardolin::markup
