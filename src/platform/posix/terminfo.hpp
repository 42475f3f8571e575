// What the terminal description (terminfo) tells about a terminal: the output
// capabilities the renderer uses and the byte sequences its keys send.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/terminal/capabilities.hpp"
#include "console/terminal/key_decoder.hpp"

namespace vardolin::terminal {

// Expands a parameterised capability (tiparm) and drops padding; the
// expander of the capabilities LoadTerminfo returns.
std::string Format(const std::string& capability, int p1 = 0, int p2 = 0);

// The terminal description of a terminal type, read through setupterm.
struct TerminfoEntry {
  Capabilities capabilities;
  // Key capability names (kcuu1, kf1, kLFT5, ...) and the bytes each key sends.
  TerminalKeys keys;
};

// Why a parameterised capability cannot be expanded safely with `passed`
// integer parameters: a string parameter (%s, %l), a parameter beyond those
// passed (%p3 where two are), a width or precision over two digits. Empty
// when it can: the expander (tiparm) would otherwise read an integer as a
// pointer, or arguments that were never passed.
std::string RefusedParameters(std::string_view capability, int passed);

// Whether the terminal can be asked for its cursor style and the answer
// read: a VT100-style terminal (cursor addressing by CSI) none of whose keys
// sends the DCS introducer (ESC P) the answer starts with.
bool AnswersReadable(const std::string& cursor_address, const TerminalKeys& keys);

// Reads the entry of the terminal type. On failure returns nullopt and sets
// *cause to one line naming the reason (unset, unknown type, a hardcopy or
// dumb terminal, no cursor addressing). fd is the terminal's descriptor.
std::optional<TerminfoEntry> LoadTerminfo(const char* term, int fd, std::string* cause);

// The process's character set (LC_ALL, LC_CTYPE, LANG, as setlocale reads
// them): UTF-8, or else the bytes showing each cell byte's glyph in it,
// through the C library's conversion (wcrtomb): ° in Latin-1 and Latin-9,
// the box lines in KOI8-R; ASCII stand-ins for what the set lacks, and for
// everything in the C locale. A locale that cannot be loaded counts as UTF-8
// when its name says so.
struct LocaleCharset {
  bool unicode = true;
  std::vector<std::string> glyphs;  // per cell byte; empty with unicode
};
LocaleCharset ReadLocaleCharset();

}  // namespace vardolin::terminal
