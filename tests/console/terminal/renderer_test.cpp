#include "console/terminal/renderer.hpp"

#include <gtest/gtest.h>

#include <tuple>

namespace vardolin::terminal {
namespace {

TEST(Renderer, NearestPaletteEntriesLeaveTheFirstSixteenAlone) {
  // PC colour -> index on a 256- and on an 88-colour terminal.
  const std::tuple<int, int, int> cases[] = {
      {0, 16, 16},  {1, 19, 17},   {6, 130, 36},  {7, 248, 84},
      {8, 240, 81}, {14, 227, 77}, {15, 231, 79},
  };
  for (const auto& [colour, at256, at88] : cases) {
    SCOPED_TRACE(colour);
    const screen::Rgb& rgb = screen::kPcPalette[static_cast<std::size_t>(colour)];
    EXPECT_EQ(NearestIndexed(rgb, 256), at256);
    EXPECT_EQ(NearestIndexed(rgb, 88), at88);
  }
  // The palette layouts themselves: cube corners and grey ends.
  EXPECT_EQ(IndexedColour(16, 256), (screen::Rgb{0, 0, 0}));
  EXPECT_EQ(IndexedColour(231, 256), (screen::Rgb{255, 255, 255}));
  EXPECT_EQ(IndexedColour(232, 256), (screen::Rgb{8, 8, 8}));
  EXPECT_EQ(IndexedColour(255, 256), (screen::Rgb{238, 238, 238}));
  EXPECT_EQ(IndexedColour(79, 88), (screen::Rgb{255, 255, 255}));
  EXPECT_EQ(IndexedColour(87, 88), (screen::Rgb{231, 231, 231}));
}

}  // namespace
}  // namespace vardolin::terminal
