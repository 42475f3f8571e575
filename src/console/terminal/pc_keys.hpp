// The PC keyboard's keys and their scan codes, plain and with each modifier,
// shared by the readers of terminal input and of Windows key records.
#pragma once

#include <cstdint>
#include <optional>

#include "console/screen/keyboard.hpp"
#include "console/screen/scan_codes.hpp"

namespace vardolin::terminal {

using screen::KeyReport;

// A PC key and its scan codes plain and with each modifier. When several
// modifiers are held the PC reports Alt before Ctrl before Shift.
struct PcKey {
  const char* name;
  std::uint8_t normal, shift, ctrl, alt;
};

namespace scan = screen::scan;

inline constexpr PcKey kUp{"Up", scan::kUp, scan::kUp, scan::kCtrlUp, scan::kAltUp};
inline constexpr PcKey kDown{"Down", scan::kDown, scan::kDown, scan::kCtrlDown, scan::kAltDown};
inline constexpr PcKey kLeft{"Left", scan::kLeft, scan::kLeft, scan::kCtrlLeft, scan::kAltLeft};
inline constexpr PcKey kRight{"Right", scan::kRight, scan::kRight, scan::kCtrlRight,
                              scan::kAltRight};
inline constexpr PcKey kHome{"Home", scan::kHome, scan::kHome, scan::kCtrlHome, scan::kAltHome};
inline constexpr PcKey kEnd{"End", scan::kEnd, scan::kEnd, scan::kCtrlEnd, scan::kAltEnd};
inline constexpr PcKey kPgUp{"PgUp", scan::kPgUp, scan::kPgUp, scan::kCtrlPgUp, scan::kAltPgUp};
inline constexpr PcKey kPgDn{"PgDn", scan::kPgDn, scan::kPgDn, scan::kCtrlPgDn, scan::kAltPgDn};
inline constexpr PcKey kIns{"Ins", scan::kIns, scan::kIns, scan::kCtrlIns, scan::kAltIns};
inline constexpr PcKey kDel{"Del", scan::kDel, scan::kDel, scan::kCtrlDel, scan::kAltDel};
// The PC has no Alt form of the keypad centre.
inline constexpr PcKey kCentre{"Keypad-5", scan::kCentre, scan::kCentre, scan::kCtrlCentre,
                               scan::kCentre};
constexpr PcKey FunctionPcKey(int n, const char* name) {
  return {name, scan::Function(n), scan::ShiftFunction(n), scan::CtrlFunction(n),
          scan::AltFunction(n)};
}
inline constexpr PcKey kFunction[12] = {
    FunctionPcKey(1, "F1"),   FunctionPcKey(2, "F2"),   FunctionPcKey(3, "F3"),
    FunctionPcKey(4, "F4"),   FunctionPcKey(5, "F5"),   FunctionPcKey(6, "F6"),
    FunctionPcKey(7, "F7"),   FunctionPcKey(8, "F8"),   FunctionPcKey(9, "F9"),
    FunctionPcKey(10, "F10"), FunctionPcKey(11, "F11"), FunctionPcKey(12, "F12"),
};
inline constexpr const PcKey* kEditing[] = {&kUp,   &kDown, &kLeft, &kRight, &kHome,  &kEnd,
                                            &kPgUp, &kPgDn, &kIns,  &kDel,   &kCentre};

struct Modifiers {
  bool shift = false;
  bool alt = false;
  bool ctrl = false;
};
inline constexpr Modifiers kNone{};
inline constexpr Modifiers kShift{true, false, false};
inline constexpr Modifiers kCtrl{false, false, true};
inline constexpr Modifiers kCtrlShift{true, false, true};

constexpr KeyReport Extended(const PcKey& key, Modifiers modifiers) {
  const std::uint8_t scan = modifiers.alt     ? key.alt
                            : modifiers.ctrl  ? key.ctrl
                            : modifiers.shift ? key.shift
                                              : key.normal;
  return {0, scan};
}

// The code page 437 byte a typed character stands for. The glyphs of bytes
// 1-31 (§ is 21, ¶ 20, ♪ 13) would arrive as control keys (erase line,
// KeyLine, Enter), so typing or pasting them is dropped instead.
std::optional<std::uint8_t> TypedCharacter(char32_t code_point);

// Alt with a typed byte, by its place on the PC keyboard.
std::optional<KeyReport> AltByte(std::uint8_t byte);

}  // namespace vardolin::terminal
