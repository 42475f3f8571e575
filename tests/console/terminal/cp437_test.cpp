/*
 * Checks the conversions between code page 437 bytes and Unicode, first for single characters in
 * both directions and then for whole texts, along with the ASCII substitutes for each byte.
 */
#include "console/terminal/cp437.hpp"

#include <gtest/gtest.h>

#include <set>

namespace vardolin::terminal {
namespace {

TEST(Cp437, GlyphsOfNamedBytes) {
  const std::pair<int, char32_t> cases[] = {
      {0, U' '},         {32, U' '},        {1, U'\u263A'},    {8, U'\u25D8'},    {24, U'\u2191'},
      {127, U'\u2302'},  {0xF8, U'\u00B0'}, {'A', U'A'},       {0x80, U'\u00C7'}, {0xB3, U'\u2502'},
      {0xDB, U'\u2588'}, {0xE1, U'\u00DF'}, {0xFF, U'\u00A0'},
  };
  for (const auto& [byte, glyph] : cases) {
    SCOPED_TRACE(byte);
    EXPECT_EQ(Cp437ToUnicode(static_cast<std::uint8_t>(byte)), glyph);
  }
}

// Byte 0 is left out because it shares the blank with byte 32 and so could not come back as
// itself.
TEST(Cp437, EveryByteButZeroHasItsOwnGlyphAndComesBack) {
  std::set<char32_t> seen;
  for (int byte = 1; byte < 256; ++byte) {
    SCOPED_TRACE(byte);
    const char32_t glyph = Cp437ToUnicode(static_cast<std::uint8_t>(byte));
    EXPECT_TRUE(seen.insert(glyph).second) << "glyph used twice";
    EXPECT_EQ(UnicodeToCp437(glyph), byte);
  }
}

TEST(Cp437, LookAlikesAndStrangers) {
  EXPECT_EQ(UnicodeToCp437(U'\u03B2'), 0xE1);  // beta typed for sharp s
  EXPECT_EQ(UnicodeToCp437(U'\u03BC'), 0xE6);
  EXPECT_EQ(UnicodeToCp437(U'\u65E5'), std::nullopt);
  EXPECT_EQ(UnicodeToCp437(U'\u0085'), std::nullopt);
  // Byte 9 has a glyph of its own, but a tab character is a control and does not map to it.
  EXPECT_EQ(UnicodeToCp437(U'\t'), std::nullopt);
}

TEST(Cp437, AsciiStandInsArePrintable) {
  for (int byte = 0; byte < 256; ++byte) {
    SCOPED_TRACE(byte);
    const char c = Cp437ToAscii(static_cast<std::uint8_t>(byte));
    EXPECT_GE(c, ' ');
    EXPECT_LE(c, '~');
  }
  EXPECT_EQ(Cp437ToAscii(0xF8), 'o');
  EXPECT_EQ(Cp437ToAscii(0xB3), '|');
  EXPECT_EQ(Cp437ToAscii(0xC4), '-');
  EXPECT_EQ(Cp437ToAscii(0x82), 'e');
}

TEST(Cp437, Utf8Encoding) {
  std::string out;
  // These code points take one, two, three and four bytes.
  for (char32_t cp : {U'A', U'\u00B0', U'\u263A', U'\U0001F600'}) AppendUtf8(out, cp);
  EXPECT_EQ(out, "A\xC2\xB0\xE2\x98\xBA\xF0\x9F\x98\x80");
}

TEST(Cp437, GlyphTextKeepsLineEndsAndShowsEveryOtherControl) {
  EXPECT_EQ(GlyphText("\x1b[4h\r\n"), "\u2190[4h\r\n");
  // The explicit length of 6 keeps the leading zero byte, which would otherwise end the text.
  EXPECT_EQ(GlyphText(std::string("\0\a\b\t\x7f\xf8", 6)), " \u2022\u25D8\u25CB\u2302\u00B0");
}

TEST(Cp437, Utf8ToCp437MapsWhatItHasAndMarksTheRest) {
  // A broken sequence gives one '?' however many of its bytes were present, as with the two bytes
  // E2 82. The byte that breaks it is read afresh, so the 'A' after C3 survives.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"plain", "plain"},
      {"\u00e9t\u00e9 20\u00b0", "\x82t\x82 20\xf8"},
      {"\u263a\u2302", "\x01\x7f"},
      {"\u20ac\U0001F600", "??"},  // not in the code page
      {"a\xc3", "a?"},             // cut short at the end
      {"\xc3"
       "A\xff",
       "?A?"},  // broken, then a byte that starts nothing
      {"\xe2\x82", "?"},
  };
  for (const auto& [text, bytes] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(Utf8ToCp437(text), bytes);
  }
}

}  // namespace
}  // namespace vardolin::terminal
