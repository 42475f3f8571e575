// The renderer on real terminal descriptions, read back through libvterm.
#include <gtest/gtest.h>

#include <optional>
#include <random>

#include "console/terminal/cp437.hpp"
#include "console/terminal/renderer.hpp"
#include "platform/posix/terminfo_fixture.hpp"
#include "support/vterm_probe.hpp"

namespace vardolin::terminal {
namespace {

using screen::CursorShape;
using screen::TextScreen;
using testing::VtermProbe;

// PC colour -> the ANSI colour a 16-colour terminal shows it with.
constexpr int kAnsiOf[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

// Every cell of the model against the emulator: glyph, colours, blink.
void ExpectShows(const VtermProbe& vt, const TextScreen& screen) {
  for (int row = 1; row <= screen.Height(); ++row) {
    for (int column = 1; column <= screen.Width(); ++column) {
      const screen::Cell cell = screen.At(row, column);
      const char32_t glyph = cell.character == 0 ? U' ' : Cp437ToUnicode(cell.character);
      if (vt.Glyph(row, column) != glyph ||
          vt.Foreground(row, column) != kAnsiOf[cell.attribute & 15] ||
          vt.Background(row, column) != kAnsiOf[(cell.attribute >> 4) & 7] ||
          vt.Blink(row, column) != ((cell.attribute & 0x80) != 0)) {
        ADD_FAILURE() << "cell (" << row << ", " << column << "): byte " << int{cell.character}
                      << " attribute " << int{cell.attribute} << "; terminal shows U+" << std::hex
                      << static_cast<std::uint32_t>(vt.Glyph(row, column)) << std::dec << " fg "
                      << vt.Foreground(row, column) << " bg " << vt.Background(row, column)
                      << " blink " << vt.Blink(row, column);
        return;
      }
    }
  }
}

class RendererTest : public ::testing::Test {
 protected:
  RendererTest() : renderer_(Terminal("xterm-256color")) {
    renderer_.Resize(80, 25);
    renderer_.Baseline(screen_);
  }
  std::string Frame() {
    std::string bytes = renderer_.Frame(screen_);
    vt_.Push(bytes);
    return bytes;
  }

  TextScreen screen_{80, 25};
  Renderer renderer_;
  VtermProbe vt_;
};

TEST_F(RendererTest, TheFirstFrameDrawsInFullThenOnlyChanges) {
  vt_.Push("shell text");
  // The first clear of the program changes nothing in the model (it starts
  // blank), but the terminal still shows what was there before.
  screen_.ClearScreen();
  ASSERT_TRUE(renderer_.Stale(screen_));
  Frame();
  ExpectShows(vt_, screen_);
  EXPECT_FALSE(renderer_.Stale(screen_));
  EXPECT_EQ(Frame(), "");
}

TEST_F(RendererTest, CellsColoursBlinkAndGlyphs) {
  screen_.ClearScreen();
  screen_.MoveCursor(1, 15);
  for (int colour = 0; colour < 16; ++colour) {
    screen_.SetForeground(colour);
    screen_.WriteText("#");
  }
  screen_.SetForeground(28);  // blinking light red
  screen_.MoveCursor(3, 10);
  screen_.WriteText("Blink");
  screen_.SetForeground(7);
  screen_.MoveCursor(5, 1);
  for (int byte : {1, 8, 24, 127, 0xF8, 0xB3, 0xDB, 0xE0, 0xFF, 0, int{'x'}}) {
    screen_.WriteChar(static_cast<std::uint8_t>(byte));
  }
  Frame();
  ExpectShows(vt_, screen_);
  EXPECT_EQ(vt_.Foreground(1, 15 + 1), 4);    // PC blue is ANSI 4
  EXPECT_EQ(vt_.Foreground(1, 15 + 4), 1);    // PC red is ANSI 1
  EXPECT_EQ(vt_.Foreground(1, 15 + 14), 11);  // yellow
  EXPECT_TRUE(vt_.Blink(3, 10));
  EXPECT_EQ(vt_.Foreground(3, 10), 9);
  EXPECT_FALSE(vt_.Blink(3, 15));
  EXPECT_EQ(vt_.Text(5, 1, 11), "\u263A\u25D8\u2191\u2302\u00B0\u2502\u2588\u03B1\u00A0 x");
  EXPECT_EQ(vt_.Background(10, 40), 0);  // black, not the terminal's default
  EXPECT_FALSE(vt_.CursorVisible());
}

TEST_F(RendererTest, OnlyWhatChangedIsSent) {
  screen_.ClearScreen();
  screen_.MoveCursor(2, 10);
  screen_.WriteText("Main Menu");
  const std::string first = Frame();
  EXPECT_GT(first.size(), 2000u);

  // The menu's rewriting of identical content, colour change included.
  screen_.SetForeground(14);
  screen_.SetForeground(7);
  screen_.MoveCursor(2, 10);
  screen_.WriteText("Main Menu");
  EXPECT_FALSE(renderer_.Stale(screen_));
  EXPECT_EQ(Frame(), "");

  screen_.MoveCursor(25, 80);
  screen_.SetForeground(12);
  screen_.WriteText("!");
  const std::string one = Frame();
  EXPECT_LT(one.size(), 24u) << one;
  ExpectShows(vt_, screen_);

  // The attribute is not sent again for a neighbour of the same colour.
  screen_.MoveCursor(25, 79);
  screen_.WriteText("?");
  const std::string two = Frame();
  EXPECT_EQ(two.find("\x1b[9"), std::string::npos) << two;
  ExpectShows(vt_, screen_);
}

TEST_F(RendererTest, CursorVisibilityPlaceAndShape) {
  screen_.ClearScreen();
  Frame();
  EXPECT_FALSE(vt_.CursorVisible());

  screen_.MoveCursor(3, 15);
  screen_.ShowCursor(CursorShape::kNormal);
  Frame();
  EXPECT_TRUE(vt_.CursorVisible());
  EXPECT_EQ(vt_.Cursor(), std::make_pair(3, 15));
  EXPECT_EQ(vt_.CursorShape(), VTERM_PROP_CURSORSHAPE_UNDERLINE);

  screen_.ShowCursor(CursorShape::kInsert);
  Frame();
  EXPECT_EQ(vt_.CursorShape(), VTERM_PROP_CURSORSHAPE_BLOCK);

  // A full row: the cursor is drawn in the last column.
  screen_.MoveCursor(10, 80);
  screen_.WriteText("x");
  ASSERT_EQ(screen_.CursorPosition().column, 81);
  Frame();
  EXPECT_EQ(vt_.Cursor(), std::make_pair(10, 80));

  screen_.HideCursor();
  Frame();
  EXPECT_FALSE(vt_.CursorVisible());
  // Moving a hidden cursor draws nothing.
  screen_.MoveCursor(20, 20);
  EXPECT_EQ(Frame(), "");
}

TEST_F(RendererTest, BellForNewBeepsOnly) {
  screen_.ClearScreen();
  Frame();
  EXPECT_EQ(vt_.Bells(), 0);
  screen_.Beep();
  Frame();
  EXPECT_EQ(vt_.Bells(), 1);
  EXPECT_EQ(Frame(), "");
  screen_.WriteChar(7);
  screen_.WriteChar(7);
  Frame();
  EXPECT_EQ(vt_.Bells(), 2);  // one per frame with new beeps
}

TEST_F(RendererTest, SmallTerminalShowsANoticeThenTheFullScreenAgain) {
  screen_.ClearScreen();
  screen_.WriteText("Menu");
  Frame();

  renderer_.Resize(40, 10);
  vt_.Resize(10, 40);
  ASSERT_TRUE(renderer_.Stale(screen_));
  Frame();
  std::string shown;
  for (int row = 1; row <= 10; ++row) shown += vt_.Text(row, 1, 40) + "\n";
  EXPECT_NE(shown.find("Please enlarge the terminal to 80 x 24"), std::string::npos) << shown;
  EXPECT_NE(shown.find("(now 40 x 10)"), std::string::npos) << shown;
  EXPECT_NE(shown.find("window larger"), std::string::npos) << shown;
  EXPECT_NE(shown.find("9 at the menu"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("Menu"), std::string::npos);

  // Changes meanwhile draw nothing (beeps still ring).
  screen_.WriteText(" more");
  screen_.Beep();
  EXPECT_EQ(Frame(), "\a");
  EXPECT_EQ(Frame(), "");

  renderer_.Resize(80, 25);
  vt_.Resize(25, 80);
  Frame();
  ExpectShows(vt_, screen_);
  EXPECT_EQ(vt_.Text(1, 1, 9), "Menu more");
}

// One row short, the terminal shows row 25 in place of a blank row 24, and
// rows 2 to 25 when both are in use. A blank on a colour, or the cursor,
// puts a row in use; at the hand-back the cursor counts even when hidden.
TEST(Renderer, OneRowShortFoldsTheBottomRows) {
  Renderer renderer(Terminal("xterm-256color"));
  TextScreen screen;
  renderer.Resize(80, 24);
  renderer.Baseline(screen);
  VtermProbe vt(24, 80);
  // A fresh screen with these rows, then a frame.
  auto show = [&](const std::vector<std::pair<int, const char*>>& rows) {
    screen.ClearScreen();
    for (const auto& [row, text] : rows) {
      screen.MoveCursor(row, 1);
      screen.WriteText(text);
    }
    vt.Push(renderer.Frame(screen));
  };
  show({{1, "top"}, {25, "bottom"}});
  EXPECT_EQ(vt.Text(1, 1, 3), "top");
  EXPECT_EQ(vt.Text(24, 1, 6), "bottom");

  show({{1, "top"}, {24, "next"}, {25, "bottom"}});
  EXPECT_EQ(vt.Text(1, 1, 3), "   ");  // row 2
  EXPECT_EQ(vt.Text(23, 1, 4), "next");
  EXPECT_EQ(vt.Text(24, 1, 6), "bottom");

  show({{1, "top"}, {24, "next"}});
  EXPECT_EQ(vt.Text(1, 1, 3), "top");
  EXPECT_EQ(vt.Text(24, 1, 4), "next");

  // A blank on blue in row 25 is in use: the view moves down.
  screen.SetCell(25, 1, {' ', 0x17});
  vt.Push(renderer.Frame(screen));
  EXPECT_EQ(vt.Text(23, 1, 4), "next");
  EXPECT_EQ(vt.Background(24, 1), 4);

  // Row 24 blank again, the hidden cursor left on it: row 25 on the last
  // row; at the hand-back the cursor's row is in use too, and is shown
  // (the shell goes on there).
  show({{1, "top"}, {25, "bottom"}});
  screen.MoveCursor(24, 3);
  vt.Push(renderer.Frame(screen));
  EXPECT_EQ(vt.Text(1, 1, 3), "top");
  EXPECT_EQ(vt.Text(24, 1, 6), "bottom");
  vt.Push(renderer.HandBack(screen));
  EXPECT_EQ(vt.Text(1, 1, 3), "   ");
  EXPECT_EQ(vt.Text(24, 1, 6), "bottom");
  EXPECT_EQ(vt.Cursor(), std::make_pair(23, 3));
}

TEST(Renderer, NoticeOnAVeryNarrowTerminalBreaksBetweenWords) {
  Renderer renderer(Terminal("xterm-256color"));
  TextScreen screen;
  renderer.Resize(20, 8);
  renderer.Baseline(screen);
  screen.ClearScreen();
  VtermProbe vt(8, 20);
  vt.Push(renderer.Frame(screen));
  std::string shown;
  for (int row = 1; row <= 8; ++row) shown += vt.Text(row, 1, 20) + "|";
  EXPECT_NE(shown.find("Please enlarge the"), std::string::npos) << shown;
  EXPECT_NE(shown.find("(now 20 x 8)"), std::string::npos) << shown;
}

TEST_F(RendererTest, LargerTerminalDrawsFromTheTopLeftCorner) {
  renderer_.Resize(100, 30);
  VtermProbe vt(30, 100);
  vt.Push("old shell contents");
  screen_.ClearScreen();
  screen_.MoveCursor(25, 1);
  screen_.WriteText("bottom");
  vt.Push(renderer_.Frame(screen_));
  ExpectShows(vt, screen_);
  EXPECT_EQ(vt.Text(25, 1, 6), "bottom");
  EXPECT_EQ(vt.Text(26, 1, 100), std::string(100, ' '));
  EXPECT_EQ(vt.Background(26, 1), -1);
  EXPECT_EQ(vt.Text(1, 81, 100), std::string(20, ' '));
}

TEST_F(RendererTest, HandBackLeavesTheScreenAndShowsTheCursorPlainly) {
  screen_.ClearScreen();
  screen_.SetForeground(30);
  screen_.MoveCursor(12, 5);
  screen_.WriteText("Bye");
  screen_.ShowCursor(CursorShape::kInsert);
  Frame();
  screen_.HideCursor();
  screen_.MoveCursor(24, 1);
  const std::string last = renderer_.HandBack(screen_);
  vt_.Push(last);
  EXPECT_EQ(last.find("\x1b[2J"), std::string::npos);
  EXPECT_TRUE(vt_.CursorVisible());
  EXPECT_EQ(vt_.Cursor(), std::make_pair(24, 1));
  // The terminal's own default (CSI 0 SP q), not a forced steady block.
  EXPECT_NE(last.find("\x1b[0 q"), std::string::npos);
  EXPECT_EQ(last.find("\x1b[2 q"), std::string::npos);
  EXPECT_EQ(vt_.Text(12, 5, 7), "Bye");
  // What the shell prints next has plain attributes.
  vt_.Push("$");
  EXPECT_EQ(vt_.Foreground(24, 1), -1);
  EXPECT_EQ(vt_.Background(24, 1), -1);
  EXPECT_FALSE(vt_.Blink(24, 1));
}

// The shape sequences each terminal gets while the editor shows the cursor,
// and what the end sends back: the user's style when the terminal told it.
TEST(Renderer, CursorShapesAndTheirRestorePerTerminal) {
  struct Case {
    const char* term;
    std::optional<int> user_style;
    const char* normal;   // sent for the normal shape
    const char* insert;   // then for the insert shape
    const char* restore;  // at the end, after cnorm
  };
  const Case cases[] = {
      {"xterm-256color", std::nullopt, "\x1b[3 q", "\x1b[1 q", "\x1b[0 q"},
      {"xterm-256color", 6, "\x1b[3 q", "\x1b[1 q", "\x1b[6 q"},
      {"xterm", 4, "\x1b[3 q", "\x1b[1 q", "\x1b[4 q"},
      {"tmux", std::nullopt, "\x1b[3 q", "\x1b[1 q", "\x1b[0 q"},
      {"rxvt-unicode", std::nullopt, "\x1b[3 q", "\x1b[1 q", "\x1b[0 q"},
      {"linux", std::nullopt, "\x1b[?2c", "\x1b[?4c", "\x1b[?0c"},  // cnorm
      {"screen", std::nullopt, "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    Renderer renderer(Terminal(c.term));
    TextScreen screen;
    renderer.Resize(80, 25);
    renderer.Baseline(screen);
    if (c.user_style) renderer.SetUserCursorStyle(*c.user_style);
    screen.ClearScreen();
    renderer.Frame(screen);
    screen.ShowCursor(CursorShape::kNormal);
    const std::string normal = renderer.Frame(screen);
    screen.ShowCursor(CursorShape::kInsert);
    const std::string insert = renderer.Frame(screen);
    const std::string last = renderer.HandBack(screen);
    EXPECT_TRUE(normal.ends_with(c.normal)) << ::testing::PrintToString(normal);
    EXPECT_EQ(insert, c.insert);
    if (*c.normal == '\0') {
      for (const std::string* bytes : {&normal, &insert, &last}) {
        EXPECT_EQ(bytes->find(" q"), std::string::npos);
      }
    }
    EXPECT_TRUE(last.ends_with(c.restore)) << ::testing::PrintToString(last);
    EXPECT_EQ(last.find("\x1b[2 q"), std::string::npos);
  }
}

TEST_F(RendererTest, HandBackBeforeAnyDrawingTouchesNothing) {
  vt_.Push("\x1b[5;7Hprompt");
  const std::string last = renderer_.HandBack(screen_);
  vt_.Push(last);
  EXPECT_EQ(vt_.Cursor(), std::make_pair(5, 13));
  EXPECT_EQ(vt_.Text(5, 7, 12), "prompt");
}

TEST(Renderer, EightColoursShowBrightAsBold) {
  Renderer renderer(Terminal("xterm", ColourMode::kEight));
  TextScreen screen;
  renderer.Resize(80, 25);
  renderer.Baseline(screen);
  screen.ClearScreen();
  screen.SetForeground(14);
  screen.WriteText("Y");
  screen.SetForeground(6);
  screen.WriteText("b");
  screen.SetForeground(9);
  screen.WriteText("L");
  VtermProbe vt;
  vt.Push(renderer.Frame(screen));
  EXPECT_EQ(vt.Foreground(1, 1), 3);
  EXPECT_TRUE(vt.Bold(1, 1));
  EXPECT_EQ(vt.Foreground(1, 2), 3);
  EXPECT_FALSE(vt.Bold(1, 2));
  EXPECT_EQ(vt.Foreground(1, 3), 4);
  EXPECT_TRUE(vt.Bold(1, 3));
}

TEST(Renderer, AsciiStandInsWithoutUnicode) {
  Capabilities caps = Terminal("xterm-256color");
  caps.unicode = false;
  Renderer renderer(caps);
  TextScreen screen;
  renderer.Resize(80, 25);
  renderer.Baseline(screen);
  screen.ClearScreen();
  for (int byte : {1, 0xF8, 0xB3, 0xC4, int{'A'}})
    screen.WriteChar(static_cast<std::uint8_t>(byte));
  const std::string bytes = renderer.Frame(screen);
  for (unsigned char c : bytes) EXPECT_LT(c, 0x80);
  VtermProbe vt;
  vt.Push(bytes);
  EXPECT_EQ(vt.Text(1, 1, 5), "oo|-A");
}

TEST(Renderer, TerminalThatScrollsAtTheCornerKeepsOffIt) {
  Capabilities caps = Terminal("xterm-256color");
  caps.eat_newline = false;  // like a terminal that wraps at once
  Renderer renderer(caps);
  TextScreen screen;
  renderer.Resize(80, 25);
  renderer.Baseline(screen);
  screen.ClearScreen();
  screen.MoveCursor(1, 1);
  screen.WriteText("top");
  screen.MoveCursor(25, 79);
  screen.WriteText("ab");
  VtermProbe vt;
  vt.Push(renderer.Frame(screen));
  EXPECT_EQ(vt.Text(1, 1, 3), "top");  // nothing scrolled
  EXPECT_EQ(vt.Text(25, 79, 80), "a ");
}

// Random changes to the model, frames at random moments: the terminal always
// shows exactly the model.
TEST_F(RendererTest, DiffFramesKeepTheTerminalEqualToTheModel) {
  std::mt19937 random(2501);
  screen_.ClearScreen();
  Frame();
  for (int step = 0; step < 400; ++step) {
    switch (random() % 6) {
      case 0:
        screen_.SetForeground(static_cast<int>(random() % 32));
        break;
      case 1:
        screen_.MoveCursor(static_cast<int>(1 + random() % 25),
                           static_cast<int>(1 + random() % 80));
        break;
      case 2: {
        std::string text;
        for (auto n = random() % 30; n > 0; --n) text.push_back(static_cast<char>(random() % 256));
        screen_.WriteText(text);
        break;
      }
      case 3:
        screen_.LineEnd();
        break;
      case 4:
        if (random() % 10 == 0) screen_.ClearScreen();
        break;
      default:
        if (random() % 2 == 0) {
          screen_.ShowCursor(random() % 2 == 0 ? CursorShape::kNormal : CursorShape::kInsert);
        } else {
          screen_.HideCursor();
        }
        break;
    }
    if (random() % 3 == 0) {
      Frame();
      ExpectShows(vt_, screen_);
      if (screen_.CursorVisible()) {
        const auto cursor = screen_.CursorPosition();
        ASSERT_EQ(vt_.Cursor(), std::make_pair(cursor.row, std::min(cursor.column, 80)));
      }
      ASSERT_EQ(vt_.CursorVisible(), screen_.CursorVisible());
      if (HasFailure()) return;
    }
  }
}

// Every PC colour on black in each colour mode, read back by what the
// emulator shows: the form it came in, the PC colour, bold.
TEST(Renderer, ColourModes) {
  using support::ColourForm;
  struct Case {
    ColourMode mode;
    ColourForm form;        // of foregrounds and of the black background
    bool exact;             // the PC colour is shown (else its dark half)
    bool bright_bold;       // bright colours are drawn bold
    bool background_black;  // the background is explicit
  };
  const Case cases[] = {
      {ColourMode::kDirect, ColourForm::kRgb, true, false, true},
      {ColourMode::kIndexed, ColourForm::kIndexed, true, false, true},
      {ColourMode::kSixteen, ColourForm::kAnsi, true, false, true},
      {ColourMode::kEight, ColourForm::kAnsi, false, true, true},
      {ColourMode::kNone, ColourForm::kDefault, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    Renderer renderer(Terminal("xterm-256color", c.mode));
    TextScreen screen;
    renderer.Resize(80, 25);
    renderer.Baseline(screen);
    screen.ClearScreen();
    for (int colour = 0; colour < 16; ++colour) {
      screen.SetForeground(colour);
      screen.WriteText("#");
    }
    VtermProbe vt;
    vt.Push(renderer.Frame(screen));
    for (int colour = 0; colour < 16; ++colour) {
      SCOPED_TRACE(colour);
      const auto fg = vt.SeenForeground(1, 1 + colour);
      EXPECT_EQ(fg.form, c.form);
      if (c.form != ColourForm::kDefault) {
        EXPECT_EQ(fg.pc, c.exact ? colour : colour & 7);
      }
      EXPECT_EQ(vt.Bold(1, 1 + colour), c.bright_bold && colour >= 8);
    }
    const auto bg = vt.SeenBackground(10, 40);
    EXPECT_EQ(bg.form, c.background_black ? c.form : ColourForm::kDefault);
    if (c.background_black) {
      EXPECT_EQ(bg.pc, 0);
    }
  }
}

// One colour run costs one colour change, whatever the mode.
TEST(Renderer, OneColourChangePerRun) {
  for (ColourMode mode : {ColourMode::kDirect, ColourMode::kIndexed, ColourMode::kSixteen}) {
    SCOPED_TRACE(static_cast<int>(mode));
    Renderer renderer(Terminal("xterm-256color", mode));
    TextScreen screen;
    renderer.Resize(80, 25);
    renderer.Baseline(screen);
    screen.ClearScreen();
    renderer.Frame(screen);
    screen.MoveCursor(3, 10);
    screen.SetForeground(14);
    screen.WriteText("Yellow");
    screen.SetForeground(7);
    screen.WriteText("grey");
    const std::string bytes = renderer.Frame(screen);
    // Select Graphic Rendition sequences: CSI, parameters, "m".
    std::size_t changes = 0;
    for (std::size_t at = bytes.find("\x1b["); at != std::string::npos;
         at = bytes.find("\x1b[", at + 1)) {
      const std::size_t end = bytes.find_first_not_of("0123456789;", at + 2);
      if (end != std::string::npos && bytes[end] == 'm') ++changes;
    }
    EXPECT_EQ(changes, 2u) << ::testing::PrintToString(bytes);
  }
}

}  // namespace
}  // namespace vardolin::terminal
