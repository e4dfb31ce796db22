#include "platform/linux/elf_image.h"

#include <elf.h>
#include <link.h>

#include <cstring>
#include <limits>

namespace platform {

namespace {

// This program's own kind of ELF file: its word size, byte order and
// machine. A machine not named here is not checked.
constexpr unsigned char kClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
constexpr unsigned char kData =
    __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB;
constexpr unsigned kMachine =
#if defined(__x86_64__)
    EM_X86_64;
#elif defined(__i386__)
    EM_386;
#elif defined(__aarch64__)
    EM_AARCH64;
#elif defined(__arm__)
    EM_ARM;
#elif defined(__riscv)
    EM_RISCV;
#elif defined(__powerpc__)
    sizeof(void*) == 8 ? EM_PPC64 : EM_PPC;
#elif defined(__s390__)
    EM_S390;
#elif defined(__mips__)
    EM_MIPS;
#elif defined(__loongarch__)
    EM_LOONGARCH;
#else
    EM_NONE;
#endif

template <class T>
T Read(std::string_view bytes, size_t at) {
  T value;
  std::memcpy(&value, bytes.data() + at, sizeof value);
  return value;
}

std::string Number(uint64_t n) { return std::to_string(n); }

// Where a table or segment that starts at `start` ends: past the largest
// offset a file of this class can have, it lies beyond any file. (A 64-bit
// sum wraps there; a 32-bit file's offsets end at 4 GiB.)
std::string EndOf(uint64_t start, uint64_t end) {
  return end < start || end > std::numeric_limits<ElfW(Off)>::max() ? "(beyond any file)"
                                                                    : Number(end);
}

}  // namespace

bool LooksLikeElf(std::string_view head) {
  return head.size() >= SELFMAG && std::memcmp(head.data(), ELFMAG, SELFMAG) == 0;
}

std::string ElfImageFault(std::string_view head, uint64_t fileSize) {
  // Smaller than the head here, so it fits a size_t also where that has 32 bits.
  if (head.size() > fileSize) head = head.substr(0, static_cast<size_t>(fileSize));
  if (fileSize == 0) return "is empty";
  if (!LooksLikeElf(head)) return "is not an ELF file";
  if (head.size() <= EI_DATA) return "is cut short: the file has " + Number(fileSize) + " bytes";
  if (head[EI_CLASS] != kClass)
    return head[EI_CLASS] == ELFCLASS32 || head[EI_CLASS] == ELFCLASS64
               ? std::string("is built for another machine (") +
                     (head[EI_CLASS] == ELFCLASS32 ? "32" : "64") + "-bit, this program is " +
                     (kClass == ELFCLASS32 ? "32" : "64") + "-bit)"
               : "is not a valid ELF file (class " + Number(uint8_t(head[EI_CLASS])) + ")";
  if (head[EI_DATA] != kData)
    return head[EI_DATA] == ELFDATA2LSB || head[EI_DATA] == ELFDATA2MSB
               ? std::string("is built for another machine (") +
                     (head[EI_DATA] == ELFDATA2LSB ? "little" : "big") + "-endian)"
               : "is not a valid ELF file (byte order " + Number(uint8_t(head[EI_DATA])) + ")";
  if (head.size() < sizeof(ElfW(Ehdr)))
    return "is cut short: the file has " + Number(fileSize) + " bytes, its header needs " +
           Number(sizeof(ElfW(Ehdr)));
  const auto header = Read<ElfW(Ehdr)>(head, 0);
  if (header.e_ident[EI_VERSION] != EV_CURRENT || header.e_version != EV_CURRENT)
    return "is not a valid ELF file (version " + Number(header.e_version) + ")";
  if (kMachine != EM_NONE && header.e_machine != kMachine)
    return "is built for another machine (ELF machine " + Number(header.e_machine) +
           ", this program's is " + Number(kMachine) + ")";
  if (header.e_type != ET_DYN && header.e_type != ET_EXEC)
    return "is neither a program nor a shared library (ELF type " + Number(header.e_type) + ")";
  if (header.e_phentsize != sizeof(ElfW(Phdr)))
    return "is damaged (program headers of " + Number(header.e_phentsize) + " bytes)";
  // 0xffff would mean that the real count is kept elsewhere; no linker
  // writes that many segments.
  if (header.e_phnum == 0 || header.e_phnum == PN_XNUM)
    return "is damaged (" + Number(header.e_phnum) + " program headers)";
  // Both at most 64 bits and 16 bits times 16 bits: no overflow below.
  const uint64_t tableEnd =
      uint64_t{header.e_phoff} + uint64_t{header.e_phnum} * sizeof(ElfW(Phdr));
  if (header.e_phoff > fileSize || tableEnd > fileSize)
    return "is cut short: its program headers end at byte " + EndOf(header.e_phoff, tableEnd) +
           ", the file has " + Number(fileSize) + " bytes";
  if (tableEnd > head.size())
    return "is damaged (its program headers lie beyond its first " + Number(kElfHeadBytes) +
           " bytes)";
  bool loads = false;
  for (size_t i = 0; i < header.e_phnum; ++i) {
    const auto segment = Read<ElfW(Phdr)>(head, header.e_phoff + i * sizeof(ElfW(Phdr)));
    if (segment.p_type != PT_LOAD) continue;
    loads = true;
    const uint64_t end = uint64_t{segment.p_offset} + segment.p_filesz;
    if (end < segment.p_offset || end > fileSize)
      return "is cut short: a loadable segment ends at byte " + EndOf(segment.p_offset, end) +
             ", the file has " + Number(fileSize) + " bytes";
  }
  if (!loads) return "is damaged (nothing in it to load)";
  return {};
}

}  // namespace platform
