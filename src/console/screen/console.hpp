// The console services the program works with: one screen, one keyboard.
#pragma once

#include <cassert>

#include "console/screen/keyboard.hpp"
#include "console/screen/text_screen.hpp"

namespace vardolin::screen {

// The screen and the keyboard follow one Routing, the run's.
struct Console {
  Console(TextScreen& text_screen, Keyboard& key_reader)
      : screen(text_screen), keyboard(key_reader) {
    assert(&screen.routing() == &keyboard.routing());
  }
  const Routing& routing() const { return screen.routing(); }

  TextScreen& screen;
  Keyboard& keyboard;
};

}  // namespace vardolin::screen
