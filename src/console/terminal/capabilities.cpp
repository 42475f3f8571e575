#include "console/terminal/capabilities.hpp"

#include <array>
#include <cstdio>
#include <string_view>
#include <vector>

namespace vardolin::terminal {
namespace {

// Skips from just after %t (or %e) to the part that runs next: past the
// matching %e when stop_at_else, else past the matching %;.
std::size_t SkipBranch(std::string_view text, std::size_t at, bool stop_at_else) {
  int depth = 0;
  while (at + 1 < text.size()) {
    if (text[at] != '%') {
      ++at;
      continue;
    }
    const char op = text[at + 1];
    at += 2;
    if (op == '?') {
      ++depth;
    } else if (op == ';') {
      if (depth == 0) return at;
      --depth;
    } else if (op == 'e' && depth == 0 && stop_at_else) {
      return at;
    }
  }
  return text.size();
}

}  // namespace

std::string ExpandParameters(const std::string& capability, int p1, int p2) {
  std::array<int, 9> params{p1, p2};
  std::array<int, 26> dynamic{};
  static std::array<int, 26> statics{};
  std::vector<int> stack;
  const auto pop = [&stack] {
    if (stack.empty()) return 0;
    const int value = stack.back();
    stack.pop_back();
    return value;
  };
  const std::string_view text = capability;
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    const char c = text[at++];
    if (c != '%' || at >= text.size()) {
      out.push_back(c);
      continue;
    }
    const char op = text[at++];
    switch (op) {
      case '%':
        out.push_back('%');
        break;
      case 'c': {
        // A NUL would end the string, so it goes out as 0200 (as in ncurses).
        const char byte = static_cast<char>(pop());
        out.push_back(byte == 0 ? '\x80' : byte);
        break;
      }
      case 'p':
        if (at < text.size() && text[at] >= '1' && text[at] <= '9') {
          stack.push_back(params[static_cast<std::size_t>(text[at] - '1')]);
          ++at;
        }
        break;
      case 'P':
      case 'g':
        if (at < text.size()) {
          const char name = text[at++];
          int* slot = name >= 'a' && name <= 'z'   ? &dynamic[static_cast<std::size_t>(name - 'a')]
                      : name >= 'A' && name <= 'Z' ? &statics[static_cast<std::size_t>(name - 'A')]
                                                   : nullptr;
          if (slot == nullptr) break;
          if (op == 'P') {
            *slot = pop();
          } else {
            stack.push_back(*slot);
          }
        }
        break;
      case '\'':
        if (at < text.size()) stack.push_back(static_cast<unsigned char>(text[at++]));
        if (at < text.size() && text[at] == '\'') ++at;
        break;
      case '{': {
        int value = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
          value = value * 10 + (text[at++] - '0');
        }
        if (at < text.size() && text[at] == '}') ++at;
        stack.push_back(value);
        break;
      }
      case 'l':  // the length of a string parameter; these are integers
        pop();
        stack.push_back(0);
        break;
      case 'i':
        ++params[0];
        ++params[1];
        break;
      case '+':
      case '-':
      case '*':
      case '/':
      case 'm':
      case '&':
      case '|':
      case '^':
      case '=':
      case '<':
      case '>':
      case 'A':
      case 'O': {
        const int b = pop();
        const int a = pop();
        int r = 0;
        switch (op) {
          case '+':
            r = a + b;
            break;
          case '-':
            r = a - b;
            break;
          case '*':
            r = a * b;
            break;
          case '/':
            r = b != 0 ? a / b : 0;
            break;
          case 'm':
            r = b != 0 ? a % b : 0;
            break;
          case '&':
            r = a & b;
            break;
          case '|':
            r = a | b;
            break;
          case '^':
            r = a ^ b;
            break;
          case '=':
            r = a == b;
            break;
          case '<':
            r = a < b;
            break;
          case '>':
            r = a > b;
            break;
          case 'A':
            r = a != 0 && b != 0;
            break;
          default:
            r = a != 0 || b != 0;
            break;
        }
        stack.push_back(r);
        break;
      }
      case '!':
        stack.push_back(pop() == 0);
        break;
      case '~':
        stack.push_back(~pop());
        break;
      case '?':
        break;
      case 't':
        if (pop() == 0) at = SkipBranch(text, at, true);
        break;
      case 'e':
        at = SkipBranch(text, at, false);
        break;
      case ';':
        break;
      default: {
        // printf-style: %[:][flags][width[.precision]](d|o|x|X|s)
        std::string directive = "%";
        std::size_t i = at - 1;
        if (text[i] == ':') ++i;
        while (i < text.size() &&
               std::string_view("-+# 0.123456789").find(text[i]) != std::string_view::npos) {
          directive.push_back(text[i++]);
        }
        if (i >= text.size() || std::string_view("doxXs").find(text[i]) == std::string_view::npos) {
          break;  // not a conversion: dropped, as terminfo does
        }
        const char conversion = text[i] == 's' ? 'd' : text[i];
        directive.push_back(conversion);
        at = i + 1;
        std::array<char, 64> buffer{};
        const int length = std::snprintf(buffer.data(), buffer.size(), directive.c_str(), pop());
        if (length > 0) out.append(buffer.data(), static_cast<std::size_t>(length));
        break;
      }
    }
  }
  return out;
}

ColourMode ChooseColourMode(const ColourFacts& facts) {
  if (facts.no_color != nullptr && *facts.no_color != '\0') return ColourMode::kNone;
  if (!facts.colour_strings || facts.colours < 8) return ColourMode::kNone;
  if (facts.direct_flag) return ColourMode::kDirect;
  const std::string_view colorterm = facts.colorterm != nullptr ? facts.colorterm : "";
  if ((colorterm == "truecolor" || colorterm == "24bit") && facts.colours >= 256 &&
      !facts.screen_multiplexer) {
    return ColourMode::kDirect;
  }
  if (facts.colours >= 88) return ColourMode::kIndexed;
  if (facts.colours >= 16) return ColourMode::kSixteen;
  return ColourMode::kEight;
}

void AddCursorKnowledge(Capabilities& caps, std::string_view term) {
  if (caps.cursor_style.empty() && term.starts_with("rxvt-unicode")) {
    caps.cursor_style = "\x1b[%p1%d q";
  }
  if (term == "linux" || term.starts_with("linux-")) caps.cursor_size = "\x1b[?%p1%dc";
  caps.status_requests = false;
  for (std::string_view family : {"xterm", "rxvt-unicode", "tmux"}) {
    if (term.starts_with(family)) caps.status_requests = true;
  }
}

Capabilities BuiltinXterm() {
  Capabilities caps;
  caps.cursor_address = "\x1b[%i%p1%d;%p2%dH";
  caps.clear_screen = "\x1b[H\x1b[2J";
  caps.exit_attributes = "\x1b(B\x1b[m";
  caps.bold = "\x1b[1m";
  caps.blink = "\x1b[5m";
  caps.set_foreground = "\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m";
  caps.set_background = "\x1b[%?%p1%{8}%<%t4%p1%d%e%p1%{16}%<%t10%p1%{8}%-%d%e48;5;%p1%d%;m";
  caps.colours = 16;
  caps.cursor_invisible = "\x1b[?25l";
  caps.cursor_normal = "\x1b[?12l\x1b[?25h";
  caps.cursor_style = "\x1b[%p1%d q";
  caps.bell.assign(1, '\a');  // not the literal "\a": a false -Wrestrict of GCC 12 at -O3
  caps.auto_margins = true;
  caps.eat_newline = true;
  caps.unicode = true;
  return caps;
}

}  // namespace vardolin::terminal
