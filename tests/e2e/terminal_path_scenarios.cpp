// Paths between the program and its terminal that only a real terminal
// shows: the user's cursor style told after the start, and a keyboard that
// cannot be read.
#include <csignal>
#include <vector>

#include "e2e/scenario.hpp"
#include "e2e/screens.hpp"

namespace vardolin::e2e {
namespace {

const std::vector<Scenario> kTerminalPathScenarios = {
    // The terminal tells the user's cursor style (a steady underline) after
    // the start; a crash after that puts it back too, not the default.
    Scenario("CrashAfterTheUsersCursorStyleCame", {},
             {MenuShown(), Settle(300), Signal(SIGABRT), KilledBy(SIGABRT).Within(1000),
              TerminalRestored(), UnderlineCursor(), CursorBlinks(false)})
        .WithPreamble("\x1b[4 q"),
    // The keys' terminal open for writing only: its answer could not be
    // read, so the cursor style is not asked.
    Scenario("KeysTerminalOpenForWritingOnly", {},
             {MenuShown(), NotSent("\x1bP$q q"), Exits(100),
              StandardErrorContains("cannot read standard input: Bad file descriptor"),
              TermiosUnchanged()})
        .ErrorToPipe()
        .Through("exec \"$0\" 0>\"$(tty)\""),
    // The screen's terminal open for reading only: the first write fails, and
    // the run ends with the cause and the output failure's status.
    Scenario(
        "ScreenTerminalOpenForReadingOnly", {},
        {Exits(101), StandardErrorContains("cannot write to the terminal: Bad file descriptor"),
         TermiosUnchanged()})
        .ErrorToPipe()
        .Through("exec \"$0\" 1<\"$(tty)\""),
};

INSTANTIATE_TEST_SUITE_P(TerminalPaths, Vardolin, testing::ValuesIn(kTerminalPathScenarios),
                         NameOf<Scenario>);

}  // namespace
}  // namespace vardolin::e2e
