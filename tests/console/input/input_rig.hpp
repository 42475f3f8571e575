// A screen, a keyboard and a typist for the line editor's tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/screen/console.hpp"
#include "console/screen/scan_codes.hpp"
#include "support/console_fakes.hpp"

namespace vardolin::input::testing {

namespace scan = screen::scan;

// One step of a script: bytes typed as character keys, one extended key, or
// a pause of the typist (no key waiting when the editor looks).
struct Stroke {
  enum class Kind { kText, kExtended, kPause };
  Kind kind;
  std::string text;
  std::uint8_t scan = 0;
};
inline Stroke T(std::string_view text) { return {Stroke::Kind::kText, std::string(text)}; }
inline Stroke C(std::uint8_t code) { return T(std::string(1, static_cast<char>(code))); }
inline Stroke X(std::uint8_t scan) { return {Stroke::Kind::kExtended, {}, scan}; }
inline Stroke Pause() { return {Stroke::Kind::kPause, {}}; }
inline const Stroke kEnter = C(13);
inline const Stroke kBreakKey = X(scan::kBreak);  // character code 0 too

// Queues a script on the keyboard.
inline void Play(fakes::ScriptedKeys& keys, const std::vector<Stroke>& script) {
  for (const Stroke& stroke : script) {
    switch (stroke.kind) {
      case Stroke::Kind::kText:
        keys.Type(stroke.text);
        break;
      case Stroke::Kind::kExtended:
        keys.Extended(stroke.scan);
        break;
      case Stroke::Kind::kPause:
        keys.Pause();
        break;
    }
  }
}

struct Rig {
  explicit Rig(screen::Routing chosen = {}, std::string_view standard_input = {},
               bool reads_ahead = true)
      : routing(chosen), bytes(standard_input, reads_ahead), keyboard(&keys, &bytes, routing) {
    screen.SetRouting(routing, &sink);
  }
  Rig(const Rig&) = delete;
  Rig& operator=(const Rig&) = delete;
  screen::Console console() { return {screen, keyboard}; }

  const screen::Routing routing;
  screen::TextScreen screen;
  fakes::ScriptedKeys keys;
  fakes::ScriptedBytes bytes;
  fakes::StringSink sink;
  screen::Keyboard keyboard;
};

// A row's characters from `first`, trailing blanks dropped.
inline std::string Shown(const screen::TextScreen& screen, int row, int first = 1) {
  std::string text = screen.RowText(row, first);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// Writes a marker text at the start of a row, to watch it scroll.
inline void Mark(screen::TextScreen& screen, int row, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int column = static_cast<int>(i) + 1;
    screen.SetCell(row, column,
                   {static_cast<std::uint8_t>(text[i]), screen.At(row, column).attribute});
  }
}

}  // namespace vardolin::input::testing
