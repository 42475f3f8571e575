// Where the terminal database keeps a terminal type's compiled description,
// found the way ncurses searches, so that the program can look at the file
// before the library opens it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vardolin::terminal {

// The first file that exists for the type in $TERMINFO, ~/.terminfo,
// $TERMINFO_DIRS and the system directories (an empty TERMINFO_DIRS entry
// stands for the system ones); nullopt when there is none.
std::optional<std::string> FindTerminfoFile(std::string_view name);

// The two flags of a compiled description that make ncurses refuse it
// without saying why; nullopt when the file is not a compiled description.
struct RefusedKind {
  bool generic = false;   // gn: names no particular terminal
  bool hardcopy = false;  // hc: prints on paper
};
std::optional<RefusedKind> ReadRefusedKind(const std::string& path);

// The text with every byte outside printable ASCII written as \xHH, so that
// an environment value cannot send control sequences to a terminal.
std::string Printable(std::string_view text);

}  // namespace vardolin::terminal
