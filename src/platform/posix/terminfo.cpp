#include "platform/posix/terminfo.hpp"

#include <langinfo.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <new>
#include <string_view>

#include "console/terminal/cp437.hpp"
#include "platform/posix/signals.hpp"
#include "platform/posix/terminfo_file.hpp"

namespace vardolin::terminal {
namespace {

// The raw terminfo calls live at the bottom of this file: <term.h> defines a
// macro for every capability name (bell, cursor_address, ...), which would
// clash with the members of Capabilities.
bool RawSetUp(const char* term, int fd, int* error);
// What ncurses gives for a capability the description cancels.
bool Cancelled(const char* value);
void RawRelease();
std::optional<std::string> RawString(const char* name);
void RawKeys(TerminalKeys& keys);
int RawNumber(const char* name);
bool RawFlag(const char* name);
std::string RawFormat(const char* capability, int p1, int p2);

// Padding ("$<5>", "$<2/>") only matters on real serial lines.
std::string StripPadding(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '$' && i + 1 < text.size() && text[i + 1] == '<') {
      const std::size_t end = text.find('>', i);
      if (end != std::string_view::npos) {
        i = end;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

std::string String(const char* name) { return StripPadding(RawString(name).value_or("")); }

void AddKey(TerminalKeys& keys, const std::string& name) {
  if (auto bytes = RawString(name.c_str()); bytes && !bytes->empty())
    keys.emplace_back(name, *bytes);
}

// The key capabilities the key table reads, by name, where the entry's own
// list of names cannot be read.
[[maybe_unused]] void AddKeysByName(TerminalKeys& keys) {
  for (const char* key : {"kcuu1", "kcud1", "kcub1", "kcuf1", "khome", "kend", "kpp", "knp",
                          "kich1", "kdch1", "kcbt", "kb2", "kbeg", "kent", "kri", "kind"}) {
    AddKey(keys, key);
  }
  for (int n = 1; n <= 63; ++n) AddKey(keys, "kf" + std::to_string(n));
  // Shifted keys, and the extended names of their other modifier forms
  // (3 Alt, 4 Shift-Alt, 5 Ctrl, 6 Ctrl-Shift, 7 Ctrl-Alt).
  for (const char* base :
       {"kUP", "kDN", "kLFT", "kRIT", "kHOM", "kEND", "kIC", "kDC", "kPRV", "kNXT"}) {
    AddKey(keys, base);
    for (int modifier = 3; modifier <= 7; ++modifier) {
      AddKey(keys, std::string(base) + std::to_string(modifier));
    }
  }
}

// The value of up to three digits at text[*i], moved past; 1000 for more.
int FieldNumber(std::string_view text, std::size_t* i) {
  int value = 0;
  int digits = 0;
  while (*i < text.size() && std::isdigit(static_cast<unsigned char>(text[*i])) != 0) {
    if (++digits <= 3) value = value * 10 + (text[*i] - '0');
    ++*i;
  }
  return digits > 3 ? 1000 : value;
}

constexpr int kWidestField = 99;

bool OneOf(char c, std::string_view set) { return set.find(c) != std::string_view::npos; }

// What the run adds to a terminal's capabilities: the colour mode, from
// the description and the environment; what descriptions leave out about
// the cursor; the character set of the locale.
void AddRunFacts(Capabilities& caps, const std::string& name, bool direct_flag) {
  ColourFacts colour;
  colour.colours = caps.colours;
  colour.colour_strings = !caps.set_foreground.empty() || !caps.set_pc_foreground.empty();
  colour.direct_flag = direct_flag;
  colour.screen_multiplexer = name.starts_with("screen");
  colour.colorterm = std::getenv("COLORTERM");
  colour.no_color = std::getenv("NO_COLOR");
  caps.colour_mode = ChooseColourMode(colour);
  AddCursorKnowledge(caps, name);
  LocaleCharset charset = ReadLocaleCharset();
  caps.unicode = charset.unicode;
  caps.glyphs = std::move(charset.glyphs);
}

// xterm, and the terminals that call themselves after it (xterm-256color,
// xterm-kitty, ...).
bool NamesAnXterm(std::string_view term) { return term == "xterm" || term.starts_with("xterm-"); }

// Where no description of an xterm-like terminal can be found (a container
// without a terminal database, a static build on another system): the
// built-in xterm set, its 256 colours when the name says so, and the
// built-in key table.
TerminfoEntry BuiltinXtermEntry(const std::string& name) {
  TerminfoEntry entry;
  entry.capabilities = BuiltinXterm();
  if (name.ends_with("-256color")) entry.capabilities.colours = 256;
  AddRunFacts(entry.capabilities, name, false);
  return entry;
}

}  // namespace

std::string RefusedParameters(std::string_view text, int passed) {
  bool numbered = false;  // %p pushes; without one, each conversion takes the next parameter
  int implicit = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') continue;
    if (++i == text.size()) break;
    const char c = text[i];
    if (c == 'p') {
      const char digit = i + 1 < text.size() ? text[i + 1] : '\0';
      if (digit < '1' || digit > '9') return "names no parameter after %p";
      ++i;
      numbered = true;
      if (digit - '0' > passed) {
        return std::string("uses parameter %p") + digit + ", which is not passed (only " +
               std::to_string(passed) + ")";
      }
    } else if (c == 's' || c == 'l') {
      return std::string("takes a string parameter (%") + c + ")";
    } else if (c == 'P' || c == 'g') {
      ++i;  // the variable's name
    } else if (c == '\'') {
      i += 2;  // the character and its closing quote
    } else if (c == '{') {
      while (i < text.size() && text[i] != '}') ++i;
    } else if (c == 'c' || c == 'd' || c == 'o' || c == 'x' || c == 'X') {
      ++implicit;
    } else if (c == ':' || c == '#' || c == ' ' || c == '.' ||
               std::isdigit(static_cast<unsigned char>(c)) != 0) {
      // The printf form %[[:]flags][width[.precision]][doxXs].
      std::size_t j = i + (c == ':' ? 1 : 0);
      while (j < text.size() && OneOf(text[j], "-+# ")) ++j;
      int widest = FieldNumber(text, &j);
      if (j < text.size() && text[j] == '.') {
        ++j;
        widest = std::max(widest, FieldNumber(text, &j));
      }
      if (widest > kWidestField) return "has a field wider than " + std::to_string(kWidestField);
      if (j == text.size()) break;
      if (text[j] == 's') return "takes a string parameter (%s)";
      if (OneOf(text[j], "doxX")) ++implicit;
      i = j;
    }
    // The rest (arithmetic, %i, %? %t %e %;) takes no parameter of its own.
  }
  if (!numbered && implicit > passed) {
    return "takes " + std::to_string(implicit) + " parameters, where " + std::to_string(passed) +
           " are passed";
  }
  return {};
}

bool AnswersReadable(const std::string& cursor_address, const TerminalKeys& keys) {
  if (!cursor_address.starts_with("\x1b[")) return false;
  return std::none_of(keys.begin(), keys.end(),
                      [](const auto& key) { return key.second.starts_with("\x1bP"); });
}

std::string Format(const std::string& capability, int p1, int p2) {
  if (capability.empty()) return {};
  return StripPadding(RawFormat(capability.c_str(), p1, p2));
}

std::optional<TerminfoEntry> LoadTerminfo(const char* term, int fd, std::string* cause) {
  if (term == nullptr || *term == '\0') {
    *cause = "TERM is not set, so the screen cannot be drawn on this terminal";
    return std::nullopt;
  }
  const std::string name = Printable(term);
  // ncurses would block on a FIFO there, or read a device.
  const std::optional<std::string> file = FindTerminfoFile(term);
  if (struct stat status{};
      file && (stat(file->c_str(), &status) != 0 || !S_ISREG(status.st_mode))) {
    *cause = "the description of terminal type \"" + name + "\", " + Printable(*file) +
             ", is not a regular file";
    return std::nullopt;
  }
  int error = 0;
  if (!RawSetUp(term, fd, &error)) {
    const std::optional<RefusedKind> kind =
        file ? ReadRefusedKind(*file) : std::optional<RefusedKind>();
    if (!file && NamesAnXterm(term)) return BuiltinXtermEntry(name);
    if (error == -1) {
      *cause = "no terminal database was found for terminal type \"" + name + "\"";
    } else if (kind && kind->hardcopy) {
      *cause = "terminal type \"" + name + "\" is a hardcopy terminal";
    } else if (kind && kind->generic) {
      *cause = "terminal type \"" + name + "\" is a generic type that names no terminal";
    } else if (file) {
      *cause = "the description of terminal type \"" + name + "\", " + Printable(*file) +
               ", cannot be read";
    } else {
      *cause = "terminal type \"" + name + "\" is not in the terminal database";
    }
    return std::nullopt;
  }
  TerminfoEntry entry;
  Capabilities& caps = entry.capabilities;
  caps.cursor_address = String("cup");
  const bool hardcopy = RawFlag("hc");
  const bool generic = RawFlag("gn");
  if (hardcopy || generic || caps.cursor_address.empty()) {
    RawRelease();
    *cause = "terminal type \"" + name + "\" " +
             (hardcopy ? "is a hardcopy terminal" : "cannot place the cursor");
    return std::nullopt;
  }
  caps.clear_screen = String("clear");
  caps.exit_attributes = String("sgr0");
  caps.bold = String("bold");
  caps.blink = String("blink");
  caps.set_foreground = String("setaf");
  caps.set_background = String("setab");
  caps.set_pc_foreground = String("setf");
  caps.set_pc_background = String("setb");
  caps.colours = RawNumber("colors");
  caps.cursor_invisible = String("civis");
  caps.cursor_normal = String("cnorm");
  caps.cursor_style = String("Ss");
  AddRunFacts(caps, name, RawFlag("RGB") || RawFlag("Tc"));
  // The expander would trust the description with the renderer's integers.
  const struct {
    const char* name;
    const std::string& value;
    int passed;
  } expanded[] = {{"cup", caps.cursor_address, 2},     {"setaf", caps.set_foreground, 1},
                  {"setab", caps.set_background, 1},   {"setf", caps.set_pc_foreground, 1},
                  {"setb", caps.set_pc_background, 1}, {"Ss", caps.cursor_style, 1}};
  for (const auto& capability : expanded) {
    const std::string refused = RefusedParameters(capability.value, capability.passed);
    if (refused.empty()) continue;
    RawRelease();
    *cause = "the description of terminal type \"" + name + "\" is refused: its " +
             capability.name + " " + refused;
    return std::nullopt;
  }
  caps.bell = String("bel");
  caps.auto_margins = RawFlag("am");
  caps.eat_newline = RawFlag("xenl");
  caps.expand = Format;

  RawKeys(entry.keys);
  if (!AnswersReadable(caps.cursor_address, entry.keys)) caps.status_requests = false;
  // Formatting a capability does not need the entry any more.
  RawRelease();
  return entry;
}

#if defined(__STDC_ISO_10646__)
constexpr bool kWcharIsUnicode = sizeof(wchar_t) >= 4;
#else
constexpr bool kWcharIsUnicode = false;
#endif

namespace {

// Whether the locale the environment names (LC_ALL, LC_CTYPE, LANG, the
// first one set) says UTF-8 in its name.
bool NamedUtf8() {
  std::string name;
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') {
      name = value;
      break;
    }
  }
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name.find("utf-8") != std::string::npos || name.find("utf8") != std::string::npos;
}

}  // namespace

LocaleCharset ReadLocaleCharset() {
  LocaleCharset charset;
  // A locale named for UTF-8 is UTF-8 whether it loads or not: loading it
  // would only say so again, for more instructions than drawing the menu.
  if (NamedUtf8()) return charset;
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  const std::string saved = current != nullptr ? current : "C";
  if (std::setlocale(LC_CTYPE, "") == nullptr) {
    // Not UTF-8: no glyphs, so ASCII stand-ins.
    charset.unicode = false;
    std::setlocale(LC_CTYPE, saved.c_str());
    return charset;
  }
  const std::string_view codeset = nl_langinfo(CODESET);
  charset.unicode = codeset == "UTF-8" || codeset == "utf8";
  if (!charset.unicode) {
    for (int byte = 0; byte < 256; ++byte) {
      const auto cell = static_cast<std::uint8_t>(byte == 0 ? ' ' : byte);
      const char32_t glyph = Cp437ToUnicode(cell);
      std::string bytes(MB_LEN_MAX, '\0');
      std::mbstate_t state{};
      // Only where wchar_t holds ISO 10646 code points in every locale (glibc,
      // musl); on the BSDs and macOS it follows the locale's own set.
      const std::size_t length =
          glyph < 0x80 || !kWcharIsUnicode
              ? static_cast<std::size_t>(-1)
              : std::wcrtomb(bytes.data(), static_cast<wchar_t>(glyph), &state);
      if (length == static_cast<std::size_t>(-1) || length == 0) {
        bytes.assign(1, Cp437ToAscii(cell));
      } else {
        bytes.resize(length);
      }
      charset.glyphs.push_back(bytes);
    }
  }
  std::setlocale(LC_CTYPE, saved.c_str());
  return charset;
}

}  // namespace vardolin::terminal

// ---- raw terminfo access ----
#include <term.h>

namespace vardolin::terminal {
namespace {

// ncurses does not check every allocation it makes: with memory short it can
// fault inside setupterm, tigetstr or tiparm. Each call runs guarded, with
// only C calls and plain values inside, and a fault there counts as memory
// that ran out (std::bad_alloc: error 14 during the run, a start-up failure
// before the screen exists).
template <typename Result, typename Call>
Result Library(Call call) {
  struct Frame {
    Call* call;
    Result result;
  } frame{&call, Result{}};
  const bool completed = GuardedCall(
      [](void* data) {
        auto* f = static_cast<Frame*>(data);
        f->result = (*f->call)();
      },
      &frame);
  if (!completed) throw std::bad_alloc();
  return frame.result;
}

bool RawSetUp(const char* term, int fd, int* error) {
  *error = 0;
  if (Library<bool>([=] { return setupterm(term, fd, error) == 0 && *error == 1; })) return true;
  // A description refused as hardcopy is left current all the same.
  RawRelease();
  return false;
}

void RawRelease() {
  Library<bool>([] {
    if (cur_term != nullptr) del_curterm(cur_term);
    cur_term = nullptr;
    return true;
  });
}

void RawKeys(TerminalKeys& keys) {
#if defined(NCURSES_VERSION) && NCURSES_XNAMES
  // One pass over the entry's strings and their names (read-only, as ncurses
  // allows), rather than a search by name for each of the hundred-odd keys.
  const TERMTYPE& type = *reinterpret_cast<const TERMTYPE*>(cur_term);
  const int standard = type.num_Strings - type.ext_Strings;
  const int first_extended_name = type.ext_Booleans + type.ext_Numbers;
  keys.reserve(keys.size() + 160);
  for (int i = 0; i < type.num_Strings; ++i) {
    const char* value = type.Strings[i];
    if (value == nullptr || Cancelled(value) || *value == '\0') continue;
    const char* name =
        i < standard ? strnames[i] : type.ext_Names[first_extended_name + i - standard];
    if (name != nullptr && name[0] == 'k' && KeyTable::Reads(name)) keys.emplace_back(name, value);
  }
#else
  AddKeysByName(keys);
#endif
}

std::optional<std::string> RawString(const char* name) {
  const char* value = Library<const char*>([=] { return tigetstr(name); });
  if (value == nullptr || Cancelled(value)) return std::nullopt;
  return std::string(value);
}

bool Cancelled(const char* value) {
  // NOLINTNEXTLINE(performance-no-int-to-ptr): ncurses' own mark, (char *) -1
  return value == reinterpret_cast<const char*>(-1);
}

int RawNumber(const char* name) {
  return std::max(Library<int>([=] { return tigetnum(name); }), 0);
}

bool RawFlag(const char* name) {
  return Library<bool>([=] { return tigetflag(name) > 0; });
}

std::string RawFormat(const char* capability, int p1, int p2) {
  const char* out = Library<const char*>([=] {
#if VARDOLIN_HAVE_TIPARM
    return static_cast<const char*>(tiparm(capability, p1, p2));
#else
    // X/Open's tparm: nine long parameters, a non-const string in older curses.
    return static_cast<const char*>(
        tparm(const_cast<char*>(capability), long{p1}, long{p2}, 0L, 0L, 0L, 0L, 0L, 0L, 0L));
#endif
  });
  return out != nullptr ? std::string(out) : std::string();
}

}  // namespace
}  // namespace vardolin::terminal
