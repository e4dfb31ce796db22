// Any bytes may lie where the program looks for its bridge or script host:
// an install cut short, another machine's build, garbage. Whatever they are,
// the check gives a verdict; a file it passes is an ELF file of this
// program's kind whose every loadable segment lies within the file.
#include <elf.h>
#include <link.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/linux/elf_image.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view file(reinterpret_cast<const char*>(data), size);
  const std::string_view head = file.substr(0, platform::kElfHeadBytes);
  const std::string fault = platform::ElfImageFault(head, size);
  if (!fault.empty()) {
    Check(fault.find('\n') == std::string::npos);
    return 0;
  }
  // Passed: read it again, the plain way, and find nothing past the end.
  Check(size >= sizeof(ElfW(Ehdr)) && platform::LooksLikeElf(head));
  ElfW(Ehdr) header;
  std::memcpy(&header, data, sizeof header);
  Check(header.e_phnum > 0 && header.e_phentsize == sizeof(ElfW(Phdr)));
  Check(header.e_phoff + header.e_phnum * sizeof(ElfW(Phdr)) <= head.size());
  for (size_t i = 0; i < header.e_phnum; ++i) {
    ElfW(Phdr) segment;
    std::memcpy(&segment, data + header.e_phoff + i * sizeof segment, sizeof segment);
    if (segment.p_type == PT_LOAD)
      Check(segment.p_offset <= size && segment.p_filesz <= size - segment.p_offset);
  }
  return 0;
}
