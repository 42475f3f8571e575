// A run that its own signal ends never reaches exit, where the coverage
// build writes its counters: they are written before the signal is sent
// again (VARDOLIN_COVERAGE, make coverage only; nothing otherwise).
#pragma once

#if VARDOLIN_COVERAGE
extern "C" void __gcov_dump();  // NOLINT(bugprone-reserved-identifier): gcc's own
#endif

namespace vardolin::terminal {

inline void DumpCoverage() {
#if VARDOLIN_COVERAGE
  __gcov_dump();
#endif
}

}  // namespace vardolin::terminal
