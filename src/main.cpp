// vardolin: a menu-driven temperature converter for an 80 x 25 colour text screen.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

#include "app/program.hpp"
#include "console/frame/frame.hpp"
#include "platform/posix/posix_terminal.hpp"

extern char** environ;

namespace {

// A standard descriptor closed at start would be taken by the first file the
// program opens (the wake-up pipe, the terminal); /dev/null stands in for it,
// so a closed input reads as empty and closed outputs discard.
void OpenClosedStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) close(opened);
  }
}

}  // namespace

int main() {
  using namespace vardolin;
  OpenClosedStandardDescriptors();
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);

  screen::TextScreen screen(80, 25);
  terminal::PosixTerminal terminal(screen);
  screen.SetRouting(terminal.routing(), &terminal.output());
  screen::Keyboard keyboard(&terminal.keys(), &terminal.input(), terminal.routing());

  const frame::RunOutcome outcome =
      frame::RunProgram(environment, {screen, keyboard}, terminal,
                        [](screen::Console console) { app::MainMenu(console); });
  if (outcome.signal_number != 0) {
    // Let the parent see how the run ended, now that the terminal is restored.
    std::signal(outcome.signal_number, SIG_DFL);
    std::raise(outcome.signal_number);
  }
  if (const auto& failure = terminal.failure()) {
    terminal.WriteStandardError(failure->cause);
    return failure->status;
  }
  return outcome.status;
}
