# Linux on 32-bit ARM with hardware floating point (Debian's armhf),
# cross-built with crossbuild-essential-armhf; the tests run under qemu-arm.
set(VAREVIR_CROSS_TRIPLET arm-linux-gnueabihf)
set(VAREVIR_CROSS_PROCESSOR armv7l)
set(VAREVIR_DEB_ARCHITECTURE armhf)
set(VAREVIR_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-linux-cross.cmake)
