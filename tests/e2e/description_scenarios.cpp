// Where the terminal's description comes from: the database wherever it is
// found, and the built-in xterm set where no description of an xterm-like
// terminal is found at all (a container without a terminal database, the
// portable build on another system).
#include <cstdlib>
#include <string>
#include <vector>

#include "e2e/pty_session.hpp"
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

// Runs hidden from the system's terminal database: its directories covered
// by empty ones in a mount namespace of the run's own, where the system lets
// a user make one.
bool CanHideTheDatabase() {
  return std::system("unshare -rm mount --bind " E2E_EMPTY_DIR " " E2E_EMPTY_DIR
                     " >/dev/null 2>&1") == 0;
}

const char* const kHideTheDatabase =
    "exec unshare -rm sh -c 'for d in /etc/terminfo /lib/terminfo /usr/share/terminfo "
    "/usr/lib/terminfo; do if [ -d \"$d\" ]; then mount --bind " E2E_EMPTY_DIR
    " \"$d\" || exit 97; fi; done; exec \"$0\"' \"$0\"";

TEST(VardolinDescription, Xterm256ColourWithNoDatabaseAnywhere) {
  if (!CanHideTheDatabase()) GTEST_SKIP() << "no mount namespace (unshare -rm) to hide it in";
  RunScenario(ProgramPath(),
              Scenario("NoDatabaseAnywhere", NoOwnDatabase("xterm-256color"), MenuAndQuit())
                  .Through(kHideTheDatabase));
}

// The built-in set draws xterm-256color's menu with the very bytes its
// description gives.
TEST(VardolinDescription, BuiltInXtermWritesTheDescriptionsBytes) {
  if (!CanHideTheDatabase()) GTEST_SKIP() << "no mount namespace (unshare -rm) to hide it in";
  const auto menu_bytes = [](bool hidden) {
    LaunchOptions options;
    options.program = ProgramPath();
    if (hidden) {
      options.program = "/bin/sh";
      options.arguments = {"-c", kHideTheDatabase, ProgramPath()};
    }
    PtySession session(options);
    EXPECT_TRUE(
        session.WaitFor([&] { return session.RowText(16).find("Inkey") != std::string::npos; }));
    EXPECT_TRUE(session.Settle(milliseconds(100)));
    return session.Transcript();
  };
  const std::string described = menu_bytes(false);
  EXPECT_EQ(menu_bytes(true), described);
  EXPECT_GT(described.size(), 2000u);
}

}  // namespace
}  // namespace vardolin::e2e
