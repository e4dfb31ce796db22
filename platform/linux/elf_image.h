#pragma once
// Whether a file's first bytes describe a program or shared library this
// program can load or start whole: built for this machine, and every loadable
// segment within the file. A library cut short by an interrupted install or a
// full disk would otherwise be mapped as it is, and the first touch of a page
// past its end kills the loader with SIGBUS.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// How much of a file's beginning the check reads: the ELF header and its
// program headers, which linkers put right after it.
inline constexpr size_t kElfHeadBytes = 4096;

// `head` is the file's first bytes (up to kElfHeadBytes, fewer when the file
// is shorter), `fileSize` its size. Empty when it may be loaded; otherwise
// what is wrong, to follow the file's name ("is cut short: ...").
std::string ElfImageFault(std::string_view head, uint64_t fileSize);

// Whether `head` starts as an ELF file does.
bool LooksLikeElf(std::string_view head);

}  // namespace platform
