# Linux on 64-bit ARM (Debian's arm64), cross-built with
# crossbuild-essential-arm64; the tests run under qemu-aarch64.
set(VAREVIR_CROSS_TRIPLET aarch64-linux-gnu)
set(VAREVIR_CROSS_PROCESSOR aarch64)
set(VAREVIR_DEB_ARCHITECTURE arm64)
set(VAREVIR_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-linux-cross.cmake)
