// The check a library or program passes before it is loaded or started:
// built for this machine, and nothing it would map past the end of the file.
#include "platform/linux/elf_image.h"

#include <elf.h>
#include <gtest/gtest.h>
#include <link.h>

#include <cstring>
#include <string>

#include "tests/support/files.h"

namespace {

// This program's own header: the machine every image here is built for
// unless a case says otherwise.
ElfW(Ehdr) OwnHeader() {
  static const ElfW(Ehdr) header = [] {
    const std::string self = test_support::ReadFile("/proc/self/exe");
    ElfW(Ehdr) own;
    std::memcpy(&own, self.data(), sizeof own);
    return own;
  }();
  return header;
}

// A small image as a linker lays one out: the header, two program headers
// right after it, and two loadable segments, the last ending the file.
struct Image {
  ElfW(Ehdr) header = OwnHeader();
  ElfW(Phdr) segments[2] = {};
  uint64_t size = 0x1100;

  Image() {
    header.e_type = ET_DYN;
    header.e_phoff = sizeof(ElfW(Ehdr));
    header.e_phnum = 2;
    header.e_phentsize = sizeof(ElfW(Phdr));
    segments[0].p_type = PT_LOAD;
    segments[0].p_offset = 0;
    segments[0].p_filesz = 0x200;
    segments[1].p_type = PT_LOAD;
    segments[1].p_offset = 0x1000;
    segments[1].p_filesz = 0x100;
  }
  // The first bytes, as many as the check reads of a file this size.
  std::string Head() const {
    std::string bytes(platform::kElfHeadBytes, '\0');
    std::memcpy(bytes.data(), &header, sizeof header);
    if (header.e_phoff == sizeof header)
      std::memcpy(bytes.data() + sizeof header, segments, sizeof segments);
    // No more than the bytes held, so it fits a size_t of 32 bits too.
    return bytes.substr(0, static_cast<size_t>(std::min<uint64_t>(size, bytes.size())));
  }
};

struct Case {
  const char* name;
  void (*change)(Image&);
  std::string fault;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::string OtherMachine() {
  const unsigned other = OwnHeader().e_machine == EM_AARCH64 ? EM_X86_64 : EM_AARCH64;
  return "is built for another machine (ELF machine " + std::to_string(other) +
         ", this program's is " + std::to_string(OwnHeader().e_machine) + ")";
}

constexpr uint64_t kHugeCount = 0xfffe;
const std::string kBits = sizeof(void*) == 8 ? "64" : "32";
const std::string kOtherBits = sizeof(void*) == 8 ? "32" : "64";

const Case kCases[] = {
    {"Whole", [](Image&) {}, ""},
    {"Empty", [](Image& i) { i.size = 0; }, "is empty"},
    {"Garbage", [](Image& i) { std::memcpy(i.header.e_ident, "MZ\x90\0", 4); },
     "is not an ELF file"},
    // Cut short at several points: in the magic, in the header, in the
    // program headers, in the first segment and in the last.
    {"CutInTheMagic", [](Image& i) { i.size = 3; }, "is not an ELF file"},
    {"CutInTheHeader", [](Image& i) { i.size = 40; },
     "is cut short: the file has 40 bytes, its header needs " + std::to_string(sizeof(ElfW(Ehdr)))},
    {"CutInTheProgramHeaders", [](Image& i) { i.size = sizeof(ElfW(Ehdr)) + 10; },
     "is cut short: its program headers end at byte " +
         std::to_string(sizeof(ElfW(Ehdr)) + 2 * sizeof(ElfW(Phdr))) + ", the file has " +
         std::to_string(sizeof(ElfW(Ehdr)) + 10) + " bytes"},
    {"CutInTheFirstSegment", [](Image& i) { i.size = 0x180; },
     "is cut short: a loadable segment ends at byte 512, the file has 384 bytes"},
    {"CutInTheLastSegment", [](Image& i) { i.size = 0x10ff; },
     "is cut short: a loadable segment ends at byte 4352, the file has 4351 bytes"},
    {"LongerThanItsSegments", [](Image& i) { i.size = 0x5000; }, ""},
    // Another machine's.
    {"OtherWordSize",
     [](Image& i) { i.header.e_ident[EI_CLASS] = sizeof(void*) == 8 ? ELFCLASS32 : ELFCLASS64; },
     "is built for another machine (" + kOtherBits + "-bit, this program is " + kBits + "-bit)"},
    {"OtherByteOrder",
     [](Image& i) {
       i.header.e_ident[EI_DATA] =
           i.header.e_ident[EI_DATA] == ELFDATA2LSB ? ELFDATA2MSB : ELFDATA2LSB;
     },
     std::string("is built for another machine (") +
         (OwnHeader().e_ident[EI_DATA] == ELFDATA2LSB ? "big" : "little") + "-endian)"},
    {"OtherMachine",
     [](Image& i) {
       i.header.e_machine = OwnHeader().e_machine == EM_AARCH64 ? EM_X86_64 : EM_AARCH64;
     },
     OtherMachine()},
    // Not a valid image at all.
    {"UnknownClass", [](Image& i) { i.header.e_ident[EI_CLASS] = 7; },
     "is not a valid ELF file (class 7)"},
    {"UnknownByteOrder", [](Image& i) { i.header.e_ident[EI_DATA] = 0; },
     "is not a valid ELF file (byte order 0)"},
    {"UnknownVersion", [](Image& i) { i.header.e_version = 0; },
     "is not a valid ELF file (version 0)"},
    {"ObjectFile", [](Image& i) { i.header.e_type = ET_REL; },
     "is neither a program nor a shared library (ELF type 1)"},
    // 40 bytes: neither a 64-bit file's program header (56) nor a 32-bit one's (32).
    {"ProgramHeadersOfAnotherSize", [](Image& i) { i.header.e_phentsize = 40; },
     "is damaged (program headers of 40 bytes)"},
    {"NoProgramHeaders", [](Image& i) { i.header.e_phnum = 0; }, "is damaged (0 program headers)"},
    {"CountKeptElsewhere", [](Image& i) { i.header.e_phnum = PN_XNUM; },
     "is damaged (65535 program headers)"},
    {"NothingToLoad", [](Image& i) { i.segments[0].p_type = i.segments[1].p_type = PT_NOTE; },
     "is damaged (nothing in it to load)"},
    // Counts and places far past any file, and sums that would wrap.
    {"HugeCount", [](Image& i) { i.header.e_phnum = kHugeCount; },
     "is cut short: its program headers end at byte " +
         std::to_string(sizeof(ElfW(Ehdr)) + kHugeCount * sizeof(ElfW(Phdr))) +
         ", the file has 4352 bytes"},
    {"ProgramHeadersPastTheEnd", [](Image& i) { i.header.e_phoff = ~ElfW(Off){0} - 8; },
     "is cut short: its program headers end at byte (beyond any file), the file has 4352 bytes"},
    {"ProgramHeadersPastTheFirstPage", [](Image& i) { i.header.e_phoff = 0x1000; },
     "is damaged (its program headers lie beyond its first 4096 bytes)"},
    {"SegmentPastTheEnd", [](Image& i) { i.segments[1].p_offset = ~ElfW(Off){0} - 16; },
     "is cut short: a loadable segment ends at byte (beyond any file), the file has 4352 bytes"},
    {"HugeSegment",
     [](Image& i) {
       i.segments[0].p_offset = 0x10;
       i.segments[0].p_filesz = ~decltype(i.segments[0].p_filesz){0};
     },
     "is cut short: a loadable segment ends at byte (beyond any file), the file has 4352 bytes"},
};

class ElfImageTest : public testing::TestWithParam<Case> {};

TEST_P(ElfImageTest, IsRefusedWithWhatIsWrong) {
  Image image;
  GetParam().change(image);
  EXPECT_EQ(platform::ElfImageFault(image.Head(), image.size), GetParam().fault);
}

INSTANTIATE_TEST_SUITE_P(Images, ElfImageTest, testing::ValuesIn(kCases),
                         [](const auto& p) { return std::string(p.param.name); });

// The program's own files as the build makes them pass.
TEST(ElfImageTest, TheProgramsOwnFilesPass) {
  for (const char* path : {"/proc/self/exe", VAREVIR_SCRIPTHOST_PATH}) {
    const std::string bytes = test_support::ReadFile(path);
    EXPECT_EQ(platform::ElfImageFault(bytes.substr(0, platform::kElfHeadBytes), bytes.size()), "")
        << path;
  }
}

}  // namespace
