// vardolin: a menu-driven temperature converter for an 80 x 25 colour text screen.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <new>
#include <string>
#include <vector>

#include "app/command_line.hpp"
#include "app/program.hpp"
#include "console/frame/frame.hpp"
#include "platform/posix/coverage_dump.hpp"
#include "platform/posix/posix_terminal.hpp"
#include "platform/posix/signals.hpp"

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

// --help, --version or a wrong argument: the answer is written and the run
// ends, before anything looks at the terminal.
int AnswerArguments(const std::vector<std::string>& arguments) {
  using namespace vardolin;
  const app::CommandLineAnswer answer = app::AnswerCommandLine(arguments, VARDOLIN_VERSION);
  if (terminal::WriteAll(STDOUT_FILENO, answer.standard_output) != terminal::Written::kAll) {
    const std::string line = frame::ErrorLine(terminal::ErrorText("write standard output", errno));
    terminal::WriteAll(STDERR_FILENO, line);
    return frame::kExitOutputFailure;
  }
  terminal::WriteAll(STDERR_FILENO, answer.standard_error);
  return answer.status;
}

// Memory ran out before the screen existed (or after the run): no report
// can be drawn, so one line, with nothing that allocates.
int OutOfMemoryAtStart() {
  constexpr char kLine[] = "vardolin: out of memory before the screen could be set up\n";
  [[maybe_unused]] const ssize_t n = write(STDERR_FILENO, kLine, sizeof kLine - 1);
  return vardolin::frame::kExitStartUpFailure;
}

// Memory ran out so far that not even the exception that reports it could
// be made: the terminal back as after a crash, and the status of running out
// (error 14 once the run has begun, else a start-up failure).
bool g_run_started = false;

[[noreturn]] void GiveUpOnMemory() {
  vardolin::terminal::EmergencyRestore();
  constexpr char kLine[] = "vardolin: out of memory, too far to report it on the screen\n";
  [[maybe_unused]] const ssize_t n = write(STDERR_FILENO, kLine, sizeof kLine - 1);
  _exit(g_run_started ? vardolin::kOutOfStringSpace : vardolin::frame::kExitStartUpFailure);
}

int Run(int argc, char** argv) {
  using namespace vardolin;
  OpenClosedStandardDescriptors();
  if (argc > 1) return AnswerArguments(std::vector<std::string>(argv + 1, argv + argc));
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);

  screen::TextScreen screen(80, 25);
  terminal::PosixTerminal terminal(screen);
  screen.SetRouting(terminal.routing(), &terminal.output());
  screen::Keyboard keyboard(&terminal.keys(), &terminal.input(), terminal.routing());

  g_run_started = true;
  const frame::RunOutcome outcome =
      frame::RunProgram(environment, {screen, keyboard}, terminal,
                        [](screen::Console console) { app::MainMenu(console); });
  if (outcome.signal_number != 0) {
    // Let the parent see how the run ended, now that the terminal is restored.
    std::signal(outcome.signal_number, SIG_DFL);
    terminal::DumpCoverage();
    std::raise(outcome.signal_number);
  }
  return outcome.status;
}

}  // namespace

int main(int argc, char** argv) {
  const vardolin::frame::MemoryReserve reserve(&GiveUpOnMemory);
  if (!reserve.held()) return OutOfMemoryAtStart();
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    return OutOfMemoryAtStart();
  }
}
