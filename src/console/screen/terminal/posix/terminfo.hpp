// What the terminal description (terminfo) tells about a terminal: the output
// capabilities the renderer uses and the byte sequences its keys send.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "console/screen/terminal/capabilities.hpp"

namespace vardolin::terminal {

// Expands a parameterised capability (tiparm) and drops padding; the
// expander of the capabilities LoadTerminfo returns.
std::string Format(const std::string& capability, int p1 = 0, int p2 = 0);

// The terminal description of a terminal type, read through setupterm.
struct TerminfoEntry {
  Capabilities capabilities;
  // Key capability name (kcuu1, kf1, kLFT5, ...) -> the bytes the key sends.
  std::map<std::string, std::string> keys;
};

// Reads the entry of the terminal type. On failure returns nullopt and sets
// *cause to one line naming the reason (unset, unknown type, a hardcopy or
// dumb terminal, no cursor addressing). fd is the terminal's descriptor.
std::optional<TerminfoEntry> LoadTerminfo(const char* term, int fd, std::string* cause);

// True when the process's character set (LC_ALL, LC_CTYPE, LANG) is UTF-8,
// or when it is the bare C/POSIX locale, which names no character set at all;
// terminals today speak UTF-8 there as well.
bool LocaleIsUnicode();

}  // namespace vardolin::terminal
