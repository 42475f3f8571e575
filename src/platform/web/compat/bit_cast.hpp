// Included ahead of every file of the web build: emscripten's C++ library
// (libc++ 13) lacks std::bit_cast, which the compiler itself can do.
#pragma once

#include <version>

#if !defined(__cpp_lib_bit_cast)
#include <bit>

namespace std {
template <class To, class From>
constexpr To bit_cast(const From& from) noexcept {
  return __builtin_bit_cast(To, from);
}
}  // namespace std
#endif
