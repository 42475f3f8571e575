// Windows key records to PC key reports (character code, scan code), in one
// table over the record's virtual key, character and modifier state.
//
// No Windows header here: the record's fields and the constants the table
// uses are spelled out (the console layer checks them against <windows.h>),
// so the table is built and tested on every system.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "console/screen/keyboard.hpp"

namespace vardolin::windows {

using screen::KeyReport;

// The fields of a KEY_EVENT_RECORD.
struct KeyRecord {
  bool key_down = true;
  std::uint16_t repeat_count = 1;
  std::uint16_t virtual_key = 0;
  std::uint16_t scan_code = 0;
  char16_t character = 0;  // a UTF-16 unit; 0 when the key types none
  std::uint32_t control_state = 0;
};

// dwControlKeyState bits.
namespace control {
inline constexpr std::uint32_t kRightAlt = 0x0001;
inline constexpr std::uint32_t kLeftAlt = 0x0002;
inline constexpr std::uint32_t kRightCtrl = 0x0004;
inline constexpr std::uint32_t kLeftCtrl = 0x0008;
inline constexpr std::uint32_t kShift = 0x0010;
inline constexpr std::uint32_t kEnhanced = 0x0100;  // the grey keys beside the keypad
}  // namespace control

// The virtual keys the table names.
namespace vk {
inline constexpr std::uint16_t kCancel = 0x03;  // Ctrl-Break
inline constexpr std::uint16_t kBack = 0x08;
inline constexpr std::uint16_t kTab = 0x09;
inline constexpr std::uint16_t kClear = 0x0C;  // keypad 5 without NumLock
inline constexpr std::uint16_t kReturn = 0x0D;
inline constexpr std::uint16_t kShift = 0x10;
inline constexpr std::uint16_t kControl = 0x11;
inline constexpr std::uint16_t kMenu = 0x12;  // Alt
inline constexpr std::uint16_t kPause = 0x13;
inline constexpr std::uint16_t kCapital = 0x14;
inline constexpr std::uint16_t kEscape = 0x1B;
inline constexpr std::uint16_t kSpace = 0x20;
inline constexpr std::uint16_t kPrior = 0x21;
inline constexpr std::uint16_t kNext = 0x22;
inline constexpr std::uint16_t kEnd = 0x23;
inline constexpr std::uint16_t kHome = 0x24;
inline constexpr std::uint16_t kLeft = 0x25;
inline constexpr std::uint16_t kUp = 0x26;
inline constexpr std::uint16_t kRight = 0x27;
inline constexpr std::uint16_t kDown = 0x28;
inline constexpr std::uint16_t kInsert = 0x2D;
inline constexpr std::uint16_t kDelete = 0x2E;
inline constexpr std::uint16_t kLeftWindows = 0x5B;
inline constexpr std::uint16_t kRightWindows = 0x5C;
inline constexpr std::uint16_t kApps = 0x5D;
inline constexpr std::uint16_t kNumpad0 = 0x60;
inline constexpr std::uint16_t kNumpad5 = 0x65;
inline constexpr std::uint16_t kF1 = 0x70;
inline constexpr std::uint16_t kF12 = 0x7B;
inline constexpr std::uint16_t kNumLock = 0x90;
inline constexpr std::uint16_t kScroll = 0x91;
inline constexpr std::uint16_t kLeftShift = 0xA0;
inline constexpr std::uint16_t kRightMenu = 0xA5;
}  // namespace vk

// The report of one key press (a key-down record, or the release of Alt that
// carries a character composed on the keypad); nullopt for records that are
// no key press of their own (modifiers, releases, dead keys, the second half
// of a surrogate pair, the all-zero records some consoles send).
std::optional<KeyReport> ReportOf(const KeyRecord& record);

// The reports of a record, once per repeat.
void AppendReports(const KeyRecord& record, std::vector<KeyReport>& out);

}  // namespace vardolin::windows
