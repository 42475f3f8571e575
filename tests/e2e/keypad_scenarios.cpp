// The numeric keypad on a terminal left in application keypad mode (DECKPAM)
// by an earlier program: its keys still type the digits, the point and Enter.
#include <vector>

#include "e2e/scenario.hpp"
#include "e2e/screens.hpp"

namespace vardolin::e2e {
namespace {

const std::vector<Scenario> kKeypadScenarios = {
    Scenario("ApplicationModeTypesANumber", {},
             {MenuShown(), Key("KP1"), Key("KP1"), Key("KP0"), Key("KP0"), Key("KP."), Key("KP5"),
              Key("KPEnter"), ScreenIs(ConversionDone(1, "100.5", "+100.5°C = +212.9°F")),
              Send("m"), MenuShown(), Key("KP9"), Exits(0), TermiosUnchanged()})
        .WithPreamble("\x1b="),
};

INSTANTIATE_TEST_SUITE_P(Keypad, Vardolin, testing::ValuesIn(kKeypadScenarios), NameOf<Scenario>);

}  // namespace
}  // namespace vardolin::e2e
