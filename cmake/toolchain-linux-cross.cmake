# Shared by the Linux cross toolchains (toolchain-aarch64-linux-gnu.cmake and
# toolchain-arm-linux-gnueabihf.cmake), which set VAREVIR_CROSS_TRIPLET,
# VAREVIR_CROSS_PROCESSOR, VAREVIR_DEB_ARCHITECTURE and VAREVIR_QEMU first.
# Debian's cross compilers (crossbuild-essential-<arch>) build against the
# target's libraries, installed beside the machine's own by multiarch
# (libxcb1-dev:<arch> and the rest; scripts/deps.sh installs them).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${VAREVIR_CROSS_PROCESSOR})
set(CMAKE_LIBRARY_ARCHITECTURE ${VAREVIR_CROSS_TRIPLET})

set(CMAKE_C_COMPILER ${VAREVIR_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${VAREVIR_CROSS_TRIPLET}-g++)

# Headers and libraries from the target's multiarch folders and the cross
# compiler's own sysroot; programs (pkg-config, gzip, dpkg-shlibdeps) from the
# machine.
set(CMAKE_FIND_ROOT_PATH /usr/${VAREVIR_CROSS_TRIPLET} /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config answers for the target: its .pc files only, never the machine's.
set(ENV{PKG_CONFIG_LIBDIR}
    /usr/lib/${VAREVIR_CROSS_TRIPLET}/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# The Debian package is made for the target.
set(VAREVIR_DEB_ARCHITECTURE ${VAREVIR_DEB_ARCHITECTURE} CACHE INTERNAL "")

# Test programs run under qemu-user, with the target's loader and libraries
# from the multiarch folders; the programs they start run under it too, through
# binfmt_misc (scripts/test-arm.sh registers it). VAREVIR_EMULATOR tells the
# tests that they are emulated, so that those qemu-user cannot hold skip,
# saying why.
find_program(VAREVIR_QEMU_PROGRAM ${VAREVIR_QEMU})
if(VAREVIR_QEMU_PROGRAM)
  set(CMAKE_CROSSCOMPILING_EMULATOR env VAREVIR_EMULATOR=${VAREVIR_QEMU_PROGRAM}
      ${VAREVIR_QEMU_PROGRAM})
endif()
