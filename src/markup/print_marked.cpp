#include "markup/print_marked.hpp"

#include "console/lifecycle/single.hpp"
#include "console/screen/text.hpp"

namespace vardolin::markup {

Single MarkColour(Single index) {
  switch (SingleToInt(index)) {
    case 1:
      return 15;
    case 2:
      return 14;
    case 3:
      return 13;
    case 4:
      return 12;
    case 5:
      return 11;
    case 6:
      return 10;
    case 7:
      return 9;
    case 8:
      return 7;
    case 9:
      return 5;
    default:
      return 15;
  }
}

void PrintMarked(Single row, Single column, std::string_view text, screen::TextScreen& screen) {
  using screen::CharAt;
  using screen::FindChar;
  constexpr int kBlinkMark = 10;
  constexpr int kOpenLiteral = 11;
  constexpr int kCloseLiteral = 12;

  // Fresh per call: nothing survives from one text to the next.
  Single colour = 0;
  int blink = 0;
  bool literal = false;

  screen.MoveCursor(SingleToInt(row), SingleToInt(column));
  const int length = screen::TextLength(text);  // taken once
  for (int i = 1; i <= length; ++i) {
    const screen::Text c = CharAt(text, i);
    const int mark = FindChar(kMarkSet, c);
    if (mark == kOpenLiteral) {
      literal = true;
    } else if (mark == kCloseLiteral) {
      literal = false;
    }
    if (mark > 0 && !literal) {
      if (mark == kBlinkMark) {
        blink = 1 - blink;
      } else {
        colour = (Extended::FromSingle(MarkColour(static_cast<Single>(mark))) +
                  Extended::FromInt(blink ? 16 : 0))
                     .Store();
      }
    } else if (mark < kOpenLiteral) {
      screen.SetForeground(SingleToInt(colour));
      screen.WriteText(c);
    }
  }
}

}  // namespace vardolin::markup
