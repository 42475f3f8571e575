// The main menu, end to end: what it shows, the keys it takes, how the run
// ends, with the terminal and with redirected streams.
#include <string>
#include <vector>

#include "e2e/scenario.hpp"
#include "e2e/screens.hpp"

namespace vardolin::e2e {
namespace {

const std::string kAllBlack(80, '0');
const std::string kPrompt = "Inkey Selection: ";

// A key that is no choice: the message on row 25 in colour 7, no echo,
// nothing else changed; 9 still ends the run and the message stays.
Scenario WrongKey(const std::string& name, const Step& key) {
  return {"WrongKey" + name,
          {},
          {MenuShown(), key, ScreenIs(MenuWithWrongKey()), Colours(25, 25, std::string(44, '7')),
           CursorHidden(), Send("9"), Exits(0), ScreenIs(MenuWithWrongKey()), TerminalRestored()}};
}

// Keys 1 to 6 open their conversion at once, without Enter.
Scenario Opens(int choice, const std::string& title) {
  return {"Key" + std::to_string(choice) + "OpensItsConversion",
          {},
          {MenuShown(), Send(std::to_string(choice)), Row(1, 15, title), Blank(2), Blank(4),
           Blank(16)}};
}

const std::vector<Scenario> kMenuScenarios = {
    {"MenuRowsAndColours",
     {},
     {MenuShown(),
      // One digit per cell: E yellow, F white, 7 light grey.
      Colours(2, 25,
              "F777777"
              "7777"
              "F7777777777"
              "7"
              "F777777777"),
      Colours(4, 15,
              "E"
              "FFFFFF"
              "7777777777"
              "FF"
              "777777777"),
      Colours(5, 15,
              "E"
              "FFFFFF"
              "7777777777777"
              "FF"
              "777777"),
      Colours(7, 15,
              "E"
              "FFFFFF"
              "77777777777"
              "F"
              "77777"),
      Colours(8, 15,
              "E"
              "FFFFF"
              "7777777777"
              "FF"
              "777777"),
      Colours(10, 15,
              "E"
              "FFFFFF"
              "77777777777777"
              "F"
              "77777"),
      Colours(11, 15,
              "E"
              "FFFFF"
              "7777777777"
              "FF"
              "777777777"),
      Colours(14, 15,
              "E"
              "FFFFF"
              "7777777"
              "FFF"),
      Colours(16, 30,
              "F7777"
              "7"
              "F77777777"
              "F"
              "7"),
      Background(2, 1, kAllBlack), Background(16, 1, kAllBlack), Background(25, 1, kAllBlack),
      CursorHidden(), Send("9"), Exits(0)}},

    {"MenuWaitsWithoutWritingOrSpinning",
     {},
     {MenuShown(), Settle(100), Idle(500, 10), Send("9"), Exits(0)}},

    {"NineEndsTheRunLeavingTheMenu",
     {},
     {MenuShown(), CursorHidden(), Send("9"), Exits(0), ScreenIs(MenuRows()), CursorShown(),
      CursorAt(16, 47), TerminalRestored()}},

    WrongKey("Letter", Send("x")),
    WrongKey("Zero", Send("0")),
    WrongKey("Seven", Send("7")),
    WrongKey("Eight", Send("8")),
    WrongKey("Space", Send(" ")),
    WrongKey("Percent", Send("%")),
    WrongKey("Ampersand", Send("&")),
    WrongKey("Enter", Send("\r")),
    WrongKey("Escape", Send("\x1b")),
    WrongKey("CtrlC", Send("\x03")),
    WrongKey("UpArrow", Send("\x1b[A")),
    WrongKey("UpArrowApplicationForm", Send("\x1bOA")),
    WrongKey("F1", Key("F1")),
    // Keys the key reader drops never reach the menu: no message, nothing changes.
    {"DroppedKeysLeaveTheMenuAsItIs",
     {},
     {MenuShown(), Send("α"), Send("≡"), Send("€"), Key("C-Up"), Send("\x1b[E"), Settle(100),
      ScreenIs(MenuRows()), Send("9"), Exits(0)}},

    Opens(1, "°Celcius to °Fahrenheit"),
    Opens(2, "°Fahrenheit to °Celcius"),
    Opens(3, "°Celcius to Kelvin"),
    Opens(4, "Kelvin to °Celcius"),
    Opens(5, "°Fahrenheit to Kelvin"),
    Opens(6, "Kelvin to °Fahrenheit"),

    // Keys from a pipe, the screen on the terminal.
    Scenario("KeysFromAPipe", {}, {Exits(0), ScreenIs(MenuWithWrongKey()), TerminalRestored()})
        .WithInput("x9"),
    // The input ends at the first poll, before the prompt row is drawn.
    Scenario("EndOfPipedKeysAtTheMenu", {},
             {Exits(0), ScreenIs(MenuRows(false)), TerminalRestored()})
        .WithInput(""),
    // Text to the pipe, cells on the terminal: it only sees the menu's clear.
    // The prompt row is redrawn into the pipe on every poll; at least once
    // before the key.
    Scenario("OutputToAPipe", {},
             {StandardOutputStartsWith(MenuOutput()), ScreenIs({}), Send("9"), Exits(0),
              StandardOutputStartsWith(MenuOutput() + kPrompt), TerminalRestored()})
        .OutputToPipe()
        .WithPreamble("earlier output on the terminal\r\n"),
};

INSTANTIATE_TEST_SUITE_P(Menu, Vardolin, testing::ValuesIn(kMenuScenarios), NameOf<Scenario>);

// Both streams redirected: no terminal, TERM unset. KeyPoll reads one byte
// per poll and the prompt row is drawn after each poll, so every key is
// followed by the prompt; a wrong key's message starts a fresh line when it
// does not fit behind it.
const std::vector<PipedRun> kMenuPipedRuns = {
    {"NineAfterTheMenu", {}, "9", MenuOutput() + kPrompt, 0},
    {"WrongKeyThenNine",
     {},
     "x9",
     MenuOutput() + kPrompt + "\r\nIncorrect Key Please Inkey another selection" + kPrompt,
     0},
    {"EndOfInputAtTheMenu", {}, "", MenuOutput(), 0},
    {"EndOfInputAfterWrongKeys",
     {},
     "07",
     MenuOutput() + kPrompt + "\r\nIncorrect Key Please Inkey another selection" + kPrompt +
         "\r\nIncorrect Key Please Inkey another selection",
     0},
    // An escape sequence is three keys here, each a wrong one.
    {"ArrowBytesAreThreeWrongKeys",
     {},
     "\x1b[A9",
     MenuOutput() + kPrompt + "\r\nIncorrect Key Please Inkey another selection" + kPrompt +
         "\r\nIncorrect Key Please Inkey another selection" + kPrompt +
         "\r\nIncorrect Key Please Inkey another selection" + kPrompt,
     0},
    {"No87MessageComesFirst",
     {"NO87=  soft float"},
     "9",
     "soft float\r\n" + MenuOutput() + kPrompt,
     0},
    {"No87BlankPrintsNothing", {"NO87=   "}, "9", MenuOutput() + kPrompt, 0},
    {"No87InLowerCaseIsIgnored", {"no87=soft"}, "9", MenuOutput() + kPrompt, 0},
};

INSTANTIATE_TEST_SUITE_P(Menu, VardolinPiped, testing::ValuesIn(kMenuPipedRuns), NameOf<PipedRun>);

}  // namespace
}  // namespace vardolin::e2e
