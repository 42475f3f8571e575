// vardolin in a web page: the entry of the WebAssembly build. The page sets
// the environment (NO87 from its address) before the run starts.
#include <string>
#include <vector>

#include "app/program.hpp"
#include "console/frame/frame.hpp"
#include "console/screen/routing.hpp"
#include "console/terminal/cp437.hpp"
#include "platform/web/browser_host.hpp"

extern char** environ;

int main() {
  using namespace vardolin;
  // The page's text (UTF-8) in the code page of the program's bytes.
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    environment.push_back(terminal::Utf8ToCp437(*entry));
  }

  screen::TextScreen screen(80, 25);
  web::BrowserHost host;
  web::WebConsole console(screen, host);
  // Output and input are the page's console; nothing is redirected.
  screen.SetRouting(screen::kConsoleRouting, nullptr);
  screen::Keyboard keyboard(&console.keys(), nullptr, screen::kConsoleRouting);

  // No signals reach a page.
  const frame::RunOutcome outcome = frame::RunProgram(
      environment, {screen, keyboard}, console, [](screen::Console run) { app::MainMenu(run); });
  web::ReportEnd(outcome.status);
  return outcome.status;
}
