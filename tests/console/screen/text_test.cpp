#include "console/screen/text.hpp"

#include <gtest/gtest.h>

#include "console/errors/run_error.hpp"
#include "support/run_error_of.hpp"

namespace vardolin::screen {
namespace {

using fakes::ErrorNumberOf;

TEST(TextOperations, Results) {
  EXPECT_EQ(FirstChars("abc", 0), "");
  EXPECT_EQ(FirstChars("abc", 5), "abc");
  EXPECT_EQ(FirstChars(std::string("\0;", 2), 1), std::string(1, '\0'));
  EXPECT_EQ(CharCode("\xF8"), 0xF8);
}

TEST(TextOperations, IllegalArguments) {
  EXPECT_EQ(ErrorNumberOf([] { FirstChars("abc", -1); }), kIllegalFunctionCall);
  EXPECT_EQ(ErrorNumberOf([] { CharCode(""); }), kIllegalFunctionCall);
}

}  // namespace
}  // namespace vardolin::screen
