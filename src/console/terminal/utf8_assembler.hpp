// UTF-8 characters from terminal input, one byte at a time.
//
//   Utf8Assembler utf8;
//   utf8.Feed(0xC2);  // kMore
//   utf8.Feed(0xB0);  // kCharacter, Character() == U'\u00B0'
#pragma once

#include <cstdint>

namespace vardolin::terminal {

class Utf8Assembler {
 public:
  enum class Step {
    kNotMine,    // an ASCII byte, no character in progress: the caller takes it
    kMore,       // part of a character; more bytes to come
    kCharacter,  // a character is complete: Character()
    kInvalid,    // a character that is not allowed (overlong, a surrogate, beyond
                 // U+10FFFF) or a byte that cannot start one: dropped
    kBroken,     // the byte is no continuation of the character in progress,
                 // which is dropped; the byte is still to be taken (feed it again)
  };

  Step Feed(std::uint8_t byte);
  char32_t Character() const { return character_; }
  bool Pending() const { return need_ != 0; }
  // Drops a character in progress.
  void Reset() { need_ = 0; }

 private:
  char32_t character_ = 0;
  int length_ = 0;  // bytes of the character in progress
  int need_ = 0;    // continuation bytes still missing
};

}  // namespace vardolin::terminal
