# aarch64 Linux (cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-aarch64.cmake).
set(vardolin_cpu aarch64)
set(vardolin_multiarch aarch64-linux-gnu)
set(vardolin_qemu qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux.cmake)
