// The machine's terminal descriptions, for the tests of the renderer and the
// key decoder on real terminal types.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "console/terminal/capabilities.hpp"
#include "console/terminal/key_decoder.hpp"
#include "platform/posix/terminfo.hpp"

namespace vardolin::terminal {

// The terminal's description, in a colour mode that does not depend on the
// test's environment.
inline Capabilities Terminal(const char* term, ColourMode mode = ColourMode::kSixteen) {
  std::string cause;
  auto entry = LoadTerminfo(term, STDOUT_FILENO, &cause);
  if (!entry) {
    ADD_FAILURE() << term << ": " << cause;
    return {};
  }
  entry->capabilities.unicode = true;  // whatever the test's locale
  entry->capabilities.colour_mode = mode;
  return entry->capabilities;
}

// The key table of the terminal's description.
inline KeyTable TerminalTable(const char* term) {
  std::string cause;
  auto entry = LoadTerminfo(term, STDOUT_FILENO, &cause);
  if (!entry) ADD_FAILURE() << term << ": " << cause;
  return KeyTable::ForTerminal(entry ? entry->keys : TerminalKeys{});
}

}  // namespace vardolin::terminal
