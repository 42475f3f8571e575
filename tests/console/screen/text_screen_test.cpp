/*
 * Drives an 80 by 25 text screen through its public calls and compares cursor, cells, attribute,
 * change count and sink bytes with fixed expectations. Ordinary output scrolls rows 1 to 24 as a
 * view and leaves row 25 alone, and column 81 stands for a full row whose line end is still owed.
 * Routing and echo mode are set before the writes they steer, because they decide whether bytes
 * reach the cells, a StringSink or nothing. The table loops build a new TextScreen for each case,
 * so no cursor, colour or mode leaks into the next one.
 */
#include "console/screen/text_screen.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "console/errors/run_error.hpp"
#include "support/console_fakes.hpp"
#include "support/run_error_of.hpp"

namespace vardolin::screen {
namespace {

using fakes::StringSink;
using Pos = TextScreen::Position;

// Fills row r with the letter 'a' + r - 1 so scrolling is visible.
void FillRows(TextScreen& screen) {
  for (int row = 1; row <= screen.Height(); ++row) {
    for (int column = 1; column <= screen.Width(); ++column) {
      // The letters run from 'a' in row 1 to 'x' in row 24 and 'y' in row 25, so one scroll of the
      // view turns row 1 into 'b'.
      screen.SetCell(row, column, {static_cast<std::uint8_t>('a' + row - 1), 0x07});
    }
  }
}

// A text too long for the rest of its row moves as a whole to a fresh row. From column 1 that
// would gain nothing, so there it runs on across the edge instead.
TEST(WriteText, FitRule) {
  struct Case {
    const char* name;
    Pos start;
    std::string text;
    Pos end;
    Pos first_cell;  // where text[0] lands
  };
  // From column 75 six cells are left, so ten bytes go to row 11 and end at column 11. A hundred
  // bytes from column 1 put 80 in row 3 and 20 in row 4, ending at column 21. The 44-byte sentence
  // from column 25 uses columns 25 to 68 and stays.
  const Case cases[] = {
      {"one byte in column 80 fills the row", {10, 80}, "x", {10, 81}, {10, 80}},
      {"crossing the edge starts a fresh row", {10, 75}, "0123456789", {11, 11}, {11, 1}},
      {"column 1 never gets a line end", {3, 1}, std::string(100, 'y'), {4, 21}, {3, 1}},
      {"exactly fitting stays",
       {25, 25},
       "Incorrect Key Please Inkey another selection",
       {25, 69},
       {25, 25}},
      {"full row: next text starts on the next row", {10, 81}, "z", {11, 2}, {11, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextScreen screen;
    screen.PlaceCursor(c.start.row, c.start.column);
    screen.WriteText(c.text);
    EXPECT_EQ(screen.CursorPosition(), c.end);
    // The end position alone does not tell where a text began, so the cell of its first byte is
    // checked too.
    EXPECT_EQ(screen.At(c.first_cell.row, c.first_cell.column).character,
              static_cast<std::uint8_t>(c.text[0]));
  }
}

// An empty text must not settle the line end that a full row owes: on row 24 that would scroll the
// view and replace the 'a' in row 1.
TEST(WriteText, EmptyTextOnFullRowDoesNothing) {
  TextScreen screen;
  FillRows(screen);
  screen.PlaceCursor(24, 81);
  // Taken after the fill and the cursor placement, so that only the empty write is measured.
  const auto before = screen.Generation();
  screen.WriteText("");
  EXPECT_EQ(screen.CursorPosition(), (Pos{24, 81}));
  EXPECT_EQ(screen.At(1, 1).character, 'a');
  EXPECT_EQ(screen.Generation(), before);
}

// Filling column 80 of row 24 only parks the cursor in column 81; the scroll waits until another
// byte needs a cell. The '1' therefore moves up with its row to row 23, and the '2' opens row 24.
TEST(WriteText, SecondByteAfterFullRowOn24ScrollsViewOnly) {
  TextScreen screen;
  FillRows(screen);
  screen.PlaceCursor(24, 80);
  screen.WriteText("1");
  EXPECT_EQ(screen.CursorPosition(), (Pos{24, 81}));
  EXPECT_EQ(screen.At(1, 1).character, 'a');  // no scroll yet
  screen.WriteText("2");
  EXPECT_EQ(screen.CursorPosition(), (Pos{24, 2}));
  EXPECT_EQ(screen.At(1, 1).character, 'b');
  EXPECT_EQ(screen.At(23, 80).character, '1');
  EXPECT_EQ(screen.At(24, 1).character, '2');
  // The row that scrolls in is blank, so none of the 'x' fill may remain behind the new byte.
  EXPECT_EQ(screen.At(24, 2).character, ' ');
  EXPECT_EQ(screen.RowText(25), std::string(80, 'y'));  // bottom row untouched
}

// From row 23 a line end only moves down. From row 24 it scrolls the view, and from row 25 it
// scrolls too and brings the cursor back to row 24.
TEST(LineEnd, ScrollsOnlyFromTheLastViewRowOrTheBottomRow) {
  struct Case {
    Pos start;
    Pos end;
    bool scrolled;
  };
  const Case cases[] = {
      {{23, 5}, {24, 1}, false}, {{24, 5}, {24, 1}, true}, {{25, 5}, {24, 1}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start.row);
    TextScreen screen;
    FillRows(screen);
    screen.PlaceCursor(c.start.row, c.start.column);
    screen.LineEnd();
    EXPECT_EQ(screen.CursorPosition(), c.end);
    EXPECT_EQ(screen.At(1, 1).character, c.scrolled ? 'b' : 'a');
    EXPECT_EQ(screen.RowText(24), c.scrolled ? std::string(80, ' ') : std::string(80, 'x'));
    EXPECT_EQ(screen.RowText(25), std::string(80, 'y'));
  }
}

// MoveCursor raises an error where PlaceCursor would clamp. Row 25 is accepted while the key line
// is off and refused while it is on, and column 81, which a full row reports, cannot be asked for.
TEST(MoveCursor, ChecksInOrderAndChangesNothingOnError) {
  struct Case {
    int row, column;
    bool key_line;
    bool ok;
  };
  const Case cases[] = {
      {25, 20, false, true},  {25, 20, true, false},  {24, 80, true, true},  {0, 1, false, false},
      {26, 1, false, false},  {1, 0, false, false},   {1, 81, false, false}, {-1, 5, false, false},
      {256, 1, false, false}, {5, 256, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.row << "," << c.column << " keyline " << c.key_line);
    TextScreen screen;
    if (c.key_line) screen.ToggleKeyLine();
    // Column 81 is a position MoveCursor itself cannot produce, so a refused call that touched the
    // cursor or lost the full-row state would show.
    screen.PlaceCursor(7, 81);
    if (c.ok) {
      screen.MoveCursor(c.row, c.column);
      EXPECT_EQ(screen.CursorPosition(), (Pos{c.row, c.column}));
    } else {
      EXPECT_EQ(fakes::ErrorNumberOf([&] { screen.MoveCursor(c.row, c.column); }),
                kIllegalFunctionCall);
      EXPECT_EQ(screen.CursorPosition(), (Pos{7, 81}));
    }
  }
}

TEST(SetForeground, AttributeAndErrors) {
  // Colours 0 to 31 are legal. The low four bits are the colour and 16 adds bit 7: 30 is 16 + 14,
  // which gives 0x80 + 0x0E = 0x8E.
  const std::pair<int, std::uint8_t> cases[] = {
      {7, 0x07}, {15, 0x0F}, {30, 0x8E}, {16, 0x80}, {0, 0}};
  for (auto [colour, attribute] : cases) {
    TextScreen screen;
    screen.SetForeground(colour);
    EXPECT_EQ(screen.Attribute(), attribute) << colour;
  }
  for (int bad : {32, -1, 300}) {
    TextScreen screen;
    // Gives the screen a known attribute, 0x0C, that the refused call has to leave in place.
    screen.SetForeground(12);
    EXPECT_THROW(screen.SetForeground(bad), RunError) << bad;
    EXPECT_EQ(screen.Attribute(), 0x0C);
  }
}

// Unlike a scroll, this clears row 25 as well. Colour 31 becomes 0x8F, so a cell that kept the
// 0x07 of the fill would fail.
TEST(ClearScreen, UsesTheAttributeOnEveryRow) {
  TextScreen screen;
  FillRows(screen);
  screen.PlaceCursor(9, 9);
  screen.SetForeground(31);
  screen.ClearScreen();
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      // ASSERT stops at the first wrong cell; EXPECT could report up to 2000 of them.
      ASSERT_EQ(screen.At(row, column), (Cell{' ', 0x8F})) << row << "," << column;
    }
  }
  EXPECT_EQ(screen.CursorPosition(), (Pos{1, 1}));
}

// Bytes 28 to 31 move the cursor. At a row's edge 28 and 29 run on to the neighbouring row, while
// 30 and 31 keep the column. A move that would leave the view is ignored, and row 25 stands apart:
// 29 in its column 1 does not climb to row 24.
TEST(WriteChar, GlyphsAndControlFunctions) {
  struct Case {
    const char* name;
    Pos start;
    std::uint8_t byte;
    Pos end;
  };
  // Tab stops lie eight columns apart, at 1, 9, 17 and so on. From column 75 the next one is 81,
  // so the tab fills the row with six spaces and leaves its line end owed; from column 81 that
  // line end comes first and the tab then runs to column 9.
  const Case cases[] = {
      {"byte 8 is a glyph", {5, 5}, 8, {5, 6}},
      {"0xF8 is a glyph", {5, 5}, 0xF8, {5, 6}},
      {"tab in column 1 writes eight spaces", {5, 1}, 9, {5, 9}},
      {"tab in column 75 fills the row", {5, 75}, 9, {5, 81}},
      {"tab on a full row ends the line first", {5, 81}, 9, {6, 9}},
      {"11 homes", {5, 5}, 11, {1, 1}},
      {"28 right", {5, 5}, 28, {5, 6}},
      {"28 from column 80 to the next row", {5, 80}, 28, {6, 1}},
      {"28 from column 80 of row 24 stays", {24, 80}, 28, {24, 80}},
      {"29 left from column 1 to the row above", {5, 1}, 29, {4, 80}},
      {"29 from row 1 column 1 stays", {1, 1}, 29, {1, 1}},
      {"29 on the bottom row column 1 stays", {25, 1}, 29, {25, 1}},
      {"30 up", {5, 5}, 30, {4, 5}},
      {"30 from row 1 stays", {1, 5}, 30, {1, 5}},
      {"31 down", {5, 5}, 31, {6, 5}},
      {"31 from row 24 stays", {24, 5}, 31, {24, 5}},
      {"10 ends the line", {5, 5}, 10, {6, 1}},
      {"13 ends the line", {5, 5}, 13, {6, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextScreen screen;
    screen.PlaceCursor(c.start.row, c.start.column);
    screen.WriteChar(c.byte);
    EXPECT_EQ(screen.CursorPosition(), c.end);
  }
}

TEST(WriteChar, TabWritesSpacesInTheAttribute) {
  TextScreen screen;
  FillRows(screen);
  screen.SetForeground(14);
  screen.PlaceCursor(5, 75);
  screen.WriteChar(9);
  // Colour 14 is 0x0E, so both the character and the attribute of the fill must be gone from these
  // six cells, while column 74 before the cursor keeps its 'e'.
  for (int column = 75; column <= 80; ++column) EXPECT_EQ(screen.At(5, column), (Cell{' ', 0x0E}));
  EXPECT_EQ(screen.At(5, 74).character, 'e');
}

// The key line is off here, so the bottom row comes back blank and its 'y' fill is lost, which a
// scroll would have kept.
TEST(WriteChar, FormFeedClearsTheViewAndRedrawsTheBottomRow) {
  TextScreen screen;
  FillRows(screen);
  screen.PlaceCursor(9, 9);
  screen.WriteChar(12);
  EXPECT_EQ(screen.RowText(1), std::string(80, ' '));
  EXPECT_EQ(screen.RowText(24), std::string(80, ' '));
  EXPECT_EQ(screen.RowText(25), std::string(80, ' '));
  EXPECT_EQ(screen.CursorPosition(), (Pos{1, 1}));
}

// Beeps are counted, so the test can observe one without sound. In echo mode the same byte is a
// glyph and does not beep.
TEST(WriteChar, BellBeepsAndChangesNoCell) {
  TextScreen screen;
  screen.PlaceCursor(3, 3);
  screen.WriteChar(7);
  EXPECT_EQ(screen.BeepCount(), 1u);
  EXPECT_EQ(screen.CursorPosition(), (Pos{3, 3}));
  EXPECT_EQ(screen.RowText(3), std::string(80, ' '));
}

// Drawing row 25 leaves the caller's cursor alone and uses the current colour, 14 or 0x0E, for the
// padding in column 80 as well.
TEST(KeyLine, LayoutOnEightyColumnsAndCursorKept) {
  TextScreen screen;
  screen.PlaceCursor(12, 34);
  screen.SetForeground(14);
  screen.ToggleKeyLine();
  std::string expected;
  // Ten fields of eight bytes make up the 80 columns, each a number padded with blanks. Field 10
  // starts at column 9 * 8 + 1 = 73, which puts its digits in columns 73 and 74.
  for (int key = 1; key <= 10; ++key) {
    std::string field = std::to_string(key);
    field.resize(8, ' ');
    expected += field;
  }
  EXPECT_EQ(screen.RowText(25), expected);
  EXPECT_EQ(screen.At(25, 73).character, '1');
  EXPECT_EQ(screen.At(25, 74).character, '0');
  EXPECT_EQ(screen.At(25, 80).attribute, 0x0E);
  EXPECT_EQ(screen.CursorPosition(), (Pos{12, 34}));
  // Cleared screens redraw it; switching it off blanks the row.
  screen.ClearScreen();
  EXPECT_EQ(screen.RowText(25), expected);
  screen.ToggleKeyLine();
  EXPECT_EQ(screen.RowText(25), std::string(80, ' '));
}

TEST(EchoMode, EveryByteButCarriageReturnIsAGlyphAndFFPairs) {
  TextScreen screen;
  screen.PlaceCursor(3, 1);
  screen.SetEchoMode(true);
  for (std::uint8_t byte : {std::uint8_t{7}, std::uint8_t{9}, std::uint8_t{12}}) {
    screen.WriteChar(byte);
  }
  // Outside echo mode these bytes would beep, tab and clear the screen; here each one takes a
  // single cell.
  EXPECT_EQ(screen.RowText(3, 1, 3), "\x07\x09\x0C");
  EXPECT_EQ(screen.BeepCount(), 0u);
  // The screen remembers this byte between calls, and the next byte decides what the pair means. A
  // test that leaves a pair half finished changes the meaning of its following write.
  screen.WriteChar(0xFF);
  EXPECT_EQ(screen.CursorPosition(), (Pos{3, 4}));  // held back
  screen.WriteChar(0xFF);
  EXPECT_EQ(screen.At(3, 4).character, 0xFF);
  screen.WriteChar(0xFF);
  screen.WriteChar('A');  // 0xFF + an ordinary byte writes nothing
  EXPECT_EQ(screen.CursorPosition(), (Pos{3, 5}));
  screen.WriteChar(0xFF);
  screen.WriteChar(11);  // 0xFF + a control byte performs it
  EXPECT_EQ(screen.CursorPosition(), (Pos{1, 1}));
  screen.PlaceCursor(3, 5);
  screen.WriteChar(13);
  EXPECT_EQ(screen.CursorPosition(), (Pos{4, 1}));
}

// ClearScreen and MoveCursor add nothing to the sink, and the text that goes there moves neither
// the cells nor the cursor, which stays at row 16, column 30.
TEST(Routing, OutputNotTheConsoleGoesToTheSink) {
  TextScreen screen;
  StringSink sink;
  screen.SetRouting(fakes::kOutputRedirected, &sink);
  screen.ClearScreen();
  screen.MoveCursor(16, 30);  // acts on the cells only
  screen.WriteText("ab");
  // Byte 0 leaves no trace in the sink. Bytes 10 and 13 and LineEnd each become a carriage return
  // and line feed, and the tab goes out as one byte, not as spaces.
  screen.WriteChar(0);
  screen.WriteChar(10);
  screen.WriteChar(13);
  screen.LineEnd();
  screen.WriteChar(9);
  screen.WriteChar(0xF8);
  EXPECT_EQ(sink.bytes(), "ab\r\n\r\n\r\n\t\xF8");
  EXPECT_EQ(screen.RowText(16, 30, 31), "  ");
  EXPECT_EQ(screen.CursorPosition(), (Pos{16, 30}));
}

TEST(Routing, SinkColumnDrivesTheFitRule) {
  TextScreen screen;
  StringSink sink;
  screen.SetRouting(fakes::kBothRedirected, &sink);
  // The screen counts a column from the bytes it sends. After 75 bytes it stands at 76, so ten
  // more do not fit; a line end goes out first and the column becomes 11.
  screen.WriteText(std::string(75, 'x'));
  screen.WriteText("0123456789");  // would cross column 80 of the output
  EXPECT_EQ(sink.bytes(), std::string(75, 'x') + "\r\n0123456789");
  // Empties the captured bytes only. The screen still counts column 11, and the rest of the test
  // depends on that.
  sink.Clear();
  screen.WriteChar(9);                     // column 11 -> 17
  screen.WriteText(std::string(64, 'y'));  // 16 + 64 = 80 fits
  screen.WriteText("z");                   // 81 does not
  EXPECT_EQ(sink.bytes(), "\t" + std::string(64, 'y') + "\r\nz");
}

// A byte and a line end land on the cells, in the sink or nowhere; echo
// reaches the cells while either stream is the console.
TEST(Routing, DestinationOfEveryRoutingInBothModes) {
  struct Case {
    bool echo, output_is_console, input_is_console;
    Destination destination;
  };
  // These are all eight combinations of the three flags. Without echo the output flag alone
  // decides; with echo, kNowhere remains only when neither stream is the console.
  const Case cases[] = {
      {false, true, true, Destination::kCells}, {false, true, false, Destination::kCells},
      {false, false, true, Destination::kSink}, {false, false, false, Destination::kSink},
      {true, true, true, Destination::kCells},  {true, true, false, Destination::kCells},
      {true, false, true, Destination::kCells}, {true, false, false, Destination::kNowhere},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "echo " << c.echo << ", output " << c.output_is_console
                                    << ", input " << c.input_is_console);
    const Routing routing{c.output_is_console, c.input_is_console};
    TextScreen screen;
    StringSink sink;
    screen.SetRouting(routing, &sink);
    screen.SetEchoMode(c.echo);
    EXPECT_EQ(screen.OutputDestination(), c.destination);
    screen.PlaceCursor(3, 20);
    screen.WriteChar('7');
    screen.LineEnd();
    const bool cells = c.destination == Destination::kCells;
    EXPECT_EQ(screen.At(3, 20).character, cells ? '7' : ' ');
    // A byte that goes elsewhere must not move the cursor either, so it stays at row 3, column 20.
    EXPECT_EQ(screen.CursorPosition(), cells ? (Pos{4, 1}) : (Pos{3, 20}));
    EXPECT_EQ(sink.bytes(), c.destination == Destination::kSink ? "7\r\n" : "");
  }
}

TEST(Teletype, KeepsCellColoursAndFollowsTheReportCursorRules) {
  TextScreen screen;
  screen.SetForeground(14);
  screen.ClearScreen();
  // The cells were cleared in colour 14, so changing the current colour to 7 makes the two differ.
  // A report written in the current attribute would show 0x07 instead of 0x0E.
  screen.SetForeground(7);
  screen.PlaceCursor(4, 1);
  screen.Teletype("\r\nOverflow\r\n");
  EXPECT_EQ(screen.RowText(5, 1, 8), "Overflow");
  EXPECT_EQ(screen.At(5, 1).attribute, 0x0E);  // colour already in the cell
  EXPECT_EQ(screen.CursorPosition(), (Pos{6, 1}));

  // From row 24 the report runs onto row 25 and scrolls the whole screen;
  // the screen's cursor stays on row 24.
  screen.ClearScreen();
  screen.MoveCursor(1, 1);
  screen.WriteText("top");
  screen.PlaceCursor(24, 5);
  // The first line end leads to row 25, where the text is written. The second scrolls all 25 rows,
  // which lifts the text to row 24 and pushes "top" off row 1.
  screen.Teletype("\r\nOverflow\r\n");
  EXPECT_EQ(screen.RowText(24, 1, 8), "Overflow");
  EXPECT_EQ(screen.RowText(1, 1, 3), "   ");  // scrolled off
  EXPECT_EQ(screen.CursorPosition(), (Pos{24, 1}));
}

// The report reaches the sink byte for byte, with its leading line end kept even though nothing
// was written before it.
TEST(Teletype, GoesToTheSinkWhenOutputIsNotTheConsole) {
  TextScreen screen;
  StringSink sink;
  screen.SetRouting(fakes::kOutputRedirected, &sink);
  screen.Teletype("\r\n*Break*");
  EXPECT_EQ(sink.bytes(), "\r\n*Break*");
}

// The writes that take many bytes at once against their one-byte forms, on
// the cells and to a sink: WriteEachByte and WritePlainBytes are one
// WriteText per byte, WriteChars is one WriteChar per byte.
TEST(BulkWrites, EqualTheirOneByteForms) {
  struct Form {
    const char* name;
    void (TextScreen::*bulk)(std::string_view);
    bool one_text_per_byte;  // else one WriteChar per byte
    bool plain_only;         // bytes above 13 only
  };
  const Form forms[] = {
      {"WriteEachByte", &TextScreen::WriteEachByte, true, false},
      {"WritePlainBytes", &TextScreen::WritePlainBytes, true, true},
      {"WriteChars", &TextScreen::WriteChars, false, false},
  };
  // The fixed seed repeats the same texts on every run with the same standard library, so a
  // failing round can be reproduced.
  std::mt19937 random(7);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> length(0, 200);
  for (const Form& form : forms) {
    for (int round = 0; round < 300; ++round) {
      std::string text(static_cast<std::size_t>(length(random)), 'a');
      for (char& c : text) {
        // Odd rounds draw from all byte values, control codes included; even rounds use lower-case
        // letters only, which gives long unbroken runs.
        c = static_cast<char>(round % 2 ? byte(random) : 'a' + byte(random) % 26);
        // The cast matters where char is signed: bytes from 128 up would compare as negative and
        // be replaced too. Replacements lie between 14 and 63.
        if (form.plain_only && static_cast<std::uint8_t>(c) <= 13)
          c = static_cast<char>(14 + round % 50);
      }
      for (bool console : {true, false}) {
        SCOPED_TRACE(testing::Message()
                     << form.name << " round " << round << (console ? " cells" : " sink"));
        const Routing routing{.output_is_console = console};
        TextScreen bulk, single;
        StringSink bulk_sink, single_sink;
        bulk.SetRouting(routing, &bulk_sink);
        single.SetRouting(routing, &single_sink);
        for (TextScreen* screen : {&bulk, &single}) {
          // The start column cycles through 1 to 81, so full rows are covered. The digit written
          // next moves the sink's column off 1 before the comparison starts.
          screen->PlaceCursor(20, 1 + round % 81);
          screen->WriteChar(static_cast<std::uint8_t>('0' + round % 10));
        }
        (bulk.*form.bulk)(text);
        for (char c : text) {
          if (form.one_text_per_byte) {
            // One byte fits in whatever cell is left, so these forms fill a row up to column 80
            // where a single WriteText of the whole text would start a fresh row.
            single.WriteText(std::string_view(&c, 1));
          } else {
            single.WriteChar(static_cast<std::uint8_t>(c));
          }
        }
        EXPECT_EQ(bulk_sink.bytes(), single_sink.bytes());
        EXPECT_EQ(bulk.CursorPosition(), single.CursorPosition());
        for (int row = 1; row <= 25; ++row) ASSERT_EQ(bulk.RowText(row), single.RowText(row));
        // Equal bytes so far could hide different counted columns. One more byte shows whether
        // just one of the two screens owes a line end.
        bulk.WriteText("z");
        single.WriteText("z");
        EXPECT_EQ(bulk_sink.bytes(), single_sink.bytes());  // same output column
      }
    }
  }
}

// PlaceCursor clamps instead of raising an error: rows to 1 to 25 and columns to 1 to 81, so a
// column that is too large gives the full-row state.
TEST(PlaceCursor, OutsideTheScreenStaysOnItsEdge) {
  TextScreen screen;
  screen.PlaceCursor(26, 90);
  EXPECT_EQ(screen.CursorPosition(), (Pos{25, 81}));
  screen.WriteChar('x');  // the full row ends first: lands on the view's last row
  EXPECT_EQ(screen.CursorPosition(), (Pos{24, 2}));
  screen.PlaceCursor(0, -3);
  EXPECT_EQ(screen.CursorPosition(), (Pos{1, 1}));
}

// The count follows changed cells, not calls. Moving the cursor back and writing the same bytes in
// the same attribute leaves it alone, while one different letter raises it.
TEST(Generation, IdenticalWritesDoNotCountAsChanges) {
  TextScreen screen;
  screen.ClearScreen();
  screen.MoveCursor(16, 30);
  screen.WriteText("Inkey");
  const auto after_first = screen.Generation();
  screen.MoveCursor(16, 30);
  screen.WriteText("Inkey");
  EXPECT_EQ(screen.Generation(), after_first);
  screen.MoveCursor(16, 30);
  screen.WriteText("Inkez");
  EXPECT_GT(screen.Generation(), after_first);
}

// A stored cell counts as a change: the renderer redraws it and the next
// ClearScreen blanks it again, while clearing a clear screen changes nothing.
TEST(Generation, StoredCellsCountAndAClearScreenIsNotRedone) {
  TextScreen screen;
  screen.ClearScreen();
  // Taken after a first ClearScreen, so the test does not depend on whether a new screen already
  // counts as clear.
  const auto cleared = screen.Generation();
  screen.ClearScreen();
  EXPECT_EQ(screen.Generation(), cleared);
  screen.SetCell(5, 5, {'x', 0x07});
  const auto stored = screen.Generation();
  EXPECT_GT(stored, cleared);
  screen.ClearScreen();
  EXPECT_EQ(screen.At(5, 5).character, ' ');
  EXPECT_GT(screen.Generation(), stored);
}

}  // namespace
}  // namespace vardolin::screen
