# What the POSIX layer and the test harness need of the system, found at
# configure time. Each result can be forced, e.g. -DVARDOLIN_HAVE_PIPE2=0 builds
# the fallback on a system that has pipe2.
include(CheckCXXSourceCompiles)
include(CheckIncludeFileCXX)

# ncursesw through pkg-config, else CMake's Curses module (the BSDs; macOS
# with Homebrew's ncurses given as CMAKE_PREFIX_PATH). vardolin_curses names it.
option(VARDOLIN_CURSES_PKG_CONFIG "Look for ncursesw through pkg-config first" ON)
find_package(PkgConfig)
if(PKG_CONFIG_FOUND AND VARDOLIN_CURSES_PKG_CONFIG)
  pkg_check_modules(NCURSESW IMPORTED_TARGET ncursesw)
endif()
add_library(vardolin_curses INTERFACE)
# One statically linked program (make portable): the C and C++ libraries and
# ncursesw's archives, by name, so that the linker takes the .a files. A
# static PIE, as the normal build is a PIE: its unwinder finds a frame through
# the sorted table the linker writes, where a plain static program would sort
# every frame of the program at its first exception (14 million instructions,
# at the run's end).
option(VARDOLIN_STATIC "Link the programs statically" OFF)
if(VARDOLIN_STATIC)
  add_link_options(-static-pie)
endif()
# The C++ runtime inside the program built here (make, make install): the
# dynamic loader's relocations of libstdc++ were a third of the start-up. The
# Debian package (the deb preset) links it as a shared library, as Debian
# wants.
option(VARDOLIN_STATIC_CXX_RUNTIME "Link libstdc++ and libgcc into the program" OFF)
if(NCURSESW_FOUND AND VARDOLIN_STATIC)
  target_include_directories(vardolin_curses INTERFACE ${NCURSESW_STATIC_INCLUDE_DIRS})
  target_link_directories(vardolin_curses INTERFACE ${NCURSESW_STATIC_LIBRARY_DIRS})
  target_link_libraries(vardolin_curses INTERFACE ${NCURSESW_STATIC_LIBRARIES})
  set(vardolin_curses_includes ${NCURSESW_STATIC_INCLUDE_DIRS})
  set(vardolin_curses_libraries -static-pie ${NCURSESW_STATIC_LIBRARIES})
elseif(NCURSESW_FOUND)
  target_link_libraries(vardolin_curses INTERFACE PkgConfig::NCURSESW)
  set(vardolin_curses_includes ${NCURSESW_INCLUDE_DIRS})
  set(vardolin_curses_libraries ${NCURSESW_LINK_LIBRARIES})
else()
  set(CURSES_NEED_WIDE TRUE)
  set(CURSES_NEED_NCURSES TRUE)
  find_package(Curses REQUIRED)
  target_include_directories(vardolin_curses INTERFACE ${CURSES_INCLUDE_DIRS})
  target_compile_options(vardolin_curses INTERFACE ${CURSES_CFLAGS})
  target_link_libraries(vardolin_curses INTERFACE ${CURSES_LIBRARIES})
  set(vardolin_curses_includes ${CURSES_INCLUDE_DIRS})
  set(vardolin_curses_libraries ${CURSES_LIBRARIES})
endif()

# tiparm came with ncurses 6; older curses libraries have only tparm.
set(CMAKE_REQUIRED_INCLUDES ${vardolin_curses_includes})
set(CMAKE_REQUIRED_LIBRARIES ${vardolin_curses_libraries})
set(CMAKE_REQUIRED_QUIET ON)
check_cxx_source_compiles("
#include <curses.h>
#include <term.h>
int main() { return tiparm(\"%p1%d\", 1) != nullptr ? 0 : 1; }" VARDOLIN_HAVE_TIPARM)
unset(CMAKE_REQUIRED_INCLUDES)
unset(CMAKE_REQUIRED_LIBRARIES)

# pipe2 sets the flags in the same call; macOS has only pipe and fcntl.
check_cxx_source_compiles("
#include <fcntl.h>
#include <unistd.h>
int main() { int fds[2]; return pipe2(fds, O_CLOEXEC | O_NONBLOCK); }" VARDOLIN_HAVE_PIPE2)

# openpty: <pty.h> (glibc, musl), <util.h> (macOS, NetBSD, OpenBSD) or
# <libutil.h> (FreeBSD); in libutil where it is not in libc.
check_include_file_cxx(pty.h VARDOLIN_HAVE_PTY_H)
check_include_file_cxx(util.h VARDOLIN_HAVE_UTIL_H)
check_include_file_cxx(libutil.h VARDOLIN_HAVE_LIBUTIL_H)
set(vardolin_openpty_source "
#include <sys/types.h>
#include <termios.h>
#if defined(HAVE_PTY_H)
#include <pty.h>
#elif defined(HAVE_UTIL_H)
#include <util.h>
#else
#include <libutil.h>
#endif
int main() { int m, s; return openpty(&m, &s, nullptr, nullptr, nullptr); }")
if(VARDOLIN_HAVE_PTY_H)
  set(CMAKE_REQUIRED_DEFINITIONS -DHAVE_PTY_H)
elseif(VARDOLIN_HAVE_UTIL_H)
  set(CMAKE_REQUIRED_DEFINITIONS -DHAVE_UTIL_H)
endif()
check_cxx_source_compiles("${vardolin_openpty_source}" VARDOLIN_OPENPTY_IN_LIBC)
add_library(vardolin_openpty INTERFACE)
if(NOT VARDOLIN_OPENPTY_IN_LIBC)
  target_link_libraries(vardolin_openpty INTERFACE util)
endif()
unset(CMAKE_REQUIRED_DEFINITIONS)

include(${CMAKE_CURRENT_LIST_DIR}/atomic.cmake)
unset(CMAKE_REQUIRED_QUIET)

# The results as 0/1 definitions, for the files that include a system header
# whose presence varies.
add_library(vardolin_platform INTERFACE)
foreach(check VARDOLIN_HAVE_TIPARM VARDOLIN_HAVE_PIPE2 VARDOLIN_HAVE_PTY_H VARDOLIN_HAVE_UTIL_H
              VARDOLIN_HAVE_LIBUTIL_H)
  if(${check})
    target_compile_definitions(vardolin_platform INTERFACE ${check}=1)
  else()
    target_compile_definitions(vardolin_platform INTERFACE ${check}=0)
  endif()
endforeach()
target_link_libraries(vardolin_openpty INTERFACE vardolin_platform)
