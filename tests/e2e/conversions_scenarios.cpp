// The six conversions end to end: what each screen shows, the continue
// prompt, refused lines, the fatal overflow, Ctrl-T and Ctrl-C in an input,
// and whole sessions through pipes compared byte for byte.
#include <string>
#include <vector>

#include "e2e/cp437.hpp"
#include "e2e/scenario.hpp"
#include "e2e/screens.hpp"

namespace vardolin::e2e {
namespace {

// One value through a conversion: the four rows and nothing else, in colour
// 7 behind the title; M back to the menu.
Scenario OneValue(const std::string& name, int choice, const std::string& typed,
                  const std::string& line) {
  const std::string key = std::to_string(choice);
  return {
      name,
      {},
      {MenuShown(), Send(key), ScreenIs(ConversionAsks(choice)), CursorAt(3, InputColumn(choice)),
       Send(typed + "\r"), ScreenIs(ConversionDone(choice, typed, line)),
       Colours(3, 10, std::string(static_cast<std::size_t>(InputColumn(choice)) - 10, '7')),
       Colours(5, 8, std::string(DecodeUtf8(line).size(), '7')), Send("M"), MenuShown(), Send("9"),
       Exits(0)}};
}

// A key other than M at the continue prompt runs conversion 1 again on a
// cleared screen with an empty line: Enter alone then gives 0, not the 100
// typed before.
Scenario Repeats(const std::string& name, const Step& key) {
  return {"AnotherKeyRepeats" + name,
          {},
          {MenuShown(), Send("1"), Row(3, 10, "Enter °C? "), Send("100\r"),
           ScreenIs(ConversionDone(1, "100", "+100.0°C = +212.0°F")), key,
           ScreenIs(ConversionAsks(1)), CursorAt(3, 20), CursorShown(), Send("\r"),
           ScreenIs(ConversionDone(1, "", "  +0.0°C =  +32.0°F")), Send("m"), MenuShown(),
           Send("9"), Exits(0)}};
}

// 1.9E38 overflows when the result is stored: the report on a fresh line
// below the input, one empty line, the exit prompt; a key after its pause
// ends the run with the error number as its status.
Scenario OverflowEnds(const std::string& name, int choice) {
  std::vector<ScreenRow> end = ConversionAsks(choice, "1.9E38");
  end.push_back({5, 1, kOverflowReport});
  end.push_back({7, 1, kHitAnyKey});
  return {name,
          {},
          {MenuShown(), Send(std::to_string(choice)), ScreenIs(ConversionAsks(choice)),
           Send("1.9E38\r"), ScreenIs(end), Settle(600), Send("x"), Exits(6), ScreenIs(end),
           CursorAt(8, 1), TerminalRestored()}};
}

const std::string kContinueColours =
    "F"
    "77777"
    "E"
    "77777"
    "F"
    "7777"
    "777777"
    "EEE"
    "77777777"
    "F"
    "7777777";

const std::vector<Scenario> kConversionScenarios = {
    {"Conversion1With100LeavesExactlyFourRows",
     {},
     {MenuShown(), Send("1"), ScreenIs(ConversionAsks(1)), CursorAt(3, 20), CursorShown(),
      Send("100\r"), ScreenIs(ConversionDone(1, "100", "+100.0°C = +212.0°F")), CursorHidden(),
      Colours(1, 15,
              "FF"
              "7777777777"
              "FF"
              "777777777"),
      Colours(3, 10, std::string(13, '7')), Colours(5, 8, std::string(19, '7')),
      Colours(25, 20, kContinueColours), Background(25, 1, std::string(80, '0')),
      // The prompt is redrawn on every poll, so it never stops writing
      // anything new: nothing but the prompt changes while it waits.
      Settle(100), ScreenIs(ConversionDone(1, "100", "+100.0°C = +212.0°F")), Send("m"),
      MenuShown(), Send("9"), Exits(0), TerminalRestored()}},

    OneValue("Conversion2With212", 2, "212", "+212.0°F = +100.0°C"),
    OneValue("Conversion3WithMinus300", 3, "-300", "-300.0°C = -27.0K"),
    OneValue("Conversion4With0", 4, "0", "  0.0K = -273.0°C"),
    OneValue("Conversion4WithMinus273", 4, "-273", "%-273.0K = -546.0°C"),
    OneValue("Conversion5With32", 5, "32", " +32.0°F = 273.0K"),
    OneValue("Conversion6With273", 6, "273", "273.0K =  +32.0°F"),
    // The whole lines of the number pictures, as the screens write them.
    OneValue("Conversion1With0", 1, "0", "  +0.0°C =  +32.0°F"),
    OneValue("Conversion1WithMinus17Point8", 1, "-17.8", " -17.8°C =   -0.0°F"),
    OneValue("Conversion1With1000", 1, "1000", "%+1000.0°C = %+1832.0°F"),
    OneValue("Conversion3WithMinus273", 3, "-273", "-273.0°C =   0.0K"),
    OneValue("Conversion6With1E10", 6, "1E10", "% 10.0E+09K = %+180.0E+08°F"),
    // The largest Celsius value whose Fahrenheit value still fits.
    OneValue("Conversion1With1Point8904575E38", 1, "1.8904575E38", "%+189.0E+36°C = %+340.3E+36°F"),

    {"UpperCaseMBackToACompleteMenu",
     {},
     {MenuShown(), Send("1"), Row(3, 10, "Enter °C? "), Send("5\r"), Row(25, 20, kContinuePrompt),
      Send("M"), MenuShown(), Blank(25), CursorHidden(), Send("9"), Exits(0)}},
    {"LowerCaseMBackToACompleteMenu",
     {},
     {MenuShown(), Send("4"), Row(3, 10, "Enter K? "), Send("5\r"), Row(25, 20, kContinuePrompt),
      Send("m"), MenuShown(), Blank(25), Send("2"), ScreenIs(ConversionAsks(2)), Send("\r"),
      ScreenIs(ConversionDone(2, "", "  +0.0°F =  -17.8°C")), Send("m"), MenuShown(), Send("9"),
      Exits(0)}},

    Repeats("Letter", Send("x")),
    Repeats("Enter", Send("\r")),
    Repeats("Space", Send(" ")),
    Repeats("Escape", Send("\x1b")),
    Repeats("Digit", Send("5")),
    Repeats("CtrlC", Send("\x03")),
    Repeats("F1", Key("F1")),
    Repeats("Up", Key("Up")),

    // Row 5 keeps the first seven cells of "Redo from start" that the
    // result line does not cover.
    {"RefusedLineThenAcceptedOne",
     {},
     {MenuShown(), Send("1"), Row(3, 10, "Enter °C? "), Send("abc\r"),
      ScreenIs(With(ConversionAsks(1, "abc"), {{5, 1, "Redo from start"}, {6, 1, "Enter °C? "}})),
      CursorAt(6, 11), CursorShown(), Send("25\r"),
      ScreenIs(With(ConversionAsks(1, "abc"), {{5, 1, "Redo fr +25.0°C =  +77.0°F"},
                                               {6, 1, "Enter °C? 25"},
                                               {25, 20, kContinuePrompt}})),
      Send("m"), MenuShown(), Send("9"), Exits(0)}},
    {"OverflowingLineRefusedThenAcceptedOne",
     {},
     {MenuShown(), Send("1"), Row(3, 10, "Enter °C? "), Send("1e39\r"),
      ScreenIs(With(ConversionAsks(1, "1e39"),
                    {{5, 1, "Overflow"}, {6, 1, "Redo from start"}, {7, 1, "Enter °C? "}})),
      CursorAt(7, 11), Send("-40\r"),
      ScreenIs(With(ConversionAsks(1, "1e39"), {{5, 1, "Overflo -40.0°C =  -40.0°F"},
                                                {6, 1, "Redo from start"},
                                                {7, 1, "Enter °C? -40"},
                                                {25, 20, kContinuePrompt}})),
      Send("m"), MenuShown(), Send("9"), Exits(0)}},

    OverflowEnds("Conversion1With1Point9E38Overflows", 1),
    OverflowEnds("Conversion6With1Point9E38Overflows", 6),
    // With either stream redirected the report ends the run without the
    // exit prompt.
    Scenario("OverflowWithKeysFromAPipeHasNoExitPrompt", {},
             {Exits(6), ScreenIs(With(ConversionAsks(1, "1.9E38"), {{5, 1, kOverflowReport}})),
              CursorAt(6, 1), TerminalRestored()})
        .WithInput("11.9E38\r"),
    // `echo 100 | vardolin`: the report on the screen, then the line of
    // standard error below it once the terminal is handed back.
    Scenario("EndOfInputFromAPipeInANumberInput", {},
             {Exits(62), Row(3, 10, "Enter °C? "),
              Row(4, 1, "Input past end of file in module VARDOLIN at address "),
              Row(5, 1, "vardolin: the input ended inside a number input; lines end with CR"),
              TerminalRestored()})
        .WithInput("100\n"),
    Scenario(
        "OverflowWithOutputToAPipeHasNoExitPrompt", {},
        {Send("1"), StandardOutputContains("Enter °C? "), Send("1.9E38\r"), Exits(6).Within(1000),
         StandardOutputContains("Enter °C? 1.9E38\r\n\r\nOverflow in module VARDOLIN"),
         ScreenIs({{3, 10, "1.9E38"}}), TerminalRestored()})
        .OutputToPipe(),
    // Keys typed ahead of the report do not end the exit prompt. (Keys typed
    // during its pause are checked on the frame itself: from here a key is
    // sure to land inside the 500 ms only on an idle machine.)
    {"ExitPromptIgnoresKeysTypedBeforeItsPause",
     {},
     {MenuShown(), Send("1"), Row(3, 10, "Enter °C? "), Send("-1.9E38\rab"),
      Row(5, 1, kOverflowReport), Row(7, 1, kHitAnyKey), Idle(800, 20), Send("d"), Exits(6),
      Row(7, 1, kHitAnyKey), CursorAt(8, 1), TerminalRestored()}},

    // Ctrl-T shows the KeyLine; the continue prompt takes it down before it
    // draws on row 25, and the run goes on.
    {"CtrlTThenEnterGivesANormalContinuePrompt",
     {},
     {MenuShown(),
      Send("1"),
      Row(3, 10, "Enter °C? "),
      Send("\x14"),
      Row(25, 1, kKeyLine),
      ScreenIs(With(ConversionAsks(1), {{25, 1, kKeyLine}})),
      CursorAt(3, 20),
      Send("5\r"),
      ScreenIs(ConversionDone(1, "5", "  +5.0°C =  +41.0°F")),
      Colours(25, 20, kContinueColours),
      Send("x"),
      ScreenIs(ConversionAsks(1)),
      Send("7\r"),
      ScreenIs(ConversionDone(1, "7", "  +7.0°C =  +44.6°F")),
      Send("m"),
      MenuShown(),
      Send("0"),
      ScreenIs(MenuWithWrongKey()),
      Send("9"),
      Exits(0),
      TerminalRestored()}},
    {"CtrlTTwiceShowsAndHidesTheKeyLine",
     {},
     {MenuShown(), Send("3"), Row(3, 10, "Enter °C? "), Send("\x14"), Row(25, 1, kKeyLine),
      Send("\x14"), ScreenIs(ConversionAsks(3)), Send("2"), ScreenIs(ConversionAsks(3, "2")),
      Send("\r"), ScreenIs(ConversionDone(3, "2", "  +2.0°C = 275.0K")), Send("m"), MenuShown(),
      Send("9"), Exits(0)}},

    // Ctrl-C with the cursor inside the line: "*Break*" behind the whole
    // text, the exit prompt on the next line, status 130.
    {"CtrlCInTheMiddleOfAnInput",
     {},
     {MenuShown(), Send("1"), Row(3, 10, "Enter °C? "), Send("123"), Row(3, 10, "Enter °C? 123"),
      Key("Left"), Key("Left"), CursorAt(3, 21), Send("\x03"),
      ScreenIs(With(ConversionAsks(1, "123*Break*"), {{4, 1, kHitAnyKey}})), Settle(600), Send("x"),
      Exits(130), ScreenIs(With(ConversionAsks(1, "123*Break*"), {{4, 1, kHitAnyKey}})),
      CursorAt(5, 1), TerminalRestored()}},

    // Text to the pipe, the echo on the terminal from the screen cursor, the
    // whole line to the pipe at Enter.
    Scenario("ConversionWithOutputToAPipe", {},
             {StandardOutputStartsWith(MenuOutput()), Send("1"),
              // Where the title breaks depends on how often the prompt was redrawn.
              StandardOutputContains("Enter °C? "), ScreenIs({}), Send("100"),
              ScreenIs({{3, 10, "100"}}), CursorAt(3, 13), CursorShown(), Send("\r"),
              StandardOutputContains("Enter °C? 100\r\n+100.0°C = +212.0°FPress M for Main Menu, "
                                     "ANY key to Continue"),
              ScreenIs({{3, 10, "100"}}), Send("m"), ScreenIs({}), Send("9"), Exits(0),
              TerminalRestored()})
        .OutputToPipe(),
};

INSTANTIATE_TEST_SUITE_P(Conversions, Vardolin, testing::ValuesIn(kConversionScenarios),
                         NameOf<Scenario>);

// Whole sessions with both streams redirected (no terminal, TERM unset).
// Every character of the menu, the titles and the continue prompt goes
// through the fit rule on the output column, so a line end comes wherever a
// row of 80 is full; the prompt, the typed line, the messages and the result
// line are written byte by byte and never break. The typed line reaches the
// output only at Enter, with its line end.
std::string Menu() { return MenuOutput() + "Inkey Selection: "; }

// After the menu and its prompt the output column is 65.
const std::string kTitle1AfterMenu = "°Celcius to °Fah\r\nrenheit";
// After a continue prompt the output column is 62 (1 + 19 + 42).
const std::string kTitle1AfterContinue = "°Celcius to °Fahren\r\nheit";
// The menu after a continue prompt, from column 62.
const std::string kMenuAfterContinue =
    "Welcome to Temperat\r\n"
    "ure Conversion1....°Celcius to °Fahrenheit2....°Fahrenheit to °Celcius3....°Celc\r\n"
    "ius to  Kelvin4....Kelvin  to °Celcius5....°Fahrenheit to  Kelvin6....Kelvin  to\r\n"
    " °Fahrenheit9....Quit to DOSInkey Selection: ";
// The same after a shorter result line (17 bytes): from column 60.
const std::string kMenuAfterShortContinue =
    "Welcome to Temperatur\r\n"
    "e Conversion1....°Celcius to °Fahrenheit2....°Fahrenheit to °Celcius3....°Celciu\r\n"
    "s to  Kelvin4....Kelvin  to °Celcius5....°Fahrenheit to  Kelvin6....Kelvin  to °\r\n"
    "Fahrenheit9....Quit to DOSInkey Selection: ";
const std::string kContinue = kContinuePrompt;
// Conversion 1's prompt, then the end of the input inside its number input.
const std::string kEnded62 = "Enter °C? \r\nInput past end of file in module VARDOLIN at address " +
                             std::string(kAnyLocation) + "\r\n";
const std::string kTitle1Ended62 = Menu() + kTitle1AfterMenu + kEnded62;

const std::vector<PipedRun> kConversionPipedRuns = {
    {"AllSixConversionsInOneRun",
     {},
     "1100\rx0\rm2212\rm3-300\rm4-273\rm532\rm6273\rm9",
     Menu() + kTitle1AfterMenu + "Enter °C? 100\r\n+100.0°C = +212.0°F" + kContinue +
         kTitle1AfterContinue + "Enter °C? 0\r\n  +0.0°C =  +32.0°F" + kContinue +
         kMenuAfterContinue +
         // The typed line runs past column 80 unbroken.
         "°Fahrenheit to °CelciusEnter °F? 212\r\n+212.0°F = +100.0°C" + kContinue +
         kMenuAfterContinue + "°Celcius to KelvinEnter °C? -300\r\n-300.0°C = -27.0K" + kContinue +
         kMenuAfterShortContinue + "Kelvin to °CelciusEnter K? -273\r\n%-273.0K = -546.0°C" +
         kContinue + kMenuAfterContinue + "°Fahrenheit to KelvinEnter °F? 32\r\n +32.0°F = 273.0K" +
         kContinue + kMenuAfterShortContinue +
         "Kelvin to °FahrenheitEnter K? 273\r\n273.0K =  +32.0°F" + kContinue +
         kMenuAfterShortContinue,
     0},
    // Each refusal: the line end after the line, then (for an error) a line
    // end and its text, then a line end, "Redo from start" and a line end.
    {"RefusedLinesThenAnAcceptedOne",
     {},
     "1abc\r1e39\r1.5%\r25\rm9",
     Menu() + kTitle1AfterMenu +
         "Enter °C? abc\r\n"
         "\r\n"
         "Redo from start\r\n"
         "Enter °C? 1e39\r\n"
         "\r\n"
         "Overflow\r\n"
         "Redo from start\r\n"
         "Enter °C? 1.5%\r\n"
         "\r\n"
         "Type mismatch\r\n"
         "Redo from start\r\n"
         "Enter °C? 25\r\n"
         " +25.0°C =  +77.0°F" +
         kContinue + kMenuAfterContinue,
     0},
    // A fatal error: the report on stdout, no exit prompt, its number as status.
    {"OverflowInConversion1",
     {},
     "11.9E38\r",
     Menu() + kTitle1AfterMenu + "Enter °C? 1.9E38\r\n\r\n" + kOverflowReport + "\r\n",
     6},
    {"OverflowInConversion1BelowZero",
     {},
     "1-1.8904577E38\r",
     Menu() + kTitle1AfterMenu + "Enter °C? -1.8904577E38\r\n\r\n" + kOverflowReport + "\r\n",
     6},
    {"OverflowInConversion6",
     {},
     "61.9E38\r",
     Menu() + "Kelvin to °Fahre\r\nnheitEnter K? 1.9E38\r\n\r\n" + kOverflowReport + "\r\n",
     6},
    {"OverflowAfterAConversion",
     {},
     "125\rx1.9E38\rm9",
     Menu() + kTitle1AfterMenu + "Enter °C? 25\r\n +25.0°C =  +77.0°F" + kContinue +
         kTitle1AfterContinue + "Enter °C? 1.9E38\r\n\r\n" + kOverflowReport + "\r\n",
     6},
    // The end of the input at a key poll is the normal end; the poll comes
    // before the prompt it would draw.
    {"EndOfInputAtTheMenuAfterAConversion",
     {},
     "125\rm",
     Menu() + kTitle1AfterMenu + "Enter °C? 25\r\n +25.0°C =  +77.0°F" + kContinue +
         kMenuAfterContinue.substr(0, kMenuAfterContinue.size() - 17),
     0},
    {"EndOfInputAtTheContinuePrompt",
     {},
     "125\r",
     Menu() + kTitle1AfterMenu + "Enter °C? 25\r\n +25.0°C =  +77.0°F",
     0},
    // Inside a number input it is error 62: the report on standard output, one
    // line on standard error. Bytes never entered (no CR came) are not written;
    // a line feed is not Enter, and after a result the next byte is the
    // continue key, so a script's natural first tries all end here.
    PipedRun("EndOfInputInTheMiddleOfALine", {}, "112", kTitle1Ended62, 62)
        .WithStandardError(kInputEndedHint),
    PipedRun("EndOfInputAtTheStartOfALine", {}, "1", kTitle1Ended62, 62)
        .WithStandardError(kInputEndedHint),
    PipedRun("LineFeedIsNotEnter", {}, "100\n", kTitle1Ended62, 62)
        .WithStandardError(kInputEndedHint),
    PipedRun("LineFeedsAfterTheKeyAndTheNumber", {}, "1\n100\n", kTitle1Ended62, 62)
        .WithStandardError(kInputEndedHint),
    PipedRun("NineAtTheContinuePromptRepeats", {}, "1100\r9",
             Menu() + kTitle1AfterMenu + "Enter °C? 100\r\n+100.0°C = +212.0°F" + kContinue +
                 kTitle1AfterContinue + kEnded62,
             62)
        .WithStandardError(kInputEndedHint),
    // Byte 3 breaks off: "*Break*" where the output stands, no exit prompt.
    {"CtrlCByteBreaksOff", {}, "112\x03", Menu() + kTitle1AfterMenu + "Enter °C? *Break*", 130},
};

INSTANTIATE_TEST_SUITE_P(Conversions, VardolinPiped, testing::ValuesIn(kConversionPipedRuns),
                         NameOf<PipedRun>);

}  // namespace
}  // namespace vardolin::e2e
