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
  for (const ColourCase& c : cases) scenarios.push_back(ColourScenario(c));
  return scenarios;
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Look, Vardolin, testing::ValuesIn(ColourScenarios()), NameOf<Scenario>);

}  // namespace vardolin::e2e
