# The shipped VAREVIR.EXE: 32-bit Windows, built with Debian's MinGW-w64 cross
# compilers. Everything but Windows' own DLLs is linked in, so the one file is
# all a user copies; large-address-aware lets it run past 2 GiB on 64-bit
# Windows.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(VAREVIR_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER ${VAREVIR_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VAREVIR_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VAREVIR_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${VAREVIR_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ -Wl,--large-address-aware")
# The release build ships without symbols.
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")

# Its tests run under 32-bit Wine (on a 64-bit Linux machine, through a
# user-mode emulator: scripts/wine32-emulation.sh). The wrapper uses
# $WINEPREFIX, or a prefix of its own in the build tree.
set(CMAKE_CROSSCOMPILING_EMULATOR
    ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh ${CMAKE_BINARY_DIR}/wineprefix)
