// The notice on a terminal smaller than the screen, cell by cell: its lines
// broken between words (a word that just fits stays), centred both ways, cut
// to the rows there are, and kept off the bottom-right cell of a terminal
// that would scroll there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/screen/text_screen.hpp"
#include "console/terminal/renderer.hpp"
#include "platform/posix/terminfo_fixture.hpp"
#include "support/vterm_probe.hpp"

namespace vardolin::terminal {
namespace {

Capabilities Xterm() { return Terminal("xterm-256color"); }

// The terminal's rows after the first frame on a columns x rows terminal.
std::vector<std::string> Notice(const Capabilities& caps, int columns, int rows) {
  Renderer renderer(caps);
  screen::TextScreen screen;
  renderer.Resize(columns, rows);
  renderer.Baseline(screen);
  screen.ClearScreen();
  testing::VtermProbe vt(rows, columns);
  vt.Push(renderer.Frame(screen));
  std::vector<std::string> shown;
  for (int row = 1; row <= rows; ++row) shown.push_back(vt.Text(row, 1, columns));
  return shown;
}

// `text` from `column` in a row of `width` blanks.
std::string At(int column, const std::string& text, int width = 43) {
  std::string row(static_cast<std::size_t>(width), ' ');
  row.replace(static_cast<std::size_t>(column - 1), text.size(), text);
  return row;
}

TEST(EnlargeNotice, WrappedCentredAndCut) {
  // 43 columns: the first line and the second fit exactly.
  const std::string blank(43, ' ');
  EXPECT_EQ(Notice(Xterm(), 43, 12), (std::vector<std::string>{
                                         blank,
                                         blank,
                                         At(1, "Please enlarge the terminal to 80 x 24 (now"),
                                         At(18, "43 x 12):"),
                                         At(1, "make its window larger or its font smaller,"),
                                         At(1, "and the screen comes back. Or quit unseen:"),
                                         At(3, "9 at the menu, M then 9 after a result,"),
                                         At(1, "Ctrl-C while a number is typed, any key at"),
                                         At(18, "the end."),
                                         blank,
                                         blank,
                                         blank,
                                     }));
  // Fewer rows than lines: the first lines, from the top.
  EXPECT_EQ(Notice(Xterm(), 43, 4), (std::vector<std::string>{
                                        At(1, "Please enlarge the terminal to 80 x 24 (now"),
                                        At(18, "43 x 4):"),
                                        At(1, "make its window larger or its font smaller,"),
                                        At(1, "and the screen comes back. Or quit unseen:"),
                                    }));
}

TEST(EnlargeNotice, KeepsOffTheLastCellWhereTheTerminalWouldScroll) {
  Capabilities scrolls = Xterm();
  scrolls.eat_newline = false;  // auto margins without xterm's delayed wrap
  const std::vector<std::string> shown = Notice(scrolls, 43, 3);
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0], At(1, "Please enlarge the terminal to 80 x 24 (now"));
  EXPECT_EQ(shown[2], At(1, "make its window larger or its font smaller"));  // no comma
  // xterm itself wraps late: the whole line.
  EXPECT_EQ(Notice(Xterm(), 43, 3)[2], At(1, "make its window larger or its font smaller,"));
}

}  // namespace
}  // namespace vardolin::terminal
