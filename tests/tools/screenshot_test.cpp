/*
 * Tests the way from a text screen to an SVG picture and on to picture files. The ScreenToSvg
 * tests fill a TextScreen cell by cell and search the SVG for exact strings, so attribute order
 * and number format are part of what they pin down. The RunScene tests play a string of keys and
 * look at the screen as it stands when the program wants another. The last test writes the
 * pictures to a folder, damages two of them and expects CheckPictures to report just those.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "tools/screenshot_scenes.hpp"
#include "tools/svg_screen.hpp"

namespace vardolin::tools {
namespace {

using screen::TextScreen;

// The <g ...> group opened by exactly this tag, up to its </g>; empty if none.
std::string Group(const std::string& svg, const std::string& open_tag) {
  const auto start = svg.find(open_tag);
  if (start == std::string::npos) return {};
  // The first closing tag after the start ends the group, so a group nested inside would cut it
  // short.
  return svg.substr(start, svg.find("</g>", start) - start);
}

std::string FillGroup(const std::string& svg, int colour) {
  // The tag must end right after the colour, so the blinking group of the same colour, which also
  // has a class, is not matched.
  return Group(svg, "<g fill=\"" + std::string(PaletteColour(colour)) + "\">");
}

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  // The search resumes one character after a match, so overlapping matches count too: "aa" is
  // found twice in "aaa".
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Row and column are 1-based. The attribute has the text colour in bits 0-3, the background in
// bits 4-6 and blink in bit 7: 0x1F is white on blue.
void Put(TextScreen& screen, int row, int column, std::uint8_t character, std::uint8_t attribute) {
  screen.SetCell(row, column, {character, attribute});
}

TEST(ScreenToSvg, ColoursInPcOrder) {
  // The PC order differs from the terminals' (1 is blue, 4 red, 6 brown);
  // letter A + n is written in colour n.
  const char* const kVga[16] = {"#000000", "#0000AA", "#00AA00", "#00AAAA", "#AA0000", "#AA00AA",
                                "#AA5500", "#AAAAAA", "#555555", "#5555FF", "#55FF55", "#55FFFF",
                                "#FF5555", "#FF55FF", "#FFFF55", "#FFFFFF"};
  TextScreen screen;
  for (int colour = 0; colour < 16; ++colour) {
    // Letters go in columns 1, 3, ... 31 on black. Colour 0 is thus black on black, and its letter
    // must still be written.
    Put(screen, 1, 1 + 2 * colour, static_cast<std::uint8_t>('A' + colour),
        static_cast<std::uint8_t>(colour));
  }
  const std::string svg = ScreenToSvg(screen);
  for (int colour = 0; colour < 16; ++colour) {
    SCOPED_TRACE(colour);
    EXPECT_EQ(PaletteColour(colour), kVga[colour]);
    const std::string group = FillGroup(svg, colour);
    EXPECT_NE(group.find(std::string(">") + static_cast<char>('A' + colour) + "</text>"),
              std::string::npos)
        << svg;
    // Exactly one, so no other letter has landed in this colour's group.
    EXPECT_EQ(Count(group, "<text"), 1u);
  }
}

TEST(ScreenToSvg, GlyphsSitOnTheCellGrid) {
  TextScreen screen;
  Put(screen, 1, 1, 'a', 0x07);
  Put(screen, 1, 2, 'b', 0x07);
  Put(screen, 25, 80, 'z', 0x07);
  const std::string svg = ScreenToSvg(screen);
  // One run per stretch of inked cells, each glyph with its own x.
  EXPECT_NE(svg.find("<text x=\"0 12\" y=\"18\">ab</text>"), std::string::npos) << svg;
  // A cell is 12 wide and 24 high with the baseline 18 down: x = 79 * 12 = 948, y = 24 * 24 + 18 =
  // 594.
  EXPECT_NE(svg.find("<text x=\"948\" y=\"594\">z</text>"), std::string::npos) << svg;
  // The 80 x 25 cells take 960 by 600; the picture is 24 larger each way.
  EXPECT_NE(svg.find("width=\"984\" height=\"624\""), std::string::npos);
}

TEST(ScreenToSvg, CodePage437AndEscaping) {
  TextScreen screen;
  const std::string bytes = "<&>\"\xF8\x01\x18\x7F\xDB";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    Put(screen, 2, 1 + static_cast<int>(i), static_cast<std::uint8_t>(bytes[i]), 0x07);
  }
  // Blanks draw nothing: the space, byte 0 and byte 255.
  Put(screen, 3, 1, 0x00, 0x07);
  Put(screen, 3, 2, 0xFF, 0x07);
  const std::string svg = ScreenToSvg(screen, "a <title> & more");
  EXPECT_NE(svg.find(">&lt;&amp;&gt;&quot;°☺↑⌂█</text>"), std::string::npos) << svg;
  EXPECT_NE(svg.find("<title>a &lt;title&gt; &amp; more</title>"), std::string::npos);
  // The nine glyphs of row 2 share one run, and the blanks of row 3 add none.
  EXPECT_EQ(Count(svg, "<text"), 1u) << svg;
  // Holds only if the angle brackets from the cells and the title are escaped, leaving those of
  // the tags, which pair up.
  EXPECT_EQ(Count(svg, "<"), Count(svg, ">"));
}

TEST(ScreenToSvg, BlinkingCellsAnimateTheirOwnGroup) {
  TextScreen screen;
  Put(screen, 1, 1, 'S', 0x0E);  // yellow
  Put(screen, 1, 2, 'B', 0x8E);  // yellow, blinking
  const std::string svg = ScreenToSvg(screen);
  const std::string steady = FillGroup(svg, 14);
  const std::string blinking = Group(svg, "<g fill=\"#FFFF55\" class=\"blink\">");
  EXPECT_NE(steady.find(">S</text>"), std::string::npos) << svg;
  EXPECT_EQ(steady.find(">B</text>"), std::string::npos) << svg;
  EXPECT_NE(blinking.find(">B</text>"), std::string::npos) << svg;
  EXPECT_NE(blinking.find("<animate "), std::string::npos);
  // Counted over the whole picture, so the steady group has no animation.
  EXPECT_EQ(Count(svg, "<animate "), 1u);

  // The same cell without bit 7: once no cell blinks, the animation must be gone.
  Put(screen, 1, 2, 'B', 0x0E);
  EXPECT_EQ(ScreenToSvg(screen).find("animate"), std::string::npos);
}

TEST(ScreenToSvg, BackgroundRuns) {
  TextScreen screen;
  for (int column = 3; column <= 5; ++column) Put(screen, 2, column, ' ', 0x1F);
  Put(screen, 2, 6, 'x', 0xC4);  // blinking red on red: the background is 4, not 12
  const std::string svg = ScreenToSvg(screen);
  // Spaces have no ink but still show their background. Columns 3 to 5 merge into one rectangle: x
  // = 2 * 12, width = 3 * 12.
  EXPECT_NE(svg.find("<rect x=\"24\" y=\"24\" width=\"36\" height=\"24\" fill=\"#0000AA\"/>"),
            std::string::npos)
      << svg;
  EXPECT_NE(svg.find("<rect x=\"60\" y=\"24\" width=\"12\" height=\"24\" fill=\"#AA0000\"/>"),
            std::string::npos)
      << svg;
  EXPECT_EQ(Count(svg, "<rect"), 3u);  // the black canvas and the two runs
}

TEST(ScreenToSvg, CursorOnlyWhileVisibleInItsShape) {
  struct Case {
    int column;  // as the model holds it
    screen::CursorShape shape;
    std::string rect;
  };
  const Case cases[] = {
      // Scan line 7 of 8 in the colour of the character under it (cyan).
      {5, screen::CursorShape::kNormal,
       "<rect x=\"48\" y=\"69\" width=\"12\" height=\"3\" fill=\"#00AAAA\"/>"},
      // Scan lines 4 to 7.
      {5, screen::CursorShape::kInsert,
       "<rect x=\"48\" y=\"60\" width=\"12\" height=\"12\" fill=\"#00AAAA\"/>"},
      // A full row shows the cursor in column W.
      {81, screen::CursorShape::kNormal,
       "<rect x=\"948\" y=\"69\" width=\"12\" height=\"3\" fill=\"#FFFFFF\"/>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rect);
    TextScreen screen;
    Put(screen, 3, 5, ' ', 0x03);
    Put(screen, 3, 80, 'e', 0x0F);
    screen.PlaceCursor(3, c.column);
    // A new screen has its cursor hidden, so placing it draws nothing and the canvas is the only
    // rectangle.
    EXPECT_EQ(Count(ScreenToSvg(screen), "<rect"), 1u) << "hidden cursor drawn";
    screen.ShowCursor(c.shape);
    const std::string svg = ScreenToSvg(screen);
    EXPECT_NE(svg.find(c.rect), std::string::npos) << svg;
    EXPECT_EQ(Count(svg, "<rect"), 2u);
  }
}

TEST(RunScene, PicturesTheMenuOnceItsPromptIsDrawn) {
  const TextScreen screen = RunScene("");
  EXPECT_EQ(screen.RowText(2, 25, 57), "Welcome to Temperature Conversion");
  EXPECT_EQ(screen.RowText(16, 30, 46), "Inkey Selection: ");
  EXPECT_EQ(screen.At(16, 30).attribute, 0x0F);
  // The prompt fills columns 30 to 46, which leaves the cursor at 47.
  EXPECT_EQ(screen.CursorPosition(), (TextScreen::Position{16, 47}));
  EXPECT_FALSE(screen.CursorVisible());
}

TEST(RunScene, PicturesTheConversionAtTheContinuePrompt) {
  // The first 1 answers the menu, 100 is the temperature and \r ends the line.
  const TextScreen screen = RunScene("1100\r");
  // RowText gives code page 437 bytes, where F8 is the degree sign. The literal is split because a
  // hex escape takes in every hex digit after it, and the C would be one.
  EXPECT_EQ(screen.RowText(1, 15, 37),
            "\xF8"
            "Celcius to \xF8"
            "Fahrenheit");
  EXPECT_EQ(screen.RowText(3, 10, 22),
            "Enter \xF8"
            "C? 100");
  EXPECT_EQ(screen.RowText(5, 8, 26),
            "+100.0\xF8"
            "C = +212.0\xF8"
            "F");
  EXPECT_EQ(screen.RowText(25, 20, 61), "Press M for Main Menu, ANY key to Continue");
  EXPECT_EQ(screen.CursorPosition(), (TextScreen::Position{25, 62}));
  // Characters other than spaces: row 1 has 23 columns less 2 spaces, 21; row 3 has 13 less 2, row
  // 5 has 19 less 2 and row 25 has 42 less 8.
  int inked = 0;
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) inked += screen.At(row, column).character != ' ';
  }
  EXPECT_EQ(inked, 21 + 11 + 17 + 34);  // the four rows, and nothing else
}

TEST(RunScene, PicturesTheLineEditorBeforeItLetsGo) {
  // Keys used up in the middle of a line: the picture is taken while the
  // editor waits, with its cursor shown, not after the run unwinds.
  const TextScreen screen = RunScene("112");
  EXPECT_EQ(screen.RowText(3, 10, 21),
            "Enter \xF8"
            "C? 12");
  EXPECT_TRUE(screen.CursorVisible());
  EXPECT_EQ(screen.CursorPosition(), (TextScreen::Position{3, 22}));
}

TEST(RunScene, ARunThatEndsBeforeItsKeysAreUsedUpIsAnError) {
  // Here the 9 is used up, but the run ends without waiting for another key; below, 123 is left
  // over.
  EXPECT_THROW(RunScene("9"), std::runtime_error);
  EXPECT_THROW(RunScene("9123"), std::runtime_error);
}

class CheckPicturesTest : public testing::Test {
 protected:
  void SetUp() override {
    // Named after the running test, so that tests of this fixture do not share a folder.
    folder_ = std::filesystem::path(testing::TempDir()) /
              ("screenshot_" +
               std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Clears what an earlier run may have left if it stopped before TearDown.
    std::filesystem::remove_all(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::filesystem::path folder_;
};

TEST_F(CheckPicturesTest, WrittenPicturesPassAndAChangedOneFails) {
  const auto written = WritePictures(folder_);
  ASSERT_EQ(written.size(), Scenes().size());
  EXPECT_TRUE(CheckPictures(folder_).empty());

  const std::filesystem::path conversion = folder_ / "conversion.svg";
  std::string text;
  {
    // The inner scope closes the file before it is written again; binary mode keeps the bytes as
    // they are on disk.
    std::ifstream in(conversion, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), {});
  }
  const auto at = text.find("+212.0");
  ASSERT_NE(at, std::string::npos);
  text[at + 4] = '1';  // +211.0
  // The temporary stream is flushed and closed at the end of this statement, before CheckPictures
  // reads the file.
  std::ofstream(conversion, std::ios::binary | std::ios::trunc) << text;
  std::filesystem::remove(folder_ / "menu.svg");

  const auto stale = CheckPictures(folder_);
  // Fatal on a mismatch, since the lines below index both entries.
  ASSERT_EQ(stale.size(), 2u);
  // The menu comes before the conversion, so the list is not sorted by file name.
  EXPECT_EQ(stale[0].file, folder_ / "menu.svg");
  EXPECT_EQ(stale[0].reason, "missing");
  EXPECT_EQ(stale[1].file, conversion);
  // Lines count from 1: the newlines ahead of the changed spot, plus one.
  const int line = 1 + static_cast<int>(std::count(
                           text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
  EXPECT_EQ(stale[1].reason,
            "differs from what the program draws, from line " + std::to_string(line));
}

}  // namespace
}  // namespace vardolin::tools
