#include "console/screen/keyboard.hpp"

#include <gtest/gtest.h>

#include "console/lifecycle/run_error.hpp"
#include "support/console_fakes.hpp"

namespace vardolin::screen {
namespace {

using fakes::ScriptedBytes;
using fakes::ScriptedKeys;

TEST(Classify, DropRuleAndKinds) {
  struct Case {
    KeyReport report;
    std::optional<Key> key;
  };
  const Case cases[] = {
      {{'m', 50}, Key{Key::Kind::kCharacter, 'm', 50}},
      {{3, 46}, Key{Key::Kind::kCharacter, 3, 46}},
      {{0xFF, 0}, Key{Key::Kind::kCharacter, 0xFF, 0}},
      {{253, 0}, Key{Key::Kind::kCharacter, 253, 0}},  // delivered like every code
      {{0xE0, 0}, Key{Key::Kind::kCharacter, 0xE0, 0}},
      {{0xE0, 72}, Key{Key::Kind::kExtended, 0, 72}},  // grey Up
      {{0, 59}, Key{Key::Kind::kExtended, 0, 59}},
      {{0, 3}, Key{Key::Kind::kExtended, 0, 3}},
      {{0, 140}, Key{Key::Kind::kExtended, 0, 140}},
      {{0, 0}, Key{Key::Kind::kBreak, 0, 0}},
      {{0, 76}, std::nullopt},  // keypad centre
      {{0, 78}, std::nullopt},
      {{0, 141}, std::nullopt},
      {{0, 1}, std::nullopt},
      {{0, 26}, std::nullopt},
      {{0, 39}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int{c.report.character} << "," << int{c.report.scan});
    EXPECT_EQ(Classify(c.report), c.key);
  }
}

TEST(KeyPoll, TextsOfTheThreeKinds) {
  ScriptedKeys keys;
  Keyboard keyboard(&keys, nullptr, true);
  EXPECT_EQ(keyboard.KeyPoll(), "");
  keys.Add('m').Extended(59).Extended(72).Add(3);
  EXPECT_EQ(keyboard.KeyPoll(), "m");
  EXPECT_EQ(keyboard.KeyPoll(), std::string("\0\x3B", 2));
  EXPECT_EQ(keyboard.KeyPoll(), std::string("\0\x48", 2));
  EXPECT_EQ(keyboard.KeyPoll(), "\x03");
  EXPECT_EQ(keyboard.KeyPoll(), "");
}

TEST(KeyPoll, BreakIsSkippedAndDroppedKeysGiveNothing) {
  ScriptedKeys keys;
  Keyboard keyboard(&keys, nullptr, true);
  keys.Add(0, 0);
  EXPECT_EQ(keyboard.KeyPoll(), "");
  keys.Add(0, 0).Add('x');
  EXPECT_EQ(keyboard.KeyPoll(), "x");
  keys.Add(0, 76).Add('y');
  EXPECT_EQ(keyboard.KeyPoll(), "");  // the dropped key answers "no key"
  EXPECT_EQ(keyboard.KeyPoll(), "y");
}

TEST(KeyReader, WaitingKeyStaysAndReadSkipsDropped) {
  ScriptedKeys keys;
  Keyboard keyboard(&keys, nullptr, true);
  keys.Add('a');
  EXPECT_TRUE(keyboard.KeyWaiting());
  EXPECT_TRUE(keyboard.KeyWaiting());
  EXPECT_EQ(keyboard.ReadKey(), (Key{Key::Kind::kCharacter, 'a', 0}));
  keys.Add(0, 76).Add(0, 0);
  EXPECT_EQ(keyboard.ReadKey(), (Key{Key::Kind::kBreak, 0, 0}));
  keys.Add('q');
  EXPECT_TRUE(keyboard.KeyWaiting());
  keyboard.DiscardTyped();
  EXPECT_FALSE(keyboard.KeyWaiting());
}

TEST(KeyPoll, RedirectedInputReadsBytesAndEndsNormally) {
  ScriptedBytes bytes(std::string("9\0", 2));
  Keyboard keyboard(nullptr, &bytes, false);
  EXPECT_EQ(keyboard.KeyPoll(), "9");
  EXPECT_EQ(keyboard.KeyPoll(), std::string(1, '\0'));
  EXPECT_THROW(keyboard.KeyPoll(), NormalEnd);
}

TEST(KeyReader, RedirectedInputGivesCharacterKeysThenTheEnd) {
  ScriptedBytes bytes(
      "\x1b"
      "1");
  Keyboard keyboard(nullptr, &bytes, false);
  EXPECT_FALSE(keyboard.KeyWaiting());
  EXPECT_EQ(keyboard.ReadKey(), (Key{Key::Kind::kCharacter, 27, 0}));
  EXPECT_EQ(keyboard.ReadKey(), (Key{Key::Kind::kCharacter, '1', 0}));
  EXPECT_EQ(keyboard.ReadKey(), std::nullopt);
}

}  // namespace
}  // namespace vardolin::screen
