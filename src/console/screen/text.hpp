// Text operations on code page 437 byte strings; positions are 1-based.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/errors/run_error.hpp"

namespace vardolin::screen {

using Text = std::string;

namespace detail {

// A literal written in UTF-8, its degree signs made code page 437's 0xF8;
// any other byte above ASCII does not compile.
template <std::size_t Length>
struct Cp437Literal {
  char bytes[Length] = {};
  std::size_t size = 0;
  consteval Cp437Literal(const char (&utf8)[Length]) {  // NOLINT(google-explicit-constructor)
    for (std::size_t i = 0; i + 1 < Length; ++i) {
      const auto byte = static_cast<unsigned char>(utf8[i]);
      if (byte == 0xC2 && static_cast<unsigned char>(utf8[i + 1]) == 0xB0) {
        bytes[size++] = '\xF8';
        ++i;
      } else if (byte >= 0x80) {
        throw "only the degree sign is taken above ASCII";
      } else {
        bytes[size++] = utf8[i];
      }
    }
  }
};

}  // namespace detail

// "Enter °C"_cp437: the text as the screen's bytes, where "\xF8" "C" would
// have to be split so that the C is not read as part of the escape.
inline namespace literals {
template <detail::Cp437Literal kText>
consteval std::string_view operator""_cp437() {
  return {kText.bytes, kText.size};
}
}  // namespace literals

inline int TextLength(std::string_view text) { return static_cast<int>(text.size()); }
// The first n bytes; error 5 when n < 0.
Text FirstChars(std::string_view text, int n, SourcePoint where = SourcePoint::current());
// The first byte; error 5 for the empty text.
int CharCode(std::string_view text, SourcePoint where = SourcePoint::current());

}  // namespace vardolin::screen
