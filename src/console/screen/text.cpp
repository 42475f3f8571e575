/*
 * Takes a text's leading bytes or first byte code, raising an error for bad arguments.
 */
#include "console/screen/text.hpp"

#include "console/errors/run_error.hpp"

namespace vardolin::screen {

Text FirstChars(std::string_view text, int n, SourcePoint where) {
  if (n < 0) RaiseError(kIllegalFunctionCall, where);
  return Text(text.substr(0, static_cast<std::size_t>(n)));
}

int CharCode(std::string_view text, SourcePoint where) {
  if (text.empty()) RaiseError(kIllegalFunctionCall, where);
  // Through unsigned char, 0xF8 gives 248, not -8.
  return static_cast<unsigned char>(text.front());
}

}  // namespace vardolin::screen
