#include "console/screen/keyboard.hpp"

#include <gtest/gtest.h>

#include "console/errors/run_error.hpp"
#include "support/console_fakes.hpp"

namespace vardolin::screen {
namespace {

using fakes::ScriptedBytes;
using fakes::ScriptedKeys;

TEST(Classify, CharacterKeysAndTheGreyKeys) {
  struct Case {
    KeyReport report;
    std::optional<Key> key;
  };
  const Case cases[] = {
      {{'m', scan::kAltM}, Key{Key::Kind::kCharacter, 'm', scan::kAltM}},
      {{3, 46}, Key{Key::Kind::kCharacter, 3, 46}},
      {{0xFF, 0}, Key{Key::Kind::kCharacter, 0xFF, 0}},
      {{253, 0}, Key{Key::Kind::kCharacter, 253, 0}},  // delivered like every code
      // 0xE0 and 0xF0 are the grey keys' codes: alpha and the identity sign
      // typed as characters are dropped like any extended key with scan code 0.
      {{0xE0, 0}, std::nullopt},
      {{0xF0, 0}, std::nullopt},
      {{0xDF, 0}, Key{Key::Kind::kCharacter, 0xDF, 0}},
      {{0xF1, 0}, Key{Key::Kind::kCharacter, 0xF1, 0}},
      {{0xE0, scan::kUp}, Key{Key::Kind::kExtended, 0, scan::kUp}},  // grey Up
      {{0xF0, scan::kF1}, Key{Key::Kind::kExtended, 0, scan::kF1}},
      {{0xE0, scan::kCentre}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int{c.report.character} << "," << int{c.report.scan});
    EXPECT_EQ(Classify(c.report), c.key);
  }
}

// Every scan code with character code 0 against the key map's list of the
// extended keys the program takes; all others are dropped, (0, 0) is break.
TEST(Classify, EveryScanCodeAgainstTheAcceptedList) {
  const std::pair<int, int> accepted[] = {
      {3, 3},      // Ctrl-2
      {15, 15},    // Shift-Tab
      {16, 25},    // Alt + Q..P
      {30, 38},    // Alt + A..L
      {44, 50},    // Alt + Z..M
      {59, 68},    // F1-F10
      {71, 73},    // Home, Up, PgUp
      {75, 75},    // Left
      {77, 77},    // Right
      {79, 83},    // End, Down, PgDn, Ins, Del
      {84, 113},   // Shift-, Ctrl-, Alt-F1-F10
      {114, 119},  // Ctrl-PrtSc, Ctrl-Left, Ctrl-Right, Ctrl-End, Ctrl-PgDn, Ctrl-Home
      {120, 131},  // Alt + 1..0, -, =
      {132, 132},  // Ctrl-PgUp
      {133, 140},  // F11, F12 and their modifier forms
  };
  for (int code = 1; code <= 255; ++code) {
    bool expected = false;
    for (const auto& [first, last] : accepted)
      expected = expected || (code >= first && code <= last);
    const auto scan_code = static_cast<std::uint8_t>(code);
    SCOPED_TRACE(code);
    EXPECT_EQ(AcceptedScanCode(scan_code), expected);
    const std::optional<Key> extended =
        expected ? std::optional<Key>(Key{Key::Kind::kExtended, 0, scan_code}) : std::nullopt;
    EXPECT_EQ(Classify({0, scan_code}), extended);
  }
  EXPECT_EQ(Classify({0, scan::kBreak}), (Key{Key::Kind::kBreak, 0, 0}));
}

TEST(KeyPoll, TextsOfTheThreeKinds) {
  ScriptedKeys keys;
  Keyboard keyboard(&keys, nullptr, kConsoleRouting);
  EXPECT_EQ(keyboard.KeyPoll(), "");
  keys.Add('m').Extended(scan::kF1).Extended(scan::kUp).Add(3);
  EXPECT_EQ(keyboard.KeyPoll(), "m");
  EXPECT_EQ(keyboard.KeyPoll(), std::string("\0\x3B", 2));
  EXPECT_EQ(keyboard.KeyPoll(), std::string("\0\x48", 2));
  EXPECT_EQ(keyboard.KeyPoll(), "\x03");
  EXPECT_EQ(keyboard.KeyPoll(), "");
}

TEST(KeyPoll, BreakIsSkippedAndDroppedKeysGiveNothing) {
  ScriptedKeys keys;
  Keyboard keyboard(&keys, nullptr, kConsoleRouting);
  keys.Add(0, scan::kBreak);
  EXPECT_EQ(keyboard.KeyPoll(), "");
  keys.Add(0, scan::kBreak).Add('x');
  EXPECT_EQ(keyboard.KeyPoll(), "x");
  keys.Extended(scan::kCentre).Add('y');
  EXPECT_EQ(keyboard.KeyPoll(), "");  // the dropped key answers "no key"
  EXPECT_EQ(keyboard.KeyPoll(), "y");
}

TEST(KeyReader, WaitingKeyStaysAndReadSkipsDropped) {
  ScriptedKeys keys;
  Keyboard keyboard(&keys, nullptr, kConsoleRouting);
  keys.Add('a');
  EXPECT_TRUE(keyboard.KeyWaiting());
  EXPECT_TRUE(keyboard.KeyWaiting());
  EXPECT_EQ(keyboard.ReadKey(), (Key{Key::Kind::kCharacter, 'a', 0}));
  keys.Extended(scan::kCentre).Add(0, scan::kBreak);
  EXPECT_EQ(keyboard.ReadKey(), (Key{Key::Kind::kBreak, 0, 0}));
  keys.Add('q');
  EXPECT_TRUE(keyboard.KeyWaiting());
  keyboard.DiscardTyped();
  EXPECT_FALSE(keyboard.KeyWaiting());
}

TEST(KeyPoll, RedirectedInputReadsBytesAndEndsNormally) {
  ScriptedBytes bytes(std::string("9\0", 2));
  Keyboard keyboard(nullptr, &bytes, fakes::kBothRedirected);
  EXPECT_EQ(keyboard.KeyPoll(), "9");
  EXPECT_EQ(keyboard.KeyPoll(), std::string(1, '\0'));
  EXPECT_THROW(keyboard.KeyPoll(), NormalEnd);
}

TEST(KeyReader, RedirectedInputGivesCharacterKeysThenTheEnd) {
  ScriptedBytes bytes(
      "\x1b"
      "1");
  Keyboard keyboard(nullptr, &bytes, fakes::kBothRedirected);
  EXPECT_FALSE(keyboard.KeyWaiting());
  EXPECT_EQ(keyboard.ReadKey(), (Key{Key::Kind::kCharacter, 27, 0}));
  EXPECT_EQ(keyboard.ReadKey(), (Key{Key::Kind::kCharacter, '1', 0}));
  EXPECT_EQ(keyboard.ReadKey(), std::nullopt);
}

}  // namespace
}  // namespace vardolin::screen
