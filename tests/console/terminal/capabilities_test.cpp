/*
 * Checks how facts about a terminal are turned into one colour mode. Each table row fills a new
 * ColourFacts, and rows that differ in a single fact show what that fact decides.
 */
#include "console/terminal/capabilities.hpp"

#include <gtest/gtest.h>

namespace vardolin::terminal {
namespace {

TEST(Terminfo, ColourModeRules) {
  struct Case {
    int colours;
    bool strings, direct, screen;
    const char* colorterm;
    const char* no_color;
    ColourMode mode;
  };
  // A NO_COLOR of "1" wins even over the direct flag, but an empty one is ignored. COLORTERM lifts
  // 256 colours to kDirect for "truecolor" and "24bit" only, and neither with 8 colours nor inside
  // screen. The direct flag needs no such help and works with 8 colours. Without colour strings
  // the mode is kNone, even at 256 colours.
  const Case cases[] = {
      {256, true, false, false, nullptr, nullptr, ColourMode::kIndexed},
      {88, true, false, false, nullptr, nullptr, ColourMode::kIndexed},
      {16, true, false, false, nullptr, nullptr, ColourMode::kSixteen},
      {8, true, false, false, nullptr, nullptr, ColourMode::kEight},
      {8, true, true, false, nullptr, nullptr, ColourMode::kDirect},
      {256, true, false, false, "truecolor", nullptr, ColourMode::kDirect},
      {256, true, false, false, "24bit", nullptr, ColourMode::kDirect},
      {256, true, false, false, "yes", nullptr, ColourMode::kIndexed},
      {8, true, false, false, "truecolor", nullptr, ColourMode::kEight},
      {256, true, false, true, "truecolor", nullptr, ColourMode::kIndexed},
      {256, true, true, false, "truecolor", "1", ColourMode::kNone},
      {256, true, false, false, nullptr, "", ColourMode::kIndexed},
      {0, false, false, false, "truecolor", nullptr, ColourMode::kNone},
      {256, false, false, false, nullptr, nullptr, ColourMode::kNone},
  };
  for (const Case& c : cases) {
    ColourFacts facts;
    facts.colours = c.colours;
    facts.colour_strings = c.strings;
    facts.direct_flag = c.direct;
    facts.screen_multiplexer = c.screen;
    facts.colorterm = c.colorterm;
    facts.no_color = c.no_color;
    EXPECT_EQ(ChooseColourMode(facts), c.mode)
        << c.colours << " colours, strings " << c.strings << ", direct " << c.direct << ", screen "
        << c.screen << ", COLORTERM " << (c.colorterm ? c.colorterm : "unset") << ", NO_COLOR "
        << (c.no_color ? c.no_color : "unset");
  }
}

}  // namespace
}  // namespace vardolin::terminal
