#include "console/terminal/key_decoder.hpp"

#include <algorithm>
#include <array>
#include <cstdio>

#include "console/screen/scan_codes.hpp"
#include "console/terminal/cp437.hpp"
#include "console/terminal/pc_keys.hpp"

namespace vardolin::terminal {
namespace {

constexpr char kEsc = '\x1b';
constexpr std::size_t kLongestSequence = 32;

constexpr KeyReport kBreak{0, scan::kBreak};

// xterm's modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl, 8 Meta).
constexpr Modifiers XtermModifiers(int parameter) {
  const int bits = parameter - 1;
  return {(bits & 1) != 0, (bits & 10) != 0, (bits & 4) != 0};
}

constexpr Modifiers Combine(Modifiers a, Modifiers b) {
  return {a.shift || b.shift, a.alt || b.alt, a.ctrl || b.ctrl};
}

// Alt held with a key that already has a report.
std::optional<KeyReport> AltOf(const KeyReport& report) {
  if (report.character != 0) return AltByte(report.character);
  if (report.scan == 0) return report;
  if (report.scan == scan::kShiftTab) return KeyReport{0, scan::kAltTab};
  for (const PcKey* key : kEditing) {
    if (report.scan == key->normal || report.scan == key->ctrl)
      return Extended(*key, {false, true, false});
  }
  for (const PcKey& key : kFunction) {
    if (report.scan == key.normal || report.scan == key.shift || report.scan == key.ctrl ||
        report.scan == key.alt) {
      return Extended(key, {false, true, false});
    }
  }
  return std::nullopt;
}

// Bytes that continue a control sequence: parameters, and the intermediates
// of CSI (rxvt's '$' ends its sequences, so it is taken as a final byte).
bool ContinuesSequence(char introducer, std::uint8_t byte) {
  if (byte >= 0x30 && byte <= 0x3F) return true;
  return introducer == '[' && byte >= 0x20 && byte <= 0x2F && byte != '$';
}

// OSC, DCS, APC, PM and SOS: ESC and one of these begins a string.
bool IntroducesString(char byte) {
  return byte == ']' || byte == 'P' || byte == '_' || byte == '^' || byte == 'X';
}

// The bytes of a string kept for reading a reply.
constexpr std::size_t kStringKept = 32;

bool EndsSequence(std::uint8_t byte) { return (byte >= 0x40 && byte <= 0x7E) || byte == '$'; }

}  // namespace

// ---- KeyTable ----

namespace {

// The order of std::string_view, spelled out so that a comparison of the
// short strings here is a few instructions, not a call of memcmp.
constexpr bool Less(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
  }
  return a.size() < b.size();
}

// A key's bytes and its report, as the built-in table holds them.
struct Sequence {
  static constexpr std::size_t kLongest = 7;  // "CSI 34;8~"
  char bytes[kLongest] = {};
  std::uint8_t length = 0;
  KeyReport report;
  constexpr std::string_view View() const { return {bytes, length}; }
};

// The built-in sequences as they are listed, then sorted by their bytes;
// where two list the same bytes, the later one counts.
class SequenceList {
 public:
  static constexpr std::size_t kCapacity = 600;

  constexpr void Add(std::initializer_list<std::string_view> parts, KeyReport report) {
    Sequence& sequence = listed_[count_];
    for (std::string_view part : parts) {
      for (char byte : part) sequence.bytes[sequence.length++] = byte;
    }
    sequence.report = report;
    order_[count_] = count_;
    ++count_;
  }
  constexpr void Add(std::initializer_list<std::string_view> parts, const PcKey& key,
                     Modifiers modifiers) {
    Add(parts, Extended(key, modifiers));
  }

  constexpr void Sort() {
    std::sort(order_, order_ + count_, [this](std::size_t x, std::size_t y) {
      const std::string_view a = listed_[x].View(), b = listed_[y].View();
      return a < b || (a == b && x < y);
    });
    std::size_t kept = 0;
    for (std::size_t i = 0; i < count_; ++i) {
      const std::string_view bytes = listed_[order_[i]].View();
      if (i + 1 < count_ && listed_[order_[i + 1]].View() == bytes) continue;
      sorted_[kept++] = listed_[order_[i]];
    }
    count_ = kept;
  }
  constexpr std::size_t Count() const { return count_; }
  constexpr const Sequence& operator[](std::size_t i) const { return sorted_[i]; }

 private:
  Sequence listed_[kCapacity] = {};
  std::size_t order_[kCapacity] = {};
  Sequence sorted_[kCapacity] = {};
  std::size_t count_ = 0;
};

// The decimal numbers the sequences carry, 1 to 34.
constexpr std::string_view Number(int n) {
  constexpr std::string_view kDigits =
      "0 1 2 3 4 5 6 7 8 9 10111213141516171819202122232425262728293031323334";
  return kDigits.substr(static_cast<std::size_t>(2 * n), n < 10 ? 1 : 2);
}

constexpr std::string_view kCsi = "\x1b[";
constexpr std::string_view kSs3 = "\x1bO";

constexpr SequenceList ListBuiltin() {
  SequenceList list;
  // Keys ending in a letter: CSI in normal mode, SS3 in application mode
  // (F1-F4 only as SS3), with xterm's modifier forms "CSI 1;m X" and the
  // older "SS3 m X".
  struct Letter {
    std::string_view final;
    const PcKey* key;
    bool csi_plain;
  };
  const Letter letters[] = {
      {"A", &kUp, true},           {"B", &kDown, true},         {"C", &kRight, true},
      {"D", &kLeft, true},         {"H", &kHome, true},         {"F", &kEnd, true},
      {"E", &kCentre, true},       {"P", &kFunction[0], false}, {"Q", &kFunction[1], false},
      {"R", &kFunction[2], false}, {"S", &kFunction[3], false},
  };
  for (const Letter& letter : letters) {
    if (letter.csi_plain) list.Add({kCsi, letter.final}, *letter.key, kNone);
    list.Add({kSs3, letter.final}, *letter.key, kNone);
    for (int m = 2; m <= 8; ++m) {
      list.Add({kCsi, "1;", Number(m), letter.final}, *letter.key, XtermModifiers(m));
      list.Add({kSs3, Number(m), letter.final}, *letter.key, XtermModifiers(m));
    }
  }

  // VT220 keys "CSI n ~", with xterm's "CSI n;m ~" and rxvt's "CSI n $"
  // (Shift), "CSI n ^" (Ctrl), "CSI n @" (Ctrl-Shift). VT220 F13-F20 are
  // what rxvt and the Linux console send for Shift-F3 to Shift-F10.
  struct Tilde {
    int number;
    const PcKey* key;
    Modifiers base;
  };
  const Tilde tildes[] = {
      {1, &kHome, kNone},          {2, &kIns, kNone},           {3, &kDel, kNone},
      {4, &kEnd, kNone},           {5, &kPgUp, kNone},          {6, &kPgDn, kNone},
      {7, &kHome, kNone},          {8, &kEnd, kNone},           {11, &kFunction[0], kNone},
      {12, &kFunction[1], kNone},  {13, &kFunction[2], kNone},  {14, &kFunction[3], kNone},
      {15, &kFunction[4], kNone},  {17, &kFunction[5], kNone},  {18, &kFunction[6], kNone},
      {19, &kFunction[7], kNone},  {20, &kFunction[8], kNone},  {21, &kFunction[9], kNone},
      {23, &kFunction[10], kNone}, {24, &kFunction[11], kNone}, {25, &kFunction[2], kShift},
      {26, &kFunction[3], kShift}, {28, &kFunction[4], kShift}, {29, &kFunction[5], kShift},
      {31, &kFunction[6], kShift}, {32, &kFunction[7], kShift}, {33, &kFunction[8], kShift},
      {34, &kFunction[9], kShift},
  };
  for (const Tilde& tilde : tildes) {
    const std::string_view number = Number(tilde.number);
    list.Add({kCsi, number, "~"}, *tilde.key, tilde.base);
    for (int m = 2; m <= 8; ++m) {
      list.Add({kCsi, number, ";", Number(m), "~"}, *tilde.key,
               Combine(tilde.base, XtermModifiers(m)));
    }
    list.Add({kCsi, number, "$"}, *tilde.key, Combine(tilde.base, kShift));
    list.Add({kCsi, number, "^"}, *tilde.key, Combine(tilde.base, kCtrl));
    list.Add({kCsi, number, "@"}, *tilde.key, Combine(tilde.base, kCtrlShift));
  }

  // rxvt's shifted and controlled arrows.
  const std::pair<std::string_view, const PcKey*> arrows[] = {
      {"a", &kUp}, {"b", &kDown}, {"c", &kRight}, {"d", &kLeft}};
  for (const auto& [final, key] : arrows) {
    list.Add({kCsi, final}, *key, kShift);
    list.Add({kSs3, final}, *key, kCtrl);
  }

  // The Linux console: F1-F5 and the keypad centre.
  constexpr std::string_view kConsoleFinals = "ABCDE";
  for (std::size_t i = 0; i < kConsoleFinals.size(); ++i)
    list.Add({kCsi, "[", kConsoleFinals.substr(i, 1)}, kFunction[i], kNone);
  list.Add({kCsi, "G"}, kCentre, kNone);
  // The keypad in application mode (DECKPAM) sends SS3 and a letter for each
  // key the PC's keypad types with Num Lock on: the digits, the point, the
  // operators, Enter; xterm's keypad = and VT220's comma too.
  constexpr std::string_view kKeypadFinals = "pqrstuvwxynkmjoXlM";  // the digits p-y
  constexpr std::string_view kKeypadTyped = "0123456789.+-*/=,\r";
  for (std::size_t i = 0; i < kKeypadFinals.size(); ++i) {
    list.Add({kSs3, kKeypadFinals.substr(i, 1)},
             KeyReport{static_cast<std::uint8_t>(kKeypadTyped[i]), 0});
  }

  list.Add({kCsi, "Z"}, KeyReport{0, scan::kShiftTab});
  // Ctrl-Break has no key of its own on a terminal: Ctrl-Shift-F12 stands for it.
  list.Add({kCsi, "24;6~"}, kBreak);
  list.Sort();
  return list;
}

constexpr SequenceList kListed = ListBuiltin();

// The built-in table, only as long as it needs to be.
constexpr auto kBuiltin = [] {
  std::array<Sequence, kListed.Count()> table{};
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = kListed[i];
  return table;
}();

// FNV-1a, for the hash table of the built-in sequences.
constexpr std::uint32_t Hash(std::string_view bytes) {
  std::uint32_t hash = 2166136261u;
  for (char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  return hash;
}

// Each built-in sequence's place in kBuiltin, plus one, at its hash (the
// next free slot on a collision); half the slots stay empty.
constexpr std::size_t kSlots = 2048;
static_assert(kSlots >= 2 * kBuiltin.size());
constexpr auto kBuiltinSlots = [] {
  std::array<std::uint16_t, kSlots> slots{};
  for (std::size_t i = 0; i < kBuiltin.size(); ++i) {
    std::size_t slot = Hash(kBuiltin[i].View()) % kSlots;
    while (slots[slot] != 0) slot = (slot + 1) % kSlots;
    slots[slot] = static_cast<std::uint16_t>(i + 1);
  }
  return slots;
}();

const Sequence* FindBuiltin(std::string_view bytes) {
  for (std::size_t slot = Hash(bytes) % kSlots; kBuiltinSlots[slot] != 0;
       slot = (slot + 1) % kSlots) {
    const Sequence& sequence = kBuiltin[kBuiltinSlots[slot] - 1];
    if (sequence.View() == bytes) return &sequence;
  }
  return nullptr;
}

// Whether a sorted range has a longer sequence that starts with bytes: the
// first one after bytes, if any.
template <typename It, typename View>
bool HasLonger(It begin, It end, std::string_view bytes, View view) {
  const auto it = std::upper_bound(
      begin, end, bytes, [&view](std::string_view b, const auto& e) { return Less(b, view(e)); });
  return it != end && view(*it).size() > bytes.size() && view(*it).starts_with(bytes);
}

// The terminal description's key names: what each reports, and its place
// in the order that decides between two names sending the same bytes.
struct NamedKey {
  std::string_view name;
  KeyReport report;
};

constexpr NamedKey kNamedKeys[] = {
    {"kcuu1", Extended(kUp, kNone)},   {"kcud1", Extended(kDown, kNone)},
    {"kcub1", Extended(kLeft, kNone)}, {"kcuf1", Extended(kRight, kNone)},
    {"khome", Extended(kHome, kNone)}, {"kend", Extended(kEnd, kNone)},
    {"kpp", Extended(kPgUp, kNone)},   {"knp", Extended(kPgDn, kNone)},
    {"kich1", Extended(kIns, kNone)},  {"kdch1", Extended(kDel, kNone)},
    {"kb2", Extended(kCentre, kNone)}, {"kbeg", Extended(kCentre, kNone)},
    {"kri", Extended(kUp, kShift)},    {"kind", Extended(kDown, kShift)},
    {"kcbt", {0, scan::kShiftTab}},    {"kent", {13, 0}},
};

// kUP is Shift-Up; kUP3 to kUP7 carry xterm's modifier number.
constexpr std::pair<std::string_view, const PcKey*> kModifiedKeys[] = {
    {"kUP", &kUp},   {"kDN", &kDown}, {"kLFT", &kLeft}, {"kRIT", &kRight}, {"kHOM", &kHome},
    {"kEND", &kEnd}, {"kIC", &kIns},  {"kDC", &kDel},   {"kPRV", &kPgUp},  {"kNXT", &kPgDn},
};

constexpr int kModifiedRank = static_cast<int>(std::size(kNamedKeys));
constexpr int kFunctionRank = kModifiedRank + 6 * static_cast<int>(std::size(kModifiedKeys));
constexpr int kBreakRank = kFunctionRank + 64;

// Every name the table reads, sorted, with its rank: made when the program
// is compiled, so a name is found by a binary search.
struct KeyName {
  char text[5] = {};
  std::uint8_t length = 0;
  int rank = 0;
  constexpr std::string_view View() const { return {text, length}; }
};

constexpr int kNameCount = kBreakRank - 1;  // every rank but kf0's and the break's

constexpr std::array<KeyName, kNameCount> SortedKeyNames() {
  std::array<KeyName, kNameCount> names{};
  std::size_t count = 0;
  const auto add = [&](std::string_view a, std::string_view b, int rank) {
    KeyName& name = names[count++];
    for (std::string_view part : {a, b}) {
      for (char c : part) name.text[name.length++] = c;
    }
    name.rank = rank;
  };
  for (std::size_t i = 0; i < std::size(kNamedKeys); ++i)
    add(kNamedKeys[i].name, "", static_cast<int>(i));
  for (std::size_t i = 0; i < std::size(kModifiedKeys); ++i) {
    const int rank = kModifiedRank + 6 * static_cast<int>(i);
    add(kModifiedKeys[i].first, "", rank);
    for (int m = 3; m <= 7; ++m) add(kModifiedKeys[i].first, Number(m), rank + m - 2);
  }
  for (int n = 1; n <= 63; ++n) {
    const char digits[2] = {static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)};
    add("kf", n < 10 ? std::string_view(digits + 1, 1) : std::string_view(digits, 2),
        kFunctionRank + n);
  }
  std::sort(names.begin(), names.end(),
            [](const KeyName& x, const KeyName& y) { return x.View() < y.View(); });
  return names;
}

constexpr std::array<KeyName, kNameCount> kKeyNames = SortedKeyNames();

// What a key capability reports and its rank; nullopt for a name that
// names no key of the PC.
struct OwnKey {
  KeyReport report;
  int rank;
};

// The rank of a name; -1 for a name the table does not read.
int RankOf(std::string_view name) {
  // Most names are function keys: kf1 to kf63 read at once.
  if (name.size() >= 3 && name.size() <= 4 && name[0] == 'k' && name[1] == 'f') {
    int n = 0;
    for (char c : name.substr(2)) {
      if (c < '0' || c > '9') return -1;
      n = n * 10 + (c - '0');
    }
    return n >= 1 && n <= 63 && name[2] != '0' ? kFunctionRank + n : -1;
  }
  const auto it =
      std::lower_bound(kKeyNames.begin(), kKeyNames.end(), name,
                       [](const KeyName& k, std::string_view n) { return Less(k.View(), n); });
  return it != kKeyNames.end() && it->View() == name ? it->rank : -1;
}

std::optional<OwnKey> DescribeKey(std::string_view name, bool xterm_numbering) {
  const int rank = RankOf(name);
  if (rank < 0) return std::nullopt;
  if (rank < kModifiedRank) return OwnKey{kNamedKeys[rank].report, rank};
  if (rank < kFunctionRank) {
    // kUP is Shift-Up; kUP3 to kUP7 carry xterm's modifier number.
    const PcKey& key = *kModifiedKeys[(rank - kModifiedRank) / 6].second;
    return OwnKey{Extended(key, XtermModifiers((rank - kModifiedRank) % 6 + 2)), rank};
  }
  // kf1-kf12 are F1-F12. Beyond them two conventions: xterm numbers twelve
  // keys per modifier (kf13 Shift-F1, kf25 Ctrl-F1, kf37 Ctrl-Shift-F1,
  // kf49 Alt-F1, kf61 Alt-Shift-F1); VT220-like terminals (rxvt, the Linux
  // console) have F13-F20, sent for Shift-F3 to Shift-F10.
  const int n = rank - kFunctionRank;
  if (n <= 12) return OwnKey{Extended(kFunction[n - 1], kNone), rank};
  if (xterm_numbering) {
    static constexpr Modifiers kGroups[] = {
        kNone, kShift, kCtrl, kCtrlShift, {false, true, false}, {true, true, false}};
    return OwnKey{Extended(kFunction[(n - 1) % 12], kGroups[(n - 1) / 12]), rank};
  }
  if (n <= 20) return OwnKey{Extended(kFunction[n - 11], kShift), rank};
  return std::nullopt;
}

bool IsKeypadDigit(std::string_view bytes) {
  return bytes.size() == 3 && bytes.starts_with(kSs3) && bytes[2] >= 'p' && bytes[2] <= 'y';
}

}  // namespace

KeyTable KeyTable::Builtin() { return KeyTable(); }

bool KeyTable::Reads(std::string_view name) { return DescribeKey(name, true).has_value(); }

KeyTable KeyTable::ForTerminal(const TerminalKeys& terminal_keys) {
  KeyTable table;
  const auto bytes_of = [&terminal_keys](std::string_view name) -> const std::string* {
    const std::string* found = nullptr;
    for (const auto& [key, bytes] : terminal_keys) {
      if (key == name) found = &bytes;
    }
    return found;
  };
  const std::string* kf13 = bytes_of("kf13");
  const bool xterm_numbering = kf13 != nullptr && (kf13->find(";2") != std::string::npos ||
                                                   kf13->find("O2") != std::string::npos);
  // Each name has a rank of its own: the keys in rank order, a later name
  // given again replacing the earlier.
  struct Ranked {
    std::string_view bytes;
    KeyReport report;
  };
  std::array<std::optional<Ranked>, kBreakRank + 1> ranked;
  for (const auto& [name, bytes] : terminal_keys) {
    // Only escape sequences: single bytes keep their character meaning.
    if (bytes.size() < 2 || bytes[0] != kEsc) continue;
    // xterm's kb2 is the keypad 5 in application mode, which it sends with
    // Num Lock on: the digit, as the PC types it (kbeg is the centre).
    if ((name == "kb2" || name == "kbeg") && IsKeypadDigit(bytes)) continue;
    const std::optional<OwnKey> key = DescribeKey(name, xterm_numbering);
    if (!key) continue;
    ranked[static_cast<std::size_t>(key->rank)] = Ranked{bytes, key->report};
    if (xterm_numbering && name == "kf48") ranked[kBreakRank] = Ranked{bytes, kBreak};
  }
  // Of two names with the same bytes, the later in rank counts; one that
  // reports what the built-in table does needs no entry of its own.
  auto& own = table.own_;
  for (const std::optional<Ranked>& key : ranked) {
    if (!key) continue;
    const auto at = std::lower_bound(own.begin(), own.end(), key->bytes,
                                     [](const std::pair<std::string, KeyReport>& e,
                                        std::string_view b) { return Less(e.first, b); });
    const bool listed = at != own.end() && at->first == key->bytes;
    const Sequence* builtin = FindBuiltin(key->bytes);
    if (builtin != nullptr && builtin->report == key->report) {
      if (listed) own.erase(at);
    } else if (listed) {
      at->second = key->report;
    } else {
      own.emplace(at, std::string(key->bytes), key->report);
    }
  }
  for (const auto& [bytes, report] : own) {
    if (FindBuiltin(bytes) != nullptr) ++table.replaced_;
  }
  // rxvt's shifted editing keys end in '$'; its Alt keys are ESC-prefixed.
  const std::string* shift_ins = bytes_of("kIC");
  table.escape_prefix_is_alt_ = shift_ins != nullptr && shift_ins->ends_with('$');
  return table;
}

std::optional<KeyReport> KeyTable::Find(std::string_view bytes) const {
  const auto it = std::lower_bound(own_.begin(), own_.end(), bytes,
                                   [](const std::pair<std::string, KeyReport>& e,
                                      std::string_view b) { return Less(e.first, b); });
  if (it != own_.end() && it->first == bytes) return it->second;
  if (const Sequence* builtin = FindBuiltin(bytes)) return builtin->report;
  return std::nullopt;
}

bool KeyTable::IsPrefix(std::string_view bytes) const {
  return HasLonger(kBuiltin.begin(), kBuiltin.end(), bytes,
                   [](const Sequence& s) { return s.View(); }) ||
         HasLonger(own_.begin(), own_.end(), bytes, [](const std::pair<std::string, KeyReport>& e) {
           return std::string_view(e.first);
         });
}

std::size_t KeyTable::Size() const { return kBuiltin.size() + own_.size() - replaced_; }

// ---- KeyDecoder ----

KeyDecoder::KeyDecoder(KeyTable table, Time escape_delay, bool utf8)
    : table_(std::move(table)), escape_delay_(escape_delay), utf8_(utf8) {}

void KeyDecoder::Feed(std::uint8_t byte, Time now) {
  // A sequence that waited out the delay is settled before the new byte.
  Timeout(now);
  last_ = now;
  FeedByte(byte);
}

void KeyDecoder::Feed(std::string_view bytes, Time now) {
  for (unsigned char byte : bytes) Feed(byte, now);
}

void KeyDecoder::Timeout(Time now) {
  if (pending_.empty() && !utf8_assembler_.Pending() && !skipping_ && string_kind_ == 0) return;
  if (now - last_ < escape_delay_) return;
  skipping_ = false;
  if (string_kind_ != 0) {
    // Nothing followed the introducer: it was Alt with that key after all.
    const bool alone = string_length_ == 0 && !string_escape_;
    const auto key = AltByte(static_cast<std::uint8_t>(string_kind_));
    string_escape_ = false;
    EndString();
    if (alone && key) Emit(*key);
  }
  if (utf8_assembler_.Pending()) {
    // A character cut short is dropped.
    utf8_assembler_.Reset();
    drop_character_ = false;
  }
  Settle(true);
}

std::optional<KeyDecoder::Time> KeyDecoder::Deadline() const {
  if (pending_.empty() && !utf8_assembler_.Pending() && !skipping_ && string_kind_ == 0) {
    return std::nullopt;
  }
  return last_ + escape_delay_;
}

std::optional<KeyReport> KeyDecoder::Next() {
  if (ready_.empty()) return std::nullopt;
  KeyReport report = ready_.front();
  ready_.pop_front();
  return report;
}

void KeyDecoder::Reset() {
  ready_.clear();
  pending_.clear();
  utf8_assembler_.Reset();
  drop_character_ = false;
  skipping_ = false;
  string_kind_ = 0;
  string_.clear();
  string_length_ = 0;
  string_escape_ = false;
}

void KeyDecoder::Emit(KeyReport report) { ready_.push_back(report); }

void KeyDecoder::FeedByte(std::uint8_t byte) {
  if (string_kind_ != 0) {
    FeedString(byte);
    return;
  }
  if (skipping_ && SkipOverlong(byte)) return;
  if (!pending_.empty()) {
    FeedEscape(byte);
    return;
  }
  if (TakeCharacterByte(byte)) return;
  if (byte == 0x1B) {
    pending_.assign(1, kEsc);
    return;
  }
  Plain(byte);
}

bool KeyDecoder::SkipOverlong(std::uint8_t byte) {
  if (ContinuesSequence('[', byte) || byte == '$') return true;
  skipping_ = false;
  return EndsSequence(byte);
}

void KeyDecoder::FeedEscape(std::uint8_t byte) {
  if (pending_.size() >= kLongestSequence) {
    // No key sends this much: drop it all, whatever still follows of it too.
    pending_.clear();
    skipping_ = true;
    FeedByte(byte);
    return;
  }
  pending_.push_back(static_cast<char>(byte));
  Settle(false);
}

bool KeyDecoder::TakeCharacterByte(std::uint8_t byte) {
  if (!utf8_) {
    if (byte < 0x80) return false;
    Character(byte);  // a single-byte character set: taken as Latin-1
    return true;
  }
  switch (utf8_assembler_.Feed(byte)) {
    case Utf8Assembler::Step::kNotMine:
      return false;
    case Utf8Assembler::Step::kMore:
      return true;
    case Utf8Assembler::Step::kCharacter:
      Character(utf8_assembler_.Character());
      return true;
    case Utf8Assembler::Step::kInvalid:
      drop_character_ = false;
      return true;
    case Utf8Assembler::Step::kBroken:
      // A broken character is dropped; the byte counts on its own.
      drop_character_ = false;
      return TakeCharacterByte(byte);
  }
  return true;
}

void KeyDecoder::FeedString(std::uint8_t byte) {
  if (string_escape_) {
    string_escape_ = false;
    EndString();
    if (byte == '\\') return;  // ST
    // ESC and anything else: the string was cut off, a new sequence begins.
    pending_.assign(1, kEsc);
    FeedEscape(byte);
    return;
  }
  if (byte == 0x07) {
    EndString();
    return;
  }
  if (byte == 0x1B) {
    string_escape_ = true;
    return;
  }
  if (++string_length_ > kLongestString) {
    string_kind_ = 0;
    string_.clear();
    FeedByte(byte);
    return;
  }
  if (string_.size() < kStringKept) string_.push_back(static_cast<char>(byte));
}

void KeyDecoder::EndString() {
  if (string_kind_ == 'P' && string_length_ <= kStringKept) {
    // "1$r" (xterm) or "0$r" (the DEC manuals) for a valid request, then
    // DECSCUSR's own form: "2 q".
    const std::string_view body = string_;
    if (body.size() >= 5 && (body[0] == '0' || body[0] == '1') && body.substr(1, 2) == "$r" &&
        body.ends_with(" q")) {
      const std::string_view digits = body.substr(3, body.size() - 5);
      if (!digits.empty() && digits.size() <= 2 &&
          digits.find_first_not_of("0123456789") == std::string_view::npos) {
        replies_.cursor_style = std::stoi(std::string(digits));
      }
    }
  }
  string_kind_ = 0;
  string_.clear();
  string_length_ = 0;
}

void KeyDecoder::NoteReply(std::string_view sequence) {
  if (sequence.starts_with("\x1b[?") && sequence.ends_with('c')) replies_.device_attributes = true;
}

void KeyDecoder::Character(char32_t code_point) {
  const bool with_alt = drop_character_;
  drop_character_ = false;
  const auto cell = TypedCharacter(code_point);
  // Still a key press, which the exit prompt's wait must see.
  Emit(cell && !with_alt ? KeyReport{*cell, 0} : KeyReport{0, scan::kNoPcKey});
}

void KeyDecoder::Plain(std::uint8_t byte) {
  switch (byte) {
    case 0:
      Emit({0, scan::kCtrl2});  // Ctrl-2, Ctrl-Space
      return;
    case 127:
      Emit({8, 0});  // whichever byte the terminal sends for Backspace
      return;
    default:
      Emit({byte, 0});
  }
}

KeyDecoder::Match KeyDecoder::MatchEscape(std::string_view bytes, bool timed_out) const {
  const auto key_or_drop = [](std::optional<KeyReport> report, std::size_t length) {
    return Match{report ? Outcome::kKey : Outcome::kDrop, length, report};
  };
  if (bytes.size() == 1) {
    return timed_out ? Match{Outcome::kKey, 1, KeyReport{27, 0}} : Match{Outcome::kMore};
  }
  const auto exact = table_.Find(bytes);
  const bool prefix = table_.IsPrefix(bytes);
  if (exact && (!prefix || timed_out)) return {Outcome::kKey, bytes.size(), exact};
  if (prefix && !timed_out) return {Outcome::kMore};

  const auto second = static_cast<std::uint8_t>(bytes[1]);
  if (second == 0x1B) {
    if (!table_.EscapePrefixIsAlt()) return {Outcome::kKey, 1, KeyReport{27, 0}};
    const Match inner = MatchEscape(bytes.substr(1), timed_out);
    if (inner.outcome == Outcome::kMore) return inner;
    if (inner.outcome == Outcome::kDrop) return {Outcome::kDrop, inner.length + 1};
    return key_or_drop(AltOf(*inner.report), inner.length + 1);
  }
  if (second == '[' || second == 'O') {
    std::size_t i = 2;
    if (second == '[' && bytes.size() > 2 && bytes[2] == '[') {
      // The Linux console's "CSI [ X": one more byte ends it.
      if (bytes.size() == 3) return timed_out ? Match{Outcome::kDrop, 3} : Match{Outcome::kMore};
      return {Outcome::kDrop, 4};
    }
    if (second == '[' && bytes.size() >= 3 && bytes[2] == 'M') {
      // An X10 mouse report: three raw bytes (button, column, row) follow.
      if (bytes.size() < 6)
        return timed_out ? Match{Outcome::kDrop, bytes.size()} : Match{Outcome::kMore};
      return {Outcome::kDrop, 6};
    }
    while (i < bytes.size() &&
           ContinuesSequence(static_cast<char>(second), static_cast<std::uint8_t>(bytes[i]))) {
      ++i;
    }
    if (i == bytes.size()) {
      if (!timed_out) return {Outcome::kMore};
      // ESC [ or ESC O alone is Alt with that key.
      if (bytes.size() == 2) return key_or_drop(AltByte(second), 2);
      return {Outcome::kDrop, bytes.size()};
    }
    if (EndsSequence(static_cast<std::uint8_t>(bytes[i]))) return {Outcome::kDrop, i + 1};
    // A byte that cannot be part of a sequence ends it and counts on its own.
    if (i == 2) return key_or_drop(AltByte(second), 2);
    return {Outcome::kDrop, i};
  }
  return key_or_drop(AltByte(second), 2);
}

void KeyDecoder::Settle(bool timed_out) {
  while (!pending_.empty()) {
    if (pending_.size() >= 2 && static_cast<std::uint8_t>(pending_[1]) >= 0x80) {
      // Alt with a character beyond ASCII has no PC key: drop that character.
      const std::string rest = pending_.substr(1);
      pending_.clear();
      drop_character_ = true;
      for (unsigned char byte : rest) FeedByte(byte);
      continue;
    }
    // A terminal whose keys send these bytes keeps them as keys.
    if (pending_.size() == 2 && IntroducesString(pending_[1]) && !table_.Find(pending_) &&
        !table_.IsPrefix(pending_)) {
      string_kind_ = pending_[1];
      const std::string rest = pending_.substr(2);
      pending_.clear();
      for (unsigned char byte : rest) FeedByte(byte);
      continue;
    }
    const Match match = MatchEscape(pending_, timed_out);
    if (match.outcome == Outcome::kMore) return;
    if (match.report) Emit(*match.report);
    if (match.outcome == Outcome::kDrop)
      NoteReply(std::string_view(pending_).substr(0, match.length));
    const std::string rest = pending_.substr(match.length);
    pending_.clear();
    for (unsigned char byte : rest) FeedByte(byte);
  }
}

// ---- names ----

std::string KeyName(const KeyReport& report) {
  if (report.character != 0) {
    switch (report.character) {
      case 8:
        return "Backspace";
      case 9:
        return "Tab";
      case 13:
        return "Enter";
      case 27:
        return "Escape";
      case 32:
        return "Space";
      case 28:
        return "Ctrl-\\";
      case 29:
        return "Ctrl-]";
      case 30:
        return "Ctrl-^";
      case 31:
        return "Ctrl-_";
      default:
        break;
    }
    if (report.character < 27) {
      return std::string("Ctrl-") + static_cast<char>('A' + report.character - 1);
    }
    if (report.character < 127) return std::string(1, static_cast<char>(report.character));
    std::string glyph;
    AppendUtf8(glyph, Cp437ToUnicode(report.character));
    char code[8];
    std::snprintf(code, sizeof code, "%u", report.character);
    return glyph + " (" + code + ")";
  }
  if (report.scan == scan::kBreak) return "Ctrl-Break";
  static const std::array<std::string, 256> kNames = [] {
    std::array<std::string, 256> n;
    const auto put = [&n](std::uint8_t scan, const std::string& name) {
      if (n[scan].empty()) n[scan] = name;
    };
    const auto all = [&put](const PcKey& key) {
      put(key.normal, key.name);
      put(key.shift, std::string("Shift-") + key.name);
      put(key.ctrl, std::string("Ctrl-") + key.name);
      put(key.alt, std::string("Alt-") + key.name);
    };
    for (const PcKey* key : kEditing) all(*key);
    for (const PcKey& key : kFunction) all(key);
    for (char c : std::string_view("abcdefghijklmnopqrstuvwxyz1234567890-=[];'`\\,./")) {
      if (auto alt = AltByte(static_cast<std::uint8_t>(c)); alt && alt->character == 0) {
        const char shown = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        put(alt->scan, std::string("Alt-") + shown);
      }
    }
    put(scan::kCtrl2, "Ctrl-2");
    put(scan::kShiftTab, "Shift-Tab");
    put(scan::kCtrlPrtSc, "Ctrl-PrtSc");
    put(scan::kAltEscape, "Alt-Escape");
    put(scan::kAltBackspace, "Alt-Backspace");
    put(scan::kAltEnter, "Alt-Enter");
    put(scan::kAltTab, "Alt-Tab");
    put(scan::kNoPcKey, "no PC key");
    return n;
  }();
  if (!kNames[report.scan].empty()) return kNames[report.scan];
  return "scan code " + std::to_string(report.scan);
}

}  // namespace vardolin::terminal
