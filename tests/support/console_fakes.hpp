// Scripted stand-ins for the platform: a key queue, a byte queue, a byte sink.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "console/screen/keyboard.hpp"
#include "console/screen/scan_codes.hpp"
#include "console/screen/text_screen.hpp"

namespace vardolin::fakes {

// The routings besides the console's (screen::kConsoleRouting).
inline constexpr screen::Routing kOutputRedirected{.output_is_console = false};
inline constexpr screen::Routing kInputRedirected{.input_is_console = false};
inline constexpr screen::Routing kBothRedirected{false, false};

// A keyboard whose reports are queued by the test. A pause answers "no key
// yet" to one look, so keys typed one at a time are told apart from keys
// typed ahead. Read() on an empty queue throws Exhausted instead of hanging:
// a test bug, or a test that looks at the screen the waiting program left.
class ScriptedKeys : public screen::KeySource {
 public:
  struct Exhausted {};
  ScriptedKeys& Add(std::uint8_t character, std::uint8_t scan = 0) {
    queue_.push_back(screen::KeyReport{character, scan});
    return *this;
  }
  ScriptedKeys& Pause() {
    queue_.push_back(std::nullopt);
    return *this;
  }
  // Each byte as a character key.
  ScriptedKeys& Type(std::string_view bytes) {
    for (unsigned char c : bytes) Add(c);
    return *this;
  }
  ScriptedKeys& Extended(std::uint8_t scan) { return Add(0, scan); }
  // Keys that arrive after a DiscardTyped(), one per discard, in order.
  ScriptedKeys& Later(std::uint8_t character, std::uint8_t scan = 0) {
    later_.push_back({character, scan});
    return *this;
  }
  std::optional<screen::KeyReport> TryRead() override {
    ++polls_;
    if (queue_.empty()) return std::nullopt;
    auto report = queue_.front();
    queue_.pop_front();
    return report;
  }
  screen::KeyReport Read() override {
    while (!queue_.empty() && !queue_.front()) queue_.pop_front();
    if (queue_.empty()) throw Exhausted{};
    auto report = *queue_.front();
    queue_.pop_front();
    return report;
  }
  void Idle() override {
    // A poll loop that finds nothing forever is a test bug too.
    if (++idles_ > 2000) throw Exhausted{};
  }
  void DiscardTyped() override {
    for (const auto& report : queue_) discarded_ += report ? 1 : 0;
    queue_.clear();
    if (!later_.empty()) {
      queue_.emplace_back(later_.front());
      later_.pop_front();
    }
  }
  bool Empty() const { return queue_.empty(); }
  std::size_t Discarded() const { return discarded_; }
  std::size_t Polls() const { return polls_; }

 private:
  std::deque<std::optional<screen::KeyReport>> queue_;
  std::deque<screen::KeyReport> later_;
  std::size_t discarded_ = 0;
  std::size_t polls_ = 0;
  std::size_t idles_ = 0;
};

// Standard input that is not the console; all of it is read ahead unless
// reads_ahead is off.
class ScriptedBytes : public screen::ByteSource {
 public:
  explicit ScriptedBytes(std::string_view bytes = {}, bool reads_ahead = true)
      : bytes_(bytes), reads_ahead_(reads_ahead) {}
  std::optional<std::uint8_t> ReadByte() override {
    if (next_ >= bytes_.size()) return std::nullopt;
    return static_cast<std::uint8_t>(bytes_[next_++]);
  }
  std::string_view ReadAhead() override {
    return reads_ahead_ ? std::string_view(bytes_).substr(next_) : std::string_view{};
  }
  void Skip(std::size_t n) override { next_ += n; }

 private:
  std::string bytes_;
  bool reads_ahead_;
  std::size_t next_ = 0;
};

// Standard output that is not the console.
class StringSink : public screen::ByteSink {
 public:
  const std::string& bytes() {
    Drain();
    return bytes_;
  }
  void Clear() {
    Drain();
    bytes_.clear();
  }

 private:
  void Write(std::string_view bytes) override { bytes_.append(bytes); }
  std::string bytes_;
};

}  // namespace vardolin::fakes
