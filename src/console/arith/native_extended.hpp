// Whether this build has the native extended unit: the x87 80-bit format
// behind long double. Defining VARDOLIN_NO_NATIVE_EXTENDED builds the software
// unit alone.
#pragma once

#include <cfloat>

#if !defined(VARDOLIN_NO_NATIVE_EXTENDED) && LDBL_MANT_DIG == 64 && LDBL_MAX_EXP == 16384 && \
    (defined(__x86_64__) || defined(__i386__))
#define VARDOLIN_NATIVE_EXTENDED 1
#else
#define VARDOLIN_NATIVE_EXTENDED 0
#endif
