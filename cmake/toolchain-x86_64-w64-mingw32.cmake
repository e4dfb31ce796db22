# The 64-bit Windows build, tested under Debian's wine64 on every machine
# (the shipped 32-bit build needs 32-bit Wine as well). The same sources and
# flags as the shipped build; CTest runs every test program through Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(VAREVIR_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VAREVIR_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VAREVIR_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VAREVIR_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${VAREVIR_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Linked statically as the shipped build is, so Wine needs no MinGW DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Test programs run under Wine. The wrapper uses $WINEPREFIX, or a prefix of
# its own in the build tree, and prepares it on first use.
set(CMAKE_CROSSCOMPILING_EMULATOR
    ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh ${CMAKE_BINARY_DIR}/wineprefix)
