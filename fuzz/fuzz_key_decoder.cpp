// The terminal key decoder on arbitrary byte streams and timeouts, with and
// without UTF-8, on the built-in table or on one extended by a made-up
// terminal description.
//
// Checked for every report: it is a character key (code 1-255, scan code 0;
// the key reader drops 0xE0 and 0xF0, the marks of grey keys) or a key with
// character code 0, which the key reader's Classify turns into an extended
// key, the break key, or drops; nothing else (no grey 0xE0/0xF0 pair, no
// character with a scan code). Besides:
// - a key consumes at least one byte: never more reports than bytes fed;
// - an ASCII byte other than ESC, fed while nothing is pending, is one key at
//   once (its own code; NUL is Ctrl-2, DEL is Backspace);
// - a character code page 437 has, sent as UTF-8 while nothing is pending, is
//   one key at once with that cell byte as its code, except the glyphs of
//   bytes 1-31 (they would act as control keys), which are the report of no
//   PC key, as is any other valid character the code page lacks;
// - a timeout before the deadline changes nothing; timeouts at the deadline
//   settle everything within a few calls (no byte is stuck forever);
// - Reset forgets everything.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/screen/keyboard.hpp"
#include "console/screen/scan_codes.hpp"
#include "console/terminal/cp437.hpp"
#include "console/terminal/key_decoder.hpp"
#include "fuzz_check.hpp"

namespace {

using vardolin::screen::Classify;
using vardolin::screen::Key;
using vardolin::screen::KeyReport;
using vardolin::terminal::KeyDecoder;
using vardolin::terminal::KeyTable;
using Time = KeyDecoder::Time;

// Key capabilities a terminal description may carry.
constexpr const char* kCapabilityNames[] = {
    "kcuu1", "kcud1", "kcub1", "kcuf1", "khome", "kend", "kpp",  "knp",  "kich1", "kdch1",
    "kb2",   "kbeg",  "kri",   "kind",  "kcbt",  "kent", "kUP",  "kDN",  "kLFT",  "kRIT",
    "kHOM",  "kEND",  "kIC",   "kDC",   "kPRV",  "kNXT", "kUP5", "kDN3", "kLFT5", "kRIT7",
    "kf1",   "kf2",   "kf10",  "kf12",  "kf13",  "kf20", "kf25", "kf48", "kf63",  "kf64",
};

class Run {
 public:
  Run(KeyDecoder& decoder, bool utf8) : decoder_(decoder), utf8_mode_(utf8) {}

  void Feed(std::string_view bytes) {
    for (unsigned char byte : bytes) FeedOne(byte);
  }

  void Wait(Time gap) {
    now_ += gap;
    const auto deadline = decoder_.Deadline();
    decoder_.Timeout(now_);
    const std::size_t got = Collect().size();
    if (deadline && now_ < *deadline) {
      VARDOLIN_CHECK(decoder_.Deadline() == deadline);
      VARDOLIN_CHECK(got == 0);
    } else {
      utf8_.clear();  // a character cut short is gone
    }
  }

  // Time passes until the decoder has nothing left to settle.
  void Settle() {
    for (int round = 0; round < 4 && decoder_.Deadline(); ++round) {
      if (*decoder_.Deadline() > now_) now_ = *decoder_.Deadline();
      decoder_.Timeout(now_);
      Collect();
    }
    VARDOLIN_CHECK(!decoder_.Deadline());
    utf8_.clear();
  }

  void Reset() {
    decoder_.Reset();
    utf8_.clear();
    VARDOLIN_CHECK(!decoder_.Ready());
    VARDOLIN_CHECK(!decoder_.Deadline());
    VARDOLIN_CHECK(!decoder_.Next());
  }

 private:
  void FeedOne(std::uint8_t byte) {
    const bool idle = !decoder_.Deadline();
    decoder_.Feed(byte, now_);
    ++fed_;
    const std::vector<KeyReport> got = Collect();
    if (idle && byte < 0x80 && byte != 0x1B) {
      const KeyReport expected = byte == 0      ? KeyReport{0, vardolin::screen::scan::kCtrl2}
                                 : byte == 0x7F ? KeyReport{8, 0}
                                                : KeyReport{byte, 0};
      VARDOLIN_CHECK(got.size() == 1 && got[0] == expected);
    }
    if (utf8_mode_) TrackUtf8(idle, byte, got);
  }

  // A whole UTF-8 character begun while nothing was pending.
  void TrackUtf8(bool idle, std::uint8_t byte, const std::vector<KeyReport>& got) {
    if (idle) {
      utf8_.clear();
      if (byte >= 0xC2 && byte <= 0xF4) utf8_.assign(1, static_cast<char>(byte));
      return;
    }
    if (utf8_.empty()) return;
    if ((byte & 0xC0) != 0x80) {
      utf8_.clear();
      return;
    }
    utf8_.push_back(static_cast<char>(byte));
    const auto* b = reinterpret_cast<const unsigned char*>(utf8_.data());
    const std::size_t need = b[0] >= 0xF0 ? 4 : b[0] >= 0xE0 ? 3 : 2;
    if (utf8_.size() < need) {
      VARDOLIN_CHECK(got.empty());
      return;
    }
    char32_t cp = need == 2 ? (b[0] & 0x1Fu) : need == 3 ? (b[0] & 0x0Fu) : (b[0] & 0x07u);
    for (std::size_t i = 1; i < need; ++i) cp = (cp << 6) | (b[i] & 0x3Fu);
    utf8_.clear();
    const bool valid = !(need == 3 && cp < 0x800) && !(need == 4 && cp < 0x10000) &&
                       !(cp >= 0xD800 && cp <= 0xDFFF) && cp <= 0x10FFFF;
    const auto cell = vardolin::terminal::UnicodeToCp437(cp);
    if (!valid) {
      VARDOLIN_CHECK(got.empty());
      return;
    }
    if (!cell || *cell < 32) {
      VARDOLIN_CHECK(got.size() == 1 && got[0] == (KeyReport{0, vardolin::screen::scan::kNoPcKey}));
      return;
    }
    VARDOLIN_CHECK(got.size() == 1 && got[0] == (KeyReport{*cell, 0}));
  }

  // Takes every report the decoder has and checks it.
  std::vector<KeyReport> Collect() {
    std::vector<KeyReport> got;
    while (auto report = decoder_.Next()) {
      Check(*report);
      got.push_back(*report);
    }
    return got;
  }

  void Check(const KeyReport& report) {
    ++reports_;
    VARDOLIN_CHECK(reports_ <= fed_);
    const auto key = Classify(report);
    if (report.character == 0xE0 || report.character == 0xF0) {
      // Alpha and "identical to" typed: the codes of the grey-key marks,
      // which the key reader drops.
      VARDOLIN_CHECK(report.scan == 0 && !key);
    } else if (report.character != 0) {
      VARDOLIN_CHECK(report.scan == 0);
      VARDOLIN_CHECK(key && key->kind == Key::Kind::kCharacter &&
                     key->character == report.character);
    } else if (report.scan == 0) {
      VARDOLIN_CHECK(key && key->kind == Key::Kind::kBreak);
    } else {
      VARDOLIN_CHECK(!key || (key->kind == Key::Kind::kExtended && key->scan == report.scan));
    }
  }

  KeyDecoder& decoder_;
  bool utf8_mode_;
  Time now_{0};
  std::size_t fed_ = 0;
  std::size_t reports_ = 0;
  std::string utf8_;  // the UTF-8 character being followed
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const bool utf8 = input.ConsumeBool();
  constexpr Time kDelays[] = {Time{1}, KeyDecoder::kEscapeDelay, Time{100}};
  const std::size_t delay = input.ConsumeIntegralInRange<std::size_t>(0, std::size(kDelays) - 1);
  std::map<std::string, std::string> description;
  // A made-up description in one run out of eight or so: building its table
  // costs more than the rest of a run.
  const int entries =
      input.ConsumeIntegralInRange<int>(0, 7) == 0 ? input.ConsumeIntegralInRange<int>(1, 6) : 0;
  for (int n = entries; n > 0; --n) {
    const char* name = kCapabilityNames[input.ConsumeIntegralInRange<std::size_t>(
        0, std::size(kCapabilityNames) - 1)];
    description[name] = input.ConsumeRandomLengthString(8);
  }

  // Building a table costs more than a whole run: the built-in one is kept in
  // decoders made once (Reset between runs, itself checked below).
  static std::vector<KeyDecoder> builtin = [&] {
    std::vector<KeyDecoder> decoders;
    const KeyTable table = KeyTable::Builtin();
    for (bool u : {false, true}) {
      for (Time d : kDelays) decoders.emplace_back(table, d, u);
    }
    return decoders;
  }();
  std::optional<KeyDecoder> own;
  KeyDecoder* decoder = &builtin[(utf8 ? std::size(kDelays) : 0) + delay];
  if (!description.empty()) {
    decoder = &own.emplace(KeyTable::ForTerminal({description.begin(), description.end()}),
                           kDelays[delay], utf8);
  }
  Run run(*decoder, utf8);
  run.Reset();
  while (input.remaining_bytes() > 0) {
    switch (input.ConsumeIntegralInRange<int>(0, 9)) {
      case 0:
        run.Wait(Time{input.ConsumeIntegralInRange<int>(0, 200)});
        break;
      case 1:
        run.Settle();
        break;
      case 2:
        if (input.ConsumeIntegralInRange<int>(0, 15) == 0) run.Reset();
        break;
      default:
        run.Feed(input.ConsumeRandomLengthString(24));
        break;
    }
  }
  run.Settle();
  return 0;
}
