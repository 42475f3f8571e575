// Whatever LoadTerminfo decides, ncurses keeps no terminal: a refused
// description would otherwise stay allocated for the rest of the run (and a
// test over every installed description would leak one per refusal).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/posix/terminfo.hpp"

// Last: its macros name capabilities, which the headers above use as names.
#include <term.h>

namespace vardolin::terminal {
namespace {

TEST(LoadTerminfo, KeepsNoTerminalOnEveryPath) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("vardolin-terminfo-" + std::to_string(getpid()));
  const std::string compile = "tic -x -o '" + dir.string() + "' '" TEST_TERMINALS "' 2> /dev/null";
  ASSERT_EQ(std::system(compile.c_str()), 0);
  const char* saved = std::getenv("TERMINFO");
  const std::string saved_value = saved != nullptr ? saved : "";
  setenv("TERMINFO", dir.c_str(), 1);
  struct Case {
    const char* term;
    bool accepted;
  };
  for (const Case c :
       {Case{"vardolin-hardcopy", false}, Case{"vardolin-generic", false},
        Case{"vardolin-cup-string", false}, Case{"vardolin-none", false}, Case{"xterm", true}}) {
    SCOPED_TRACE(c.term);
    std::string cause;
    EXPECT_EQ(LoadTerminfo(c.term, STDOUT_FILENO, &cause).has_value(), c.accepted) << cause;
    EXPECT_EQ(cur_term, nullptr);
  }
  if (saved != nullptr) {
    setenv("TERMINFO", saved_value.c_str(), 1);
  } else {
    unsetenv("TERMINFO");
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace vardolin::terminal
