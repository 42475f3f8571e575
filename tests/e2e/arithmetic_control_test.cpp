// The program started with the x87 unit at another precision than the
// arithmetic needs: its results must not change.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "e2e/pty_session.hpp"
#include "e2e/scenario.hpp"

namespace vardolin::e2e {
namespace {

TEST(InheritedControlWord, DoesNotReachTheResults) {
#ifndef X87_PRELOAD
  GTEST_SKIP() << "no x87 unit in this build";
#else
  // A sanitizer runtime must come first unless told otherwise.
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::string asan_options =
      std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") + ":verify_asan_link_order=0";
  struct Inherited {
    const char* word;
    const char* what;
  };
  for (const Inherited inherited :
       {Inherited{"027F", "53-bit precision"}, Inherited{"007F", "24-bit precision"},
        Inherited{"0F7F", "rounding toward zero"}}) {
    SCOPED_TRACE(inherited.what);
    PipedOptions options;
    options.program = ProgramPath();
    // Conversion 5: the Fahrenheit field of the result rounds up only when
    // the input's nearest Single is multiplied in 64 bits.
    options.input = "55067068.74999999961000000\rm9";
    options.environment_changes = {std::string("LD_PRELOAD=") + X87_PRELOAD,
                                   std::string("VARDOLIN_X87_CONTROL_WORD=") + inherited.word,
                                   asan_options};
    const PipedResult result = RunPiped(options);
    ASSERT_TRUE(result.status.has_value());
    EXPECT_EQ(result.status->code, 0);
    EXPECT_EQ(result.error_output, "");
    EXPECT_THAT(result.output, testing::HasSubstr("%+5067069.0\xF8"
                                                  "F = %2815293.5K"));
  }
#endif
}

}  // namespace
}  // namespace vardolin::e2e
