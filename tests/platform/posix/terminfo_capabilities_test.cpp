// The built-in xterm set against the machine's xterm description and ncurses.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "console/terminal/capabilities.hpp"
#include "platform/posix/terminfo.hpp"

namespace vardolin::terminal {
namespace {

// The built-in set's own expander gives what ncurses makes of the same
// strings, over more than the renderer passes (rows and columns up to 255,
// every palette index, the cursor styles, and a few numbers out of range).
TEST(ExpandXterm, AgreesWithNcursesOnTheBuiltInSet) {
  const Capabilities caps = BuiltinXterm();
  for (int row = -1; row < 256; ++row) {
    for (int column = -1; column < 256; column += 3) {
      ASSERT_EQ(ExpandXterm(caps.cursor_address, row, column),
                Format(caps.cursor_address, row, column));
    }
  }
  for (const std::string* colour : {&caps.set_foreground, &caps.set_background}) {
    for (int n = -9; n < 300; ++n) ASSERT_EQ(ExpandXterm(*colour, n), Format(*colour, n)) << n;
  }
  for (int style = -1; style <= 6; ++style) {
    ASSERT_EQ(ExpandXterm(caps.cursor_style, style), Format(caps.cursor_style, style));
  }
  // Strings without parameters as they are; any other parameterised string
  // gives nothing rather than its raw text.
  EXPECT_EQ(ExpandXterm(caps.clear_screen, 3, 4), caps.clear_screen);
  EXPECT_EQ(ExpandXterm("\x1b[?%p1%dc", 2), "");
}

// The built-in set is what xterm's own description says, for the fields the
// renderer uses (with 16 colours: the renderer has no use for more).
TEST(BuiltinXterm, MatchesTheXtermDescription) {
  std::string cause;
  const auto entry = LoadTerminfo("xterm-256color", STDOUT_FILENO, &cause);
  ASSERT_TRUE(entry) << cause;
  const Capabilities& want = entry->capabilities;
  const Capabilities got = BuiltinXterm();
  EXPECT_EQ(got.cursor_address, want.cursor_address);
  EXPECT_EQ(got.clear_screen, want.clear_screen);
  EXPECT_EQ(got.exit_attributes, want.exit_attributes);
  EXPECT_EQ(got.bold, want.bold);
  EXPECT_EQ(got.blink, want.blink);
  EXPECT_EQ(got.set_foreground, want.set_foreground);
  EXPECT_EQ(got.set_background, want.set_background);
  EXPECT_EQ(got.cursor_invisible, want.cursor_invisible);
  EXPECT_EQ(got.cursor_normal, want.cursor_normal);
  EXPECT_EQ(got.cursor_style, want.cursor_style);
  EXPECT_EQ(got.bell, want.bell);
  EXPECT_EQ(got.auto_margins, want.auto_margins);
  EXPECT_EQ(got.eat_newline, want.eat_newline);
  EXPECT_EQ(got.colours, 16);
  EXPECT_TRUE(got.unicode);
  EXPECT_EQ(got.expand, &ExpandXterm);
}

}  // namespace
}  // namespace vardolin::terminal
