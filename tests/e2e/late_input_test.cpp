// Redirected keys that come only after the program has started to wait for
// them: the wait must watch standard input, and a late key is read as if it
// had been there from the start.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "e2e/cp437.hpp"
#include "e2e/pty_session.hpp"
#include "e2e/scenario.hpp"
#include "e2e/screens.hpp"

namespace vardolin::e2e {
namespace {

TEST(LateRedirectedInput, IsWaitedForAndRead) {
  struct Case {
    const char* input;
    std::string output;
    int status;
  };
  const std::string menu = ToCp437(MenuOutput()) + "Inkey Selection: ";
  const Case cases[] = {
      {"9", menu, 0},                  // at the menu's key poll
      {"", ToCp437(MenuOutput()), 0},  // the input ends instead, before the prompt
      {"x9", menu + "\r\nIncorrect Key Please Inkey another selection" + "Inkey Selection: ", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    PipedOptions options;
    options.program = ProgramPath();
    options.environment_changes = {"TERM"};
    options.input = c.input;
    options.input_after = milliseconds(600);
    const PipedResult result = RunPiped(options);
    ASSERT_TRUE(result.status.has_value()) << "still running";
    EXPECT_EQ(*result.status, (ExitStatus{c.status, 0})) << result.status->Describe();
    EXPECT_EQ(result.error_output, "");
    EXPECT_EQ(result.output, c.output);
    // Waited, not polled: a wait that watches the wrong descriptor spins.
    EXPECT_LT(result.cpu_time, std::chrono::milliseconds(250));
  }
}

}  // namespace
}  // namespace vardolin::e2e
