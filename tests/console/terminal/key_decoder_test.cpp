/*
 * Checks how byte sequences from a terminal turn into PC key reports, and how those reports are
 * named for a reader. The sequence tests each build a KeyTable, one from the built-in forms and
 * one from terminfo capabilities, and hand it to ExpectCases with rows of input bytes and the
 * reports expected from them. The deadline test drives a KeyDecoder directly and passes the time
 * in with every Feed, so it needs no real waiting. The naming test starts from finished reports
 * and involves no decoder.
 */
#include "console/terminal/key_decoder.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "console/screen/scan_codes.hpp"
#include "console/terminal/key_decoder_cases.hpp"

namespace vardolin::terminal {
namespace {

using namespace std::chrono_literals;
namespace scan = screen::scan;

TEST(KeyDecoder, Vt220RxvtAndConsoleFormsWithoutTerminfo) {
  const KeyTable builtin = KeyTable::Builtin();
  // The final byte carries the modifier: 11~ is F1 and 11^ is Ctrl-F1, while 23$ is Shift-F11.
  // Where the expected report has no shifted form the plain key stands, as for 2$ (Ins) and [a
  // (Up).
  ExpectCases(builtin, {
                           {"\x1b[1~", {Ext(scan::kHome)}},
                           {"\x1b[4~", {Ext(scan::kEnd)}},
                           {"\x1b[7~", {Ext(scan::kHome)}},
                           {"\x1b[8~", {Ext(scan::kEnd)}},
                           {"\x1b[11~", {Ext(scan::kF1)}},
                           {"\x1b[14~", {Ext(scan::Function(4))}},
                           {"\x1b[[A", {Ext(scan::kF1)}},
                           {"\x1b[[E", {Ext(scan::Function(5))}},
                           {"\x1b[G", {Ext(scan::kCentre)}},
                           {"\x1b[25~", {Ext(scan::ShiftFunction(3))}},   // F13: Shift-F3
                           {"\x1b[34~", {Ext(scan::ShiftFunction(10))}},  // F20: Shift-F10
                           {"\x1b[2$", {Ext(scan::kIns)}},
                           {"\x1b[5^", {Ext(scan::kCtrlPgUp)}},
                           {"\x1b[6^", {Ext(scan::kCtrlPgDn)}},
                           {"\x1b[7^", {Ext(scan::kCtrlHome)}},
                           {"\x1b[8^", {Ext(scan::kCtrlEnd)}},
                           {"\x1b[11^", {Ext(scan::kCtrlF1)}},
                           {"\x1b[23$", {Ext(scan::kShiftF11)}},
                           {"\x1b[24^", {Ext(scan::CtrlFunction(12))}},
                           {"\x1bOd", {Ext(scan::kCtrlLeft)}},
                           {"\x1bOc", {Ext(scan::kCtrlRight)}},
                           {"\x1b[a", {Ext(scan::kUp)}},
                           {"\x1bO5P", {Ext(scan::kCtrlF1)}},  // old xterm modifier form
                           {"\x1bOM", {Chr(13)}},              // keypad Enter
                       });
}

TEST(KeyDecoder, TerminfoWinsOverTheBuiltInForms) {
  // The report need not follow the capability's number: kf13 is bound to 1;2P here and gives
  // Shift-F1, although the built-in F13 form, 25~, gives Shift-F3. kf48 gives the report that
  // KeyName calls Ctrl-Break.
  const KeyTable table = KeyTable::ForTerminal({
      {"kf5", "\x1b[99~"},
      {"kf13", "\x1b[1;2P"},
      {"kf48", "\x1b[77~"},
      {"kLFT5", "\x1b[9d"},
      {"kdch1", "\x7f"},  // a single byte keeps its character meaning
  });
  ExpectCases(table, {
                         {"\x1b[99~", {Ext(scan::Function(5))}},
                         {"\x1b[1;2P", {Ext(scan::kShiftF1)}},
                         {"\x1b[77~", {KeyReport{0, scan::kBreak}}},
                         {"\x1b[9d", {Ext(scan::kCtrlLeft)}},
                         {"\x7f", {Chr(8)}},
                     });
}

TEST(KeyDecoder, DeadlineOnlyWhileSomethingIsPending) {
  KeyDecoder decoder(KeyTable::Builtin());
  EXPECT_EQ(decoder.Deadline(), std::nullopt);
  decoder.Feed("a", 100ms);
  EXPECT_EQ(decoder.Deadline(), std::nullopt);
  decoder.Feed("\x1b", 200ms);
  // A lone ESC may be the key itself or the start of a sequence, so it waits 25 ms: 200 + 25 =
  // 225.
  EXPECT_EQ(decoder.Deadline(), 225ms);
  decoder.Feed("[", 210ms);
  // Each further byte of an unfinished sequence restarts the wait from its own time: 210 + 25 =
  // 235.
  EXPECT_EQ(decoder.Deadline(), 235ms);
  decoder.Feed("A", 211ms);
  // The final byte completes the sequence, so the deadline goes at once, well before 235 ms.
  EXPECT_EQ(decoder.Deadline(), std::nullopt);
  // Neither "a" nor the arrow key was taken with Next, so Reset has to drop finished reports as
  // well as pending bytes.
  decoder.Reset();
  EXPECT_EQ(decoder.Next(), std::nullopt);
}

TEST(KeyName, ReadableNames) {
  // Code 13 is named Enter rather than Ctrl-M. A character outside ASCII is shown in UTF-8 with
  // its decimal code, 0xF8 being 248.
  const std::pair<KeyReport, const char*> cases[] = {
      {Ext(scan::kF1), "F1"},
      {Ext(scan::kAltF12), "Alt-F12"},
      {Ext(scan::kCtrlLeft), "Ctrl-Left"},
      {Ext(scan::kShiftF1), "Shift-F1"},
      {Ext(scan::kAltQ), "Alt-Q"},
      {Ext(scan::kAlt1), "Alt-1"},
      {Ext(scan::kAltEquals), "Alt-="},
      {Ext(scan::kShiftTab), "Shift-Tab"},
      {Ext(scan::kCentre), "Keypad-5"},
      {Ext(scan::kCtrl2), "Ctrl-2"},
      {KeyReport{0, scan::kBreak}, "Ctrl-Break"},
      {Chr(3), "Ctrl-C"},
      {Chr(13), "Enter"},
      {Chr('m'), "m"},
      {Chr(0xF8), "\xc2\xb0 (248)"},
  };
  for (const auto& [report, name] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(KeyName(report), name);
  }
}

}  // namespace
}  // namespace vardolin::terminal
