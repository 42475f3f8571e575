// Measures the program idling at its main menu on a pseudo-terminal: bytes
// written and CPU used over a number of seconds (default 5).
//   build/tests/e2e/idle_probe [seconds] [program]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "e2e/pty_session.hpp"

// Starts the program on a pseudo-terminal, waits for the menu prompt and lets the start-up output
// settle, then takes the transcript size and CPU time before and after an idle stretch and prints
// the differences. It then sends "9" and waits for the exit. A missing menu, an early end or an
// exception gives status 1.
int main(int argc, char** argv) {
  using namespace vardolin::e2e;
  const double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
  vardolin::e2e::LaunchOptions options;
  options.program = argc > 2 ? argv[2] : VARDOLIN_PROGRAM;
  try {
    PtySession session(options);
    if (!session.WaitFor([&] { return session.RowText(16, 30, 45) == "Inkey Selection:"; })) {
      std::fprintf(stderr, "the menu did not appear:\n%s", session.ScreenText().c_str());
      return 1;
    }
    session.Settle(milliseconds(200));
    const std::size_t bytes_before = session.Transcript().size();
    const auto cpu_before = session.CpuTime();
    const auto start = std::chrono::steady_clock::now();
    // The predicate never holds, so this is a timed wait that still reads the terminal; a plain
    // sleep would leave the written bytes uncounted. It returns early if the program ends, so the
    // measured time is used below.
    session.WaitFor([] { return false; }, milliseconds(static_cast<long long>(seconds * 1000)));
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto cpu_after = session.CpuTime();
    if (!cpu_before || !cpu_after) {
      std::fprintf(stderr, "the program ended while idling\n");
      return 1;
    }
    const double cpu = std::chrono::duration<double>(*cpu_after - *cpu_before).count();
    std::printf("idle at the menu for %.1f s: %zu bytes written, CPU %.2f %% of one core\n",
                elapsed, session.Transcript().size() - bytes_before, 100.0 * cpu / elapsed);
    session.Send("9");
    session.WaitExit();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
