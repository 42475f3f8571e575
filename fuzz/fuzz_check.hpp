// Shared by the fuzz targets: VARDOLIN_CHECK for their invariants, and a mark
// for the checks that need no coverage.
#pragma once

#include "tools/check.hpp"

// For the checks of a fuzz target: their branches are not the code under
// test, and tracing them costs more than running it.
#define FUZZ_UNTRACED __attribute__((no_sanitize("coverage")))
