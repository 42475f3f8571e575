# vardolin_atomic: what std::atomic needs to link.
include(CheckCXXSourceCompiles)

# std::atomic<bool>::exchange is a library call where the CPU has no atomic
# exchange of a byte: riscv64 with GCC 12 needs libatomic (__atomic_exchange_1).
set(vardolin_atomic_source "
#include <atomic>
std::atomic<bool> flag{false};
std::atomic<int> word{0};
int main() { return flag.exchange(true) ? 1 : word.exchange(1); }")
check_cxx_source_compiles("${vardolin_atomic_source}" VARDOLIN_ATOMIC_IN_LIBC)
add_library(vardolin_atomic INTERFACE)
if(NOT VARDOLIN_ATOMIC_IN_LIBC)
  set(CMAKE_REQUIRED_LIBRARIES atomic)
  check_cxx_source_compiles("${vardolin_atomic_source}" VARDOLIN_ATOMIC_IN_LIBATOMIC)
  unset(CMAKE_REQUIRED_LIBRARIES)
  if(NOT VARDOLIN_ATOMIC_IN_LIBATOMIC)
    message(FATAL_ERROR "std::atomic<bool> links neither alone nor with libatomic")
  endif()
  target_link_libraries(vardolin_atomic INTERFACE atomic)
endif()
