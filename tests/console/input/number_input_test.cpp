#include "console/input/number_input.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "console/errors/run_error.hpp"
#include "input_rig.hpp"
#include "support/run_error_of.hpp"

namespace vardolin::input {
namespace {

using namespace vardolin::input::testing;
using Pos = screen::TextScreen::Position;

constexpr std::string_view kPrompt =
    "Enter \xF8"
    "C";
constexpr Single kUntouched = -99.0f;

// A conversion screen's input: the cursor at (3, 10), then NumberInput.
// Returns whether NumberInput returned (false: the keys ran out while the
// editor waited for the next attempt).
bool Input(Rig& rig, const std::vector<Stroke>& script, Single& variable, Pos at = {3, 10}) {
  rig.screen.MoveCursor(at.row, at.column);
  Play(rig.keys, script);
  try {
    NumberInput(kPrompt, variable, rig.console());
    return true;
  } catch (const fakes::ScriptedKeys::Exhausted&) {
    return false;
  }
}

TEST(NumberInput, AcceptedLines) {
  struct Case {
    const char* name;
    std::vector<Stroke> script;
    Single value;
    std::string row3;
  };
  const Case cases[] = {
      {"a number",
       {T("25"), kEnter},
       25.0f,
       "         Enter \xF8"
       "C? 25"},
      {"blanks around it",
       {T("  -40  "), kEnter},
       -40.0f,
       "         Enter \xF8"
       "C?   -40"},
      {"an empty line is 0",
       {kEnter},
       0.0f,
       "         Enter \xF8"
       "C?"},
      {"Right at the end of 7",
       {T("7"), X(scan::kRight), kEnter},
       7.0f,
       "         Enter \xF8"
       "C? 7"},
      {"blanks inside a number",
       {T("1 000"), kEnter},
       1000.0f,
       "         Enter \xF8"
       "C? 1 000"},
      {"a tab behind it",
       {T("5"), C(9), kEnter},
       5.0f,
       "         Enter \xF8"
       "C? 5"},
      {"rounded to Single",
       {T("98.6"), kEnter},
       98.6f,
       "         Enter \xF8"
       "C? 98.6"},
      {"edited",
       {T("12"), X(scan::kHome), X(scan::kIns), T("3"), kEnter},
       312.0f,
       "         Enter \xF8"
       "C? 312"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    Single variable = kUntouched;
    ASSERT_TRUE(Input(rig, c.script, variable));
    EXPECT_EQ(variable, c.value);
    EXPECT_EQ(Shown(rig.screen, 3), c.row3);
    EXPECT_EQ(rig.screen.CursorPosition(), (Pos{4, 1}));
    EXPECT_EQ(Shown(rig.screen, 4), "");
    EXPECT_FALSE(rig.screen.CursorVisible());
  }
}

// A refused line leaves an empty row, the error's text if there is one,
// "Redo from start", and the prompt again on a fresh row, waiting in column 11.
TEST(NumberInput, RefusalLayouts) {
  struct Case {
    const char* name;
    std::string typed;
    std::map<int, std::string> rows;
    int prompt_row;
  };
  const std::string prompt3 =
      "         Enter \xF8"
      "C? ";
  const std::string prompt =
      "Enter \xF8"
      "C?";
  const Case cases[] = {
      {"letters",
       "abc",
       {{3, prompt3 + "abc"}, {4, ""}, {5, "Redo from start"}, {6, prompt}, {7, ""}},
       6},
      {"two numbers",
       "1 2,3",
       {{3, prompt3 + "1 2,3"}, {4, ""}, {5, "Redo from start"}, {6, prompt}},
       6},
      {"Ctrl-A", "\x01", {{3, prompt3 + "\x01"}, {4, ""}, {5, "Redo from start"}, {6, prompt}}, 6},
      {"overflow",
       "1e39",
       {{3, prompt3 + "1e39"}, {4, ""}, {5, "Overflow"}, {6, "Redo from start"}, {7, prompt}},
       7},
      // The rounding comes before the rest of the line is looked at.
      {"overflow before junk",
       "1e39x",
       {{3, prompt3 + "1e39x"}, {4, ""}, {5, "Overflow"}, {6, "Redo from start"}, {7, prompt}},
       7},
      {"type mismatch",
       "1.5%",
       {{3, prompt3 + "1.5%"}, {4, ""}, {5, "Type mismatch"}, {6, "Redo from start"}, {7, prompt}},
       7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    Single variable = kUntouched;
    EXPECT_FALSE(Input(rig, {T(c.typed), kEnter}, variable));
    EXPECT_EQ(variable, kUntouched);
    for (const auto& [row, text] : c.rows) {
      EXPECT_EQ(Shown(rig.screen, row), text) << "row " << row;
    }
    EXPECT_EQ(rig.screen.CursorPosition(), (Pos{c.prompt_row, 11}));
    EXPECT_TRUE(rig.screen.CursorVisible());
  }
}

// Refusals repeat without limit and scroll the view; the variable is written
// once, by the line that is accepted.
TEST(NumberInput, RetriesUntilALineIsANumber) {
  Rig rig;
  Mark(rig.screen, 25, "bottom");
  std::vector<Stroke> script;
  for (int i = 0; i < 12; ++i) {
    script.push_back(T(i % 2 == 0 ? "abc" : "1e99"));
    script.push_back(kEnter);
  }
  script.push_back(T("-5"));
  script.push_back(kEnter);
  Single variable = kUntouched;
  ASSERT_TRUE(Input(rig, script, variable));
  EXPECT_EQ(variable, -5.0f);
  EXPECT_EQ(rig.screen.CursorPosition(), (Pos{24, 1}));
  EXPECT_EQ(Shown(rig.screen, 23),
            "Enter \xF8"
            "C? -5");
  EXPECT_EQ(Shown(rig.screen, 22), "Redo from start");
  EXPECT_EQ(Shown(rig.screen, 21), "Overflow");
  EXPECT_EQ(Shown(rig.screen, 20), "");
  EXPECT_EQ(Shown(rig.screen, 19),
            "Enter \xF8"
            "C? 1e99");
  EXPECT_EQ(Shown(rig.screen, 25), "bottom");
}

TEST(NumberInput, BreakLeavesTheVariable) {
  Rig rig;
  Single variable = kUntouched;
  rig.screen.MoveCursor(3, 10);
  Play(rig.keys, {T("abc"), kEnter, T("12"), C(3)});
  EXPECT_THROW(NumberInput(kPrompt, variable, rig.console()), BreakRequest);
  EXPECT_EQ(variable, kUntouched);
  EXPECT_EQ(Shown(rig.screen, 6),
            "Enter \xF8"
            "C? 12");
  EXPECT_EQ(rig.screen.CursorPosition(), (Pos{6, 13}));
}

// The line end after Enter starts from the row of the cursor's cell.
TEST(NumberInput, LineEndAfterEnter) {
  {
    SCOPED_TRACE("a line that ends in column 80 leaves the next row empty");
    Rig rig;
    Single variable = kUntouched;
    ASSERT_TRUE(Input(rig, {T(std::string(61, '0')), kEnter}, variable));
    EXPECT_EQ(variable, 0.0f);
    EXPECT_EQ(rig.screen.RowText(3, 20), std::string(61, '0'));
    EXPECT_EQ(Shown(rig.screen, 4), "");
    EXPECT_EQ(rig.screen.CursorPosition(), (Pos{5, 1}));
  }
  {
    SCOPED_TRACE("Enter on the first row of a wrapped line");
    Rig rig;
    Single variable = kUntouched;
    // 1, 68 blanks and 2: the 2 lands on row 4, and the number is 12.
    const std::string line = "1" + std::string(68, ' ') + "2";
    ASSERT_TRUE(Input(rig, {T(line), X(scan::kHome), kEnter}, variable));
    EXPECT_EQ(variable, 12.0f);
    EXPECT_EQ(Shown(rig.screen, 4), "        2");
    EXPECT_EQ(rig.screen.CursorPosition(), (Pos{4, 1}));
  }
}

// A prompt that ends in column 80 puts the typed line on the next row.
TEST(NumberInput, PromptEndingInColumn80) {
  Rig rig;
  Single variable = kUntouched;
  ASSERT_TRUE(Input(rig, {T("5"), kEnter}, variable, {3, 71}));
  EXPECT_EQ(variable, 5.0f);
  EXPECT_EQ(Shown(rig.screen, 3, 71),
            "Enter \xF8"
            "C?");
  EXPECT_EQ(Shown(rig.screen, 4), "5");
  EXPECT_EQ(rig.screen.CursorPosition(), (Pos{5, 1}));
}

// Everything appears in the colour in force.
TEST(NumberInput, WritesInTheColourInForce) {
  Rig rig;
  rig.screen.SetForeground(14);
  Single variable = kUntouched;
  EXPECT_FALSE(Input(rig, {T("x"), kEnter}, variable));
  for (auto [row, column] : {Pos{3, 10}, Pos{3, 18}, Pos{3, 20}, Pos{5, 1}, Pos{6, 1}}) {
    EXPECT_EQ(rig.screen.At(row, column).attribute, 0x0E) << row << "," << column;
  }
}

// Standard output that is not the console gets the prompt, the whole line at
// Enter and the messages; the echo stays on the screen while the keyboard is
// the console, and the screen gets its own line end.
TEST(NumberInput, OutputRedirected) {
  Rig rig({.output_is_console = false, .input_is_console = true});
  Single variable = kUntouched;
  ASSERT_TRUE(Input(rig, {T("abc"), kEnter, T("12"), X(scan::kHome), T("3"), kEnter}, variable));
  EXPECT_EQ(variable, 32.0f);
  EXPECT_EQ(rig.sink.bytes(),
            "Enter \xF8"
            "C? abc\r\n\r\nRedo from start\r\nEnter \xF8"
            "C? 32\r\n");
  EXPECT_EQ(Shown(rig.screen, 3, 10), "abc");
  EXPECT_EQ(Shown(rig.screen, 4), "32");
  EXPECT_EQ(rig.screen.CursorPosition(), (Pos{5, 1}));
}

TEST(NumberInput, BothStreamsRedirected) {
  Rig rig({.output_is_console = false, .input_is_console = false},
          "1e39\r"
          "12\x0b"
          "3\r");
  Single variable = kUntouched;
  rig.screen.MoveCursor(3, 10);
  NumberInput(kPrompt, variable, rig.console());
  EXPECT_EQ(variable, 32.0f);
  EXPECT_EQ(rig.sink.bytes(),
            "Enter \xF8"
            "C? 1e39\r\n\r\nOverflow\r\nRedo from start\r\nEnter \xF8"
            "C? 32\r\n");
  EXPECT_EQ(Shown(rig.screen, 3), "");
  EXPECT_EQ(rig.screen.CursorPosition(), (Pos{3, 10}));
}

TEST(NumberInput, InputRedirected) {
  Rig rig({.output_is_console = true, .input_is_console = false}, "4x\b5\r");
  Single variable = kUntouched;
  rig.screen.MoveCursor(3, 10);
  NumberInput(kPrompt, variable, rig.console());
  EXPECT_EQ(variable, 45.0f);
  EXPECT_EQ(Shown(rig.screen, 3),
            "         Enter \xF8"
            "C? 45");
  EXPECT_EQ(rig.screen.CursorPosition(), (Pos{4, 1}));

  // The end of the input while editing is fatal, not a refusal.
  Rig ended({.output_is_console = true, .input_is_console = false}, "abc\r7");
  ended.screen.MoveCursor(3, 10);
  EXPECT_EQ(fakes::ErrorNumberOf([&] { NumberInput(kPrompt, variable, ended.console()); }),
            kInputPastEndOfFile);
  // The 7 was still pending, never entered: not shown.
  EXPECT_EQ(Shown(ended.screen, 6),
            "Enter \xF8"
            "C?");
  EXPECT_EQ(ended.screen.CursorPosition(), (Pos{6, 11}));
}

}  // namespace
}  // namespace vardolin::input
