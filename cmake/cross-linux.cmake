# Cross build for Linux on vardolin_cpu with Debian's cross compiler and the
# multiarch libraries of the target (make test-cross installs both). Test
# programs run under vardolin_qemu with the cross sysroot's loader and C
# library: the multiarch libc beside it is another build, and mixing the two
# hangs at start-up. Included by the toolchain files of this folder.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${vardolin_cpu})
set(CMAKE_C_COMPILER ${vardolin_cpu}-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER ${vardolin_cpu}-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${vardolin_multiarch})
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${vardolin_multiarch}/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${vardolin_qemu} -L /usr/${vardolin_cpu}-linux-gnu
                                    -E LD_LIBRARY_PATH=/usr/${vardolin_cpu}-linux-gnu/lib)
endif()
