#pragma once
// Whether this test program runs under a user-mode emulator: the ARM builds'
// tests run under qemu-user on the build machine, which their CTest emulator
// says in VAREVIR_EMULATOR (the emulator's path). A few things the program
// does cannot be seen through the emulator; those checks skip there.

#include <string>

namespace test_support {

// Why a check cannot hold here, as a skip reason: "runs under <emulator>,
// <why>"; or "" when the program runs on the machine itself.
std::string EmulatorCannot(const std::string& why);

}  // namespace test_support
