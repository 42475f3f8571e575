// Code page 437, the character set of the cells, to and from Unicode.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vardolin::terminal {

// The glyph of a cell byte. Bytes 0 and 32 are blank (U+0020); 1-31 and 127
// are the graphic symbols (1 is U+263A, 127 is U+2302); 0xF8 is U+00B0.
char32_t Cp437ToUnicode(std::uint8_t byte);

// The cell byte showing this code point, if code page 437 has it. Besides the
// canonical glyphs a few look-alikes are accepted (Greek beta for 0xE1, the
// ohm sign for 0xEA, ...), so what a user types finds its byte.
std::optional<std::uint8_t> UnicodeToCp437(char32_t code_point);

// A printable ASCII stand-in for terminals that cannot show Unicode.
char Cp437ToAscii(std::uint8_t byte);

void AppendUtf8(std::string& out, char32_t code_point);

// Bytes as UTF-8 text of their glyphs, for a terminal that is to show them
// as a PC's console does: CR and LF stay line controls, no other byte reaches
// the terminal as a control.
std::string GlyphText(std::string_view bytes);

// UTF-8 text as code page 437 bytes: '?' for a character the code page lacks
// and for an invalid sequence.
std::string Utf8ToCp437(std::string_view text);

}  // namespace vardolin::terminal
