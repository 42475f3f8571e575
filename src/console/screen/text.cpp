#include "console/screen/text.hpp"

#include "console/errors/run_error.hpp"

namespace vardolin::screen {

Text CharAt(std::string_view text, int position, SourcePoint where) {
  if (position < 1) RaiseError(kIllegalFunctionCall, where);
  if (position > TextLength(text)) return {};
  return Text(1, text[static_cast<std::size_t>(position - 1)]);
}

int FindChar(std::string_view text, std::string_view pattern) {
  if (text.empty()) return 0;
  const auto found = text.find(pattern);
  return found == std::string_view::npos ? 0 : static_cast<int>(found) + 1;
}

Text FirstChars(std::string_view text, int n, SourcePoint where) {
  if (n < 0) RaiseError(kIllegalFunctionCall, where);
  return Text(text.substr(0, static_cast<std::size_t>(n)));
}

int CharCode(std::string_view text, SourcePoint where) {
  if (text.empty()) RaiseError(kIllegalFunctionCall, where);
  return static_cast<unsigned char>(text.front());
}

}  // namespace vardolin::screen
