/*
 * Checks how Windows key records become the character and scan code pairs a PC keyboard would
 * report. ReportOf judges one record by its virtual key, character and control state, and gives no
 * value when the record stands for no key press the program should see. AppendReports adds that
 * result to a list, as often as the record's repeat count says.
 */
#include "platform/windows/key_records.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "console/screen/scan_codes.hpp"

namespace vardolin::windows {
namespace {

namespace scan = screen::scan;
using screen::KeyReport;

constexpr std::uint32_t kCtrl = control::kLeftCtrl;
constexpr std::uint32_t kAlt = control::kLeftAlt;
// Windows reports AltGr as right Alt together with left Ctrl, so this pair must be told from a
// real Alt: Q with it types '@', while Q with Alt alone gives kAltQ.
constexpr std::uint32_t kAltGr = control::kRightAlt | control::kLeftCtrl;
constexpr std::uint32_t kShift = control::kShift;
// Marks the separate cursor keys as against the keypad's. It matters with Alt: grey Home gives
// kAltHome, but keypad Home gives nothing because Alt with the keypad composes a character code.
constexpr std::uint32_t kGrey = control::kEnhanced;

// A key press with a repeat count of 1. The field left at 0 is 0 in every record here, so no
// expected report rests on it.
KeyRecord Down(std::uint16_t virtual_key, char16_t character, std::uint32_t state = 0) {
  return {true, 1, virtual_key, 0, character, state};
}

// An empty want means no report at all. That differs from a report of kNoPcKey, which still counts
// as a key pressed, though one the PC keyboard lacks.
struct Case {
  const char* name;
  KeyRecord record;
  std::optional<KeyReport> want;
};

TEST(KeyRecords, MapToPcReports) {
  // Where Windows gives no character, the virtual key supplies it: Ctrl-K is 'K', 75, less 64,
  // giving 11. Characters beyond ASCII go through code page 437, so é is 130. A surrogate pair
  // gives one report, from its first half, so one typed character is not counted twice. A release
  // gives nothing, except Alt's when it carries a composed character.
  const Case cases[] = {
      {"letter", Down('A', u'a'), KeyReport{'a', 0}},
      {"Enter", Down(vk::kReturn, u'\r'), KeyReport{13, 0}},
      {"Ctrl-Enter", Down(vk::kReturn, u'\n', kCtrl), KeyReport{10, 0}},
      {"Backspace", Down(vk::kBack, u'\b'), KeyReport{8, 0}},
      {"Escape", Down(vk::kEscape, u'\x1b'), KeyReport{27, 0}},
      {"Tab", Down(vk::kTab, u'\t'), KeyReport{9, 0}},
      {"Shift-Tab", Down(vk::kTab, u'\t', kShift), KeyReport{0, scan::kShiftTab}},
      {"Ctrl-C as a key", Down('C', u'\x03', kCtrl), KeyReport{3, 0}},
      {"Ctrl-A", Down('A', u'\x01', control::kRightCtrl), KeyReport{1, 0}},
      {"Ctrl-K with no character given", Down('K', 0, kCtrl), KeyReport{11, 0}},
      {"Ctrl-2", Down('2', 0, kCtrl), KeyReport{0, scan::kCtrl2}},
      {"Ctrl-Space", Down(vk::kSpace, u' ', kCtrl), KeyReport{0, scan::kCtrl2}},
      {"Ctrl-Break", Down(vk::kCancel, 0, kCtrl), KeyReport{0, scan::kBreak}},
      {"grey Up", Down(vk::kUp, 0, kGrey), KeyReport{0, scan::kUp}},
      {"keypad Up", Down(vk::kUp, 0), KeyReport{0, scan::kUp}},
      {"Shift-Up", Down(vk::kUp, 0, kGrey | kShift), KeyReport{0, scan::kUp}},
      {"Ctrl-Left", Down(vk::kLeft, 0, kGrey | kCtrl), KeyReport{0, scan::kCtrlLeft}},
      {"Ctrl-End", Down(vk::kEnd, 0, kGrey | kCtrl), KeyReport{0, scan::kCtrlEnd}},
      {"Alt-Home", Down(vk::kHome, 0, kGrey | kAlt), KeyReport{0, scan::kAltHome}},
      {"Ins", Down(vk::kInsert, 0, kGrey), KeyReport{0, scan::kIns}},
      {"Del", Down(vk::kDelete, 0, kGrey), KeyReport{0, scan::kDel}},
      {"PgDn", Down(vk::kNext, 0, kGrey), KeyReport{0, scan::kPgDn}},
      {"keypad 5", Down(vk::kClear, 0), KeyReport{0, scan::kCentre}},
      {"Ctrl-keypad 5", Down(vk::kClear, 0, kCtrl), KeyReport{0, scan::kCtrlCentre}},
      {"keypad 5 with NumLock", Down(vk::kNumpad5, u'5'), KeyReport{'5', 0}},
      {"a key that types a character is that character", Down(vk::kDelete, u'.'),
       KeyReport{'.', 0}},
      {"F1", Down(vk::kF1, 0), KeyReport{0, scan::kF1}},
      {"Shift-F1", Down(vk::kF1, 0, kShift), KeyReport{0, scan::kShiftF1}},
      {"Ctrl-F10", Down(vk::kF1 + 9, 0, kCtrl), KeyReport{0, scan::CtrlFunction(10)}},
      {"F11", Down(vk::kF1 + 10, 0), KeyReport{0, scan::kF11}},
      {"Alt-F12", Down(vk::kF12, 0, kAlt), KeyReport{0, scan::kAltF12}},
      {"Alt-Q", Down('Q', u'q', kAlt), KeyReport{0, scan::kAltQ}},
      {"Alt-M with no character given", Down('M', 0, kAlt), KeyReport{0, scan::kAltM}},
      {"Alt-1", Down('1', u'1', kAlt), KeyReport{0, scan::kAlt1}},
      {"Alt-Backspace", Down(vk::kBack, u'\b', kAlt), KeyReport{0, scan::kAltBackspace}},
      {"right Alt alone is Alt", Down('Z', u'z', control::kRightAlt), KeyReport{0, scan::kAltZ}},
      {"Alt with a character beyond ASCII", Down(0xBA, u'é', kAlt), KeyReport{0, scan::kNoPcKey}},
      {"AltGr types its character", Down('Q', u'@', kAltGr), KeyReport{'@', 0}},
      {"AltGr with a character not in code page 437", Down('E', u'€', kAltGr),
       KeyReport{0, scan::kNoPcKey}},
      {"code page 437 letter", Down(0xDE, u'é'), KeyReport{130, 0}},
      {"degree sign", Down(0xDE, u'°', kShift), KeyReport{0xF8, 0}},
      {"alpha (a grey-key code, the reader drops it)", Down(0xDE, u'α'), KeyReport{0xE0, 0}},
      {"glyph of a control code", Down(0, u'☺'), KeyReport{0, scan::kNoPcKey}},
      {"first half of a surrogate pair", Down(0, 0xD83D), KeyReport{0, scan::kNoPcKey}},
      {"second half of a surrogate pair", Down(0, 0xDE00), std::nullopt},
      {"release", KeyRecord{false, 1, 'A', 0, u'a', 0}, std::nullopt},
      {"Shift alone", Down(vk::kShift, 0, kShift), std::nullopt},
      {"Ctrl alone", Down(vk::kControl, 0, kCtrl), std::nullopt},
      {"dead key", Down(0xBA, 0), std::nullopt},
      {"all-zero record", Down(0, 0), std::nullopt},
      {"keypad digit while Alt composes", Down(vk::kNumpad0 + 1, 0, kAlt), std::nullopt},
      {"keypad Home while Alt composes", Down(vk::kHome, 0, kAlt), std::nullopt},
      {"Alt let go with the composed character", KeyRecord{false, 1, vk::kMenu, 0, u'é', 0},
       KeyReport{130, 0}},
  };
  // The name tells which record failed, and the loop goes on to the remaining cases.
  for (const Case& c : cases) EXPECT_EQ(ReportOf(c.record), c.want) << c.name;
}

// All three calls add to the same list: three reports for the held key, none for Shift alone, then
// one for the count of 0, which makes four.
TEST(KeyRecords, RepeatCountRepeatsTheReport) {
  std::vector<KeyReport> out;
  KeyRecord held = Down('X', u'x');
  held.repeat_count = 3;
  AppendReports(held, out);
  AppendReports(Down(vk::kShift, 0, kShift), out);
  held.repeat_count = 0;  // taken as one
  AppendReports(held, out);
  EXPECT_EQ(out, std::vector<KeyReport>(4, KeyReport{'x', 0}));
}

}  // namespace
}  // namespace vardolin::windows
