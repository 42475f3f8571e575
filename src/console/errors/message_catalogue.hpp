// Every text the console services print, by 16-bit code.
#pragma once

#include <cstdint>
#include <string_view>

namespace vardolin {

inline constexpr std::uint16_t kRedoFromStart = 0x8000;
inline constexpr std::uint16_t kHitAnyKey = 0x8007;
inline constexpr std::uint16_t kWordIn = 0x8008;
inline constexpr std::uint16_t kWordModule = 0x800B;
inline constexpr std::uint16_t kWordAtAddress = 0x800C;
inline constexpr std::uint16_t kBreakText = 0x800D;
inline constexpr std::uint16_t kRequiresDos = 0x9800;
inline constexpr std::uint16_t kInitializationError = 0x9801;
inline constexpr std::uint16_t kStartUpOutOfMemory = 0x9802;
inline constexpr std::uint16_t kLowLevelBanner = 0x9AFF;
inline constexpr std::uint16_t kUnprintable = 0x10FF;

// A code raised without a class (high byte 0) is a numbered run-time error:
// error n has the code 0x1000 + n.
constexpr std::uint16_t ClassedCode(std::uint16_t code) {
  return (code >> 8) == 0 ? static_cast<std::uint16_t>(0x1000 + code) : code;
}

// The text of ClassedCode(code); a code without an entry gives the text of 0x10FF.
std::string_view MessageText(std::uint16_t code);

}  // namespace vardolin
