// Hostile surroundings end to end: terminal descriptions that would have the
// expander read what the renderer never passed, terminals that cannot answer.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <vector>

#include "e2e/scenario.hpp"
#include "e2e/screens.hpp"
#include "support/openpty.hpp"
#include "support/unread_input.hpp"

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
  // Job control as shells do it. Each run's own status and standard error
  // go to a file the outer shell shows once the status is in it ("status N"
  // last), since the program is no child of it.
  const std::string kKeep = "f=$(mktemp); ";
  const std::string kShow =
      "; until grep -q '^status' \"$f\"; do sleep 0.01; done; cat \"$f\" >&2; rm -f \"$f\"";
  // Until the terminal is no longer this process's group's: a job the
  // subshell starts is in the subshell's group, the foreground one until the
  // outer shell takes the terminal back when the subshell has ended.
  const std::string kOnceInTheBackground =
      "while read -r _ _ _ _ g _ _ t _ </proc/$$/stat && [ \"$g\" = \"$t\" ]; do sleep 0.01; "
      "done; ";
  // Until the program has set the terminal's modes (so it started in the
  // foreground), with the modes as they were in $s.
  const std::string kUntilModesSet = "while [ \"$(stty -g)\" = \"$s\" ]; do sleep 0.01; done";
  // Started from a subshell that exits at once: a group no shell controls.
  // It can never come to the foreground, so it fails at start instead of
  // waiting (or spinning) for ever.
  scenarios.push_back(
      Scenario("OrphanedAtStart", {},
               {Exits(0).Within(4000), StandardErrorContains("orphaned group"),
                StandardErrorContains("status 1"), TermiosUnchanged()})
          .Through(kKeep + "set -m; (sh -c '" + kOnceInTheBackground +
                   "\"$0\" 2>\"$1\"; echo \"status $?\" >>\"$1\"' \"$0\" \"$f\" &)" + kShow)
          .ErrorToPipe());
  // Left behind in the background when its shell ends, then a key: the read
  // fails (the terminal is another group's), the modes go back all the same.
  scenarios.push_back(
      Scenario("OrphanedInTheBackgroundThenAKey", {},
               {MenuShown(), Settle(1600), Send("x"), Exits(0).Within(5000),
                StandardErrorContains("cannot read the terminal: another process group has it"),
                StandardErrorContains("status 100"), TerminalRestored()})
          .Through(kKeep +
                   "set -m; sh -c 's=$(stty -g); (\"$0\" </dev/tty 2>\"$1\"; echo \"status $?\" "
                   ">>\"$1\") & " +
                   kUntilModesSet + "' \"$0\" \"$f\"" + kShow)
          .ErrorToPipe());
  // Keys from a pipe, the screen on the terminal, left in the background:
  // it ends well, and hands the terminal's modes back from there.
  scenarios.push_back(
      Scenario("OrphanedInTheBackgroundWithKeysFromAPipe", {},
               {Exits(0).Within(5000), StandardErrorContains("status 0"), TerminalRestored()})
          .Through(kKeep +
                   "set -m; sh -c 's=$(stty -g); { (sleep 1; printf \"1100\\rm9\") | \"$0\" "
                   "2>\"$1\"; echo \"status $?\" >>\"$1\"; } & " +
                   kUntilModesSet + "' \"$0\" \"$f\"" + kShow)
          .ErrorToPipe());

  // Signals the caller ignored stay ignored: SIGHUP under nohup, SIGINT and
  // SIGQUIT as in a script's background job.
  scenarios.push_back(Scenario("IgnoredSignalsStayIgnored", {},
                               {MenuShown(), Signal(SIGHUP), Signal(SIGINT), Signal(SIGQUIT),
                                Settle(300), MenuShown(), Send("9"), Exits(0), TerminalRestored()})
                          .Through("trap '' HUP INT QUIT; exec \"$0\""));
  // SIGPIPE ignored: a reader that goes away is a write error, status 101.
  scenarios.push_back(
      Scenario("IgnoredSigpipeIsAWriteError", {},
               {Exits(0).Within(4000), StandardErrorContains("status 101"),
                StandardErrorContains("vardolin: cannot write standard output: Broken pipe"),
                TermiosUnchanged()})
          .Through("trap '' PIPE; (yes 1100 | tr '\\n' '\\r' | \"$0\" 2>&3; echo \"status $?\" "
                   ">&3) 3>&2 | head -c 10 >/dev/null")
          .ErrorToPipe());

  // A slow link: the answers to the start's query come a round trip late,
  // and the quit key, typed ahead, half a round trip late; they must not
  // reach the terminal after the run. Then the same with the menu waited for.
  for (const int round_trip : {150, 300, 600, 1000}) {
    const std::string link = "exec " E2E_SLOW_LINK " " + std::to_string(round_trip) + " \"$0\"";
    const std::string name = std::to_string(round_trip) + "ms";
    scenarios.push_back(Scenario("SlowLinkTypedAhead" + name, {},
                                 {Send("9"), Exits(0).Within(3 * round_trip + 4000),
                                  StandardErrorLines(0), TermiosUnchanged()})
                            .Through(link)
                            .ErrorToPipe());
    scenarios.push_back(Scenario("SlowLink" + name, {},
                                 {MenuShown().Within(2 * round_trip + 2000), Send("9"),
                                  Exits(0).Within(3 * round_trip + 4000), StandardErrorLines(0),
                                  TermiosUnchanged()})
                            .Through(link)
                            .ErrorToPipe());
  }
  // A terminal that never answers: the end waits for the answers no longer
  // than the window after asking, and a signal meanwhile is not lost.
  scenarios.push_back(
      Scenario("SignalDuringTheWaitForAnswers", {},
               {MenuShown(), Send("9"), Settle(300), Signal(SIGTERM), KilledBy(SIGTERM)})
          .Answering(LaunchOptions::Replies::kNone));
  return scenarios;
}

INSTANTIATE_TEST_SUITE_P(Hostile, Vardolin, testing::ValuesIn(HostileScenarios()),
                         NameOf<Scenario>);

// Keys from one terminal, the screen on another that answers queries as an
// xterm does: no answer may be left on the screen's terminal, where the
// shell running there would read it as typed.
TEST(HostileTerminals, KeysAndScreenOnDifferentTerminals) {
  int keys_master = -1, keys_slave = -1, screen_master = -1, screen_slave = -1;
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  ASSERT_EQ(openpty(&keys_master, &keys_slave, nullptr, nullptr, &size), 0);
  ASSERT_EQ(openpty(&screen_master, &screen_slave, nullptr, nullptr, &size), 0);
  const pid_t child = fork();
  if (child == 0) {
    setsid();
    dup2(keys_slave, STDIN_FILENO);
    dup2(screen_slave, STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDERR_FILENO);
    char term[] = "TERM=xterm-256color";
    char lang[] = "LANG=C.UTF-8";
    char* environment[] = {term, lang, nullptr};
    char* arguments[] = {const_cast<char*>(ProgramPath().c_str()), nullptr};
    execve(arguments[0], arguments, environment);
    _exit(127);
  }
  std::string shown;
  bool answered = false;
  bool quit = false;
  int status = 0;
  bool ended = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!ended && std::chrono::steady_clock::now() < deadline) {
    pollfd out{screen_master, POLLIN, 0};
    if (poll(&out, 1, 20) > 0) {
      char buffer[4096];
      const ssize_t n = read(screen_master, buffer, sizeof buffer);
      if (n > 0) shown.append(buffer, static_cast<std::size_t>(n));
    }
    if (!answered && shown.find("\x1b[c") != std::string::npos) {
      answered = true;
      const std::string answers = "\x1bP1$r2 q\x1b\\\x1b[?62;22c";
      ASSERT_EQ(write(screen_master, answers.data(), answers.size()),
                static_cast<ssize_t>(answers.size()));
    }
    if (!quit && shown.find("election") != std::string::npos) {
      quit = true;
      ASSERT_EQ(write(keys_master, "9", 1), 1);
    }
    ended = waitpid(child, &status, WNOHANG) == child;
  }
  if (!ended) kill(child, SIGKILL);
  ASSERT_TRUE(ended) << "still running";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(support::UnreadInput(screen_slave), "") << "left on the screen's terminal";
  for (const int fd : {keys_master, keys_slave, screen_master, screen_slave}) close(fd);
}

}  // namespace
}  // namespace vardolin::e2e
