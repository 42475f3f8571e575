// Hostile surroundings end to end: terminal descriptions that would have the
// expander read what the renderer never passed, terminals that cannot answer.
#include <string>
#include <vector>

#include "e2e/scenario.hpp"
#include "e2e/screens.hpp"

namespace vardolin::e2e {
namespace {

std::vector<std::string> DescribedAs(const std::string& name) {
  return {"TERMINFO=" E2E_TERMINFO, "TERM=" + name};
}

std::vector<Scenario> HostileScenarios() {
  std::vector<Scenario> scenarios;
  // Refused before anything is expanded: a start-up failure naming the capability.
  const struct {
    const char* name;
    const char* type;
    const char* cause;
  } kRefused[] = {
      {"CupTakingStrings", "vardolin-cup-string", "its cup takes a string parameter (%s)"},
      {"SetafTakingAString", "vardolin-setaf-string", "its setaf takes a string parameter (%s)"},
      {"CursorStyleTakingAString", "vardolin-ss-string", "its Ss takes a string parameter (%s)"},
      {"CupUsingTheNinthParameter", "vardolin-cup-ninth",
       "its cup uses parameter %p9, which is not passed"},
  };
  for (const auto& refused : kRefused) {
    scenarios.push_back(
        Scenario(std::string("Description") + refused.name, DescribedAs(refused.type),
                 {ScreenIs({{2, 1, "Error during run-time initialization"}}), Exits(1),
                  StandardErrorLines(1), StandardErrorContains(refused.cause),
                  StandardErrorContains(std::string("\"") + refused.type + "\" is refused"),
                  TermiosUnchanged()})
            .ErrorToPipe());
  }
  // Asked for its cursor style only where the answer can be read: not the
  // HP emulation (its Delete key is ESC P, the answer's start) nor the VT52 one.
  for (const char* type : {"xterm-hp", "xterm-vt52"}) {
    scenarios.push_back(Scenario(std::string("NotAsked_") + (type + 6),
                                 {std::string("TERM=") + type},
                                 {Settle(300), NotSent("\x1bP$q q"), NotSent("\x1b[c"), Send("9"),
                                  Exits(0), TermiosUnchanged()}));
  }
  scenarios.push_back(Scenario(
      "AskedOnAVt100Emulation", {"TERM=xterm-256color"},
      {MenuShown(), Sent("\x1bP$q q\x1b\\\x1b[c"), Send("9"), Exits(0), TerminalRestored()}));
  return scenarios;
}

INSTANTIATE_TEST_SUITE_P(Hostile, Vardolin, testing::ValuesIn(HostileScenarios()),
                         NameOf<Scenario>);

}  // namespace
}  // namespace vardolin::e2e
