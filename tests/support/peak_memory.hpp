// A child's peak resident set from its wait4/getrusage record, in KiB.
#pragma once

#include <sys/resource.h>

namespace vardolin::support {

// Linux and the BSDs count ru_maxrss in KiB, macOS in bytes.
inline long PeakResidentKb(const rusage& usage) {
#if defined(__APPLE__)
  return static_cast<long>(usage.ru_maxrss / 1024);
#else
  return static_cast<long>(usage.ru_maxrss);
#endif
}

}  // namespace vardolin::support
