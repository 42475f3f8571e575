// The command line. With no argument the program runs; --help and --version
// are answered on standard output, anything else is refused with status 2.
// Answering touches no terminal: the caller only writes the texts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vardolin::app {

inline constexpr int kExitBadArgument = 2;

struct CommandLineAnswer {
  bool run = true;  // no arguments: the program runs as ever
  std::string standard_output;
  std::string standard_error;  // whole lines, each "vardolin: ..."
  int status = 0;
};

// `arguments` without the program's name; `version` is the project's.
CommandLineAnswer AnswerCommandLine(const std::vector<std::string>& arguments,
                                    std::string_view version);

}  // namespace vardolin::app
