#include "markup/print_marked.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vardolin::markup {
namespace {

struct Printed {
  std::string text;
  std::string colours;  // one hex digit per cell: the foreground; 'b' prefix-free
  std::string blink;    // '1' where the cell blinks
};

// Prints at (3, 1) on a fresh screen and reads back what landed there.
Printed Print(std::string_view marked) {
  screen::TextScreen screen;
  screen.ClearScreen();
  PrintMarked(3, 1, marked, screen);
  Printed out;
  for (int column = 1; column < screen.CursorPosition().column; ++column) {
    const auto& cell = screen.At(3, column);
    out.text.push_back(static_cast<char>(cell.character));
    out.colours.push_back("0123456789ABCDEF"[cell.attribute & 15]);
    out.blink.push_back(cell.attribute & 0x80 ? '1' : '0');
  }
  return out;
}

TEST(PrintMarked, ColoursBlinkAndLiterals) {
  struct Case {
    const char* marked;
    const char* text;
    const char* colours;
    const char* blink;
  };
  const Case cases[] = {
      {"!W+elcome", "Welcome", "F777777", "0000000"},
      {"@1!....\xF8"
       "C+elcius",
       "1....\xF8"
       "Celcius",
       "EFFFFFF777777", "0000000000000"},
      {"x", "x", "0", "0"},  // plain first character: the starting colour 0
      {"!+Menu", "Menu", "7777", "0000"},
      {"-!X", "X", "F", "1"},
      {"!X-Y", "XY", "FF", "00"},
      {"-!X-!Y", "XY", "FF", "10"},
      {"![!@-+]a", "!@-+a", "FFFFF", "00000"},
      {"+[[a]b", "ab", "7F", "00"},
      {"]z", "z", "F", "0"},
      {"-]z", "z", "F", "1"},
      {"=a*b&c%d$e#f", "abcdef", "59ABCD", "000000"},
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.marked);
    const Printed printed = Print(c.marked);
    EXPECT_EQ(printed.text, c.text);
    EXPECT_EQ(printed.colours, c.colours);
    EXPECT_EQ(printed.blink, c.blink);
  }
}

TEST(PrintMarked, LeavesCursorAndColourOfTheLastCharacter) {
  screen::TextScreen screen;
  screen.SetForeground(3);
  PrintMarked(16, 30, "!I+nkey !S+election!:+ ", screen);
  EXPECT_EQ(screen.CursorPosition(), (screen::TextScreen::Position{16, 47}));
  EXPECT_EQ(screen.Foreground(), 7);
  PrintMarked(5, 5, "", screen);  // only moves
  EXPECT_EQ(screen.CursorPosition(), (screen::TextScreen::Position{5, 5}));
  EXPECT_EQ(screen.Foreground(), 7);
}

TEST(PrintMarked, WrapsLikeOneByteTexts) {
  screen::TextScreen screen;
  PrintMarked(4, 79, "!abc", screen);
  EXPECT_EQ(screen.RowText(4, 79, 80), "ab");
  EXPECT_EQ(screen.At(5, 1).character, 'c');
}

TEST(MarkColour, Table) {
  const float expected[] = {15, 15, 14, 13, 12, 11, 10, 9, 7, 5, 15, 15, 15, 15};
  for (int index = 0; index < 14; ++index) {
    EXPECT_EQ(MarkColour(static_cast<Single>(index)), expected[index]) << index;
  }
}

}  // namespace
}  // namespace vardolin::markup
