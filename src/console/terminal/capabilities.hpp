// The output capabilities the renderer uses, as terminfo strings with their
// parameters still in them, and how those parameters are filled in. Nothing
// here needs a terminal database: the POSIX layer fills the set from
// terminfo (and expands with ncurses), the web page uses the built-in xterm
// set.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vardolin::terminal {

// Expands the parameters of a capability (%p1, %d, %i, %?...%;) for p1, p2.
using Expander = std::string (*)(const std::string& capability, int p1, int p2);

// The built-in xterm set's own expander: its cup, setaf, setab and Ss
// formatted directly (any other string with a parameter gives nothing, one
// without is returned as it is). There is no general terminfo expander here:
// the terminal has ncurses' (tiparm), and the web page always talks to
// xterm.js, which needs only these.
std::string ExpandXterm(const std::string& capability, int p1 = 0, int p2 = 0);

// How the renderer shows the PC colours.
enum class ColourMode {
  kNone,     // no colour: bright foregrounds bold, the terminal's own colours
  kEight,    // 8 colours (ANSI or PC order), bright foregrounds bold
  kSixteen,  // the terminal's 16 colours (ANSI or PC order)
  kIndexed,  // the nearest entries of a 256 (or 88) colour palette, never 0-15
  kDirect,   // the PC palette's exact values as 24-bit colour
};

// What decides the colour mode: the terminal description and the environment.
struct ColourFacts {
  int colours = 0;                  // terminfo colors
  bool colour_strings = false;      // setaf or setf
  bool direct_flag = false;         // terminfo RGB or Tc
  bool screen_multiplexer = false;  // TERM is GNU screen's
  const char* colorterm = nullptr;  // COLORTERM
  const char* no_color = nullptr;   // NO_COLOR
};

// The first rule that applies: a non-empty NO_COLOR, or no colour strings
// or fewer than 8 colours: none; RGB or Tc, or COLORTERM truecolor/24bit on a
// 256-colour terminal that is not GNU screen (which passes the outer
// terminal's COLORTERM on but draws 256 colours): direct; 88 colours or more:
// indexed; 16 or more: sixteen; else eight.
ColourMode ChooseColourMode(const ColourFacts& facts);

// Empty strings when absent.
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
  ColourMode colour_mode = ColourMode::kSixteen;
  std::string cursor_invisible;  // civis
  std::string cursor_normal;     // cnorm
  std::string cursor_style;      // Ss (DECSCUSR), parameter the style number
  std::string cursor_size;       // the Linux console's "CSI ? n c", parameter the size
  // The terminal parses DCS strings, so its cursor style may be asked for.
  bool status_requests = false;
  std::string bell;
  bool auto_margins = false;  // am
  bool eat_newline = false;   // xenl: the cursor stays in the last column
  bool unicode = true;        // the glyphs go out as UTF-8
  // Without unicode: the bytes of each cell byte's glyph in the terminal's
  // 8-bit character set; when empty, ASCII stand-ins.
  std::vector<std::string> glyphs;
  Expander expand = ExpandXterm;
};

// What terminal descriptions leave out about the cursor: rxvt-unicode obeys
// DECSCUSR without listing Ss; TERM=linux has its own cursor sizes; the xterm
// family, rxvt-unicode and tmux ignore or answer a DCS string they do not
// know (GNU screen passes it to the terminal outside, the Linux console
// prints it).
void AddCursorKnowledge(Capabilities& caps, std::string_view term);

// An xterm with 16 colours and DECSCUSR cursor styles, UTF-8: what a terminal
// emulator in a web page speaks, where there is no terminal database.
Capabilities BuiltinXterm();

}  // namespace vardolin::terminal
