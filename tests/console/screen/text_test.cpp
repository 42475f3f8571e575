/*
 * Pins the results of small helpers for code page 437 text and the error they raise for illegal
 * arguments.
 */
#include "console/screen/text.hpp"

#include <gtest/gtest.h>

#include "console/errors/run_error.hpp"
#include "support/run_error_of.hpp"

namespace vardolin::screen {
namespace {

using fakes::ErrorNumberOf;
using namespace screen::literals;

TEST(TextOperations, Results) {
  EXPECT_EQ(FirstChars("abc", 0), "");
  EXPECT_EQ(FirstChars("abc", 5), "abc");
  EXPECT_EQ(FirstChars(std::string("\0;", 2), 1), std::string(1, '\0'));
  EXPECT_EQ(CharCode("\xF8"), 0xF8);
}

TEST(TextOperations, Cp437Literal) {
  // The expected text is split after \xF8 because the C that follows is a hex digit and would join
  // the escape.
  EXPECT_EQ("Enter °C? "_cp437,
            "Enter \xF8"
            "C? ");
  EXPECT_EQ("°°F"_cp437,
            "\xF8\xF8"
            "F");
  EXPECT_EQ("plain"_cp437, "plain");
}

TEST(TextOperations, IllegalArguments) {
  EXPECT_EQ(ErrorNumberOf([] { FirstChars("abc", -1); }), kIllegalFunctionCall);
  EXPECT_EQ(ErrorNumberOf([] { CharCode(""); }), kIllegalFunctionCall);
}

}  // namespace
}  // namespace vardolin::screen
