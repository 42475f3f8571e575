// Terminal input to PC key reports (character code, scan code).
//
// The decoder is a parser fed bytes and time, with no descriptor and no
// clock. Escape sequences are data: one table from the terminal description
// plus the xterm, VT220, rxvt and Linux console forms it does not list.
// Anything else that starts with ESC is swallowed whole, so no stray bytes
// are typed: unknown control sequences, mouse reports, and the strings
// terminals send as replies or pass on (OSC, DCS, APC, PM, SOS, up to BEL or
// ST). Of the replies, the decoder keeps what the terminal told about its
// cursor. Which reports the program drops is the key reader's business.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/screen/keyboard.hpp"
#include "console/terminal/utf8_assembler.hpp"

namespace vardolin::terminal {

using screen::KeyReport;

// Terminal key capabilities as the description names them (kcuu1, kf13,
// kLFT5, ...) with the bytes each key sends; a name given twice counts once,
// with its last bytes.
using TerminalKeys = std::vector<std::pair<std::string, std::string>>;

// The built-in sequences are a sorted table made when the program is
// compiled; a terminal adds the few of its own that the table lacks or
// reports otherwise.
class KeyTable {
 public:
  // The sequences of the common terminal families: normal and application
  // cursor keys and keypad, xterm's modifier forms, VT220 and rxvt editing
  // and function keys, the Linux console's F1-F5.
  static KeyTable Builtin();
  // Builtin plus the terminal's own sequences; the terminal's description
  // wins where they differ.
  static KeyTable ForTerminal(const TerminalKeys& terminal_keys);
  // Whether ForTerminal reads the capability of that name.
  static bool Reads(std::string_view name);

  std::optional<KeyReport> Find(std::string_view bytes) const;
  // True when some sequence is longer than bytes and starts with them.
  bool IsPrefix(std::string_view bytes) const;
  // The number of distinct sequences.
  std::size_t Size() const;
  // rxvt sends Alt with a special key as ESC before the key's sequence.
  // Elsewhere ESC ESC is Escape twice, and ESC before a sequence is Escape
  // and that key, typed fast.
  bool EscapePrefixIsAlt() const { return escape_prefix_is_alt_; }

 private:
  // The terminal's sequences that the built-in table lacks or reports
  // otherwise, sorted by their bytes.
  std::vector<std::pair<std::string, KeyReport>> own_;
  std::size_t replaced_ = 0;  // of own_, those the built-in table has too
  bool escape_prefix_is_alt_ = false;
};

// What the terminal answered to the queries sent at start-up.
struct TerminalReplies {
  // DECRQSS for DECSCUSR: "DCS 1 $ r Ps SP q ST", the cursor style Ps.
  std::optional<int> cursor_style;
  // Primary device attributes, "CSI ? ... c": every VT100-like terminal
  // answers it, and answers in order, so no reply before it means none is coming.
  bool device_attributes = false;
};

class KeyDecoder {
 public:
  // Time since any fixed origin; only differences matter.
  using Time = std::chrono::milliseconds;
  // A lone ESC is the Escape key once this much time passed without a further
  // byte; a string that pauses this long is over too.
  static constexpr Time kEscapeDelay{25};
  // A string (OSC, DCS, ...) longer than this without its terminator is
  // given up, and the bytes after it are taken as keys again.
  static constexpr std::size_t kLongestString = 4096;

  explicit KeyDecoder(KeyTable table, Time escape_delay = kEscapeDelay, bool utf8 = true);

  void Feed(std::uint8_t byte, Time now);
  void Feed(std::string_view bytes, Time now);
  // Settles a sequence left incomplete for the escape delay.
  void Timeout(Time now);
  // When Timeout has something to settle; nullopt while nothing is pending.
  std::optional<Time> Deadline() const;
  // The next decoded key.
  std::optional<KeyReport> Next();
  bool Ready() const { return !ready_.empty(); }
  // Forgets pending bytes and decoded keys.
  void Reset();
  const TerminalReplies& Replies() const { return replies_; }

 private:
  enum class Outcome { kMore, kKey, kDrop };
  struct Match {
    Match(Outcome o, std::size_t n = 0, std::optional<KeyReport> r = std::nullopt)
        : outcome(o), length(n), report(r) {}
    Outcome outcome;
    std::size_t length;  // bytes settled
    std::optional<KeyReport> report;
  };
  Match MatchEscape(std::string_view bytes, bool timed_out) const;
  void FeedByte(std::uint8_t byte);
  // The rest of an overlong sequence, up to its final byte: true when the
  // byte belonged to it.
  bool SkipOverlong(std::uint8_t byte);
  // A byte of an escape sequence in progress.
  void FeedEscape(std::uint8_t byte);
  // Bytes of characters beyond ASCII; false for a byte to take on its own.
  bool TakeCharacterByte(std::uint8_t byte);
  void Character(char32_t code_point);
  // A byte inside a string, up to its BEL or ST.
  void FeedString(std::uint8_t byte);
  void EndString();
  void NoteReply(std::string_view sequence);
  void Plain(std::uint8_t byte);
  void Settle(bool timed_out);
  void Emit(KeyReport report);

  KeyTable table_;
  Time escape_delay_;
  bool utf8_;
  std::deque<KeyReport> ready_;
  std::string pending_;  // an escape sequence in progress
  Utf8Assembler utf8_assembler_;
  bool drop_character_ = false;  // the next character came with Alt
  bool skipping_ = false;        // inside an overlong sequence
  // A string in progress: its introducer (']', 'P', '_', '^', 'X'), or 0.
  char string_kind_ = 0;
  std::string string_;  // its first bytes, enough for a reply
  std::size_t string_length_ = 0;
  bool string_escape_ = false;  // the last byte was ESC, perhaps of ST
  TerminalReplies replies_;
  Time last_{0};
};

// A readable name of a report ("F1", "Ctrl-Left", "Alt-Q", "a", "Ctrl-C").
std::string KeyName(const KeyReport& report);

}  // namespace vardolin::terminal
