#include "console/terminal/capabilities.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/posix/terminfo.hpp"

namespace vardolin::terminal {
namespace {

TEST(ExpandParameters, Language) {
  struct Case {
    const char* capability;
    int p1, p2;
    const char* expected;
  };
  const Case cases[] = {
      {"\x1b[%i%p1%d;%p2%dH", 4, 9, "\x1b[5;10H"},
      {"%p1%02d|%p1%3d|%p1%:-3d|%p1%x|%p1%X|%p1%o", 10, 0, "10| 10|10 |a|A|12"},
      {"%p1%c%p2%c", 'A', 0, "A\x80"},
      {"%p1%{32}%+%c", 1, 0, "!"},
      {"%'a'%p1%+%c%%", 2, 0, "c%"},
      // An else-if chain: each branch once.
      {"%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;", 3, 0, "33"},
      {"%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;", 12, 0, "94"},
      {"%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;", 200, 0, "38;5;200"},
      // Nested conditionals are skipped whole.
      {"%?%p1%t%?%p2%ta%eb%;%ec%;d", 0, 1, "cd"},
      {"%?%p1%t%?%p2%ta%eb%;%ec%;d", 1, 0, "bd"},
      {"%p1%Pa%p2%Pb%gb%ga%-%d", 3, 10, "7"},
      {"%p1%p2%>%d%p1%p2%=%d%p1%!%d%p1%p2%A%d%{0}%p2%O%d", 0, 2, "00101"},
      {"%p1%{7}%&%d %p1%{3}%|%d %p1%{5}%^%d %p1%~%d", 12, 0, "4 15 9 -13"},
      {"%p1%{3}%/%d %p1%{3}%m%d %p1%p2%*%d", 10, 4, "3 1 40"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.capability);
    EXPECT_EQ(ExpandParameters(c.capability, c.p1, c.p2), c.expected);
    EXPECT_EQ(Format(c.capability, c.p1, c.p2), c.expected) << "ncurses reads it otherwise";
  }
}

// Every terminal description on this system (ncurses-term's 2,400 too), expanded by tiparm and by
// the built-in expander, for every parameter the renderer passes.
TEST(ExpandParameters, AgreesWithTerminfoOnEveryInstalledTerminal) {
  std::set<std::string> names;
  for (const char* root : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"}) {
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root, error)) {
      if (entry.is_regular_file() && entry.path().parent_path() != root) {
        names.insert(entry.path().filename().string());
      }
    }
  }
  ASSERT_TRUE(names.count("xterm-256color") && names.count("linux") && names.count("vt100"));
  int compared = 0;
  for (const std::string& name : names) {
    std::string cause;
    const auto entry = LoadTerminfo(name.c_str(), STDOUT_FILENO, &cause);
    if (!entry) continue;
    const Capabilities& caps = entry->capabilities;
    SCOPED_TRACE(name);
    for (int row = 0; row < 25; ++row) {
      for (int column = 0; column < 80; column += 7) {
        ASSERT_EQ(ExpandParameters(caps.cursor_address, row, column),
                  Format(caps.cursor_address, row, column));
      }
    }
    for (const std::string* colour : {&caps.set_foreground, &caps.set_background,
                                      &caps.set_pc_foreground, &caps.set_pc_background}) {
      // Only the colours the entry has: some entries (beterm, the Data General
      // ones) compute garbage for numbers past their range, and never get them.
      for (int n = 0; n < std::min(256, caps.colours); ++n) {
        ASSERT_EQ(ExpandParameters(*colour, n), Format(*colour, n));
      }
    }
    for (int style = 0; style <= 6; ++style) {
      ASSERT_EQ(ExpandParameters(caps.cursor_style, style), Format(caps.cursor_style, style));
    }
    ++compared;
  }
  EXPECT_GE(compared, 10);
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
  EXPECT_EQ(got.expand, &ExpandParameters);
}

}  // namespace
}  // namespace vardolin::terminal
