// A broken invariant in a tool or a fuzz target: say which and where, then
// abort (a fuzzer keeps the input that did it).
#pragma once

#include <cstdio>
#include <cstdlib>

#define VARDOLIN_CHECK(condition)                                                            \
  do {                                                                                       \
    if (!(condition)) {                                                                      \
      std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                          \
    }                                                                                        \
  } while (false)
