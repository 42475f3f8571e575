#include "console/terminal/utf8_assembler.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vardolin::terminal {
namespace {

using Step = Utf8Assembler::Step;

// The step of each byte, and the character the last one completes.
struct Case {
  std::string bytes;
  std::vector<Step> steps;
  char32_t character = 0;
};

TEST(Utf8Assembler, Table) {
  const Case cases[] = {
      {"a", {Step::kNotMine}},
      {"\xC2\xB0", {Step::kMore, Step::kCharacter}, U'\u00B0'},
      {"\xE2\x8C\x82", {Step::kMore, Step::kMore, Step::kCharacter}, U'\u2302'},
      {"\xF0\x9F\x98\x80",
       {Step::kMore, Step::kMore, Step::kMore, Step::kCharacter},
       U'\U0001F600'},
      {"\xF4\x8F\xBF\xBF",
       {Step::kMore, Step::kMore, Step::kMore, Step::kCharacter},
       U'\U0010FFFF'},
      // Lead bytes that start nothing: a stray continuation, the overlong
      // two-byte leads, beyond U+10FFFF.
      {"\x80", {Step::kInvalid}},
      {"\xC1", {Step::kInvalid}},
      {"\xF5", {Step::kInvalid}},
      // Complete but not allowed: overlong three and four bytes, a surrogate,
      // beyond U+10FFFF.
      {"\xE0\x9F\xBF", {Step::kMore, Step::kMore, Step::kInvalid}},
      {"\xF0\x8F\xBF\xBF", {Step::kMore, Step::kMore, Step::kMore, Step::kInvalid}},
      {"\xED\xA0\x80", {Step::kMore, Step::kMore, Step::kInvalid}},
      {"\xF4\x90\x80\x80", {Step::kMore, Step::kMore, Step::kMore, Step::kInvalid}},
      // A byte that breaks a character, and then counts on its own.
      {"\xE2\x8C"
       "a",
       {Step::kMore, Step::kMore, Step::kBroken}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    Utf8Assembler utf8;
    std::vector<Step> steps;
    for (unsigned char byte : c.bytes) steps.push_back(utf8.Feed(byte));
    EXPECT_EQ(steps, c.steps);
    if (steps.back() == Step::kCharacter) {
      EXPECT_EQ(utf8.Character(), c.character);
    }
    EXPECT_FALSE(utf8.Pending());
  }
}

TEST(Utf8Assembler, BrokenOrResetLeavesItEmpty) {
  Utf8Assembler utf8;
  utf8.Feed(0xC3);
  EXPECT_TRUE(utf8.Pending());
  EXPECT_EQ(utf8.Feed(0xC3), Step::kBroken);
  // The breaking byte, fed again, starts a character of its own.
  EXPECT_EQ(utf8.Feed(0xC3), Step::kMore);
  EXPECT_EQ(utf8.Feed(0xA9), Step::kCharacter);
  EXPECT_EQ(utf8.Character(), U'\u00E9');
  utf8.Feed(0xE2);
  utf8.Reset();
  EXPECT_FALSE(utf8.Pending());
  EXPECT_EQ(utf8.Feed(0x82), Step::kInvalid);
}

}  // namespace
}  // namespace vardolin::terminal
