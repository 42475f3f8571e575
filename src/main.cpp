// vardolin: a menu-driven temperature converter for an 80 x 25 colour text screen.
#include <csignal>
#include <string>
#include <vector>

#include "app/program.hpp"
#include "console/lifecycle/frame.hpp"
#include "console/screen/terminal/posix/posix_terminal.hpp"

extern char** environ;

int main() {
  using namespace vardolin;
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);

  screen::TextScreen screen(80, 25);
  terminal::PosixTerminal terminal(screen);
  screen.SetRouting(terminal.routing(), &terminal);
  screen::Keyboard keyboard(&terminal, &terminal, terminal.routing());

  const lifecycle::RunOutcome outcome =
      lifecycle::RunProgram(environment, {screen, keyboard}, terminal,
                            [](screen::Console console) { app::MainMenu(console); });
  if (outcome.signal_number != 0) {
    // Let the parent see how the run ended, now that the terminal is restored.
    std::signal(outcome.signal_number, SIG_DFL);
    std::raise(outcome.signal_number);
  }
  return outcome.status;
}
