# i686 Linux (cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686.cmake).
set(vardolin_cpu i686)
set(vardolin_multiarch i386-linux-gnu)
set(vardolin_qemu qemu-i386)
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux.cmake)
