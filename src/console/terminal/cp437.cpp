#include "console/terminal/cp437.hpp"

#include <array>

#include "console/terminal/utf8_assembler.hpp"

namespace vardolin::terminal {
namespace {

// Bytes 0-31 and 127-255; 32-126 are ASCII.
constexpr std::array<char32_t, 32> kLow = {
    U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC',
};

// An entry's position is its byte less 128, so 0xE1 is entry 97, U+00DF. Inserting or dropping an
// entry would shift the meaning of those after it.
constexpr std::array<char32_t, 128> kHigh = {
    // 0x80
    U'\u00C7',
    U'\u00FC',
    U'\u00E9',
    U'\u00E2',
    U'\u00E4',
    U'\u00E0',
    U'\u00E5',
    U'\u00E7',
    U'\u00EA',
    U'\u00EB',
    U'\u00E8',
    U'\u00EF',
    U'\u00EE',
    U'\u00EC',
    U'\u00C4',
    U'\u00C5',
    // 0x90
    U'\u00C9',
    U'\u00E6',
    U'\u00C6',
    U'\u00F4',
    U'\u00F6',
    U'\u00F2',
    U'\u00FB',
    U'\u00F9',
    U'\u00FF',
    U'\u00D6',
    U'\u00DC',
    U'\u00A2',
    U'\u00A3',
    U'\u00A5',
    U'\u20A7',
    U'\u0192',
    // 0xA0
    U'\u00E1',
    U'\u00ED',
    U'\u00F3',
    U'\u00FA',
    U'\u00F1',
    U'\u00D1',
    U'\u00AA',
    U'\u00BA',
    U'\u00BF',
    U'\u2310',
    U'\u00AC',
    U'\u00BD',
    U'\u00BC',
    U'\u00A1',
    U'\u00AB',
    U'\u00BB',
    // 0xB0
    U'\u2591',
    U'\u2592',
    U'\u2593',
    U'\u2502',
    U'\u2524',
    U'\u2561',
    U'\u2562',
    U'\u2556',
    U'\u2555',
    U'\u2563',
    U'\u2551',
    U'\u2557',
    U'\u255D',
    U'\u255C',
    U'\u255B',
    U'\u2510',
    // 0xC0
    U'\u2514',
    U'\u2534',
    U'\u252C',
    U'\u251C',
    U'\u2500',
    U'\u253C',
    U'\u255E',
    U'\u255F',
    U'\u255A',
    U'\u2554',
    U'\u2569',
    U'\u2566',
    U'\u2560',
    U'\u2550',
    U'\u256C',
    U'\u2567',
    // 0xD0
    U'\u2568',
    U'\u2564',
    U'\u2565',
    U'\u2559',
    U'\u2558',
    U'\u2552',
    U'\u2553',
    U'\u256B',
    U'\u256A',
    U'\u2518',
    U'\u250C',
    U'\u2588',
    U'\u2584',
    U'\u258C',
    U'\u2590',
    U'\u2580',
    // 0xE0
    U'\u03B1',
    U'\u00DF',
    U'\u0393',
    U'\u03C0',
    U'\u03A3',
    U'\u03C3',
    U'\u00B5',
    U'\u03C4',
    U'\u03A6',
    U'\u0398',
    U'\u03A9',
    U'\u03B4',
    U'\u221E',
    U'\u03C6',
    U'\u03B5',
    U'\u2229',
    // 0xF0
    U'\u2261',
    U'\u00B1',
    U'\u2265',
    U'\u2264',
    U'\u2320',
    U'\u2321',
    U'\u00F7',
    U'\u2248',
    U'\u00B0',
    U'\u2219',
    U'\u00B7',
    U'\u221A',
    U'\u207F',
    U'\u00B2',
    U'\u25A0',
    U'\u00A0',
};

// Look-alikes that users type for a glyph of the code page.
struct Alias {
  char32_t code_point;
  std::uint8_t byte;
};
// These work in one direction only: U+03B2 is accepted as 0xE1, but 0xE1 is turned back into
// U+00DF.
constexpr Alias kAliases[] = {
    {U'\u03B2', 0xE1},  // Greek beta for sharp s
    {U'\u2211', 0xE4},  // n-ary sum for Sigma
    {U'\u03BC', 0xE6},  // Greek mu for micro
    {U'\u2126', 0xEA},  // ohm sign for Omega
    {U'\u2205', 0xED},  // empty set for phi
    {U'\u03D5', 0xED},  // phi symbol
    {U'\u00F8', 0xED},  // o with stroke
    {U'\u2208', 0xEE},  // element of for epsilon
};

// ASCII stand-ins, in the order of kLow and kHigh.
constexpr char kLowAscii[] = " ooVDCS*#o#MFdd*><|!PS-|^v><L-^v";
// Each literal covers sixteen bytes, starting at 0x80, so 0x9C is entry 12 of the second one, 'L'.
constexpr char kHighAscii[] =
    "CueaaaaceeeiiiAA"
    "EaAooouuyOUcLYPf"
    "aiounNao?--24!<>"
    "###|++++++|+++++"
    "++++-++++++++=++"
    "+++++++++++#####"
    "aBGpSsutFOOd8fen"
    "=+><()/~o..vn2# ";
static_assert(sizeof(kLowAscii) == 33 && sizeof(kHighAscii) == 129);

}  // namespace

char32_t Cp437ToUnicode(std::uint8_t byte) {
  if (byte < 32) return kLow[byte];
  if (byte < 127) return byte;
  if (byte == 127) return U'\u2302';
  return kHigh[byte - 128];
}

std::optional<std::uint8_t> UnicodeToCp437(char32_t code_point) {
  if (code_point >= 32 && code_point < 127) return static_cast<std::uint8_t>(code_point);
  if (code_point == U'\u2302') return 127;
  // Entry 0 is a space, which the first test has already answered with 32, so the search starts at
  // 1. Byte 0 therefore does not survive a round trip: it becomes a space and returns as 32.
  for (std::size_t i = 1; i < kLow.size(); ++i) {
    if (kLow[i] == code_point) return static_cast<std::uint8_t>(i);
  }
  for (std::size_t i = 0; i < kHigh.size(); ++i) {
    if (kHigh[i] == code_point) return static_cast<std::uint8_t>(128 + i);
  }
  for (const Alias& alias : kAliases) {
    if (alias.code_point == code_point) return alias.byte;
  }
  // Control characters such as U+000A and U+007F end here too, because the tables list the glyphs
  // of those bytes, not the control codes.
  return std::nullopt;
}

// Splits the byte range just as Cp437ToUnicode does and gives exactly one character per byte, so
// text keeps its width in columns.
char Cp437ToAscii(std::uint8_t byte) {
  if (byte < 32) return kLowAscii[byte];
  if (byte < 127) return static_cast<char>(byte);
  if (byte == 127) return '^';
  return kHighAscii[byte - 128];
}

// Appends one to four bytes, the lead byte carrying the top bits and each later byte six more.
// U+2502 takes the three-byte branch and becomes E2 94 82. The caller passes a valid code point,
// as no range is checked here.
void AppendUtf8(std::string& out, char32_t code_point) {
  const auto put = [&out](std::uint32_t value) { out.push_back(static_cast<char>(value)); };
  const auto cp = static_cast<std::uint32_t>(code_point);
  if (cp < 0x80) {
    put(cp);
  } else if (cp < 0x800) {
    put(0xC0 | (cp >> 6));
    put(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    put(0xE0 | (cp >> 12));
    put(0x80 | ((cp >> 6) & 0x3F));
    put(0x80 | (cp & 0x3F));
  } else {
    put(0xF0 | (cp >> 18));
    put(0x80 | ((cp >> 12) & 0x3F));
    put(0x80 | ((cp >> 6) & 0x3F));
    put(0x80 | (cp & 0x3F));
  }
}

std::string GlyphText(std::string_view bytes) {
  std::string out;
  // Only a lower bound: a glyph outside ASCII takes two or three bytes, and the string grows as
  // needed.
  out.reserve(bytes.size());
  for (const char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    // Line ends must stay line ends; through the table they would come out as the glyphs U+266A
    // and U+25D9.
    if (byte == '\r' || byte == '\n') {
      out.push_back(c);
    } else {
      AppendUtf8(out, Cp437ToUnicode(byte));
    }
  }
  return out;
}

std::string Utf8ToCp437(std::string_view text) {
  std::string out;
  Utf8Assembler utf8;
  // The index advances at the foot of the loop and not in its header, because a kBroken answer has
  // to offer the same byte to Feed again.
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<std::uint8_t>(text[i]);
    switch (utf8.Feed(byte)) {
      case Utf8Assembler::Step::kNotMine:
        // A byte the assembler does not claim is copied unchanged, without a lookup in the code
        // page.
        out.push_back(text[i]);
        break;
      case Utf8Assembler::Step::kMore:
        break;
      case Utf8Assembler::Step::kCharacter:
        // A complete character with neither a table entry nor an alias still yields one byte, so
        // each decoded character fills one cell.
        out.push_back(static_cast<char>(UnicodeToCp437(utf8.Character()).value_or('?')));
        break;
      case Utf8Assembler::Step::kInvalid:
        out.push_back('?');
        break;
      case Utf8Assembler::Step::kBroken:
        out.push_back('?');
        continue;  // the byte starts afresh
    }
    ++i;
  }
  // Text may stop in the middle of a sequence; the unfinished part counts as one '?' instead of
  // vanishing.
  if (utf8.Pending()) out.push_back('?');
  return out;
}

}  // namespace vardolin::terminal
