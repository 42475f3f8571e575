// Formatted number output: field texts and pictures.
#pragma once

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>

#include "console/arith/extended.hpp"
#include "console/errors/run_error.hpp"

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

// Where a picture's bytes go: called with each run of bytes, in order, as
// soon as it is made. Refers to a callable that outlives it.
class ByteOutput {
 public:
  template <class Put>
  requires std::invocable<Put&, std::string_view> ByteOutput(
      Put& put)  // NOLINT(google-explicit-constructor): a reference to put
      : context_(&put),
        call_([](void* context, std::string_view bytes) { (*static_cast<Put*>(context))(bytes); }) {
  }
  void operator()(std::string_view bytes) const { call_(context_, bytes); }

 private:
  void* context_;
  void (*call_)(void*, std::string_view);
};

// StartPicture / PutValue / EndPicture: values through a picture, byte by byte
// to a caller's output (no fit rule, no cursor moves, no line end).
//
// Example:
//   std::string s;
//   Picture picture;
//   picture.StartPicture("t=+##.#");
//   picture.PutValue(std::back_inserter(s), 2.25f);  // s == "t= +2.3"
class Picture {
 public:
  void StartPicture(std::string_view picture);
  // Writes the picture up to the next field, the value in that field, and the
  // literal bytes behind it; returns out behind them. Raises 5 "Illegal
  // function call" for an empty picture, a picture without a field, or a field
  // wider than 24 positions; the bytes before the fault are out by then.
  template <std::output_iterator<char> Out>
  Out PutValue(Out out, Single value, SourcePoint where = SourcePoint::current()) {
    auto put = [&out](std::string_view bytes) { out = std::copy(bytes.begin(), bytes.end(), out); };
    Put(value, put, where);
    return out;
  }
  // The same to a callable that takes the bytes a stretch at a time.
  template <class Output>
  requires std::invocable<Output&, std::string_view>
  void PutValue(Output& output, Single value, SourcePoint where = SourcePoint::current()) {
    Put(value, output, where);
  }
  void EndPicture();

 private:
  void Put(Single value, ByteOutput out, SourcePoint where);

  std::string picture_;
  std::size_t scan_ = 0;  // bytes of picture_ already scanned
  bool pending_ = false;
  Field field_;
};

}  // namespace vardolin::number
