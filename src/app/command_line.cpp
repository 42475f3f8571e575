/*
 * Decides from the arguments alone whether the program runs or only answers, and builds the
 * answer's texts and exit status for the caller to use. The arguments are scanned in order, and
 * the first one not recognised settles the result at once. Its text is escaped before it goes into
 * the error lines.
 */
#include "app/command_line.hpp"

#include <cstdio>

#include "console/frame/frame.hpp"

namespace vardolin::app {
namespace {

constexpr std::string_view kUsage = "usage: vardolin [--help | --version]";

// One screen: what it is, the keys, redirected use, the statuses, the manual.
constexpr std::string_view kHelp =
    "Usage: vardolin [--help | --version]\n"
    "A menu-driven temperature converter on a full-screen 80 x 25 colour text\n"
    "screen (80 x 24 will do): degrees Celsius, degrees Fahrenheit and Kelvin.\n"
    "\n"
    "At the menu: 1 to 6 pick a conversion, 9 quits.\n"
    "In a number: type it, Enter ends it; Backspace, Del, Left, Right, Home, End\n"
    "  and Ins edit, Escape erases the line, Ctrl-T shows the function-key line,\n"
    "  Ctrl-C breaks off. After a result: M for the menu, any other key again.\n"
    "After an error report: any key ends the run.\n"
    "\n"
    "Redirected, the keys are the bytes of standard input (CR ends a number), and\n"
    "the screen's text goes to standard output in code page 437 (iconv -f CP437).\n"
    "\n"
    "Exit status: 0 after 9 or at the end of redirected input; a run-time error's\n"
    "number (6 Overflow, 62 input ended inside a number, ...); 130 after Ctrl-C;\n"
    "1 no usable terminal; 2 a wrong argument; 100 or 101 standard input or\n"
    "output failed; 255 a low-level fault; 128 + N after signal N.\n"
    "\n"
    "The manual: man vardolin. More in README.md in share/doc/vardolin beside the\n"
    "program (/usr/share/doc/vardolin in the Debian package).\n";

// The argument as typed, with every byte outside printable ASCII as \xHH, so
// that no control byte reaches the terminal.
std::string Printable(std::string_view argument) {
  std::string shown;
  // The loop variable is unsigned so that a byte such as 0xE9 stays 233; as a negative char it
  // would widen to FFFFFFE9 and the escape would be cut short.
  for (const unsigned char byte : argument) {
    if (byte >= 0x20 && byte < 0x7F) {
      shown.push_back(static_cast<char>(byte));
    } else {
      // Room for the backslash, the x, two hex digits and the closing null: byte 0x1B fills it
      // with \x1B.
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned>(byte));
      shown += escaped;
    }
  }
  return shown;
}

}  // namespace

CommandLineAnswer AnswerCommandLine(const std::vector<std::string>& arguments,
                                    std::string_view version) {
  CommandLineAnswer answer;
  if (arguments.empty()) return answer;
  answer.run = false;
  bool help = false;
  // The scan goes on after --help, so --help followed by a wrong argument is still refused, with
  // no help text.
  for (const std::string& argument : arguments) {
    if (argument == "--help") {
      help = true;
    } else if (argument != "--version") {
      answer.standard_error =
          frame::ErrorLine("unrecognised argument '" + Printable(argument) + "'") +
          frame::ErrorLine(kUsage);
      answer.status = kExitBadArgument;
      return answer;
    }
  }
  // Only the two known options get this far; with both given, in either order, help wins.
  if (help) {
    answer.standard_output = kHelp;
  } else {
    answer.standard_output = "vardolin " + std::string(version) +
                             "\n"
                             "Copyright 2026 the vardolin developers\n"
                             "Licence MIT: free to use, copy, change and pass on, without "
                             "warranty.\n";
  }
  return answer;
}

}  // namespace vardolin::app
