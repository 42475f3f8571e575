// Prints what the page takes from the program when it is put together
// (web/assemble.mjs), as JSON: the code points of the 256 glyphs of code page
// 437, which the page's font keeps, and the PC palette (0xRRGGBB by colour
// number), which themes the page's terminal before the program has loaded.
#include <cstdint>
#include <cstdio>

#include "console/screen/pc_palette.hpp"
#include "console/terminal/cp437.hpp"

int main() {
  std::printf("{\"glyphs\": \"");
  for (unsigned byte = 0; byte < 256; ++byte) {
    const auto glyph =
        static_cast<unsigned>(vardolin::terminal::Cp437ToUnicode(static_cast<std::uint8_t>(byte)));
    std::printf("%sU+%04X", byte == 0 ? "" : ",", glyph);
  }
  std::printf("\", \"palette\": [");
  for (unsigned n = 0; n < vardolin::screen::kPcPalette.size(); ++n) {
    const vardolin::screen::Rgb rgb = vardolin::screen::kPcPalette[n];
    std::printf("%s%u", n == 0 ? "" : ", ",
                unsigned{rgb.red} << 16 | unsigned{rgb.green} << 8 | rgb.blue);
  }
  std::printf("]}\n");
}
