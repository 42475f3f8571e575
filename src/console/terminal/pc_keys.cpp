#include "console/terminal/pc_keys.hpp"

#include <string_view>

#include "console/terminal/cp437.hpp"

namespace vardolin::terminal {

// The code page 437 byte a typed character stands for. The glyphs of bytes
// 1-31 (§ is 21, ¶ 20, ♪ 13) would arrive as control keys (erase line,
// KeyLine, Enter), so typing or pasting them is dropped instead.
std::optional<std::uint8_t> TypedCharacter(char32_t code_point) {
  auto cell = UnicodeToCp437(code_point);
  if (cell && *cell < 32) return std::nullopt;
  return cell;
}

// Alt with a typed byte, by its place on the PC keyboard.
std::optional<KeyReport> AltByte(std::uint8_t byte) {
  static constexpr std::string_view kRows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  static constexpr std::uint8_t kRowStart[] = {scan::kAltQ, scan::kAltA, scan::kAltZ};
  switch (byte) {
    case 8:
    case 127:
      return KeyReport{0, scan::kAltBackspace};
    case 9:
      return KeyReport{0, scan::kAltTab};
    case 10:
    case 13:
      return KeyReport{0, scan::kAltEnter};
    case 27:
      return KeyReport{0, scan::kAltEscape};
    case ' ':
      return KeyReport{' ', 0};  // the PC types a blank for Alt-Space
    default:
      break;
  }
  if (byte >= 1 && byte <= 26) byte = static_cast<std::uint8_t>('a' + byte - 1);  // Ctrl-Alt
  if (byte >= 'A' && byte <= 'Z') byte = static_cast<std::uint8_t>(byte - 'A' + 'a');
  for (std::size_t row = 0; row < 3; ++row) {
    const std::size_t at = kRows[row].find(static_cast<char>(byte));
    if (at != std::string_view::npos) {
      return KeyReport{0, static_cast<std::uint8_t>(kRowStart[row] + at)};
    }
  }
  // The digit row, plain and shifted (US layout), ends with - and =.
  static constexpr std::string_view kDigits = "1234567890-=";
  static constexpr std::string_view kShifted = "!@#$%^&*()_+";
  for (std::string_view row : {kDigits, kShifted}) {
    const std::size_t at = row.find(static_cast<char>(byte));
    if (at != std::string_view::npos)
      return KeyReport{0, static_cast<std::uint8_t>(scan::kAlt1 + at)};
  }
  struct Punctuation {
    unsigned char plain, shifted;
    std::uint8_t scan;
  };
  static constexpr Punctuation kPunctuation[] = {
      {'[', '{', scan::kAltLeftBracket}, {']', '}', scan::kAltRightBracket},
      {';', ':', scan::kAltSemicolon},   {'\'', '"', scan::kAltQuote},
      {'`', '~', scan::kAltBackquote},   {'\\', '|', scan::kAltBackslash},
      {',', '<', scan::kAltComma},       {'.', '>', scan::kAltPeriod},
      {'/', '?', scan::kAltSlash},
  };
  for (const Punctuation& p : kPunctuation) {
    if (byte == p.plain || byte == p.shifted) return KeyReport{0, p.scan};
  }
  return std::nullopt;
}

}  // namespace vardolin::terminal
