// The command line: --help and --version on standard output, a wrong
// argument refused on standard error with status 2; none of them touches the
// terminal (nothing but their text reaches it, its settings stay, and it is
// not needed at all: TERM unset, the streams closed, no controlling terminal).
#include <string>
#include <vector>

#include "e2e/scenario.hpp"

namespace vardolin::e2e {
namespace {

const std::string kVersionLine = std::string("vardolin ") + VARDOLIN_VERSION;
const std::string kRefusal =
    "vardolin: unrecognised argument '--bogus'\n"
    "vardolin: usage: vardolin [--help | --version]\n";

// The shell command runs the program ($0) with its arguments and redirections.
Scenario Untouched(const std::string& name, const std::string& shell, int status,
                   std::vector<Step> more = {}) {
  std::vector<Step> steps = {Exits(status), NotSent("\x1b"), TermiosUnchanged()};
  steps.insert(steps.end(), more.begin(), more.end());
  return Scenario(name, {"TERM"}, steps).Through(shell);
}

const std::vector<Scenario> kCommandLine = {
    Untouched("HelpOnTheTerminal", "exec \"$0\" --help", 0,
              {Row(1, 1, "Usage: vardolin [--help | --version]"), Shows("Exit status: 0 after 9"),
               Shows("The manual: man vardolin.")}),
    Untouched("VersionOnTheTerminal", "exec \"$0\" --version", 0,
              {Row(1, 1, kVersionLine), Row(3, 1, "Licence MIT")}),
    Untouched("HelpBeforeVersion", "exec \"$0\" --version --help", 0,
              {Row(1, 1, "Usage: vardolin")}),
    Untouched("WrongArgument", "exec \"$0\" --bogus", 2, {StandardErrorContains(kRefusal)})
        .ErrorToPipe(),
    Untouched("WrongArgumentAfterARightOne", "exec \"$0\" --help --bogus", 2,
              {StandardErrorContains(kRefusal), Blank(1)})
        .ErrorToPipe(),
    // A control byte in the argument is named, not sent.
    Untouched("WrongArgumentShownPrintable", "exec \"$0\" \"$(printf 'a\\033[2Jb')\"", 2,
              {StandardErrorContains("vardolin: unrecognised argument 'a\\x1B[2Jb'\n")})
        .ErrorToPipe(),
    // What used to start the menu with the keys from /dev/null.
    Untouched("WrongArgumentWithInputRedirected", "exec \"$0\" --bogus </dev/null", 2,
              {StandardErrorContains(kRefusal)})
        .ErrorToPipe(),
    Untouched("HelpWithTheStreamsClosed", "exec \"$0\" --help <&- >&- 2>&-", 0, {Blank(1)}),
    Untouched("WrongArgumentWithTheStreamsClosed", "exec \"$0\" --bogus <&- >&- 2>&-", 2,
              {Blank(1)}),
    // No controlling terminal at all (a new session), the streams still on it.
    Untouched("VersionWithoutAControllingTerminal", "exec setsid -w \"$0\" --version", 0,
              {Row(1, 1, kVersionLine)}),
    Untouched("WrongArgumentWithoutAControllingTerminal", "exec setsid -w \"$0\" --bogus <&- >&-",
              2, {StandardErrorContains(kRefusal)})
        .ErrorToPipe(),
    Untouched("HelpToAFullDisk", "exec \"$0\" --help >/dev/full", 101,
              {StandardErrorContains(
                  "vardolin: cannot write standard output: No space left on device\n")})
        .ErrorToPipe(),
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(CommandLine, Vardolin, testing::ValuesIn(kCommandLine), NameOf<Scenario>);

}  // namespace vardolin::e2e
