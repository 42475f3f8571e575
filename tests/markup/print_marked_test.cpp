#include "markup/print_marked.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "support/console_fakes.hpp"
#include "support/run_error_of.hpp"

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

// A constant text prints from its runs exactly as the same text read mark by
// mark: cells, cursor, foreground and the bytes to a sink.
TEST(PrintMarked, ConstantTextsAsTheirMarks) {
  static constexpr MarkedText kTexts[] = {
      "!W+elcome to !T+emperature !C+onversion",
      "!P+ress @M+ for !M+ain !+Menu, @ANY+ key to !C+ontinue",
      "-!X-!Y![!@-+]a+[[a]b",
      "!tab\there\rcr",  // control bytes: not plain
      "",
  };
  for (const MarkedText& text : kTexts) {
    for (bool console : {true, false}) {
      for (int column : {1, 60}) {
        SCOPED_TRACE(testing::Message()
                     << text.text() << (console ? " cells" : " sink") << " at " << column);
        const screen::Routing routing{.output_is_console = console};
        screen::TextScreen runs, marks;
        fakes::StringSink runs_sink, marks_sink;
        runs.SetRouting(routing, &runs_sink);
        marks.SetRouting(routing, &marks_sink);
        for (screen::TextScreen* screen : {&runs, &marks}) {
          screen->SetForeground(3);
          screen->WriteText(std::string(static_cast<std::size_t>(column - 1), '.'));
        }
        PrintMarked(4, static_cast<Single>(column), text, runs);
        PrintMarked(4, static_cast<Single>(column), text.text(), marks);
        EXPECT_EQ(runs_sink.bytes(), marks_sink.bytes());
        EXPECT_EQ(runs.CursorPosition(), marks.CursorPosition());
        EXPECT_EQ(runs.Foreground(), marks.Foreground());
        for (int row = 1; row <= 25; ++row) {
          for (int c = 1; c <= 80; ++c) ASSERT_EQ(runs.At(row, c), marks.At(row, c));
        }
      }
    }
  }
}

// MarkColour gives the colour a colour mark prints in, 15 for any other
// index, and takes its index as a whole number the way every argument is.
TEST(MarkColour, ColourOfEachMarkAndOtherIndices) {
  for (int index = 1; index <= 9; ++index) {
    const std::string marked = std::string(1, kMarkSet[static_cast<std::size_t>(index - 1)]) + "x";
    SCOPED_TRACE(marked);
    const int printed = std::stoi(Print(marked).colours, nullptr, 16);
    EXPECT_EQ(MarkColour(static_cast<Single>(index)), static_cast<Single>(printed));
  }
  const std::pair<Single, Single> others[] = {
      {0, 15},    {10, 15},   {12, 15},   {13, 15},   {-1, 15},
      {1000, 15}, {2.4f, 14}, {2.5f, 14}, {3.5f, 12}, {8.6f, 5},  // rounded half to even
  };
  for (const auto& [index, colour] : others) {
    SCOPED_TRACE(index);
    EXPECT_EQ(MarkColour(index), colour);
  }
  EXPECT_EQ(fakes::ErrorNumberOf([] { MarkColour(32768.0f); }), kOverflow);
}

}  // namespace
}  // namespace vardolin::markup
