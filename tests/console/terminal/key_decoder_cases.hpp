// Feeding bytes to a key decoder and checking the keys it reports, for the
// decoder's tests with the built-in table and with terminal descriptions.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "console/terminal/key_decoder.hpp"

namespace vardolin::terminal {

using Reports = std::vector<KeyReport>;

inline Reports Drain(KeyDecoder& decoder) {
  Reports out;
  while (auto report = decoder.Next()) out.push_back(*report);
  return out;
}

// The keys the bytes give at once, then those a timeout adds.
struct Decoded {
  Reports at_once;
  Reports after_timeout;
};
inline Decoded Decode(const KeyTable& table, std::string_view bytes) {
  KeyDecoder decoder(table);
  decoder.Feed(bytes, std::chrono::milliseconds(0));
  Decoded out;
  out.at_once = Drain(decoder);
  decoder.Timeout(std::chrono::milliseconds(1000));
  out.after_timeout = Drain(decoder);
  return out;
}

inline std::string Printable(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c == 0x1b) {
      out += "\\E";
    } else if (c < 32 || c >= 127) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

struct Case {
  const char* bytes;
  Reports keys;  // decoded without waiting for the escape delay
};

inline void ExpectCases(const KeyTable& table, std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(Printable(c.bytes));
    const Decoded decoded = Decode(table, c.bytes);
    EXPECT_EQ(decoded.at_once, c.keys);
    EXPECT_EQ(decoded.after_timeout, Reports{});
  }
}

inline KeyReport Ext(std::uint8_t scan) { return {0, scan}; }
inline KeyReport Chr(std::uint8_t character) { return {character, 0}; }

}  // namespace vardolin::terminal
