#include "platform/posix/terminfo.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace vardolin::terminal {
namespace {

// The locale's character set as LC_ALL names it; the 8-bit ones come from
// the test build's own locales.
LocaleCharset CharsetOf(const char* locale) {
  setenv("LOCPATH", TEST_LOCALES, 1);
  setenv("LC_ALL", locale, 1);
  LocaleCharset charset = ReadLocaleCharset();
  unsetenv("LC_ALL");
  unsetenv("LOCPATH");
  return charset;
}

TEST(LocaleCharset, GlyphsThroughTheCLibrary) {
  struct Case {
    const char* locale;
    std::string degree;   // 0xF8
    std::string e_acute;  // 0x82
    std::string line;     // 0xC4, a box-drawing line
    std::string smiley;   // 0x01
  };
  const Case cases[] = {
      {"C.ISO-8859-15", "\xB0", "\xE9", "-", "o"},
      {"C.KOI8-R", "\x9C", "e", "\x80", "o"},
      {"C", "o", "e", "-", "o"},
      {"POSIX", "o", "e", "-", "o"},
      // Not installed and not UTF-8 by its name: stand-ins.
      {"xx_XX.ISO-8859-1", "o", "e", "-", "o"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    const LocaleCharset charset = CharsetOf(c.locale);
    EXPECT_FALSE(charset.unicode);
    if (charset.glyphs.empty()) {
      // Stand-ins are the renderer's default.
      EXPECT_EQ(c.degree, "o");
      continue;
    }
    ASSERT_EQ(charset.glyphs.size(), 256u);
    EXPECT_EQ(charset.glyphs[0xF8], c.degree);
    EXPECT_EQ(charset.glyphs[0x82], c.e_acute);
    EXPECT_EQ(charset.glyphs[0xC4], c.line);
    EXPECT_EQ(charset.glyphs[0x01], c.smiley);
    EXPECT_EQ(charset.glyphs['A'], "A");
    EXPECT_EQ(charset.glyphs[0], " ");
  }
}

TEST(LocaleCharset, Utf8Locales) {
  for (const char* locale : {"C.UTF-8", "C.utf8", "xx_XX.UTF-8"}) {
    SCOPED_TRACE(locale);
    const LocaleCharset charset = CharsetOf(locale);
    EXPECT_TRUE(charset.unicode);
    EXPECT_TRUE(charset.glyphs.empty());
  }
}

}  // namespace
}  // namespace vardolin::terminal
