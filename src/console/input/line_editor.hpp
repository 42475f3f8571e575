// The line editor of the number prompt.
#pragma once

#include <string>

#include "console/errors/run_error.hpp"
#include "console/screen/console.hpp"

namespace vardolin::input {

// Edits one line from the cursor until Enter and returns the whole line.
// Break (Ctrl-C, the break key) moves to the end of the line and throws
// BreakRequest; the end of redirected input raises 62 "Input past end of file"
// at `where`, the input statement.
std::string LineEditor(screen::Console console, SourcePoint where = SourcePoint::current());

}  // namespace vardolin::input
