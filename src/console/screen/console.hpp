// The console services the program works with: one screen, one keyboard.
#pragma once

#include "console/screen/keyboard.hpp"
#include "console/screen/text_screen.hpp"

namespace vardolin::screen {

struct Console {
  TextScreen& screen;
  Keyboard& keyboard;
};

}  // namespace vardolin::screen
