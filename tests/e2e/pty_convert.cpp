// pty-convert: a program on an 80 x 25 pseudo-terminal, through the menu to
// conversion 1 of 100 and back out with M and 9. Prints the two screens
// (menu, result) and exits 0 when the menu showed, the result line read
// +100.0°C = +212.0°F and the program exited with status 0.
//
// Usage: pty-convert <program>   (a wrapper script may start it, e.g. under wine)
#include <cstdio>
#include <string>

#include "e2e/pty_session.hpp"

int main(int argc, char** argv) {
  using namespace vardolin::e2e;
  if (argc != 2) {
    std::fprintf(stderr, "usage: pty-convert <program>\n");
    return 2;
  }
  LaunchOptions options;
  options.program = argv[1];
  PtySession session(options);
  const auto shows = [&session](const char* text) {
    return session.ScreenText().find(text) != std::string::npos;
  };
  // Generous waits: an emulator's first start may take seconds.
  const milliseconds start{20000};
  const milliseconds step{5000};
  const milliseconds quiet{300};
  const bool menu = session.WaitFor([&] { return shows("Inkey Selection:"); }, start);
  session.Settle(quiet, step);
  std::printf("menu:\n%s\n", session.ScreenText().c_str());
  session.Send("1");
  session.WaitFor([&] { return shows("Enter"); }, step);
  session.Send("100\r");
  const bool converted = session.WaitFor([&] { return shows("+100.0°C = +212.0°F"); }, step);
  session.Settle(quiet, step);
  std::printf("after 1, 100, Enter:\n%s\n", session.ScreenText().c_str());
  session.Send("m");
  session.WaitFor([&] { return shows("Inkey Selection:"); }, step);
  session.Send("9");
  const auto status = session.WaitExit(step);
  std::printf("exit: %s\n", status ? status->Describe().c_str() : "still running");
  return menu && converted && status && *status == ExitStatus{0, 0} ? 0 : 1;
}
