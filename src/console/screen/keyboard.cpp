#include "console/screen/keyboard.hpp"

#include "console/errors/run_error.hpp"
#include "console/screen/scan_codes.hpp"

namespace vardolin::screen {

bool AcceptedScanCode(std::uint8_t code) {
  const auto in = [code](scan::Code first, scan::Code last) {
    return code >= first && code <= last;
  };
  return code == scan::kCtrl2 || code == scan::kShiftTab || in(scan::kAltQ, scan::kAltP) ||
         in(scan::kAltA, scan::kAltL) || in(scan::kAltZ, scan::kAltM) ||
         in(scan::kF1, scan::kF10) || code == scan::kHome || code == scan::kUp ||
         code == scan::kPgUp || code == scan::kLeft || code == scan::kRight ||
         in(scan::kEnd, scan::kDel) || in(scan::kShiftF1, scan::kAltF12);
}

std::optional<Key> Classify(const KeyReport& report) {
  // The enhanced keyboard reports its grey keys with 0xE0 or 0xF0, so those
  // codes always take the extended-key rule: the characters 0xE0 (alpha) and
  // 0xF0 (identical to), typed with scan code 0, are dropped.
  const bool grey = report.character == 0xE0 || report.character == 0xF0;
  if (report.character != 0 && !grey) {
    return Key{Key::Kind::kCharacter, report.character, report.scan};
  }
  // Tests the character itself, not grey, so 0xE0 with scan code 0 is no break key.
  if (report.character == 0 && report.scan == scan::kBreak) return Key{Key::Kind::kBreak, 0, 0};
  // Storing character 0 makes a grey key equal to its plain twin with the same scan code.
  if (AcceptedScanCode(report.scan)) return Key{Key::Kind::kExtended, 0, report.scan};
  return std::nullopt;
}

Keyboard::Keyboard(KeySource* keys, ByteSource* bytes, const Routing& routing)
    : keys_(keys), bytes_(bytes), routing_(&routing) {}

bool Keyboard::KeyWaiting() {
  if (ahead_) return true;
  if (!InputIsConsole()) return false;
  // A dropped report answers "no key"; the next call looks at the next one.
  if (auto report = keys_->TryRead()) ahead_ = Classify(*report);
  return ahead_.has_value();
}

std::optional<Key> Keyboard::ReadKey() {
  if (ahead_) {
    Key key = *ahead_;
    ahead_.reset();
    return key;
  }
  if (!InputIsConsole()) {
    auto byte = bytes_->ReadByte();
    if (!byte) return std::nullopt;
    return Key{Key::Kind::kCharacter, *byte, 0};
  }
  // Dropped reports are read past here, so nullopt from ReadKey can only mean the end of
  // redirected input.
  for (;;) {
    if (auto key = Classify(keys_->Read())) return key;
  }
}

std::string Keyboard::KeyPoll() {
  if (!InputIsConsole()) {
    auto byte = bytes_->ReadByte();
    if (!byte) throw NormalEnd{};
    return std::string(1, static_cast<char>(*byte));
  }
  // Repeats only after a break key: break followed by "a" gives "a" in the same call.
  for (;;) {
    if (!KeyWaiting()) {
      keys_->Idle();
      return {};
    }
    Key key = *ahead_;
    ahead_.reset();
    switch (key.kind) {
      case Key::Kind::kBreak:
        continue;  // never interrupts a poll
      case Key::Kind::kCharacter:
        return std::string(1, static_cast<char>(key.character));
      case Key::Kind::kExtended:
        // The brace list keeps the leading zero byte, giving length 2; a C string would end there.
        return std::string{'\0', static_cast<char>(key.scan)};
    }
  }
}

void Keyboard::WaitAnyKey() {
  if (ahead_) {
    ahead_.reset();
    return;
  }
  if (InputIsConsole()) keys_->Read();
}

std::string_view Keyboard::TypedAhead() {
  // A key still held in ahead_ comes first, so no bytes are offered until ReadKey has taken it.
  if (InputIsConsole() || ahead_) return {};
  return bytes_->ReadAhead();
}

void Keyboard::TakeTyped(std::size_t n) { bytes_->Skip(n); }

void Keyboard::DiscardTyped() {
  ahead_.reset();
  // Redirected bytes stay unread, as they are the run's input.
  if (InputIsConsole()) keys_->DiscardTyped();
}

}  // namespace vardolin::screen
