// A screen, a keyboard and a typist for the line editor's tests.
#pragma once

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/screen/console.hpp"
#include "support/console_fakes.hpp"

namespace vardolin::input::testing {

// Scan codes of the extended keys the tests press.
inline constexpr std::uint8_t kHome = 71;
inline constexpr std::uint8_t kUp = 72;
inline constexpr std::uint8_t kPgUp = 73;
inline constexpr std::uint8_t kLeft = 75;
inline constexpr std::uint8_t kRight = 77;
inline constexpr std::uint8_t kEnd = 79;
inline constexpr std::uint8_t kDown = 80;
inline constexpr std::uint8_t kIns = 82;
inline constexpr std::uint8_t kDel = 83;
inline constexpr std::uint8_t kCtrlLeft = 115;
inline constexpr std::uint8_t kCtrlRight = 116;
inline constexpr std::uint8_t kCtrlEnd = 117;
inline constexpr std::uint8_t kAltA = 30;
inline constexpr std::uint8_t kF1 = 59;
inline constexpr std::uint8_t kF10 = 68;
inline constexpr std::uint8_t kF11 = 133;
inline constexpr std::uint8_t kF12 = 134;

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
inline const Stroke kBreakKey = {Stroke::Kind::kExtended, {}, 0};  // character and scan 0

// A keyboard fed from a script. Unlike a plain queue it can pause, so bytes
// typed one at a time are told apart from bytes typed ahead. Running out of
// keys while the editor waits throws Exhausted: the test then looks at the
// screen as the waiting editor left it.
class Typist : public screen::KeySource {
 public:
  struct Exhausted {};
  void Play(const std::vector<Stroke>& script) {
    for (const Stroke& stroke : script) {
      switch (stroke.kind) {
        case Stroke::Kind::kText:
          for (unsigned char c : stroke.text) queue_.push_back(screen::KeyReport{c, 0});
          break;
        case Stroke::Kind::kExtended:
          queue_.push_back(screen::KeyReport{0, stroke.scan});
          break;
        case Stroke::Kind::kPause:
          queue_.push_back(std::nullopt);
          break;
      }
    }
  }
  std::optional<screen::KeyReport> TryRead() override {
    if (queue_.empty()) return std::nullopt;
    auto report = queue_.front();
    queue_.pop_front();
    return report;  // a pause answers "nothing yet" once
  }
  screen::KeyReport Read() override {
    while (!queue_.empty() && !queue_.front()) queue_.pop_front();
    if (queue_.empty()) throw Exhausted{};
    auto report = *queue_.front();
    queue_.pop_front();
    return report;
  }
  bool Empty() const { return queue_.empty(); }

 private:
  std::deque<std::optional<screen::KeyReport>> queue_;
};

struct Rig {
  explicit Rig(screen::Routing routing = {}, std::string_view standard_input = {})
      : bytes(standard_input), keyboard(&keys, &bytes, routing.input_is_console) {
    screen.SetRouting(routing, &sink);
  }
  screen::Console console() { return {screen, keyboard}; }

  screen::TextScreen screen;
  Typist keys;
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
    screen.MutableAt(row, static_cast<int>(i) + 1).character = static_cast<std::uint8_t>(text[i]);
  }
}

}  // namespace vardolin::input::testing
