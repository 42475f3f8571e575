// Loaded with LD_PRELOAD: gives the program the x87 control word named by
// VARDOLIN_X87_CONTROL_WORD (hexadecimal) before its main, as a system or a
// thread may hand it over. A launcher cannot: exec resets the unit.
#include <cstdint>
#include <cstdlib>

namespace {

__attribute__((constructor)) void SetInheritedControlWord() {
  const char* word = std::getenv("VARDOLIN_X87_CONTROL_WORD");
  if (word == nullptr) return;
  const auto value = static_cast<std::uint16_t>(std::strtoul(word, nullptr, 16));
  asm volatile("fldcw %0" : : "m"(value));
}

}  // namespace
