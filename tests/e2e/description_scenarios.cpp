// Where the terminal's description comes from: the database wherever it is
// found, and the built-in xterm set where no description of an xterm-like
// terminal is found at all (a container without a terminal database, the
// portable build on another system).
#include <cstdlib>
#include <string>
#include <vector>

#include "e2e/scenario.hpp"
#include "e2e/screens.hpp"

namespace vardolin::e2e {
namespace {

// TERMINFO, ~/.terminfo and TERMINFO_DIRS lead nowhere.
std::vector<std::string> NoOwnDatabase(const std::string& term) {
  return {"TERMINFO=" E2E_EMPTY_DIR, "TERMINFO_DIRS=" E2E_EMPTY_DIR, "HOME=" E2E_EMPTY_DIR,
          "TERM=" + term};
}

// The menu, drawn in its colours (the white W of Welcome, then light grey),
// and the end.
std::vector<Step> MenuAndQuit() {
  return {MenuShown(), Colours(2, 25, "F777777"), Send("9"), Exits(0), TerminalRestored()};
}

const std::vector<Scenario> kDescriptionScenarios = {
    // The system's directories still hold xterm-256color here.
    {"SystemDatabaseOnly", NoOwnDatabase("xterm-256color"), MenuAndQuit()},
    // A name of the xterm family that no database describes.
    {"XtermWithoutDescription", NoOwnDatabase("xterm-vardolin-undescribed"), MenuAndQuit()},
};

INSTANTIATE_TEST_SUITE_P(Description, Vardolin, testing::ValuesIn(kDescriptionScenarios),
                         NameOf<Scenario>);

// xterm-256color with no terminal database anywhere: the system directories
// hidden by empty ones in a mount namespace of the run's own, where the
// system lets a user make one.
TEST(VardolinDescription, Xterm256ColourWithNoDatabaseAnywhere) {
  if (std::system("unshare -rm mount --bind " E2E_EMPTY_DIR " " E2E_EMPTY_DIR " >/dev/null 2>&1") !=
      0)
    GTEST_SKIP() << "no mount namespace here (unshare -rm) to hide the database in";
  const std::string hide =
      "for d in /etc/terminfo /lib/terminfo /usr/share/terminfo /usr/lib/terminfo; do "
      "if [ -d \"$d\" ]; then mount --bind " E2E_EMPTY_DIR
      " \"$d\" || exit 97; fi; done; "
      "exec \"$0\"";
  RunScenario(ProgramPath(),
              Scenario("NoDatabaseAnywhere", NoOwnDatabase("xterm-256color"), MenuAndQuit())
                  .Through("exec unshare -rm sh -c '" + hide + "' \"$0\""));
}

}  // namespace
}  // namespace vardolin::e2e
