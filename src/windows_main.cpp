// vardolin for the Windows console.
#include <string>
#include <vector>

#include "app/program.hpp"
#include "console/frame/frame.hpp"
#include "platform/windows/windows_console.hpp"

int main() {
  using namespace vardolin;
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
