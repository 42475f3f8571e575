/*
 * Drives the console line editor with scripted keys or redirected input bytes and checks the line
 * it returns, the cells it leaves, the cursor and the beeps. Most keyboard tests go through one
 * helper that places the cursor, queues the keys and runs the editor until Enter or until the keys
 * run out; tests of breaks, input ends and redirection call the editor directly. A Rig holds the
 * screen, keys and streams of one console, so a fresh one isolates a case, and reusing one shows
 * what survives between calls. The expected positions follow from 80 columns and a start in column
 * 20, which leaves 61 cells on the first row.
 */
#include "console/input/line_editor.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "console/errors/run_error.hpp"
#include "input_rig.hpp"
#include "support/run_error_of.hpp"

namespace vardolin::input {
namespace {

using namespace vardolin::input::testing;
using screen::CursorShape;
using Pos = screen::TextScreen::Position;

// Editing starts at (3, 20), where the conversion screens' prompts end.
constexpr Pos kStart{3, 20};

// Runs the editor over a script. Returns the line, or nullopt when the keys
// ran out while it waited (the screen then shows the waiting editor).
std::optional<std::string> Edit(Rig& rig, const std::vector<Stroke>& script, Pos start = kStart) {
  // The editor takes its first cell from wherever the cursor stands, so the cursor has to be
  // placed before the call.
  rig.screen.MoveCursor(start.row, start.column);
  Play(rig.keys, script);
  try {
    return LineEditor(rig.console());
  } catch (const fakes::ScriptedKeys::Exhausted&) {
    // Only running out of keys becomes nullopt. Enter on an empty line gives an empty string
    // instead, so the two outcomes stay distinct, and a break or a run error passes on to the
    // caller.
    return std::nullopt;
  }
}

// `count` presses of Left, then the rest of the script.
std::vector<Stroke> Lefts(int count, std::vector<Stroke> then) {
  // Parentheses matter here: they ask for count copies of the stroke. The count must not be
  // negative, because the cast would turn it into a huge size.
  std::vector<Stroke> script(static_cast<std::size_t>(count), X(scan::kLeft));
  script.insert(script.end(), then.begin(), then.end());
  return script;
}

// Byte i is the last digit of i, so a shifted or lost byte shows up in a comparison. For example,
// Digits(70) has '0' at index 60, the last cell of the first row, and continues with "123456789"
// on the next.
std::string Digits(std::size_t n) {
  std::string text;
  for (std::size_t i = 0; i < n; ++i) text.push_back(static_cast<char>('0' + i % 10));
  return text;
}

// One row of the key table. The last two fields have defaults, so a case names them only when it
// expects the insert cursor or beeps.
struct EditCase {
  const char* name;
  std::vector<Stroke> script;
  std::optional<std::string> line;  // nullopt: still editing when the keys ran out
  // Expected without trailing blanks: a line "7 " is shown as "7". Blanks at the end of a line are
  // therefore proved by the line and the cursor column, not by this field.
  std::string shown;                // row 3 from column 20
  // Checked after Enter as well as while waiting. Enter leaves the cursor where it was in the
  // line, so "123" with Home and Enter ends at column 20, not 23.
  Pos cursor;
  CursorShape shape = CursorShape::kNormal;  // checked while still editing
  std::uint64_t beeps = 0;
};

// Covers what each editing key does to the bytes, the cursor and insert mode. Home, End-like moves
// aside, the mode rules are the subtle part: Home, Right and Ctrl-J drop back to overwriting,
// while Del keeps inserting. With "12", Home, Ins, Right, the 3 overwrites the 2 and gives "13";
// had insert mode lasted, the line would be "132".
TEST(LineEditor, EditingKeys) {
  // Tab stops count from the start of the line, not from the screen edge: after "123" a Tab adds 5
  // blanks to reach offset 8, which is column 28. Word moves stop at the first byte of a word and
  // skip punctuation: in "12 34 56" two moves left go from offset 8 to 6 to 3, so x replaces the 3
  // and the cursor ends in column 24. Moving right from the last word goes to the end of the line.
  const EditCase cases[] = {
      {"typed digits", {T("25"), kEnter}, "25", "25", {3, 22}},
      {"Home then overwrite", {T("12"), X(scan::kHome), T("3"), kEnter}, "32", "32", {3, 21}},
      {"Home, Ins then insert",
       {T("12"), X(scan::kHome), X(scan::kIns), T("3"), kEnter},
       "312",
       "312",
       {3, 21}},
      {"Ins shows the insert cursor",
       {T("12"), X(scan::kHome), X(scan::kIns)},
       std::nullopt,
       "12",
       {3, 20},
       CursorShape::kInsert},
      {"the next Home ends insert mode",
       {T("12"), X(scan::kHome), X(scan::kIns), T("3"), X(scan::kHome)},
       std::nullopt,
       "312",
       {3, 20},
       CursorShape::kNormal},
      {"a second Ins switches it off",
       {T("12"), X(scan::kHome), X(scan::kIns), X(scan::kIns), T("3"), kEnter},
       "32",
       "32",
       {3, 21}},
      {"Ctrl-R switches insert mode",
       {T("12"), X(scan::kHome), C(18), T("3"), kEnter},
       "312",
       "312",
       {3, 21}},
      {"Right ends insert mode",
       {T("12"), X(scan::kHome), X(scan::kIns), X(scan::kRight), T("3"), kEnter},
       "13",
       "13",
       {3, 22}},
      {"Ctrl-J only ends insert mode",
       {T("12"), X(scan::kHome), X(scan::kIns), C(10), T("3"), kEnter},
       "32",
       "32",
       {3, 21}},
      {"Del keeps insert mode",
       {T("12"), X(scan::kHome), X(scan::kIns), X(scan::kDel)},
       std::nullopt,
       "2",
       {3, 20},
       CursorShape::kInsert},
      {"Backspace on the first byte deletes it",
       {T("45"), X(scan::kHome), C(8), kEnter},
       "5",
       "5",
       {3, 20}},
      {"Backspace inside the line", {T("456"), X(scan::kLeft), C(8), kEnter}, "46", "46", {3, 21}},
      {"Backspace on an empty line", {C(8), kEnter}, "", "", {3, 20}},
      {"Del under the cursor",
       {T("456"), X(scan::kHome), X(scan::kDel), kEnter},
       "56",
       "56",
       {3, 20}},
      {"Del at the end", {T("45"), X(scan::kDel), kEnter}, "45", "45", {3, 22}},
      {"Right at the end types a blank", {T("7"), X(scan::kRight), kEnter}, "7 ", "7", {3, 22}},
      {"Right inside moves on",
       {T("78"), X(scan::kHome), X(scan::kRight), T("9"), kEnter},
       "79",
       "79",
       {3, 22}},
      {"Ctrl-Backslash and Ctrl-] move too",
       {T("78"), C(29), C(29), C(28), T("9"), kEnter},
       "79",
       "79",
       {3, 22}},
      {"Left at the start",
       {T("1"), X(scan::kLeft), X(scan::kLeft), T("2"), kEnter},
       "2",
       "2",
       {3, 21}},
      {"Tab on an empty line", {C(9), kEnter}, std::string(8, ' '), "", {3, 28}},
      {"Tab after 3 bytes", {T("123"), C(9), kEnter}, "123     ", "123", {3, 28}},
      {"Tab overwrites",
       {T("123456789"), X(scan::kHome), C(9), kEnter},
       "        9",
       "        9",
       {3, 28}},
      {"Tab inserts",
       {T("12"), X(scan::kHome), X(scan::kIns), C(9), kEnter},
       "        12",
       "        12",
       {3, 28}},
      {"End", {T("123"), X(scan::kHome), X(scan::kEnd), T("4"), kEnter}, "1234", "1234", {3, 24}},
      {"Ctrl-K and Ctrl-N",
       {T("123"), C(11), T("9"), C(14), T("4"), kEnter},
       "9234",
       "9234",
       {3, 24}},
      {"word left twice",
       {T("12 34 56"), X(scan::kCtrlLeft), X(scan::kCtrlLeft), T("x"), kEnter},
       "12 x4 56",
       "12 x4 56",
       {3, 24}},
      {"word left over punctuation",
       {T("ab..cd"), C(2), C(2), T("x"), kEnter},
       "xb..cd",
       "xb..cd",
       {3, 21}},
      {"word right",
       {T("12 34 56"), X(scan::kHome), X(scan::kCtrlRight), T("y"), kEnter},
       "12 y4 56",
       "12 y4 56",
       {3, 24}},
      {"word right to the end",
       {T("ab..cd"), X(scan::kHome), C(6), C(6), T("x"), kEnter},
       "ab..cdx",
       "ab..cdx",
       {3, 27}},
      {"Ctrl-E erases to the end",
       {T("12345"), X(scan::kHome), X(scan::kRight), X(scan::kRight), C(5), kEnter},
       "12",
       "12",
       {3, 22}},
      {"Ctrl-End erases to the end",
       {T("12345"), X(scan::kLeft), X(scan::kLeft), X(scan::kCtrlEnd), kEnter},
       "123",
       "123",
       {3, 23}},
      {"Escape erases the line", {T("12345"), C(27), T("6"), kEnter}, "6", "6", {3, 21}},
      {"Ctrl-U erases the line", {T("12345"), X(scan::kLeft), C(21)}, std::nullopt, "", {3, 20}},
      {"Ctrl-A is stored as its glyph", {C(1), kEnter}, "\x01", "\x01", {3, 21}},
      {"0xFF is stored and shown",
       {C(0xFF), T("1"), kEnter},
       "\xFF"
       "1",
       "\xFF"
       "1",
       {3, 22}},
      {"Enter inside the line takes it whole",
       {T("123"), X(scan::kHome), kEnter},
       "123",
       "123",
       {3, 20}},
      {"refused keys beep",
       {T("1"), X(scan::kUp), X(scan::kDown), X(scan::kPgUp), X(scan::kAltA), C(7), C(12), C(30),
        C(31), kEnter},
       "1",
       "1",
       {3, 21},
       CursorShape::kNormal,
       8},
      {"function keys do nothing",
       {T("1"), X(scan::kF1), X(scan::kF10), X(scan::kF11), X(scan::kF12), kEnter},
       "1",
       "1",
       {3, 21}},
  };
  // Each case gets its own Rig, because the beep count, the cells and leftover keys would
  // otherwise carry over into the next one.
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    const std::optional<std::string> line = Edit(rig, c.script);
    EXPECT_EQ(line, c.line);
    EXPECT_EQ(Shown(rig.screen, 3, kStart.column), c.shown);
    EXPECT_EQ(rig.screen.CursorPosition(), c.cursor);
    EXPECT_EQ(rig.screen.BeepCount(), c.beeps);
    // Enter hides the cursor again. The shape is compared only in the other branch, where the
    // editor is still waiting and the cursor can be seen.
    if (line) {
      EXPECT_FALSE(rig.screen.CursorVisible());
    } else {
      EXPECT_TRUE(rig.screen.CursorVisible());
      EXPECT_EQ(rig.screen.Shape(), c.shape);
    }
    // Holds on both ways out: after a normal return and after the exception that ends a script
    // without Enter.
    EXPECT_FALSE(rig.screen.EchoMode());
  }
}

// Each attempt starts in overwrite mode with an empty line.
TEST(LineEditor, EveryLineStartsAfresh) {
  // The Rig is shared on purpose: the first line ends with insert mode on, and the second call
  // must not inherit it. Typing 3, Home, 4 gives "4" when overwriting; a leftover insert mode
  // would give "43".
  Rig rig;
  EXPECT_EQ(Edit(rig, {T("12"), X(scan::kHome), X(scan::kIns), kEnter}), "12");
  EXPECT_EQ(Edit(rig, {T("3"), X(scan::kHome), T("4"), kEnter}, {5, 1}), "4");
}

// Bytes typed one at a time stop at 255 with a beep each; a group typed ahead
// (at most 16) goes in whole or not at all.
TEST(LineEditor, LengthLimit) {
  struct Case {
    const char* name;
    std::size_t before;  // bytes typed one at a time first
    std::vector<Stroke> then;
    std::size_t length;
    std::uint64_t beeps;
  };
  // The largest group that enters at once, so the cases can sit exactly on the limit: 239 + 16 =
  // 255 fits and 240 + 16 = 256 does not.
  const std::string group16(16, 'x');
  // What counts is the length the line would have afterwards. Ten Lefts from 250 put the group at
  // offset 240, where it would end at 256 and is refused; eleven put it at 239, where it ends at
  // 255. In insert mode all 16 bytes add to the length, even at the start of the line. A Tab from
  // 250 would need the stop at 256 and is refused, while from 247 it adds one blank. The 17-byte
  // case loses its first 16 to one beep, and the "y" then goes in alone as byte 241.
  const Case cases[] = {
      {"the 256th byte", 255, {T("9"), Pause(), T("9"), Pause(), kEnter}, 255, 2},
      {"Right at 255", 255, {X(scan::kRight), Pause(), kEnter}, 255, 1},
      {"a group that fits", 239, {T(group16), kEnter}, 255, 0},
      {"a group that does not fit", 240, {T(group16), kEnter}, 240, 1},
      {"overwriting past the end", 250, Lefts(10, {T(group16), kEnter}), 250, 1},
      {"overwriting up to 255", 250, Lefts(11, {T(group16), kEnter}), 255, 0},
      {"overwriting inside fits", 250, {X(scan::kHome), T(group16), kEnter}, 250, 0},
      {"insert mode counts the whole group",
       240,
       {X(scan::kHome), X(scan::kIns), T(group16), kEnter},
       240,
       1},
      {"insert mode, fitting", 239, {X(scan::kHome), X(scan::kIns), T(group16), kEnter}, 255, 0},
      // The 17th byte typed ahead enters the 16 before it first.
      {"a 17th byte enters the group", 240, {T(group16 + "y"), kEnter}, 241, 1},
      {"Tab past the limit", 250, {C(9), kEnter}, 250, 1},
      {"Tab up to the limit", 247, {C(9), kEnter}, 248, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    std::vector<Stroke> script;
    for (std::size_t i = 0; i < c.before; ++i) {
      script.push_back(T("1"));
      // The pause makes the editor enter each byte by itself. Without it the bytes would gather
      // into groups of 16, and a refusal near the limit would drop a whole group instead of one
      // byte.
      script.push_back(Pause());
    }
    script.insert(script.end(), c.then.begin(), c.then.end());
    const std::optional<std::string> line = Edit(rig, script);
    // Has to be an ASSERT, since the next check dereferences the optional.
    ASSERT_TRUE(line);
    EXPECT_EQ(line->size(), c.length);
    EXPECT_EQ(rig.screen.BeepCount(), c.beeps);
  }
}

// 255 bytes from column 20 take rows 3 to 6; the cells hold the line.
TEST(LineEditor, FullLineOnScreen) {
  Rig rig;
  const std::string line = Digits(255);
  // The 255 bytes arrive as 15 groups of 16 and a last one of 15 that Enter completes, so the line
  // reaches the limit without a refusal.
  ASSERT_EQ(Edit(rig, {T(line), kEnter}), line);
  EXPECT_EQ(rig.screen.RowText(3, 20), line.substr(0, 61));
  EXPECT_EQ(rig.screen.RowText(4), line.substr(61, 80));
  EXPECT_EQ(rig.screen.RowText(5), line.substr(141, 80));
  EXPECT_EQ(Shown(rig.screen, 6), line.substr(221));
  // The rows take 61, 80 and 80 bytes, 221 in all. The remaining 34 fill columns 1 to 34 of row 6,
  // and the cursor waits in column 35.
  EXPECT_EQ(rig.screen.CursorPosition(), (Pos{6, 35}));
}

// Follows a 70-byte line over the row end: 61 bytes fill row 3 from column 20, and 9 stand in
// columns 1 to 9 of row 4. Moving, overwriting, inserting and deleting must treat the two rows as
// one run of bytes.
TEST(LineEditor, WrapsPastColumn80) {
  const std::string line = Digits(70);
  {
    SCOPED_TRACE("typed on");
    Rig rig;
    EXPECT_EQ(Edit(rig, {T(line)}), std::nullopt);
    EXPECT_EQ(rig.screen.RowText(3, 20), line.substr(0, 61));
    EXPECT_EQ(Shown(rig.screen, 4), line.substr(61));
    EXPECT_EQ(rig.screen.CursorPosition(), (Pos{4, 10}));
  }
  {
    SCOPED_TRACE("nine Lefts reach column 1");
    Rig rig;
    std::vector<Stroke> script{T(line)};
    for (const Stroke& left : Lefts(9, {})) script.push_back(left);
    EXPECT_EQ(Edit(rig, script), std::nullopt);
    EXPECT_EQ(rig.screen.CursorPosition(), (Pos{4, 1}));
  }
  {
    SCOPED_TRACE("Left from column 1 goes to column 80 above");
    Rig rig;
    std::vector<Stroke> script{T(line)};
    for (const Stroke& left : Lefts(10, {})) script.push_back(left);
    EXPECT_EQ(Edit(rig, script), std::nullopt);
    EXPECT_EQ(rig.screen.CursorPosition(), (Pos{3, 80}));
  }
  {
    SCOPED_TRACE("Left, then a byte, in column 80");
    Rig rig;
    std::vector<Stroke> script{T(line)};
    for (int i = 0; i < 10; ++i) script.push_back(X(scan::kLeft));
    script.push_back(T("x"));
    script.push_back(kEnter);
    std::string expected = line;
    // Ten Lefts from the end at offset 70 reach offset 60, the byte in column 80 of row 3.
    expected[60] = 'x';
    EXPECT_EQ(Edit(rig, script), expected);
    EXPECT_EQ(rig.screen.At(3, 80).character, 'x');
    // Writing in column 80 carries the cursor on to the next row, where offset 61 is.
    EXPECT_EQ(rig.screen.CursorPosition(), (Pos{4, 1}));
  }
  {
    SCOPED_TRACE("inserting shifts the bytes across the row end");
    Rig rig;
    EXPECT_EQ(Edit(rig, {T(line), X(scan::kHome), X(scan::kIns), T("x"), kEnter}), "x" + line);
    EXPECT_EQ(rig.screen.RowText(3, 20), ("x" + line).substr(0, 61));
    // Row 3 now holds the x and the first 60 bytes, so the byte from index 60 has moved down and
    // row 4 shows ten bytes instead of nine.
    EXPECT_EQ(Shown(rig.screen, 4), line.substr(60));
    EXPECT_EQ(rig.screen.CursorPosition(), (Pos{3, 21}));
  }
  {
    SCOPED_TRACE("deleting pulls them back and blanks the last cell");
    Rig rig;
    EXPECT_EQ(Edit(rig, {T(line), X(scan::kHome), X(scan::kDel), kEnter}), line.substr(1));
    EXPECT_EQ(rig.screen.RowText(3, 20), line.substr(1, 61));
    EXPECT_EQ(Shown(rig.screen, 4), line.substr(62));
    // Row 4 held nine bytes and now needs eight. Column 9 is no longer part of the line, so the
    // editor has to blank it or the old last digit would remain.
    EXPECT_EQ(rig.screen.At(4, 9).character, ' ');
  }
  {
    SCOPED_TRACE("Enter on the first row");
    Rig rig;
    EXPECT_EQ(Edit(rig, {T(line), X(scan::kHome), kEnter}), line);
    EXPECT_EQ(rig.screen.CursorPosition(), kStart);
  }
}

// A line that ends exactly in column 80 waits on column 1 of the next row.
TEST(LineEditor, EndsInColumn80) {
  // Columns 20 to 80 are 61 cells, so this is the longest line that fits the first row.
  const std::string line = Digits(61);
  Rig rig;
  // Text already on the next row makes visible which cells the editor touches there: only column 1
  // is blanked, and "nder" stays.
  Mark(rig.screen, 4, "under");
  EXPECT_EQ(Edit(rig, {T(line)}), std::nullopt);
  EXPECT_EQ(rig.screen.CursorPosition(), (Pos{4, 1}));
  EXPECT_EQ(Shown(rig.screen, 4), " nder");  // the blank of the full-row rule
  // End comes back to the same cell.
  Rig again;
  // Home and End take the cursor away and back, which checks that the end of a full row is found
  // by calculation and not only reached by typing.
  EXPECT_EQ(Edit(again, {T(line), X(scan::kHome), X(scan::kEnd), kEnter}), line);
  EXPECT_EQ(again.screen.CursorPosition(), (Pos{4, 1}));
  EXPECT_EQ(again.screen.RowText(3, 20), line);
}

// Rows that run past the bottom of the TextView scroll it; the line's first
// cell moves up with it, and the bottom row stays.
TEST(LineEditor, ScrollsAtRow24) {
  // Starting on row 24, the bytes past column 80 need a row that does not exist yet, so rows 1 to
  // 24 move up by one. The editor must then look for its first cell on row 23, or Home and later
  // redraws would hit the wrong row.
  const std::string line = Digits(70);
  {
    SCOPED_TRACE("wrapping from row 24");
    Rig rig;
    Mark(rig.screen, 1, "first");
    Mark(rig.screen, 2, "second");
    Mark(rig.screen, 25, "bottom");
    EXPECT_EQ(Edit(rig, {T(line), X(scan::kHome), T("y"), kEnter}, {24, 20}), "y" + line.substr(1));
    // The marks count the scrolls: one brings "second" from row 2 to row 1, and another would push
    // it off the screen.
    EXPECT_EQ(Shown(rig.screen, 1), "second");
    EXPECT_EQ(rig.screen.RowText(23, 20), "y" + line.substr(1, 60));
    EXPECT_EQ(Shown(rig.screen, 24), line.substr(61));
    EXPECT_EQ(Shown(rig.screen, 25), "bottom");
    // Home went to (23, 20), the moved first cell, and the y advanced the cursor by one.
    EXPECT_EQ(rig.screen.CursorPosition(), (Pos{23, 21}));
  }
  {
    SCOPED_TRACE("ending in column 80 of row 24");
    Rig rig;
    Mark(rig.screen, 1, "first");
    Mark(rig.screen, 2, "second");
    const std::string full = Digits(61);
    // The scroll comes as soon as column 80 is filled, before another byte is typed, because the
    // waiting cursor already needs column 1 of a free row.
    EXPECT_EQ(Edit(rig, {T(full)}, {24, 20}), std::nullopt);
    EXPECT_EQ(rig.screen.CursorPosition(), (Pos{24, 1}));
    EXPECT_EQ(rig.screen.RowText(23, 20), full);
    EXPECT_EQ(Shown(rig.screen, 24), "");
    EXPECT_EQ(Shown(rig.screen, 1), "second");
  }
  {
    // Left climbs to column 80 of row 23 and the byte written there fills
    // the row again: the cursor returns to row 24 without a second scroll.
    SCOPED_TRACE("Left from there and a byte in column 80");
    Rig rig;
    Mark(rig.screen, 2, "second");
    const std::string full = Digits(61);
    std::string expected = full;
    expected[60] = 'x';
    EXPECT_EQ(Edit(rig, {T(full), X(scan::kLeft), T("x"), kEnter}, {24, 20}), expected);
    EXPECT_EQ(rig.screen.At(23, 80).character, 'x');
    EXPECT_EQ(rig.screen.CursorPosition(), (Pos{24, 1}));
    EXPECT_EQ(Shown(rig.screen, 1), "second");
  }
}

// A prompt that ended in column 80 puts the line on the next row.
TEST(LineEditor, StartsOnTheNextRowAfterAFullRow) {
  Rig rig;
  rig.screen.MoveCursor(3, 80);
  // The full row has to come from a write, so this test does not use Edit, which would move the
  // cursor first.
  rig.screen.WriteChar('?');
  // The Left brings the cursor back to the first cell of the line, so the final cursor check tells
  // where the line began.
  Play(rig.keys, {T("5"), X(scan::kLeft), kEnter});
  EXPECT_EQ(LineEditor(rig.console()), "5");
  EXPECT_EQ(rig.screen.At(4, 1).character, '5');
  EXPECT_EQ(rig.screen.CursorPosition(), (Pos{4, 1}));
}

// A break, unlike Enter, moves the cursor behind the last byte: after "12" and Home it ends in
// column 22, not 20. Bytes still gathered when the break arrives are entered first, so "12" is on
// the screen in each script. The cursor is hidden and echo is off although the editor leaves by an
// exception.
TEST(LineEditor, BreakLeavesTheCursorBehindTheLine) {
  const std::vector<Stroke> scripts[] = {
      {T("12"), C(3)},
      {T("12"), X(scan::kHome), C(3)},
      {T("12"), X(scan::kHome), kBreakKey},
      {T("1"), Pause(), T("2"), C(3)},
  };
  for (const auto& script : scripts) {
    Rig rig;
    rig.screen.MoveCursor(kStart.row, kStart.column);
    Play(rig.keys, script);
    EXPECT_THROW(LineEditor(rig.console()), BreakRequest);
    EXPECT_EQ(Shown(rig.screen, 3, 20), "12");
    EXPECT_EQ(rig.screen.CursorPosition(), (Pos{3, 22}));
    EXPECT_FALSE(rig.screen.CursorVisible());
    EXPECT_FALSE(rig.screen.EchoMode());
  }
}

TEST(LineEditor, CtrlTShowsAndHidesTheKeyLine) {
  Rig rig;
  EXPECT_EQ(Edit(rig, {T("1"), C(20)}), std::nullopt);
  EXPECT_TRUE(rig.screen.KeyLineOn());
  std::string key_line;
  for (int key = 1; key <= 10; ++key) {
    key_line += std::to_string(key);
    // Pads each label to its 8-column field: after key 1 the text is 8 long, after key 10 it is
    // 80, the full row.
    key_line.resize(static_cast<std::size_t>(key) * 8, ' ');
  }
  EXPECT_EQ(rig.screen.RowText(25), key_line);
  EXPECT_EQ(rig.screen.CursorPosition(), (Pos{3, 21}));
  // The key line belongs to the screen and outlives the interrupted call, so the Ctrl-T in this
  // second script turns it off.
  Play(rig.keys, {C(20), T("2"), kEnter});
  rig.screen.PlaceCursor(5, 1);
  EXPECT_EQ(LineEditor(rig.console()), "2");
  EXPECT_FALSE(rig.screen.KeyLineOn());
  EXPECT_EQ(Shown(rig.screen, 25), "");
}

// Standard input that is not the console: every byte is a key. With output
// redirected too nothing is shown, and the typed bytes read ahead are taken
// at once: the same line, the same beeps, and the bytes behind the line left
// as they were, as when each byte is read on its own.
TEST(LineEditor, RedirectedInput) {
  struct Case {
    const char* name;
    std::string input;
    std::string line;
    std::string shown;
    std::uint64_t beeps;
  };
  // Commands arrive as plain control bytes here: 0x0B goes to the start, so "12", 0x0B, "3" gives
  // "32". In the last case 15 groups make 240 bytes; the sixteenth would make 256, so it is
  // refused with a single beep. Only 61 of those 240 bytes are on row 3.
  const Case cases[] = {
      {"digits", "25\r", "25", "25", 0},
      {"Backspace", "45\b6\r", "46", "46", 0},
      {"Escape",
       "99\x1b"
       "7\r",
       "7", "7", 0},
      {"Ctrl-K homes",
       "12\x0b"
       "3\r",
       "32", "32", 0},
      {"line feed does nothing", "1\n2\r", "12", "12", 0},
      {"Ctrl-G beeps", "1\a\r", "1", "1", 1},
      {"high bytes are typed", "\xF8\xFF\r", "\xF8\xFF", "\xF8\xFF", 0},
      // Nothing pauses: 256 bytes go in groups of 16, and the last group,
      // which would pass 255, is refused whole.
      {"groups of 16", std::string(256, '1') + "\r", std::string(240, '1'), std::string(61, '1'),
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(fakes::kInputRedirected, c.input);
    rig.screen.MoveCursor(kStart.row, kStart.column);
    EXPECT_EQ(LineEditor(rig.console()), c.line);
    EXPECT_EQ(Shown(rig.screen, 3, 20), c.shown);
    EXPECT_EQ(rig.screen.BeepCount(), c.beeps);
    for (bool reads_ahead : {true, false}) {
      SCOPED_TRACE(reads_ahead ? "both redirected, read ahead" : "both redirected, byte by byte");
      // The "9x" behind the carriage return stands for the next reader's input. It shows whether
      // reading ahead has consumed more than the line.
      Rig quiet(fakes::kBothRedirected, c.input + "9x", reads_ahead);
      EXPECT_EQ(LineEditor(quiet.console()), c.line);
      EXPECT_EQ(quiet.screen.BeepCount(), c.beeps);
      // The next key must be the 9, whichever way the bytes were read.
      EXPECT_EQ(quiet.keyboard.ReadKey(), (screen::Key{screen::Key::Kind::kCharacter, '9', 0}));
    }
  }
}

// The end of the input moves to the end of the line; bytes still pending
// (fewer than 16, no command after them) were never entered and stay unseen.
TEST(LineEditor, RedirectedInputEnds) {
  struct Case {
    std::string input;
    std::string shown;
    Pos cursor;
  };
  // In "12" nothing is entered, so the cursor stays in column 20. In "123", 0x0B, "4", 0x1C the
  // last byte is a move right, and as a command it first enters the 4, giving "423"; the end of
  // input then takes the cursor from column 22 to 23. Of 17 fives, 16 go in as a full group and
  // the last one is dropped.
  const Case cases[] = {
      {"12", "", {3, 20}},
      {"12\x0b", "12", {3, 22}},
      {"1\x0b"
       "2",
       "1",
       {3, 21}},
      {"123\x0b"
       "4\x1c",
       "423",
       {3, 23}},                                              // entered by the command after it
      {std::string(17, '5'), std::string(16, '5'), {3, 36}},  // 16 gathered are entered
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    Rig rig(fakes::kInputRedirected, c.input);
    rig.screen.MoveCursor(kStart.row, kStart.column);
    EXPECT_EQ(fakes::ErrorNumberOf([&] { LineEditor(rig.console()); }), kInputPastEndOfFile);
    EXPECT_EQ(Shown(rig.screen, 3, 20), c.shown);
    EXPECT_EQ(rig.screen.CursorPosition(), c.cursor);
    EXPECT_FALSE(rig.screen.EchoMode());
    Rig quiet(fakes::kBothRedirected, c.input);
    EXPECT_EQ(fakes::ErrorNumberOf([&] { LineEditor(quiet.console()); }), kInputPastEndOfFile);
  }
  // A Ctrl-C byte read from a redirected stream is a break too. It takes effect before the end of
  // the input right behind it could raise its error.
  for (const screen::Routing& routing : {fakes::kInputRedirected, fakes::kBothRedirected}) {
    Rig rig(routing, "12\x03");
    rig.screen.MoveCursor(kStart.row, kStart.column);
    EXPECT_THROW(LineEditor(rig.console()), BreakRequest);
  }
}

// With both streams redirected the echo goes nowhere: the cells stay.
TEST(LineEditor, NothingShownWithBothStreamsRedirected) {
  Rig rig({.output_is_console = false, .input_is_console = false},
          "12\x0b"
          "3\t\r");
  rig.screen.MoveCursor(kStart.row, kStart.column);
  // Typing 3 at the start gives "32" with the cursor on offset 1, and the Tab then overwrites the
  // 2 with blanks up to offset 8: a 3 and seven blanks.
  EXPECT_EQ(LineEditor(rig.console()), "3       ");
  EXPECT_EQ(Shown(rig.screen, 3), "");
  EXPECT_EQ(rig.screen.CursorPosition(), kStart);
  // The editor sends nothing to redirected output either, neither the echo nor the finished line.
  EXPECT_EQ(rig.sink.bytes(), "");
}

}  // namespace
}  // namespace vardolin::input
