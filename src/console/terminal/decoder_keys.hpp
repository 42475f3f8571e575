// A terminal's keys for the console loop: the key decoder fed the bytes the
// host read, with the time they came.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>
#include <utility>

#include "console/loop/console_loop.hpp"
#include "console/terminal/key_decoder.hpp"

namespace vardolin::terminal {

class DecoderKeys final : public loop::KeyQueue {
 public:
  explicit DecoderKeys(KeyDecoder decoder) : decoder_(std::move(decoder)) {}

  void Feed(std::string_view bytes, loop::Time now) { decoder_.Feed(bytes, InDecoder(now)); }
  KeyDecoder& decoder() { return decoder_; }

  bool Ready() const override { return decoder_.Ready(); }
  std::optional<screen::KeyReport> Next() override { return decoder_.Next(); }
  std::optional<loop::Time> Deadline() const override {
    const auto deadline = decoder_.Deadline();
    if (!deadline) return std::nullopt;
    return *deadline;
  }
  void Settle(loop::Time now) override { decoder_.Timeout(InDecoder(now)); }
  void Clear() override { decoder_.Reset(); }

 private:
  static KeyDecoder::Time InDecoder(loop::Time now) {
    return std::chrono::duration_cast<KeyDecoder::Time>(now);
  }

  KeyDecoder decoder_;
};

}  // namespace vardolin::terminal
