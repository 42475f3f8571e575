// Code page 437 as the terminal shows it: the Unicode glyph of every byte, and
// the way back from what is on the emulated screen to the program's bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vardolin::e2e {

// The glyph a cell holding this byte shows (bytes 0 and 32 are both blank).
char32_t Cp437Glyph(std::uint8_t byte);

// The byte whose glyph this is. Code points below 0x80 are taken as
// themselves, so control bytes such as CR LF pass through unchanged.
std::optional<std::uint8_t> Cp437Byte(char32_t glyph);

std::u32string DecodeUtf8(std::string_view utf8);
std::string EncodeUtf8(std::u32string_view text);

// UTF-8 text (as tables write it, "°C") to the program's bytes ("\xF8" "C");
// throws std::invalid_argument for a character code page 437 lacks.
std::string ToCp437(std::string_view utf8);

// Bytes for a failure message: printable ASCII as is, the rest escaped.
std::string Escaped(std::string_view bytes);

}  // namespace vardolin::e2e
