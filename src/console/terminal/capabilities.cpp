/*
 * Supplies a ready-made xterm capability set, chooses a colour mode from facts about the terminal,
 * and fills in cursor abilities from the terminal's name. BuiltinXterm stores the parameterised
 * constants below together with ExpandXterm, which later recognises a string by comparing it whole
 * with those same constants, so a constant and the code that formats it must change together.
 * ChooseColourMode and AddCursorKnowledge work from their arguments alone.
 */
#include "console/terminal/capabilities.hpp"

#include <string>
#include <string_view>

namespace vardolin::terminal {

namespace {

// The built-in set's parameterised strings: xterm's own, formatted below.
constexpr std::string_view kXtermCursorAddress = "\x1b[%i%p1%d;%p2%dH";
constexpr std::string_view kXtermForeground =
    "\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m";
constexpr std::string_view kXtermBackground =
    "\x1b[%?%p1%{8}%<%t4%p1%d%e%p1%{16}%<%t10%p1%{8}%-%d%e48;5;%p1%d%;m";
constexpr std::string_view kXtermCursorStyle = "\x1b[%p1%d q";

std::string Number(long long n) { return std::to_string(n); }

// setaf and setab as their strings say: the 8 colours after a 3 (or 4), the
// 8 bright ones after a 9 (or 10), the palette's index after 38;5; (48;5;).
std::string XtermColour(const char* normal, const char* bright, const char* indexed, int n) {
  // The bright range counts from zero again: n = 10 gives 92 as a foreground and 102 as a
  // background, while n = 200 gives 38;5;200 or 48;5;200.
  const std::string number = n < 8    ? normal + Number(n)
                             : n < 16 ? bright + Number(n - 8LL)
                                      : indexed + Number(n);
  return "\x1b[" + number + "m";
}

}  // namespace

std::string ExpandXterm(const std::string& capability, int p1, int p2) {
  if (capability.find('%') == std::string::npos) return capability;
  if (capability == kXtermCursorAddress) {
    // The %i in the string makes both parameters 1-based, so (0, 4) becomes ESC[1;5H. Adding a
    // long long avoids int overflow.
    return "\x1b[" + Number(p1 + 1LL) + ";" + Number(p2 + 1LL) + "H";
  }
  if (capability == kXtermForeground) return XtermColour("3", "9", "38;5;", p1);
  if (capability == kXtermBackground) return XtermColour("4", "10", "48;5;", p1);
  if (capability == kXtermCursorStyle) return "\x1b[" + Number(p1) + " q";
  return {};
}

ColourMode ChooseColourMode(const ColourFacts& facts) {
  if (facts.no_color != nullptr && *facts.no_color != '\0') return ColourMode::kNone;
  if (!facts.colour_strings || facts.colours < 8) return ColourMode::kNone;
  if (facts.direct_flag) return ColourMode::kDirect;
  // A string_view must not be built from a null pointer, so an unset variable becomes empty text.
  const std::string_view colorterm = facts.colorterm != nullptr ? facts.colorterm : "";
  if ((colorterm == "truecolor" || colorterm == "24bit") && facts.colours >= 256 &&
      !facts.screen_multiplexer) {
    return ColourMode::kDirect;
  }
  // The thresholds descend, each relying on the one before having failed: 88 gives kIndexed, 87
  // kSixteen and 15 kEight.
  if (facts.colours >= 88) return ColourMode::kIndexed;
  if (facts.colours >= 16) return ColourMode::kSixteen;
  return ColourMode::kEight;
}

void AddCursorKnowledge(Capabilities& caps, std::string_view term) {
  if (caps.cursor_style.empty() && term.starts_with("rxvt-unicode")) {
    caps.cursor_style = kXtermCursorStyle;
  }
  if (term == "linux" || term.starts_with("linux-")) caps.cursor_size = "\x1b[?%p1%dc";
  // Cleared first, so the result depends on term alone and not on what caps held before.
  caps.status_requests = false;
  for (std::string_view family : {"xterm", "rxvt-unicode", "tmux"}) {
    if (term.starts_with(family)) caps.status_requests = true;
  }
}

Capabilities BuiltinXterm() {
  Capabilities caps;
  caps.cursor_address = kXtermCursorAddress;
  caps.clear_screen = "\x1b[H\x1b[2J";
  caps.exit_attributes = "\x1b(B\x1b[m";
  caps.bold = "\x1b[1m";
  caps.blink = "\x1b[5m";
  caps.set_foreground = kXtermForeground;
  caps.set_background = kXtermBackground;
  // Agrees with colour_mode, which keeps its default of kSixteen because ChooseColourMode is not
  // called here.
  caps.colours = 16;
  caps.cursor_invisible = "\x1b[?25l";
  caps.cursor_normal = "\x1b[?12l\x1b[?25h";
  caps.cursor_style = kXtermCursorStyle;
  caps.bell.assign(1, '\a');  // not the literal "\a": a false -Wrestrict of GCC 12 at -O3
  caps.auto_margins = true;
  caps.eat_newline = true;
  caps.unicode = true;
  caps.expand = ExpandXterm;
  return caps;
}

}  // namespace vardolin::terminal
