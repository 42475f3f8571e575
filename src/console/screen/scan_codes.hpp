// PC scan codes of the extended keys, which report character code 0 and one
// of these. The break key reports (0, 0).
#pragma once

#include <cstdint>

namespace vardolin::screen::scan {

using Code = std::uint8_t;

inline constexpr Code kBreak = 0;
inline constexpr Code kCtrl2 = 3;  // also Ctrl-Space
inline constexpr Code kShiftTab = 15;
// Not a PC key: a character typed on the terminal that the PC keyboard cannot
// type. The key reader drops it like any unlisted code; the exit prompt's
// wait for any key ends on it.
inline constexpr Code kNoPcKey = 255;

// The editing keys; Shift leaves them as they are.
inline constexpr Code kHome = 71;
inline constexpr Code kUp = 72;
inline constexpr Code kPgUp = 73;
inline constexpr Code kLeft = 75;
inline constexpr Code kCentre = 76;  // keypad 5
inline constexpr Code kRight = 77;
inline constexpr Code kEnd = 79;
inline constexpr Code kDown = 80;
inline constexpr Code kPgDn = 81;
inline constexpr Code kIns = 82;
inline constexpr Code kDel = 83;

inline constexpr Code kCtrlPrtSc = 114;
inline constexpr Code kCtrlLeft = 115;
inline constexpr Code kCtrlRight = 116;
inline constexpr Code kCtrlEnd = 117;
inline constexpr Code kCtrlPgDn = 118;
inline constexpr Code kCtrlHome = 119;
inline constexpr Code kCtrlPgUp = 132;
inline constexpr Code kCtrlUp = 141;
inline constexpr Code kCtrlCentre = 143;
inline constexpr Code kCtrlDown = 145;
inline constexpr Code kCtrlIns = 146;
inline constexpr Code kCtrlDel = 147;

inline constexpr Code kAltHome = 151;
inline constexpr Code kAltUp = 152;
inline constexpr Code kAltPgUp = 153;
inline constexpr Code kAltLeft = 155;
inline constexpr Code kAltRight = 157;
inline constexpr Code kAltEnd = 159;
inline constexpr Code kAltDown = 160;
inline constexpr Code kAltPgDn = 161;
inline constexpr Code kAltIns = 162;
inline constexpr Code kAltDel = 163;

// The function keys: F1-F10 count up from their F1 code, F11 and F12 apart.
inline constexpr Code kF1 = 59;
inline constexpr Code kF10 = 68;
inline constexpr Code kShiftF1 = 84;
inline constexpr Code kCtrlF1 = 94;
inline constexpr Code kAltF1 = 104;
inline constexpr Code kF11 = 133;
inline constexpr Code kF12 = 134;
inline constexpr Code kShiftF11 = 135;
inline constexpr Code kCtrlF11 = 137;
inline constexpr Code kAltF11 = 139;
inline constexpr Code kAltF12 = 140;

// Fn (1-12) from the F1 and F11 codes of one modifier.
constexpr Code FunctionKey(int n, Code f1, Code f11) {
  return static_cast<Code>(n <= 10 ? f1 + n - 1 : f11 + n - 11);
}
constexpr Code Function(int n) { return FunctionKey(n, kF1, kF11); }
constexpr Code ShiftFunction(int n) { return FunctionKey(n, kShiftF1, kShiftF11); }
constexpr Code CtrlFunction(int n) { return FunctionKey(n, kCtrlF1, kCtrlF11); }
constexpr Code AltFunction(int n) { return FunctionKey(n, kAltF1, kAltF11); }

// Alt with a character key. The letters count up along their keyboard rows
// (QWERTYUIOP, ASDFGHJKL, ZXCVBNM), the digit row along 1234567890-=.
inline constexpr Code kAltEscape = 1;
inline constexpr Code kAltBackspace = 14;
inline constexpr Code kAltQ = 16;
inline constexpr Code kAltO = 24;
inline constexpr Code kAltP = 25;
inline constexpr Code kAltLeftBracket = 26;
inline constexpr Code kAltRightBracket = 27;
inline constexpr Code kAltEnter = 28;
inline constexpr Code kAltA = 30;
inline constexpr Code kAltL = 38;
inline constexpr Code kAltSemicolon = 39;
inline constexpr Code kAltQuote = 40;
inline constexpr Code kAltBackquote = 41;
inline constexpr Code kAltBackslash = 43;
inline constexpr Code kAltZ = 44;
inline constexpr Code kAltX = 45;
inline constexpr Code kAltM = 50;
inline constexpr Code kAltComma = 51;
inline constexpr Code kAltPeriod = 52;
inline constexpr Code kAltSlash = 53;
inline constexpr Code kAlt1 = 120;
inline constexpr Code kAlt0 = 129;
inline constexpr Code kAltMinus = 130;
inline constexpr Code kAltEquals = 131;
inline constexpr Code kAltTab = 165;

}  // namespace vardolin::screen::scan
