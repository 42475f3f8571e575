// Formatted number output: field texts and pictures.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/lifecycle/extended.hpp"
#include "console/lifecycle/run_error.hpp"

namespace vardolin::screen {
class TextScreen;
}

namespace vardolin::number {

// A numeric field of a picture.
struct Field {
  bool plus = false;  // begins with "+"
  int integers = 0;   // P: the "#" before the point, plus 1 with "+"
  bool point = false;
  int decimals = 0;  // D
  friend bool operator==(const Field&, const Field&) = default;
};

// The bytes that fill one field for a finite value ("  +2.3", "%+1000.0", ...).
std::string FieldText(Single value, const Field& field);

// StartPicture / PutValue / EndPicture: values through a picture, byte by byte
// with WriteChar (no fit rule, no cursor moves, no line end).
class Picture {
 public:
  void StartPicture(std::string_view picture);
  // Raises 5 "Illegal function call" for an empty picture, a picture without
  // a field, or a field wider than 24 positions.
  void PutValue(Single value, screen::TextScreen& screen,
                SourcePoint where = SourcePoint::current());
  void EndPicture();

 private:
  std::string picture_;
  std::size_t scan_ = 0;  // bytes of picture_ already scanned
  bool pending_ = false;
  Field field_;
};

}  // namespace vardolin::number
