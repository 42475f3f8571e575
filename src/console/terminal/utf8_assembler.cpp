/*
 * Decodes UTF-8 incrementally: a lead byte sets how many continuation bytes are due, each of those
 * shifts six more bits into the character, and the value is judged only once complete.
 */
#include "console/terminal/utf8_assembler.hpp"

namespace vardolin::terminal {

Utf8Assembler::Step Utf8Assembler::Feed(std::uint8_t byte) {
  if (need_ != 0) {
    if ((byte & 0xC0) != 0x80) {
      // Cleared first, so the same byte fed again is read as a fresh start.
      need_ = 0;
      return Step::kBroken;
    }
    character_ = (character_ << 6) | (byte & 0x3Fu);
    if (--need_ != 0) return Step::kMore;
    // E0 80 80 decodes to 0, below 0x800, hence overlong; two-byte forms need no test, as C0 and
    // C1 never start one.
    const bool overlong =
        (length_ == 3 && character_ < 0x800) || (length_ == 4 && character_ < 0x10000);
    const bool surrogate = character_ >= 0xD800 && character_ <= 0xDFFF;
    if (overlong || surrogate || character_ > 0x10FFFF) return Step::kInvalid;
    return Step::kCharacter;
  }
  if (byte < 0x80) return Step::kNotMine;
  // C0 and C1 would be overlong two-byte forms; F5-FF start nothing.
  if (byte >= 0xC2 && byte <= 0xDF) {
    length_ = 2;
    character_ = byte & 0x1Fu;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    length_ = 3;
    character_ = byte & 0x0Fu;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    length_ = 4;
    character_ = byte & 0x07u;
  } else {
    return Step::kInvalid;
  }
  need_ = length_ - 1;
  return Step::kMore;
}

}  // namespace vardolin::terminal
