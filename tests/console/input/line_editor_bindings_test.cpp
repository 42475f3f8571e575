// The key table of the line editor, key by key: which keys end insert mode,
// which extended keys are refused, which bytes make up a word. Codes are
// written as numbers, so a renumbered constant cannot carry its test along.
#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "console/input/line_editor.hpp"
#include "input_rig.hpp"

namespace vardolin::input {
namespace {

using namespace vardolin::input::testing;
using screen::CursorShape;

// Types "1234", moves onto the 3, switches insert mode on, then plays `then`;
// returns the line if it ended, else nullopt (the rig shows the state).
std::optional<std::string> FromInsertMode(Rig& rig, const std::vector<Stroke>& then) {
  rig.screen.MoveCursor(3, 20);
  std::vector<Stroke> script = {T("1234"), X(75), X(75), X(82)};
  script.insert(script.end(), then.begin(), then.end());
  Play(rig.keys, script);
  try {
    return LineEditor(rig.console());
  } catch (const fakes::ScriptedKeys::Exhausted&) {
    return std::nullopt;
  }
}

TEST(LineEditorBindings, ControlKeysThatEndInsertMode) {
  // Ctrl-B, E, F, J, K, N, U, Escape, Ctrl-\, Ctrl-]; Ctrl-R switches it off
  // as the second press.
  const std::set<int> ends = {2, 5, 6, 10, 11, 14, 18, 21, 27, 28, 29};
  for (int code = 1; code <= 31; ++code) {
    if (code == 3 || code == 13) continue;  // break and Enter end the line itself
    SCOPED_TRACE(::testing::Message() << "Ctrl code " << code);
    Rig rig;
    EXPECT_FALSE(FromInsertMode(rig, {C(static_cast<std::uint8_t>(code))}).has_value());
    EXPECT_EQ(rig.screen.Shape(), ends.count(code) ? CursorShape::kNormal : CursorShape::kInsert);
  }
}

TEST(LineEditorBindings, ExtendedKeysThatEndInsertMode) {
  struct Case {
    int scan;
    CursorShape after;
  };
  const Case cases[] = {
      {75, CursorShape::kNormal},  {77, CursorShape::kNormal},  {115, CursorShape::kNormal},
      {116, CursorShape::kNormal}, {71, CursorShape::kNormal},  {79, CursorShape::kNormal},
      {117, CursorShape::kNormal}, {82, CursorShape::kNormal},  {83, CursorShape::kInsert},
      {59, CursorShape::kInsert},  {119, CursorShape::kInsert}, {118, CursorShape::kInsert},
      {132, CursorShape::kInsert}, {72, CursorShape::kInsert},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "scan code " << c.scan);
    Rig rig;
    EXPECT_FALSE(FromInsertMode(rig, {X(static_cast<std::uint8_t>(c.scan))}).has_value());
    EXPECT_EQ(rig.screen.Shape(), c.after);
  }
}

TEST(LineEditorBindings, RefusedExtendedKeysBeepAndChangeNothing) {
  // Up, Down, PgUp, PgDn, Ctrl-Home, Ctrl-PgDn, Ctrl-PgUp, Shift-Tab,
  // Ctrl-PrtSc, Ctrl-2, Alt-1, Alt-=, Shift-F1, Alt-F10, Shift-F11, Alt-F12,
  // Alt-Q, Alt-P, Alt-A, Alt-L, Alt-Z, Alt-M.
  for (const int scan : {72,  80, 73,  81,  119, 118, 132, 15, 114, 3,  120,
                         131, 84, 113, 135, 140, 16,  25,  30, 38,  44, 50}) {
    SCOPED_TRACE(::testing::Message() << "scan code " << scan);
    Rig rig;
    EXPECT_EQ(FromInsertMode(rig, {X(static_cast<std::uint8_t>(scan)), T("9"), kEnter}), "12934");
    EXPECT_EQ(rig.screen.BeepCount(), 1u);
  }
}

TEST(LineEditorBindings, WordsAreLettersAndDigits) {
  // Ctrl-B from the end of "+c": onto c when c is a word byte, else to the
  // start; an overwritten x shows which.
  for (const char c : std::string("09AZaz/:@[`{")) {
    SCOPED_TRACE(std::string(1, c));
    const bool word = std::isalnum(static_cast<unsigned char>(c)) != 0;
    Rig rig;
    rig.screen.MoveCursor(3, 20);
    Play(rig.keys, {T(std::string("+") + c), C(2), T("x"), kEnter});
    EXPECT_EQ(LineEditor(rig.console()), word ? "+x" : std::string("x") + c);
  }
  // Ctrl-F over "9 9": from the start onto the second 9.
  Rig rig;
  rig.screen.MoveCursor(3, 20);
  Play(rig.keys, {T("9 9"), X(71), C(6), T("x"), kEnter});
  EXPECT_EQ(LineEditor(rig.console()), "9 x");
}

}  // namespace
}  // namespace vardolin::input
