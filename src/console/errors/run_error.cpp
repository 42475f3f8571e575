/*
 * Reduces a call site to two 16-bit numbers and throws them along with the error number.
 */
#include "console/errors/run_error.hpp"

#include <string_view>

namespace vardolin {

Location Location::From(const SourcePoint& where) {
  std::string_view file = where.file_name();
  // A path without a slash is hashed whole.
  if (auto slash = file.find_last_of('/'); slash != std::string_view::npos) {
    file.remove_prefix(slash + 1);
  }
  // FNV-1a over the base name, folded to 16 bits.
  std::uint32_t hash = 2166136261u;
  for (unsigned char c : file) {
    hash = (hash ^ c) * 16777619u;
  }
  return {static_cast<std::uint16_t>((hash >> 16) ^ (hash & 0xFFFF)),
          static_cast<std::uint16_t>(where.line())};
}

void RaiseError(int number, SourcePoint where) { throw RunError(number, where); }

}  // namespace vardolin
