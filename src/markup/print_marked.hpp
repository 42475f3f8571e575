// The markup printer: texts whose marks switch the foreground colour.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/arith/extended.hpp"
#include "console/screen/control_bytes.hpp"
#include "console/screen/text_screen.hpp"

namespace vardolin::markup {

inline constexpr std::string_view kMarkSet = "!@#$%&*+=-[]";

// Mark index 1..12 -> base colour (1->15, ..., 9->5, every other index 15).
Single MarkColour(Single index);

namespace detail {

// Base colour by mark index (MarkColour's table); 15 for every other index.
inline constexpr std::array<std::uint8_t, 13> kBaseColour = {15, 15, 14, 13, 12, 11, 10,
                                                             9,  7,  5,  15, 15, 15};

// The mark index of every byte: its 1-based position in kMarkSet, or 0.
inline constexpr std::array<std::uint8_t, 256> kMarkIndex = [] {
  std::array<std::uint8_t, 256> index{};
  for (std::size_t i = 0; i < kMarkSet.size(); ++i) {
    index[static_cast<unsigned char>(kMarkSet[i])] = static_cast<std::uint8_t>(i + 1);
  }
  return index;
}();

}  // namespace detail

// Reads the marks of text and calls run(colour, start, length) for each
// stretch of printed bytes that share one colour (0-31, blink included), in
// order. Only bytes that are not printed change the colour, so setting it
// before a run and writing the run's bytes one by one equals setting it
// before every character.
template <class Run>
constexpr void ForEachRun(std::string_view text, Run&& run) {
  constexpr int kBlinkMark = 10;
  constexpr int kOpenLiteral = 11;
  constexpr int kCloseLiteral = 12;
  constexpr std::size_t kNoRun = std::string_view::npos;

  // Fresh per text: nothing survives from one text to the next.
  int colour = 0;  // small whole numbers: exact in a Single, no rounding to model
  int blink = 0;
  bool literal = false;
  std::size_t run_start = kNoRun;
  const auto end_run = [&](std::size_t end) {
    if (run_start == kNoRun) return;
    run(colour, run_start, end - run_start);
    run_start = kNoRun;
  };
  const std::size_t length = text.size();  // taken once
  for (std::size_t i = 0; i < length; ++i) {
    const int mark = detail::kMarkIndex[static_cast<unsigned char>(text[i])];
    if (mark == kOpenLiteral) {
      literal = true;
    } else if (mark == kCloseLiteral) {
      literal = false;
    }
    if (mark > 0 && !literal) {
      end_run(i);
      if (mark == kBlinkMark) {
        blink = 1 - blink;
      } else {
        colour = detail::kBaseColour[static_cast<std::size_t>(mark)] + (blink ? 16 : 0);
      }
    } else if (mark < kOpenLiteral) {
      if (run_start == kNoRun) run_start = i;
    } else {
      end_run(i);  // "[" or "]" inside a literal stretch: not printed
    }
  }
  end_run(length);
}

// One of the program's constant texts with its runs worked out when it is
// compiled, so printing it reads no mark.
class MarkedText {
 public:
  struct Run {
    std::uint8_t colour = 0;
    bool plain = false;  // every byte moves the output column only
    std::string_view bytes;
  };
  static constexpr std::size_t kMaxRuns = 16;
  static constexpr std::size_t kMaxPrinted = 80;

  // From a string literal, in a constant's initializer.
  template <std::size_t Length>
  consteval MarkedText(const char (&text)[Length])  // NOLINT(google-explicit-constructor)
      : MarkedText(std::string_view(text, Length - 1)) {}
  // From a text made when the program is compiled (a "..."_cp437 literal).
  consteval MarkedText(std::string_view text)  // NOLINT(google-explicit-constructor)
      : text_(text) {
    ForEachRun(text_, [this](int colour, std::size_t start, std::size_t length) {
      if (count_ == kMaxRuns) TooManyRuns();
      Run& run = runs_[count_++];
      run.colour = static_cast<std::uint8_t>(colour);
      run.bytes = text_.substr(start, length);
      run.plain = true;
      for (const char c : run.bytes) {
        run.plain = run.plain && screen::control::MovesColumnOnly(static_cast<std::uint8_t>(c));
        if (printed_length_ == kMaxPrinted) TooManyRuns();
        printed_[printed_length_++] = c;
      }
      plain_ = plain_ && run.plain;
    });
  }

  std::string_view text() const { return text_; }
  const Run* begin() const { return runs_.data(); }
  const Run* end() const { return runs_.data() + count_; }
  bool empty() const { return count_ == 0; }
  const Run& back() const { return runs_[count_ - 1]; }
  // Every printed byte in order, and whether all of them are plain: output
  // that is not the console sees no colour, so it can take them at once.
  std::string_view printed() const { return {printed_.data(), printed_length_}; }
  bool plain() const { return plain_; }

 private:
  // Not constexpr: a text with more runs or printed bytes does not compile.
  static void TooManyRuns() {}

  std::string_view text_;
  std::array<Run, kMaxRuns> runs_{};
  std::size_t count_ = 0;
  std::array<char, kMaxPrinted> printed_{};
  std::size_t printed_length_ = 0;
  bool plain_ = true;
};

// Moves to (row, column) and prints text, setting the foreground before every
// printed character; marks switch colour, "-" toggles blink, "[" ... "]" prints
// the colour marks literally.
void PrintMarked(Single row, Single column, std::string_view text, screen::TextScreen& screen);

// The same for a constant text, from its runs. A literal argument takes the
// overload above.
void PrintRuns(Single row, Single column, const MarkedText& text, screen::TextScreen& screen);
template <std::same_as<MarkedText> Text>
void PrintMarked(Single row, Single column, const Text& text, screen::TextScreen& screen) {
  PrintRuns(row, column, text, screen);
}

}  // namespace vardolin::markup
