// The key reader: PC key reports (character code, scan code) from a platform
// source, sorted into character keys, extended keys and the break key, with
// one key read ahead. KeyPoll is built on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/screen/routing.hpp"

namespace vardolin::screen {

// What the keyboard reports for one key press.
struct KeyReport {
  std::uint8_t character = 0;
  std::uint8_t scan = 0;
  friend bool operator==(const KeyReport&, const KeyReport&) = default;
};

// A deliverable key.
struct Key {
  enum class Kind { kCharacter, kExtended, kBreak };
  Kind kind = Kind::kCharacter;
  std::uint8_t character = 0;  // 0 for extended keys and the break key
  std::uint8_t scan = 0;       // 0 for the break key
  friend bool operator==(const Key&, const Key&) = default;
};

// The platform's keyboard (a terminal, or a scripted queue in tests). Every
// call may end the run with SignalEnd (a signal, or the terminal gone).
class KeySource {
 public:
  virtual ~KeySource() = default;
  // The next report if one has arrived; never blocks.
  virtual std::optional<KeyReport> TryRead() = 0;
  // Blocks until a report arrives. The platform presents the screen first.
  virtual KeyReport Read() = 0;
  // The program polled and found no key: present the screen, and when
  // nothing changed since the last frame sleep until input, a resize or a
  // signal arrives (a busy poll loop then costs nothing).
  virtual void Idle() {}
  // Forget every report typed so far.
  virtual void DiscardTyped() {}
};

// Standard input when it is not the console: one byte per key. ReadByte may
// end the run with SignalEnd.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // The next byte, waiting for it; nullopt at the end of the input.
  virtual std::optional<std::uint8_t> ReadByte() = 0;
  // The bytes already read ahead, without waiting (none unless the source
  // reads ahead); Skip(n) takes the first n of them as read.
  virtual std::string_view ReadAhead() { return {}; }
  virtual void Skip(std::size_t n) { static_cast<void>(n); }
};

// The reader's rule: a character key for codes 1-255, an extended key for
// character code 0 with an accepted scan code, the break key for (0, 0);
// nullopt for a dropped report.
std::optional<Key> Classify(const KeyReport& report);
bool AcceptedScanCode(std::uint8_t code);

class Keyboard {
 public:
  // bytes is used instead of keys when standard input is not the console;
  // routing must outlive the keyboard.
  Keyboard(KeySource* keys, ByteSource* bytes, const Routing& routing);
  Keyboard(KeySource* keys, ByteSource* bytes, const Routing&& routing) = delete;

  const Routing& routing() const { return *routing_; }

  // Console input: true when a deliverable key is waiting (it stays waiting).
  bool KeyWaiting();
  // Console input: the next deliverable key, waiting for one.
  // Redirected input: the next byte as a character key; nullopt at the end.
  std::optional<Key> ReadKey();
  // 0 bytes (no key), 1 byte (a character code) or 0 and a scan code. The
  // break key is skipped. Redirected input: the next byte, waiting for it;
  // at the end of the input the run ends normally (throws NormalEnd).
  std::string KeyPoll();
  // Forget every key typed so far, the one read ahead included.
  void DiscardTyped();
  // Redirected input: the bytes that can be taken at once without waiting,
  // each a character key; TakeTyped(n) takes the first n of them.
  std::string_view TypedAhead();
  void TakeTyped(std::size_t n);
  // Console input: waits for the next key press of any kind, the reports the
  // reader drops included (the exit prompt's wait). Redirected input: nothing.
  void WaitAnyKey();

 private:
  bool InputIsConsole() const { return routing_->input_is_console; }

  KeySource* keys_;
  ByteSource* bytes_;
  const Routing* routing_;
  std::optional<Key> ahead_;
};

}  // namespace vardolin::screen
