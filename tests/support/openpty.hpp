// openpty(3), from the header the system keeps it in (the build checks which).
#pragma once

#include <sys/types.h>
#include <termios.h>

#if VARDOLIN_HAVE_PTY_H
#include <pty.h>
#elif VARDOLIN_HAVE_UTIL_H
#include <util.h>
#else
#include <libutil.h>
#endif
