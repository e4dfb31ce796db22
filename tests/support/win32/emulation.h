#pragma once
// Whether this test program runs under a user-mode emulator that breaks the
// machine's memory figures.

#include <string>

namespace win32_test {

// Why the machine's memory figures cannot be checked here, or "" when they
// can. qemu-user hands a 32-bit program the kernel's sysinfo() totals cut to
// 32 bits, so 32-bit Wine's GlobalMemoryStatusEx reports a wrong total there
// (24 GiB comes out as 3.5 GiB); under it, the processor the program sees is
// QEMU's translator's, by name.
std::string BrokenFiguresReason();

}  // namespace win32_test
