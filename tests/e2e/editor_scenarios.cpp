// The number prompt's line editor with the keys a terminal really sends:
// arrows, Home, End, Ins, Del and Backspace as escape sequences and DEL.
#include <initializer_list>
#include <string>
#include <vector>

#include "e2e/scenario.hpp"
#include "e2e/screens.hpp"

namespace vardolin::e2e {
namespace {

const std::string kAsk = "Enter °C? ";

// Conversion 1 open, waiting for its number.
std::vector<Step> Asking(std::vector<Step> then) {
  std::vector<Step> steps = {MenuShown(), Send("1"), Row(3, 10, kAsk), CursorAt(3, 20)};
  steps.insert(steps.end(), then.begin(), then.end());
  return steps;
}

// One key (or a few) and what the screen shows afterwards, per row.
std::vector<Step> Presses(std::initializer_list<std::vector<Step>> rows) {
  std::vector<Step> steps;
  for (const std::vector<Step>& row : rows) steps.insert(steps.end(), row.begin(), row.end());
  return steps;
}

const std::vector<Scenario> kEditorScenarios = {
    {"EditingWithTerminalKeys",
     {},
     Asking(Presses({
         {CursorShown(), UnderlineCursor()},
         {Send("12"), Row(3, 10, kAsk + "12"), CursorAt(3, 22)},
         {Send("\x1b[H"), CursorAt(3, 20)},                                  // Home
         {Send("3"), Row(3, 10, kAsk + "32"), CursorAt(3, 21)},              // overwrites
         {Send("\x1b[D"), CursorAt(3, 20)},                                  // Left
         {Send("\x1b[2~"), Send("1"), Row(3, 10, kAsk + "132")},             // Ins, then it inserts
         {CursorAt(3, 21), BlockCursor()},                                   //
         {Send("\x1b[F"), CursorAt(3, 23), UnderlineCursor()},               // End: insert mode off
         {Send("\x7f"), Row(3, 10, kAsk + "13 "), CursorAt(3, 22)},          // Backspace
         {Send("\x1b[H\x1b[3~"), Row(3, 10, kAsk + "3 "), CursorAt(3, 20)},  // Home, Del
         {Send("\x1b[3~"), Row(3, 10, kAsk + " "), CursorAt(3, 20)},         // Del: empty
         {Send("100"), CursorAt(3, 23)},
         {Send("\x1b[D\x1b[D"), CursorAt(3, 21)},
         {Send("\x1b[C"), CursorAt(3, 22)},  // Right
         {Send("\r"), Row(5, 8, "+100.0°C = +212.0°F"), Blank(4), CursorHidden()},
         {ScreenIs(ConversionDone(1, "100", "+100.0°C = +212.0°F"))},
         // The shape the terminal had before the run comes back with the end.
         {Send("m"), MenuShown(), Send("9"), Exits(0), TerminalRestored(), BlockCursor()},
     }))},

    // The cursor keys in the form the terminal's current mode gives them.
    {"CursorKeysInTheTerminalsMode",
     {},
     Asking(Presses({
         {Send("45"), CursorAt(3, 22)},
         {Key("Left"), Key("Left"), CursorAt(3, 20)},
         {Key("Backspace"), Row(3, 10, kAsk + "5 "), CursorAt(3, 20)},  // at 0 it deletes the 4
         {Key("End"), CursorAt(3, 21)},
         {Key("Home"), Key("Ins"), Send("7"), Row(3, 10, kAsk + "75"), BlockCursor()},
         {Key("Right"), CursorAt(3, 22), UnderlineCursor()},
         {Key("Del"), Key("Right"), CursorAt(3, 23)},  // nothing to delete; Right types a blank
         {Send("\r"), ScreenIs(ConversionDone(1, "75 ", " +75.0°C = +167.0°F"))},
         {Send("m"), MenuShown(), Send("9"), Exits(0)},
     }))},

    // Up and PgUp are refused with the bell; F1 has no text and does nothing.
    {"RefusedKeysRingTheBellAndF1DoesNothing",
     {},
     Asking(Presses({
         {Key("Up"), Bells(1)},
         {Key("PgUp"), Bells(2)},
         {Key("F1"), Send("5"), Row(3, 10, kAsk + "5"), CursorAt(3, 21), Bells(2)},
         {Send("\r"), ScreenIs(ConversionDone(1, "5", "  +5.0°C =  +41.0°F")), Bells(2)},
         {Send("m"), MenuShown(), Send("9"), Exits(0)},
     }))},

    // Word moves and the erasing keys: Esc, Ctrl-Left, Ctrl-Right, Ctrl-End.
    // The whole line counts wherever the cursor is; blanks inside a number
    // are skipped.
    {"WordMovesAndErasing",
     {},
     Asking(Presses({
         {Send("99"), Row(3, 10, kAsk + "99")},
         {Key("Esc"), Row(3, 10, kAsk + "  "), CursorAt(3, 20)},
         {Send("12 34 56"), CursorAt(3, 28)},
         {Key("C-Left"), CursorAt(3, 26)},
         {Key("C-Left"), CursorAt(3, 23)},
         {Key("C-Right"), CursorAt(3, 26)},
         {Key("C-End"), Row(3, 10, kAsk + "12 34   "), CursorAt(3, 26)},
         {Key("Home"), Key("C-Right"), CursorAt(3, 23)},
         {Send("\r"), ScreenIs(ConversionDone(1, "12 34", "%+1234.0°C = %+2253.2°F"))},
         {Send("m"), MenuShown(), Send("9"), Exits(0)},
     }))},

    // Tab enters blanks to the next stop counted from the line's first byte;
    // the blanks inside the number are skipped when it is read.
    {"TabToTheNextStop",
     {},
     Asking(Presses({
         {Key("Tab"), CursorAt(3, 28)},
         {Send("2"), CursorAt(3, 29)},
         {Key("Home"), Send("1"), Key("End"), Key("Tab"), CursorAt(3, 36)},
         {Send("\r"), ScreenIs(ConversionDone(1, "1       2", " +12.0°C =  +53.6°F"))},
         {Send("m"), MenuShown(), Send("9"), Exits(0)},
     }))},

    // 61 zeros end exactly in column 80: the cursor waits on column 1 of
    // the next row; Left goes back to column 80; Enter leaves row 4 empty.
    {"LineEndingInColumn80",
     {},
     Asking(Presses({
         {Send(std::string(61, '0')), Row(3, 20, std::string(61, '0')), CursorAt(4, 1), Blank(4)},
         {Key("Left"), CursorAt(3, 80)},
         {Key("Right"), CursorAt(4, 1)},
         {Key("Left"), CursorAt(3, 80)},
         {Send("\r"), Row(5, 8, "  +0.0°C =  +32.0°F"), Blank(4)},
         {Row(3, 10, kAsk + std::string(61, '0')), Row(25, 20, kContinuePrompt)},
         {Send("m"), MenuShown(), Send("9"), Exits(0)},
     }))},

    // A line past column 80 goes on in row 4; Left from column 1 of row 4
    // goes to column 80 of row 3; after Enter there the line end starts from
    // row 3, and row 4 keeps the rest of the line.
    {"LineWrappingPastColumn80",
     {},
     Asking(Presses({
         {Send(std::string(61, ' ') + "42"), Row(4, 1, "42"), CursorAt(4, 3)},
         {Key("Left"), Key("Left"), CursorAt(4, 1)},
         {Key("Left"), CursorAt(3, 80)},
         {Send("\r"), ScreenIs({{1, 15, "°Celcius to °Fahrenheit"},
                                {3, 10, kAsk},
                                {4, 1, "42"},
                                {5, 8, " +42.0°C = +107.6°F"},
                                {25, 20, kContinuePrompt}})},
         {Send("m"), MenuShown(), Send("9"), Exits(0)},
     }))},
};

INSTANTIATE_TEST_SUITE_P(Editor, Vardolin, testing::ValuesIn(kEditorScenarios), NameOf<Scenario>);

}  // namespace
}  // namespace vardolin::e2e
