/*
 * Checks the command-line answer as plain data: a list of arguments and a version go in, and the
 * run flag, both output texts and the exit status come back to be compared. One test walks a table
 * of argument lists; the other measures the help text against a terminal's size.
 */
#include "app/command_line.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vardolin::app {
namespace {

struct Case {
  std::vector<std::string> arguments;
  bool run;
  const char* output_starts;  // nullptr: no output
  const char* error;          // the whole of standard error
  int status;
};

TEST(CommandLine, EachArgumentListGetsItsAnswer) {
  const char* refused_bogus =
      "vardolin: unrecognised argument '--bogus'\n"
      "vardolin: usage: vardolin [--help | --version]\n";
  // The mixed rows fix precedence: --help wins over an earlier --version, and an unknown argument
  // wins over --help, with only the first unknown one named.
  const Case cases[] = {
      {{}, true, nullptr, "", 0},
      {{"--help"}, false, "Usage: vardolin [--help | --version]\n", "", 0},
      {{"--version"},
       false,
       "vardolin 9.8.7\nCopyright 2026 the vardolin developers\nLicence MIT",
       "",
       0},
      {{"--version", "--help"}, false, "Usage: vardolin", "", 0},
      {{"--bogus"}, false, nullptr, refused_bogus, 2},
      {{"--help", "--bogus", "--other"}, false, nullptr, refused_bogus, 2},
      {{"-h"},
       false,
       nullptr,
       "vardolin: unrecognised argument '-h'\nvardolin: usage: vardolin [--help | --version]\n",
       2},
      {{""},
       false,
       nullptr,
       "vardolin: unrecognised argument ''\nvardolin: usage: vardolin [--help | --version]\n",
       2},
      {{"a\nb\x1b\xff"},
       false,
       nullptr,
       "vardolin: unrecognised argument 'a\\x0Ab\\x1B\\xFF'\n"
       "vardolin: usage: vardolin [--help | --version]\n",
       2},
  };
  for (const Case& c : cases) {
    std::string shown;
    // Brackets make an empty argument visible as [], distinct from an empty list, which adds
    // nothing.
    for (const std::string& argument : c.arguments) shown += "[" + argument + "]";
    SCOPED_TRACE(shown);
    const CommandLineAnswer answer = AnswerCommandLine(c.arguments, "9.8.7");
    EXPECT_EQ(answer.run, c.run);
    if (c.output_starts == nullptr) {
      EXPECT_EQ(answer.standard_output, "");
    } else {
      // Searching backwards from position 0 can match only at index 0, so this is a prefix test;
      // text after the prefix is free to change.
      EXPECT_EQ(answer.standard_output.rfind(c.output_starts, 0), 0u) << answer.standard_output;
    }
    EXPECT_EQ(answer.standard_error, c.error);
    EXPECT_EQ(answer.status, c.status);
  }
}

// --help fits one screen of an 80 x 24 terminal.
TEST(CommandLine, HelpFitsOneScreen) {
  const std::string help = AnswerCommandLine({"--help"}, "1").standard_output;
  int lines = 0;
  std::size_t start = 0;
  for (std::size_t end = help.find('\n'); end != std::string::npos;
       start = end + 1, end = help.find('\n', start)) {
    ++lines;
    EXPECT_LE(end - start, 79u) << help.substr(start, end - start);
  }
  // After the loop, start is one past the last newline, so it equals the size only when no
  // unterminated text follows.
  EXPECT_EQ(start, help.size()) << "no line end at the end";
  EXPECT_LE(lines, 23);
}

}  // namespace
}  // namespace vardolin::app
