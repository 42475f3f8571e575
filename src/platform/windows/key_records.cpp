#include "platform/windows/key_records.hpp"

#include <algorithm>

#include "console/screen/scan_codes.hpp"
#include "console/terminal/pc_keys.hpp"

namespace vardolin::windows {
namespace {

namespace scan = screen::scan;
using terminal::PcKey;

constexpr KeyReport kNoPcKey{0, scan::kNoPcKey};

// The keys that report a scan code whatever the layout, by virtual key.
struct ExtendedVirtualKey {
  std::uint16_t virtual_key;
  const PcKey* key;
};
constexpr ExtendedVirtualKey kExtendedKeys[] = {
    {vk::kUp, &terminal::kUp},        {vk::kDown, &terminal::kDown},
    {vk::kLeft, &terminal::kLeft},    {vk::kRight, &terminal::kRight},
    {vk::kHome, &terminal::kHome},    {vk::kEnd, &terminal::kEnd},
    {vk::kPrior, &terminal::kPgUp},   {vk::kNext, &terminal::kPgDn},
    {vk::kInsert, &terminal::kIns},   {vk::kDelete, &terminal::kDel},
    {vk::kClear, &terminal::kCentre},
};

const PcKey* ExtendedKey(std::uint16_t virtual_key) {
  for (const ExtendedVirtualKey& entry : kExtendedKeys) {
    if (entry.virtual_key == virtual_key) return entry.key;
  }
  if (virtual_key >= vk::kF1 && virtual_key <= vk::kF12) {
    return &terminal::kFunction[virtual_key - vk::kF1];
  }
  return nullptr;
}

bool IsModifierKey(std::uint16_t virtual_key) {
  switch (virtual_key) {
    case vk::kShift:
    case vk::kControl:
    case vk::kMenu:
    case vk::kPause:
    case vk::kCapital:
    case vk::kLeftWindows:
    case vk::kRightWindows:
    case vk::kApps:
    case vk::kNumLock:
    case vk::kScroll:
      return true;
    default:
      return virtual_key >= vk::kLeftShift && virtual_key <= vk::kRightMenu;
  }
}

bool IsSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; }
bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

// A typed character: control codes as they are, the rest by code page 437.
KeyReport CharacterReport(char16_t unit) {
  if (unit < 32 || unit == 127) return {static_cast<std::uint8_t>(unit), 0};
  if (IsSurrogate(unit)) return kNoPcKey;  // beyond the BMP: never in code page 437
  const auto byte = terminal::TypedCharacter(unit);
  return byte ? KeyReport{*byte, 0} : kNoPcKey;
}

// Alt with a key: the character it types (or its key's letter or digit when
// the console gave none) by its place on the PC keyboard.
std::optional<KeyReport> AltReport(const KeyRecord& record) {
  std::uint16_t unit = record.character;
  if (unit == 0) {
    const std::uint16_t key = record.virtual_key;
    if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) unit = key;
    if (key == vk::kBack || key == vk::kTab || key == vk::kReturn || key == vk::kEscape ||
        key == vk::kSpace) {
      unit = key;
    }
  }
  if (unit == 0) return std::nullopt;
  if (unit > 127) return kNoPcKey;  // the PC's Alt forms are of its ASCII keys
  return terminal::AltByte(static_cast<std::uint8_t>(unit));
}

}  // namespace

std::optional<KeyReport> ReportOf(const KeyRecord& record) {
  const std::uint32_t state = record.control_state;
  if (!record.key_down) {
    // Alt held while digits are typed on the keypad: the character comes
    // with the release of Alt.
    if (record.virtual_key == vk::kMenu && record.character != 0) {
      return CharacterReport(record.character);
    }
    return std::nullopt;
  }
  // AltGr is reported as right Alt with left Ctrl; its character is the key.
  const bool alt_gr = (state & control::kRightAlt) != 0 && (state & control::kLeftCtrl) != 0;
  terminal::Modifiers held;
  held.shift = (state & control::kShift) != 0;
  held.alt = !alt_gr && (state & (control::kLeftAlt | control::kRightAlt)) != 0;
  held.ctrl = !alt_gr && (state & (control::kLeftCtrl | control::kRightCtrl)) != 0;
  const std::uint16_t key = record.virtual_key;

  if (key == vk::kCancel) return KeyReport{0, scan::kBreak};
  if (IsModifierKey(key)) return std::nullopt;
  // The extended keys type no character (a key that does is taken by it).
  const PcKey* pc_key = record.character == 0 ? ExtendedKey(key) : nullptr;
  if (pc_key != nullptr) {
    const bool function_key = key >= vk::kF1 && key <= vk::kF12;
    const bool keypad = (state & control::kEnhanced) == 0 && !function_key;
    // Alt with the keypad composes a character, reported when Alt is let go.
    if (keypad && held.alt) return std::nullopt;
    return terminal::Extended(*pc_key, held);
  }
  if (held.alt && (key < vk::kNumpad0 || key > vk::kNumpad0 + 9)) return AltReport(record);
  if (held.alt) return std::nullopt;  // a digit of a keypad composition
  if (key == vk::kTab && held.shift && !held.ctrl) return KeyReport{0, scan::kShiftTab};
  if (held.ctrl && (key == '2' || key == vk::kSpace) && record.character <= ' ') {
    return KeyReport{0, scan::kCtrl2};
  }
  if (record.character != 0) {
    if (IsSurrogate(record.character) && !IsHighSurrogate(record.character)) return std::nullopt;
    return CharacterReport(record.character);
  }
  if (held.ctrl && key >= 'A' && key <= 'Z') {
    return KeyReport{static_cast<std::uint8_t>(key - 'A' + 1), 0};
  }
  return std::nullopt;  // dead keys, and keys that type nothing
}

void AppendReports(const KeyRecord& record, std::vector<KeyReport>& out) {
  const auto report = ReportOf(record);
  if (!report) return;
  const int times = record.key_down ? std::max<int>(record.repeat_count, 1) : 1;
  out.insert(out.end(), static_cast<std::size_t>(times), *report);
}

}  // namespace vardolin::windows
