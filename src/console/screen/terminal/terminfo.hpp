// What the terminal description (terminfo) tells about a terminal: the output
// capabilities the renderer uses and the byte sequences its keys send.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace vardolin::terminal {

// Output capabilities, as terminfo strings with their parameters still in
// them (expanded with Format) and padding removed. Empty when absent.
struct Capabilities {
  std::string cursor_address;   // cup, required
  std::string clear_screen;     // clear
  std::string exit_attributes;  // sgr0
  std::string bold;
  std::string blink;
  std::string set_foreground;     // setaf: ANSI colour order
  std::string set_background;     // setab
  std::string set_pc_foreground;  // setf: the PC's own order, used without setaf
  std::string set_pc_background;  // setb
  int colours = 0;
  std::string cursor_invisible;    // civis
  std::string cursor_normal;       // cnorm
  std::string cursor_style;        // Ss (DECSCUSR), parameter the style number
  std::string cursor_style_reset;  // Se
  std::string bell;
  bool auto_margins = false;  // am
  bool eat_newline = false;   // xenl: the cursor stays in the last column
  bool unicode = true;        // the glyphs go out as UTF-8, else ASCII stand-ins
};

// Expands a parameterised capability (tiparm) and drops padding.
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
