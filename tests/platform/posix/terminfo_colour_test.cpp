// How a description's colours are read: the RGB and Tc flags mean direct
// colour, and a description with only setf/setb gets the PC's own colour
// order through them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "console/screen/text_screen.hpp"
#include "console/terminal/renderer.hpp"
#include "platform/posix/terminfo.hpp"
#include "support/scoped_environment.hpp"

namespace vardolin::terminal {
namespace {

using support::ScopedEnvironment;

// Each test compiles its own small terminal database with tic and reads it back through
// LoadTerminfo, so the outcome rests on these entries and not on which ones the machine has
// installed, xterm-256color aside.
class ColourDescriptions : public ::testing::Test {
 protected:
  void SetUp() override {
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before tic reads it.
    std::ofstream(source_) << "vardolin-rgb|direct colour by the RGB flag,\n"
                              "\tRGB, use=xterm-256color,\n"
                              "vardolin-tc|direct colour by the Tc flag,\n"
                              "\tTc, use=xterm-256color,\n"
                              "vardolin-setf|colours in the PC's order only,\n"
                              "\tam, colors#8, clear=\\E[H\\E[2J, cup=\\E[%i%p1%d;%p2%dH,\n"
                              "\tsetb=\\E[4%p1%dm, setf=\\E[3%p1%dm, sgr0=\\E[m,\n";
    // Without -x, tic drops names outside the standard set, and the RGB and Tc flags would be
    // lost.
    const std::string compile = "tic -x -o '" + dir_.string() + "' '" + source_.string() + "'";
    ASSERT_EQ(std::system(compile.c_str()), 0);
  }
  // Runs even when the assertion in SetUp fails, so a failed compile leaves no files behind.
  void TearDown() override {
    std::filesystem::remove_all(dir_);
    std::filesystem::remove(source_);
  }

  Capabilities Load(const char* term) {
    std::string cause;
    auto entry = LoadTerminfo(term, STDOUT_FILENO, &cause);
    if (!entry) ADD_FAILURE() << term << ": " << cause;
    return entry ? entry->capabilities : Capabilities{};
  }

  // Declared first because source_ and terminfo_ are built from it; the process id keeps parallel
  // runs apart.
  const std::filesystem::path dir_ =
      std::filesystem::temp_directory_path() / ("vardolin-colour-" + std::to_string(getpid()));
  const std::filesystem::path source_ = dir_.string() + ".ti";
  const ScopedEnvironment terminfo_{"TERMINFO", dir_.string()};
  const ScopedEnvironment colorterm_{"COLORTERM", std::nullopt};
  const ScopedEnvironment no_color_{"NO_COLOR", std::nullopt};
};

TEST_F(ColourDescriptions, RgbAndTcFlagsMeanDirectColour) {
  EXPECT_EQ(Load("vardolin-rgb").colour_mode, ColourMode::kDirect);
  EXPECT_EQ(Load("vardolin-tc").colour_mode, ColourMode::kDirect);
  // The control: both entries above inherit from this one, so only their flag can make the
  // difference.
  EXPECT_EQ(Load("xterm-256color").colour_mode, ColourMode::kIndexed);
}

TEST_F(ColourDescriptions, SetfAndSetbTakeThePcOrder) {
  Capabilities caps = Load("vardolin-setf");
  caps.unicode = true;
  Renderer renderer(caps);
  screen::TextScreen screen;
  renderer.Resize(80, 25);
  renderer.Baseline(screen);
  screen.ClearScreen();
  // Attribute 0x14 holds the foreground 4 in its low half and the background 1 in its high half.
  // ANSI numbers red 1 and blue 4, so a renderer using that order would send 31 and 44 here.
  screen.SetCell(1, 1, {'x', 0x14});  // red (PC 4) on blue (PC 1)
  const std::string frame = renderer.Frame(screen);
  EXPECT_NE(frame.find("\x1b[34m"), std::string::npos) << "setf 4";
  EXPECT_NE(frame.find("\x1b[41m"), std::string::npos) << "setb 1";
  EXPECT_EQ(frame.find("\x1b[31m"), std::string::npos) << "not the ANSI order";
}

}  // namespace
}  // namespace vardolin::terminal
