#include "tests/support/win32/emulation.h"

#include <cpuid.h>

#include <cstring>

namespace win32_test {

namespace {

// The processor's brand string, as CPUID gives it to this program.
std::string ProcessorBrand() {
  unsigned int a, b, c, d;
  if (__get_cpuid_max(0x80000000, nullptr) < 0x80000004) return {};
  char brand[49] = {};
  for (unsigned int leaf = 0; leaf < 3; ++leaf) {
    __cpuid(0x80000002 + leaf, a, b, c, d);
    const unsigned int words[4] = {a, b, c, d};
    std::memcpy(brand + 16 * leaf, words, sizeof words);
  }
  return brand;
}

}  // namespace

std::string BrokenFiguresReason() {
  // Only 32-bit code meets the cut totals: qemu-user hands a 64-bit guest
  // the kernel's figures whole.
  if (sizeof(void*) != 4) return {};
  const std::string brand = ProcessorBrand();
  if (brand.find("QEMU TCG") == std::string::npos) return {};
  return "runs under qemu-user (processor \"" + brand +
         "\"), which hands 32-bit programs sysinfo() totals cut to 32 bits: the machine's "
         "memory figures cannot be checked here";
}

}  // namespace win32_test
