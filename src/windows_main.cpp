// vardolin for the Windows console.
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "app/command_line.hpp"
#include "app/program.hpp"
#include "console/frame/frame.hpp"
#include "platform/windows/windows_console.hpp"

namespace {

// --help, --version or a wrong argument: the answer is written and the run
// ends, before anything looks at the console. Bytes as on every other system.
int AnswerArguments(const std::vector<std::string>& arguments) {
  using namespace vardolin;
  const app::CommandLineAnswer answer = app::AnswerCommandLine(arguments, VARDOLIN_VERSION);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  const std::string& out = answer.standard_output;
  if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0) {
    const std::string line = frame::ErrorLine("cannot write standard output");
    std::fwrite(line.data(), 1, line.size(), stderr);
    return frame::kExitOutputFailure;
  }
  std::fwrite(answer.standard_error.data(), 1, answer.standard_error.size(), stderr);
  return answer.status;
}

int OutOfMemoryAtStart() {
  std::fputs("vardolin: out of memory before the screen could be set up\n", stderr);
  return vardolin::frame::kExitStartUpFailure;
}

int Run(int argc, char** argv) {
  using namespace vardolin;
  if (argc > 1) return AnswerArguments(std::vector<std::string>(argv + 1, argv + argc));
  const std::vector<std::string> environment = windows::Environment();

  screen::TextScreen screen(80, 25);
  windows::WindowsConsole console(screen);
  screen.SetRouting(console.routing(), &console);
  screen::Keyboard keyboard(&console, &console, console.routing());

  const frame::RunOutcome outcome = frame::RunProgram(
      environment, {screen, keyboard}, console, [](screen::Console run) { app::MainMenu(run); });
  // An end by a control event has the status a signal gives elsewhere.
  return outcome.status;
}

}  // namespace

int main(int argc, char** argv) {
  const vardolin::frame::MemoryReserve reserve;
  if (!reserve.held()) return OutOfMemoryAtStart();
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    return OutOfMemoryAtStart();
  }
}
