// How the screen looks on different terminals: the colour modes.
#include <string>
#include <vector>

#include "e2e/scenario.hpp"
#include "e2e/screens.hpp"

namespace vardolin::e2e {
namespace {

// The first menu row from column 15: "1....°Celcius to °Fahrenheit".
const std::string kRow4Colours = "EFFFFFF7777777777FF777777777";
// The same on 8 colours: yellow is brown, white is grey, both bold.
const std::string kRow4Dark = "6777777777777777777777777777";
const std::string kRow4Bold = "1111111000000000011000000000";
const std::string kRow4NotBold(28, '0');

struct ColourCase {
  std::string name;
  std::vector<std::string> environment;
  std::string form;  // foreground/background, as ColourForm takes it
  std::string colours;
  std::string bold;
};

Scenario ColourScenario(const ColourCase& c) {
  const bool default_background = c.form.ends_with("/d");
  return {
      "Colours" + c.name,
      c.environment,
      {MenuShown(), ColourForm(4, 15, c.form), Colours(4, 15, c.colours), Bold(4, 15, c.bold),
       Background(10, 40, default_background ? "?" : "0"),
       ColourForm(10, 40, default_background ? "d/d" : c.form.substr(2) + "/" + c.form.substr(2)),
       Send("9"), Exits(0), TerminalRestored()}};
}

std::vector<Scenario> ColourScenarios() {
  const std::string k256 = "TERM=xterm-256color";
  const std::vector<ColourCase> cases = {
      {"OnA256ColourTerminal", {k256}, "i/i", kRow4Colours, kRow4NotBold},
      {"DirectByColorterm", {k256, "COLORTERM=truecolor"}, "r/r", kRow4Colours, kRow4NotBold},
      {"DirectByColorterm24bit", {k256, "COLORTERM=24bit"}, "r/r", kRow4Colours, kRow4NotBold},
      {"ScreenIgnoresColorterm",
       {"TERM=screen-256color", "COLORTERM=truecolor"},
       "i/i",
       kRow4Colours,
       kRow4NotBold},
      {"OnAn8ColourTerminal", {"TERM=xterm"}, "a/a", kRow4Dark, kRow4Bold},
      {"NoColor",
       {k256, "COLORTERM=truecolor", "NO_COLOR=1"},
       "d/d",
       std::string(28, '?'),
       kRow4Bold},
      {"EmptyNoColorIsIgnored", {k256, "NO_COLOR="}, "i/i", kRow4Colours, kRow4NotBold},
  };
  std::vector<Scenario> scenarios;
  scenarios.reserve(std::size(cases));
  for (const ColourCase& c : cases) scenarios.push_back(ColourScenario(c));
  return scenarios;
}

// Strings a terminal sends on its own or in reply, arriving at the menu and
// in the middle of a typed number: no wrong-key message, nothing typed.
std::vector<Scenario> ReplyScenarios() {
  const std::vector<std::pair<std::string, std::string>> replies = {
      {"OscWithBel", "\x1b]11;rgb:0000/0000/0000\x07"},
      {"OscWithSt", "\x1b]10;rgb:aaaa/aaaa/aaaa\x1b\\"},
      {"CursorStyleReply", "\x1bP1$r2 q\x1b\\"},
      {"DcsVersionReply", "\x1bP>|terminal 1.0\x1b\\"},
      {"Apc", "\x1b_Gi=31;OK\x1b\\"},
      {"PmAndSos", "\x1b^note\x1b\\\x1bXtext\x1b\\"},
      {"DeviceAttributes", "\x1b[?64;1;2;6;22c"},
      {"X10Mouse", "\x1b[M !!"},
      {"SgrMouse", "\x1b[<0;12;5M\x1b[<0;12;5m"},
  };
  std::vector<Scenario> scenarios;
  scenarios.reserve(std::size(replies));
  for (const auto& [name, bytes] : replies) {
    scenarios.push_back({"Swallows" + name,
                         {},
                         {MenuShown(), Send(bytes), Settle(50), ScreenIs(MenuRows()), Send("1"),
                          ScreenIs(ConversionAsks(1)), Send("1"), Send(bytes), Send("00\r"),
                          ScreenIs(ConversionDone(1, "100", "+100.0°C = +212.0°F")), Send("m"),
                          MenuShown(), Send("9"), Exits(0)}});
  }
  return scenarios;
}

// The glyphs in the locale's character set: ° where an 8-bit set has it,
// ASCII stand-ins where it has not, UTF-8 only in UTF-8 locales. The
// emulator reads UTF-8, so these look at the bytes sent.
std::vector<Scenario> CharsetScenarios() {
  const std::string locales = std::string("LOCPATH=") + TEST_LOCALES;
  const std::string utf8_degree = "\xC2\xB0";
  auto sends = [&](std::string name, std::vector<std::string> environment,
                   const std::string& bytes) {
    return Scenario{"Charset" + std::move(name),
                    std::move(environment),
                    {Sent("...." + bytes + "C"), Send("9"), Exits(0), NotSent(utf8_degree)}};
  };
  return {
      sends("Latin9HasTheDegreeSign", {locales, "LC_ALL=C.ISO-8859-15"}, "\xB0"),
      sends("Koi8rHasItElsewhere", {locales, "LC_ALL=C.KOI8-R"}, "\x9C"),
      sends("CLocaleGetsStandIns", {"LANG", "LC_ALL=C"}, "o"),
      sends("UnsetLocaleIsC", {"LANG"}, "o"),
      {"CharsetUtf8", {"LC_ALL=C.UTF-8"}, {MenuShown(), Sent("...." + utf8_degree + "C")}},
  };
}

// A number typed in conversion 1, with the insert shape on and off, then back
// to the menu and out: the cursor was shown in both shapes.
std::vector<Step> TypeAndQuit() {
  return {MenuShown(),       Send("1"),     Row(3, 10, "Enter °C? "),
          CursorShown(),     Key("Ins"),    Settle(50),
          Send("5"),         Key("Ins"),    Settle(50),
          Send("\r"),        Shows("°C ="), Send("m"),
          MenuShown(),       Send("9"),     Exits(0),
          TerminalRestored()};
}

std::vector<Step> Then(std::vector<Step> steps, const std::vector<Step>& more) {
  steps.insert(steps.end(), more.begin(), more.end());
  return steps;
}

// The user's cursor before the run comes back at its end: the style the
// terminal told, else the terminal's default, never a forced block.
std::vector<Scenario> CursorRestoreScenarios() {
  using Replies = LaunchOptions::Replies;
  const std::string steady_underline = "\x1b[4 q";
  const std::string steady_bar = "\x1b[6 q";
  return {
      Scenario{"CursorStyleToldComesBack",
               {},
               Then(TypeAndQuit(), {Sent("\x1bP$q q\x1b\\"), UnderlineCursor(), CursorBlinks(false),
                                    NotSent("\x1b[2 q")})}
          .WithPreamble(steady_underline),
      Scenario{"BarCursorComesBack", {}, Then(TypeAndQuit(), {BarCursor(), CursorBlinks(false)})}
          .WithPreamble(steady_bar),
      // Not changed by the run, still put back: cnorm can stop the blinking.
      Scenario{
          "CursorStyleBackWithoutAnInput",
          {},
          {MenuShown(), Send("9"), Exits(0), Sent("\x1b[6 q"), BarCursor(), CursorBlinks(false)}}
          .WithPreamble(steady_bar),
      Scenario{"NoStyleReplyGivesTheDefault",
               {},
               Then(TypeAndQuit(),
                    {Sent("\x1b[0 q"), BlockCursor(), CursorBlinks(true), NotSent("\x1b[2 q")})}
          .WithPreamble(steady_underline)
          .Answering(Replies::kNoStatusStrings),
      Scenario{"SilentTerminalGivesTheDefault",
               {},
               Then(TypeAndQuit(), {Sent("\x1b[0 q"), BlockCursor(), CursorBlinks(true)})}
          .WithPreamble(steady_underline)
          .Answering(Replies::kNone),
  };
}

// The shape sequences each terminal type gets, and whether it is asked for
// its cursor style.
std::vector<Scenario> CursorShapeScenarios() {
  struct Case {
    std::string name;
    std::string term;
    std::vector<Step> checks;
    LaunchOptions::Replies replies = LaunchOptions::Replies::kAll;
  };
  const std::string query = "\x1bP$q q";
  const std::vector<Case> cases = {
      {"Xterm", "TERM=xterm", {Sent(query), Sent("\x1b[3 q"), Sent("\x1b[1 q")}},
      {"RxvtUnicodeWithoutSs",
       "TERM=rxvt-unicode",
       {Sent(query), Sent("\x1b[3 q"), Sent("\x1b[1 q"), Sent("\x1b[0 q")},
       LaunchOptions::Replies::kNoStatusStrings},
      {"Tmux", "TERM=tmux", {Sent(query), Sent("\x1b[3 q"), Sent("\x1b[1 q")}},
      {"LinuxConsoleSizes",
       "TERM=linux",
       {Sent("\x1b[?2c"), Sent("\x1b[?4c"), NotSent(query), NotSent("\x1b[3 q")}},
      {"ScreenHasNoShapes",
       "TERM=screen",
       {NotSent(query), NotSent("\x1b[3 q"), NotSent("\x1b[0 q")}},
  };
  std::vector<Scenario> scenarios;
  scenarios.reserve(std::size(cases));
  for (const Case& c : cases) {
    scenarios.push_back(
        Scenario{"CursorShapes" + c.name, {c.term}, Then(TypeAndQuit(), c.checks)}.Answering(
            c.replies));
  }
  return scenarios;
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(CursorRestore, Vardolin, testing::ValuesIn(CursorRestoreScenarios()),
                         NameOf<Scenario>);
INSTANTIATE_TEST_SUITE_P(CursorShapes, Vardolin, testing::ValuesIn(CursorShapeScenarios()),
                         NameOf<Scenario>);
INSTANTIATE_TEST_SUITE_P(Charset, Vardolin, testing::ValuesIn(CharsetScenarios()),
                         NameOf<Scenario>);
INSTANTIATE_TEST_SUITE_P(Look, Vardolin, testing::ValuesIn(ColourScenarios()), NameOf<Scenario>);
INSTANTIATE_TEST_SUITE_P(Replies, Vardolin, testing::ValuesIn(ReplyScenarios()), NameOf<Scenario>);

}  // namespace vardolin::e2e
