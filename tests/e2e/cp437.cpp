/*
 * Converts text between UTF-8, code points and code page 437 bytes. Two glyph tables serve both
 * directions: byte to glyph by index, glyph to byte by linear search. ToCp437 chains the steps,
 * decoding the UTF-8 first and then looking up each code point, and throws std::invalid_argument
 * if either step fails.
 */
#include "e2e/cp437.hpp"

#include <array>
#include <cstdio>
#include <stdexcept>

namespace vardolin::e2e {
namespace {

// Glyphs of bytes 1-31 (byte 0 is blank) and of bytes 128-255, 16 a line.
constexpr std::u16string_view kLow = u" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼";
constexpr std::u16string_view kHigh =
    u"ÇüéâäàåçêëèïîìÄÅ"
    u"ÉæÆôöòûùÿÖÜ¢£¥₧ƒ"
    u"áíóúñÑªº¿⌐¬½¼¡«»"
    u"░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"
    u"└┴┬├─┼╞╟╚╔╩╦╠═╬╧"
    u"╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
    u"αßΓπΣσµτΦΘΩδ∞φε∩"
    u"≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";
// A glyph's index gives its byte, so one missing or extra glyph would shift all those after it.
// Each glyph here fits one UTF-16 unit, so size() counts glyphs.
static_assert(kLow.size() == 32 && kHigh.size() == 128);

}  // namespace

char32_t Cp437Glyph(std::uint8_t byte) {
  if (byte < 32) return kLow[byte];
  // 127 lies in the gap between the two tables.
  if (byte == 127) return U'⌂';
  if (byte < 128) return byte;
  return kHigh[byte - 128];
}

std::optional<std::uint8_t> Cp437Byte(char32_t glyph) {
  if (glyph < 0x80) return static_cast<std::uint8_t>(glyph);
  if (glyph == U'⌂') return 127;
  // Starts at 1 because entry 0 is a space, which has already been returned as 32.
  for (std::size_t i = 1; i < kLow.size(); ++i)
    if (kLow[i] == glyph) return static_cast<std::uint8_t>(i);
  // For example, ° is at index 120, giving 128 + 120 = 248 (0xF8).
  for (std::size_t i = 0; i < kHigh.size(); ++i)
    if (kHigh[i] == glyph) return static_cast<std::uint8_t>(128 + i);
  return std::nullopt;
}

std::u32string DecodeUtf8(std::string_view utf8) {
  std::u32string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const int extra = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
    // Rejects a stray continuation byte as lead, and a sequence cut off by the end of the text.
    if (extra < 0 || i + static_cast<std::size_t>(extra) >= utf8.size())
      throw std::invalid_argument("bad UTF-8 at byte " + std::to_string(i));
    // The mask keeps the lead's payload bits: for ° (C2 B0), 0xC2 & 0x1F = 2, then 2 << 6 | 0x30 =
    // 0xB0.
    char32_t c = extra == 0 ? lead : lead & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]);
      if ((next & 0xC0) != 0x80)
        throw std::invalid_argument("bad UTF-8 at byte " + std::to_string(i));
      c = (c << 6) | (next & 0x3F);
    }
    out.push_back(c);
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

std::string EncodeUtf8(std::u32string_view text) {
  std::string out;
  for (const char32_t c : text) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

std::string ToCp437(std::string_view utf8) {
  std::string out;
  for (const char32_t c : DecodeUtf8(utf8)) {
    const std::optional<std::uint8_t> byte = Cp437Byte(c);
    if (!byte) {
      char name[16];
      std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(c));
      throw std::invalid_argument(std::string("no code page 437 byte for ") + name);
    }
    out.push_back(static_cast<char>(*byte));
  }
  return out;
}

std::string Escaped(std::string_view bytes) {
  std::string out;
  for (const char ch : bytes) {
    // Unsigned, so that bytes from 0x80 up print as two hex digits without sign extension.
    const auto b = static_cast<unsigned char>(ch);
    // Doubled, so a literal backslash can't be mistaken for the start of an escape.
    if (b == '\\') {
      out += "\\\\";
    } else if (b == '\r') {
      out += "\\r";
    } else if (b == '\n') {
      out += "\\n";
    } else if (b >= 0x20 && b < 0x7F) {
      out.push_back(ch);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      out += hex;
    }
  }
  return out;
}

}  // namespace vardolin::e2e
