// Prints the code points of the 256 glyphs of code page 437 (U+0020,U+263A,
// ...), the characters the page's font needs: make web keeps only those.
#include <cstdio>

#include "console/terminal/cp437.hpp"

int main() {
  for (unsigned byte = 0; byte < 256; ++byte) {
    const auto glyph = static_cast<unsigned>(vardolin::terminal::Cp437ToUnicode(byte));
    std::printf("%sU+%04X", byte == 0 ? "" : ",", glyph);
  }
  std::printf("\n");
}
