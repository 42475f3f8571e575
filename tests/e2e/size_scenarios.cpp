// Terminals of other sizes than 80 x 25. On 80 x 24, every default
// terminal's size, each screen shows everything a user needs: row 25 on the
// last row while row 24 is blank, and the view one row down while both are in
// use. Smaller than that, a notice says how to get a bigger terminal.
#include <csignal>
#include <string>
#include <vector>

#include "e2e/scenario.hpp"
#include "e2e/screens.hpp"

namespace vardolin::e2e {
namespace {

// The screen's rows as 80 x 24 shows them while row 24 is blank: row 25 on
// the terminal's row 24.
std::vector<ScreenRow> BottomOnRow24(std::vector<ScreenRow> rows) {
  for (ScreenRow& row : rows) {
    if (row.row == 25) row.row = 24;
  }
  return rows;
}

// The same while rows 24 and 25 are both in use: rows 2 to 25, one row up.
std::vector<ScreenRow> OneRowUp(const std::vector<ScreenRow>& rows) {
  std::vector<ScreenRow> shown;
  for (const ScreenRow& row : rows) {
    if (row.row > 1) shown.push_back({row.row - 1, row.column, row.text});
  }
  return shown;
}

// Conversion 1 after seven refused lines: the eighth prompt on row 24.
std::vector<ScreenRow> EighthPromptOnRow24() {
  std::vector<ScreenRow> rows = ConversionAsks(1, "y");
  for (int row = 5; row <= 23; row += 3) {
    rows.push_back({row, 1, "Redo from start"});
    rows.push_back({row + 1, 1, row + 1 < 24 ? "Enter °C? y" : "Enter °C? "});
  }
  return rows;
}

std::vector<Step> ToTheEighthPrompt() {
  return {MenuShown(), Send("1"), Row(3, 10, "Enter °C? "), Send("y\ry\ry\ry\ry\ry\ry\r"),
          Row(24, 1, "Enter °C? ")};
}

std::vector<Step> Then(std::vector<Step> steps, const std::vector<Step>& more) {
  steps.insert(steps.end(), more.begin(), more.end());
  return steps;
}

Scenario At80x24(const Scenario& scenario) { return scenario.Sized(24, 80); }

const std::vector<Scenario> kAt80x24 = {
    // The menu and its prompt as on 80 x 25; the wrong-key message of row 25
    // on the last row.
    At80x24({"At80x24TheMenuAndTheWrongKeyMessage",
             {},
             {MenuShown(), CursorHidden(), Send("x"), ScreenIs(BottomOnRow24(MenuWithWrongKey())),
              Colours(24, 25, std::string(44, '7')), Send("9"), Exits(0), TerminalRestored()}}),
    // A conversion: title, prompt, typed line, a refusal, the result line and
    // the continue prompt, which goes back to the menu.
    At80x24({"At80x24AConversionWithARefusal",
             {},
             {MenuShown(),
              Send("1"),
              ScreenIs(ConversionAsks(1)),
              CursorAt(3, 20),
              Send("12"),
              ScreenIs(ConversionAsks(1, "12")),
              CursorAt(3, 22),
              Send("\r"),
              ScreenIs(BottomOnRow24(ConversionDone(1, "12", " +12.0°C =  +53.6°F"))),
              Colours(24, 20, "F77777E"),
              Send("x"),
              ScreenIs(ConversionAsks(1)),
              Send("abc\r"),
              ScreenIs(With(ConversionAsks(1, "abc"),
                            {{5, 1, "Redo from start"}, {6, 1, "Enter °C? "}})),
              CursorAt(6, 11),
              Send("25\r"),
              ScreenIs(With(ConversionAsks(1, "abc"), {{5, 1, "Redo fr +25.0°C =  +77.0°F"},
                                                       {6, 1, "Enter °C? 25"},
                                                       {24, 20, kContinuePrompt}})),
              Send("m"),
              MenuShown(),
              Send("9"),
              Exits(0),
              TerminalRestored()}}),
    // Ctrl-T: the KeyLine on the last row below the input, and off again.
    At80x24({"At80x24TheKeyLine",
             {},
             {MenuShown(), Send("2"), ScreenIs(ConversionAsks(2)), Send("\x14"),
              ScreenIs(BottomOnRow24(With(ConversionAsks(2), {{25, 1, kKeyLine}}))),
              CursorAt(3, 20), Send("\x14"), ScreenIs(ConversionAsks(2)), Send("\x03"), Settle(600),
              Send("x"), Exits(130), TerminalRestored()}}),
    // The prompt on row 24 after seven refusals; with the KeyLine on as well
    // the view moves down a row. Enter scrolls the screen a row (the result
    // goes on row 5 all the same), row 24 is blank again, and the continue
    // prompt comes on the last row.
    At80x24({"At80x24TheBottomRowsTogether",
             {},
             Then(ToTheEighthPrompt(),
                  {ScreenIs(EighthPromptOnRow24()), CursorAt(24, 11), Send("\x14"),
                   ScreenIs(OneRowUp(With(EighthPromptOnRow24(), {{25, 1, kKeyLine}}))),
                   CursorAt(23, 11), Send("5"), Row(23, 1, "Enter °C? 5"), CursorAt(23, 12),
                   Send("\r"), Row(5, 1, "Enter °  +5.0°C =  +41.0°F"), Row(23, 1, "Enter °C? 5"),
                   Row(24, 20, kContinuePrompt), Send("m"), MenuShown(), Send("9"), Exits(0),
                   TerminalRestored()})}),
    // An overflow: the report and the exit prompt below the input; the
    // shell's prompt comes on the row after it.
    At80x24({"At80x24AnOverflowReport",
             {},
             {MenuShown(), Send("1"), Send("1.9E38\r"),
              ScreenIs(
                  With(ConversionAsks(1, "1.9E38"), {{5, 1, kOverflowReport}, {7, 1, kHitAnyKey}})),
              Settle(600), Send("x"), Exits(6), CursorAt(8, 1), TerminalRestored()}}),
    // The report on row 23 and the exit prompt on row 25 (row 24 the empty
    // line between them): the prompt on the last row. The end's line end
    // scrolls once more, and the cursor stays on row 24.
    At80x24({"At80x24AnOverflowReportAtTheBottom",
             {},
             Then(ToTheEighthPrompt(),
                  {Send("1.9E38\r"), Row(21, 1, "Enter °C? 1.9E38"), Blank(22),
                   Row(23, 1, kOverflowReport), Row(24, 1, kHitAnyKey), Settle(600), Send("x"),
                   Exits(6), Row(20, 1, "Enter °C? 1.9E38"), Row(22, 1, kOverflowReport), Blank(23),
                   Row(24, 1, kHitAnyKey), CursorAt(24, 1), TerminalRestored()})}),
    // Ctrl-C in an input, the KeyLine on: *Break*, the exit prompt and the
    // KeyLine; the KeyLine is taken down at the end.
    At80x24({"At80x24ABreak",
             {},
             {MenuShown(), Send("1"), Row(3, 10, "Enter °C? "), Send("\x14"), Row(24, 1, kKeyLine),
              Send("12\x03"), Row(3, 10, "Enter °C? 12*Break*"), Row(4, 1, kHitAnyKey),
              Row(24, 1, kKeyLine), Settle(600), Send("x"), Exits(130), Blank(24),
              TerminalRestored()}}),
    // A break at the bottom: *Break* on row 24 and the prompt on row 25, both
    // shown one row up; after the end's scroll they are rows 23 and 24.
    At80x24({"At80x24ABreakAtTheBottom",
             {},
             Then(ToTheEighthPrompt(),
                  {Send("3\x03"), Row(23, 1, "Enter °C? 3*Break*"), Row(24, 1, kHitAnyKey),
                   Settle(600), Send("x"), Exits(130), Row(23, 1, "Enter °C? 3*Break*"),
                   Row(24, 1, kHitAnyKey), CursorAt(24, 1), TerminalRestored()})}),
    // Redirected input ending in a number input: the report stays in view.
    At80x24(Scenario("At80x24EndOfRedirectedInput", {},
                     {Exits(62), Row(3, 10, "Enter °C? "),
                      Row(4, 1, "Input past end of file in module VARDOLIN at address "), Blank(24),
                      TerminalRestored()})
                .WithInput("1\x14"
                           "12")),
    // From 80 x 25 to 80 x 24 and back while the wrong-key message shows.
    {"ResizedTo80x24AndBack",
     {},
     {MenuShown(), Send("0"), ScreenIs(MenuWithWrongKey()), Resize(24, 80),
      ScreenIs(BottomOnRow24(MenuWithWrongKey())), Resize(25, 80), ScreenIs(MenuWithWrongKey()),
      Send("9"), Exits(0)}},
};

// Below 80 x 24 the notice: the size wanted and how to get it, the keys that
// work unseen; a terminal that then reports 0 x 0 keeps the size known.
const Scenario kNotice = {
    "NoticeBelow80x24TellsHowToGetABiggerOne",
    {},
    {MenuShown(), Resize(23, 80), Shows("Please enlarge the terminal to 80 x 24 (now 80 x 23):"),
     Shows("make its window larger or its font smaller,"),
     Shows("and the screen comes back. Or quit unseen:"),
     Shows("9 at the menu, M then 9 after a result,"),
     Shows("Ctrl-C while a number is typed, any key at the end."), Resize(0, 0), Settle(100),
     Shows("(now 80 x 23)"), Send("1"), Send("\x03"), Settle(600), Send("x"), Exits(130)}};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Size, Vardolin, testing::ValuesIn(kAt80x24), NameOf<Scenario>);
INSTANTIATE_TEST_SUITE_P(Notice, Vardolin, testing::Values(kNotice), NameOf<Scenario>);

}  // namespace vardolin::e2e
