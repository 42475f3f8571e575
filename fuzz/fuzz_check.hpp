// A broken invariant in a fuzz target: say which and where, then abort so the
// fuzzer keeps the input that did it.
#pragma once

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition)                                                                \
  do {                                                                                       \
    if (!(condition)) {                                                                      \
      std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                          \
    }                                                                                        \
  } while (false)

// For the checks of a fuzz target: their branches are not the code under
// test, and tracing them costs more than running it.
#define FUZZ_UNTRACED __attribute__((no_sanitize("coverage")))
