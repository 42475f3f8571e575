// The end of a run on the terminal: the KeyLine taken down, the exit prompt
// where the teletype text stopped, the keys that end it, and Ctrl-C on the
// terminal while the keys come from a pipe.
#include <csignal>
#include <string>
#include <vector>

#include "e2e/scenario.hpp"
#include "e2e/screens.hpp"

namespace vardolin::e2e {
namespace {

// Conversion 1 with the KeyLine switched on (Ctrl-T) in its input.
std::vector<Step> KeyLineShown() {
  return {MenuShown(), Send("1"), Row(3, 10, "Enter °C? "), Send("\x14"), Row(25, 1, kKeyLine)};
}

std::vector<Step> Then(std::vector<Step> steps, const std::vector<Step>& more) {
  steps.insert(steps.end(), more.begin(), more.end());
  return steps;
}

// The exit prompt of an overflow; each key after the pause ends it.
Scenario KeyEndsThePrompt(const std::string& name, const Step& key) {
  return {"ExitPromptEndsWith" + name,
          {},
          {MenuShown(), Send("1"), Row(3, 10, "Enter °C? "), Send("1.9E38\r"),
           Row(7, 1, kHitAnyKey), Settle(600), key, Exits(6), CursorAt(8, 1), TerminalRestored()}};
}

const std::string k56Digits(56, '7');

const std::vector<Scenario> kEndScenarios = {
    // Row 25 shows the KeyLine up to the end, and is blank once the run is over.
    {"KeyLineTakenDownAfterABreak",
     {},
     Then(KeyLineShown(), {Send("12\x03"), Row(3, 10, "Enter °C? 12*Break*"), Row(4, 1, kHitAnyKey),
                           Row(25, 1, kKeyLine), Settle(600), Send("x"), Exits(130), Blank(25),
                           TerminalRestored()})},
    {"KeyLineTakenDownAfterAnOverflow",
     {},
     Then(KeyLineShown(),
          {Send("1.9E38\r"), Row(5, 1, kOverflowReport), Row(7, 1, kHitAnyKey),
           Row(25, 1, kKeyLine), Settle(600), Send("x"), Exits(6), Blank(25), TerminalRestored()})},
    {"KeyLineTakenDownAfterASignal",
     {},
     Then(KeyLineShown(), {Signal(SIGTERM), KilledBy(SIGTERM), Blank(25), TerminalRestored()})},
    Scenario("KeyLineTakenDownAtTheEndOfRedirectedInput", {},
             {Exits(62), Shows("Input past end of file in module VARDOLIN"), Blank(25),
              TerminalRestored()})
        .WithInput("1\x14"
                   "12"),

    // Seven refused lines bring the eighth input to row 24: the report ends
    // on the bottom row, and the prompt still comes after one empty line.
    {"OverflowOnTheLastRowThenOneEmptyLineThenThePrompt",
     {},
     {MenuShown(),
      Send("1"),
      Row(3, 10, "Enter °C? "),
      Send("y\ry\ry\ry\ry\ry\ry\r"),
      Row(24, 1, "Enter °C? "),
      CursorAt(24, 11),
      Send("1.9E38\r"),
      Row(20, 1, "Redo from start"),
      Row(21, 1, "Enter °C? 1.9E38"),
      Blank(22),
      Row(23, 1, kOverflowReport),
      Blank(24),
      Row(25, 1, kHitAnyKey),
      Settle(600),
      Send("x"),
      Exits(6),
      Row(19, 1, "Redo from start"),
      Row(20, 1, "Enter °C? 1.9E38"),
      Row(22, 1, kOverflowReport),
      Blank(23),
      Row(24, 1, kHitAnyKey),
      Blank(25),
      CursorAt(24, 1),
      TerminalRestored()}},
    // 56 digits end in column 75: "*Break*" wraps after its fifth character,
    // and the prompt comes on the row after the wrapped part.
    {"BreakWrappingAtColumn80ThenThePromptOnTheNextRow",
     {},
     {MenuShown(), Send("1"), Row(3, 10, "Enter °C? "), Send(k56Digits),
      Row(3, 10, "Enter °C? " + k56Digits), Send("\x03"),
      ScreenIs(With(ConversionAsks(1, k56Digits + "*Brea"), {{4, 1, "k*"}, {5, 1, kHitAnyKey}})),
      Settle(600), Send("x"), Exits(130), CursorAt(6, 1), TerminalRestored()}},

    // Keys the line editor never sees, and the break key, end the prompt too.
    KeyEndsThePrompt("CtrlUp", Key("C-Up")),
    KeyEndsThePrompt("CtrlDel", Key("C-Del")),
    KeyEndsThePrompt("AltLeft", Key("A-Left")),
    KeyEndsThePrompt("AltBackspace", Key("A-Backspace")),
    KeyEndsThePrompt("KeypadCentre", Send("\x1b[E")),
    KeyEndsThePrompt("Alpha", Send("α")),
    KeyEndsThePrompt("EuroSign", Send("€")),  // no PC key types it
    KeyEndsThePrompt("SmilingFace", Send("☺")),
    KeyEndsThePrompt("BreakKey", Send("\x1b[24;6~")),
    KeyEndsThePrompt("CtrlC", Send("\x03")),

    // With the keys from a pipe the terminal keeps its signal keys: Ctrl-C
    // typed there ends the run by SIGINT, and the terminal is handed back.
    Scenario("CtrlCOnTheTerminalWhileKeysComeFromAPipe", {},
             {Row(3, 10, "Enter °C? "), Send("\x03"), KilledBy(SIGINT), TerminalRestored()})
        .WithInput("1")
        .InputStaysOpen(),
};

INSTANTIATE_TEST_SUITE_P(Ends, Vardolin, testing::ValuesIn(kEndScenarios), NameOf<Scenario>);

}  // namespace
}  // namespace vardolin::e2e
