// Prompted input of one number, with the line editor.
#pragma once

#include <string_view>

#include "console/arith/extended.hpp"
#include "console/errors/run_error.hpp"
#include "console/screen/console.hpp"

namespace vardolin::input {

// Writes the prompt, "?" and a blank, reads lines until one holds exactly one
// number, and stores it rounded to Single; refused lines print "Overflow" or
// "Type mismatch" and "Redo from start" and are asked for again. The end of
// redirected input is error 62 at `where`.
void NumberInput(std::string_view prompt, Single& variable, screen::Console console,
                 SourcePoint where = SourcePoint::current());

}  // namespace vardolin::input
