/*
 * Checks how the environment and the terminal database become the settings for drawing. The locale
 * tests set a locale, read its character set and compare the bytes chosen for PC characters, or
 * the Unicode flag. The terminfo tests load descriptions by name and check the colour mode, the
 * reason for a refusal and the control strings. Environment variables are shared by the whole
 * process, so each test sets or clears those it depends on before loading.
 */
#include "platform/posix/terminfo.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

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
  // KOI8-R has a degree sign (0x9C) and a line (0x80) but no e acute, which falls back to "e";
  // ISO-8859-15 has both signs but no line, hence "-".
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
    // Fatal on failure, since the lookups below index up to 0xF8.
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

// The modes of the terminal types in use, read from their descriptions.
TEST(Terminfo, ColourModesOfCommonTerminals) {
  // Either variable changes the mode, as the end of this test shows, so inherited values must go
  // first.
  unsetenv("COLORTERM");
  unsetenv("NO_COLOR");
  const std::pair<const char*, ColourMode> cases[] = {
      {"xterm-256color", ColourMode::kIndexed},
      {"xterm", ColourMode::kEight},
      {"rxvt-unicode", ColourMode::kIndexed},
      {"screen", ColourMode::kEight},
      {"tmux", ColourMode::kEight},
      {"linux", ColourMode::kEight},
  };
  for (const auto& [term, mode] : cases) {
    SCOPED_TRACE(term);
    std::string cause;
    const auto entry = LoadTerminfo(term, STDOUT_FILENO, &cause);
    ASSERT_TRUE(entry) << cause;
    EXPECT_EQ(entry->capabilities.colour_mode, mode);
  }
  setenv("COLORTERM", "truecolor", 1);
  std::string cause;
  EXPECT_EQ(LoadTerminfo("xterm-256color", STDOUT_FILENO, &cause)->capabilities.colour_mode,
            ColourMode::kDirect);
  // COLORTERM is still set here, yet this type stays indexed: the variable does not lift every
  // terminal to direct colour.
  EXPECT_EQ(LoadTerminfo("screen-256color", STDOUT_FILENO, &cause)->capabilities.colour_mode,
            ColourMode::kIndexed);
  // COLORTERM stays set as well, to show that NO_COLOR wins over it.
  setenv("NO_COLOR", "1", 1);
  EXPECT_EQ(LoadTerminfo("xterm-256color", STDOUT_FILENO, &cause)->capabilities.colour_mode,
            ColourMode::kNone);
  unsetenv("COLORTERM");
  unsetenv("NO_COLOR");
}

TEST(Terminfo, TerminalsThatCannotCarryTheScreen) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "TERM is not set"},
      {"dumb", "cannot place the cursor"},
      {"no-such-terminal-type", "is not in the terminal database"},
  };
  for (const auto& [term, reason] : cases) {
    SCOPED_TRACE(term);
    std::string cause;
    EXPECT_FALSE(LoadTerminfo(term, STDOUT_FILENO, &cause));
    EXPECT_NE(cause.find(reason), std::string::npos) << cause;
  }
  std::string cause;
  // getenv gives null for an unset TERM, so null must be refused like the empty name.
  EXPECT_FALSE(LoadTerminfo(nullptr, STDOUT_FILENO, &cause));
}

TEST(Terminfo, PaddingIsDropped) {
  std::string cause;
  auto vt100 = LoadTerminfo("vt100", STDOUT_FILENO, &cause);
  ASSERT_TRUE(vt100) << cause;
  EXPECT_EQ(vt100->capabilities.clear_screen, "\x1b[H\x1b[J");
  // Format takes positions counted from 0 and the description's own %i adds one to each, so 4, 9
  // becomes 5;10.
  EXPECT_EQ(Format(vt100->capabilities.cursor_address, 4, 9), "\x1b[5;10H");
}

}  // namespace
}  // namespace vardolin::terminal
