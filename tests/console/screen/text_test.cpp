#include "console/screen/text.hpp"

#include <gtest/gtest.h>

#include "console/errors/run_error.hpp"
#include "support/run_error_of.hpp"

namespace vardolin::screen {
namespace {

using fakes::ErrorNumberOf;

TEST(TextOperations, Results) {
  EXPECT_EQ(FindChar("!@#$%&*+=-[]", "["), 11);
  EXPECT_EQ(FindChar("!@#$%&*+=-[]", "a"), 0);
  EXPECT_EQ(FindChar("", ""), 0);
  EXPECT_EQ(FindChar("abc", ""), 1);
  EXPECT_EQ(FindChar("abcbc", "bc"), 2);
  EXPECT_EQ(CharAt("abc", 4), "");
  EXPECT_EQ(CharAt("abc", 2), "b");
  EXPECT_EQ(FirstChars("abc", 0), "");
  EXPECT_EQ(FirstChars("abc", 5), "abc");
  EXPECT_EQ(FirstChars(std::string("\0;", 2), 1), std::string(1, '\0'));
  EXPECT_EQ(CharCode("\xF8"), 0xF8);
  EXPECT_TRUE(TextEquals("ab", "ab"));
  EXPECT_FALSE(TextEquals("ab", "ab "));
}

TEST(TextOperations, IllegalArguments) {
  EXPECT_EQ(ErrorNumberOf([] { CharAt("abc", 0); }), kIllegalFunctionCall);
  EXPECT_EQ(ErrorNumberOf([] { FirstChars("abc", -1); }), kIllegalFunctionCall);
  EXPECT_EQ(ErrorNumberOf([] { CharCode(""); }), kIllegalFunctionCall);
}

}  // namespace
}  // namespace vardolin::screen
