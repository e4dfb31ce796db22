// The program's own files, the accessibility bridge and the script host, as
// another user would have them: planted, linked, swapped under their name
// while they are checked, cut short, built for another machine. Each is
// refused with one line saying what is wrong, or, when it is the program's
// own, used as it was checked; a planted file's code never runs.
#include "platform/linux/own_file.h"

#include <elf.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <link.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "tests/support/emulator.h"
#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;
using test_support::ReadFile;
using test_support::WriteFile;

constexpr uid_t kNeighbour = 1501;

// The two kinds of own file, and what each is called where the program looks.
enum class Own { kBridge, kHost };

const char* FileName(Own own) {
  return own == Own::kBridge ? "varevir-atk-bridge.so" : "varevir-scripthost";
}
std::string What(Own own) {
  return own == Own::kBridge ? "the accessibility bridge" : "the script host";
}

// Runs `step` in a child given ten seconds at most: what it returned, or how
// it died (a crash in the loader, a wait that never ends).
std::string InChild(const std::function<std::string()>& step) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return "(no pipe)";
  const pid_t child = fork();
  if (child == 0) {
    close(out[0]);
    alarm(10);
    const std::string said = step();
    if (write(out[1], said.data(), said.size()) < 0) _exit(3);
    _exit(0);
  }
  close(out[1]);
  std::string said;
  char buffer[512];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
    said.append(buffer, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFSIGNALED(status)) return std::string("killed by ") + strsignal(WTERMSIG(status));
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "(the child failed)";
  return said;
}

// What the program makes of `path` as its bridge (found, then loaded) or as
// its script host (found, then started on free.vbs and waited for): empty
// when it was used, else the line it gives.
std::string Use(Own own, const fs::path& path) {
  platform::OwnFile found = platform::FindOwnFile(
      {path.string()}, What(own),
      own == Own::kBridge ? platform::OwnFileKind::kLibrary : platform::OwnFileKind::kProgram);
  if (own == Own::kBridge) {
    std::string error;
    return platform::LoadOwnLibrary(found, error) ? "" : error;
  }
  if (!found.fault.empty()) return found.fault;
  const int error = platform::StartOwnProgram(found, {path.string(), "free.vbs"}, "/");
  if (error != 0)
    return What(own) + " " + path.string() + " could not be started: " + strerror(error);
  int status = 0;
  wait(&status);
  return "";
}

std::string UseInChild(Own own, const fs::path& path) {
  return InChild([&] { return Use(own, path); });
}

// Runs `step` as the neighbour, in a child; returns at once, the child's id.
pid_t AsNeighbour(const std::function<void()>& step) {
  const pid_t child = fork();
  if (child == 0) {
    umask(0);
    if (setresgid(kNeighbour, kNeighbour, kNeighbour) != 0 ||
        setresuid(kNeighbour, kNeighbour, kNeighbour) != 0)
      _exit(100);
    step();
    _exit(0);
  }
  return child;
}

int Wait(pid_t child) {
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 200;
}

void Copy(const fs::path& from, const fs::path& to,
          fs::perms perms = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec) {
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
  fs::permissions(to, perms);
}

void Chown(const fs::path& path, uid_t uid) {
  if (lchown(path.c_str(), uid, uid) != 0) ADD_FAILURE() << "cannot give away " << path;
}

// An ELF file as this program's own but for the field a case changes: the
// header and one loadable segment holding it.
std::string ElfLike(void (*change)(ElfW(Ehdr) &)) {
  const std::string self = ReadFile("/proc/self/exe");
  ElfW(Ehdr) header;
  std::memcpy(&header, self.data(), sizeof header);
  header.e_type = ET_DYN;
  header.e_phoff = sizeof header;
  header.e_phnum = 1;
  header.e_shoff = 0;
  header.e_shnum = 0;
  ElfW(Phdr) segment{};
  segment.p_type = PT_LOAD;
  segment.p_filesz = segment.p_memsz = sizeof header + sizeof segment;
  change(header);
  std::string bytes(sizeof header + sizeof segment, '\0');
  std::memcpy(bytes.data(), &header, sizeof header);
  std::memcpy(bytes.data() + sizeof header, &segment, sizeof segment);
  return bytes;
}

ElfW(Half) OtherMachine() {
  ElfW(Ehdr) header;
  std::memcpy(&header, ReadFile("/proc/self/exe").data(), sizeof header);
  return header.e_machine == EM_AARCH64 ? EM_X86_64 : EM_AARCH64;
}

// Every test works in a scratch folder of its own: `own_` is where the
// program looks (its folder, the superuser's, 0755), `elsewhere_` holds the
// program's own harmless files and `neighbours_` the neighbour's.
class OwnFileTest : public testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs the superuser to act as two users";
    fs::permissions(scratch_.Path(),
                    fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    for (const fs::path& dir : {own_, elsewhere_, neighbours_}) {
      fs::create_directory(dir);
      fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
    }
    Chown(neighbours_, kNeighbour);
    setenv("VAREVIR_TEST_MARK", mark_.c_str(), 1);
  }
  void TearDown() override { unsetenv("VAREVIR_TEST_MARK"); }

  // A harmless file of the program's own: a library that does nothing, or
  // a program that does nothing.
  fs::path Harmless(Own own) {
    const fs::path path = elsewhere_ / (std::string("harmless-") + FileName(own));
    if (!fs::exists(path))
      Copy(own == Own::kBridge ? VAREVIR_HARMLESS_LIBRARY : VAREVIR_HARMLESS_PROGRAM, path);
    return path;
  }
  // The neighbour's: a library or a script whose code leaves the mark.
  fs::path Hostile(Own own, const fs::path& where) {
    if (own == Own::kBridge)
      Copy(VAREVIR_HOSTILE_LIBRARY, where);
    else
      WriteFile(where, "#!/bin/sh\n: >\"$VAREVIR_TEST_MARK\"\n");
    fs::permissions(where, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
    return where;
  }
  fs::path Real(Own own) {
#ifdef VAREVIR_BRIDGE_PATH
    if (own == Own::kBridge) return VAREVIR_BRIDGE_PATH;
#endif
    return own == Own::kBridge ? fs::path() : fs::path(VAREVIR_SCRIPTHOST_PATH);
  }
  bool Marked() const { return fs::exists(mark_); }

  test_support::ScratchDirectory scratch_{"own-file"};
  fs::path own_ = scratch_.Path() / "own";
  fs::path elsewhere_ = scratch_.Path() / "elsewhere";
  fs::path neighbours_ = scratch_.Path() / "neighbours";
  fs::path mark_ = scratch_.Path() / "planted-code-ran";
};

// Something where the program looks for its bridge or host, and what the
// program says of it ("" when it uses it; otherwise the words after the
// file's name).
struct Planted {
  const char* name;
  void (*plant)(OwnFileTest& test, Own own, const fs::path& file);
  std::string bridgeFault;
  std::string hostFault;
  bool fromStart = false;  // the fault is only the beginning of what is said
};

void PrintTo(const Planted& p, std::ostream* os) { *os << p.name; }

struct Access : OwnFileTest {
  using OwnFileTest::Harmless, OwnFileTest::Hostile, OwnFileTest::Real, OwnFileTest::own_,
      OwnFileTest::neighbours_;
};

Access& Of(OwnFileTest& test) { return static_cast<Access&>(test); }

// Where the last loadable segment of the ELF file at `path` ends; what lies
// after it (section headers, debugging information) is never loaded.
uintmax_t LoadableEnd(const fs::path& path) {
  if (path.empty()) return 1;
  const std::string bytes = ReadFile(path);
  ElfW(Ehdr) header;
  std::memcpy(&header, bytes.data(), sizeof header);
  uintmax_t end = 0;
  for (size_t i = 0; i < header.e_phnum; ++i) {
    ElfW(Phdr) segment;
    std::memcpy(&segment, bytes.data() + header.e_phoff + i * sizeof segment, sizeof segment);
    if (segment.p_type == PT_LOAD)
      end = std::max<uintmax_t>(end, segment.p_offset + segment.p_filesz);
  }
  return end;
}

void CutShort(OwnFileTest& test, Own own, const fs::path& file, uintmax_t size) {
  const fs::path real = Of(test).Real(own);
  if (real.empty()) GTEST_SKIP() << "built without the bridge";
  Copy(real, file);
  fs::resize_file(file, size);
}

const std::string kForeignFault = "is built for another machine (ELF machine " +
                                  std::to_string(OtherMachine()) + ", this program's is ";

const Planted kPlanted[] = {
    {"TheProgramsOwn",
     [](OwnFileTest& t, Own own, const fs::path& file) { Copy(Of(t).Harmless(own), file); }, "",
     ""},
    {"SymbolicLinkToTheNeighboursFile",
     [](OwnFileTest& t, Own own, const fs::path& file) {
       const fs::path theirs = Of(t).Hostile(own, Of(t).neighbours_ / FileName(own));
       Chown(theirs, kNeighbour);
       fs::create_symlink(theirs, file);
     },
     "is a symbolic link", "is a symbolic link"},
    {"SymbolicLinkToAnOwnFile",
     [](OwnFileTest& t, Own own, const fs::path& file) {
       fs::create_symlink(Of(t).Harmless(own), file);
     },
     "is a symbolic link", "is a symbolic link"},
    // Opening a FIFO for reading waits for a writer, unless told not to.
    {"Fifo",
     [](OwnFileTest&, Own, const fs::path& file) { ASSERT_EQ(mkfifo(file.c_str(), 0644), 0); },
     "is a FIFO, not a regular file", "is a FIFO, not a regular file"},
    {"Directory", [](OwnFileTest&, Own, const fs::path& file) { fs::create_directory(file); },
     "is a directory, not a regular file", "is a directory, not a regular file"},
    {"TheNeighbours",
     [](OwnFileTest& t, Own own, const fs::path& file) {
       Of(t).Hostile(own, file);
       Chown(file, kNeighbour);
     },
     "belongs to another user", "belongs to another user"},
    {"WritableByTheGroup",
     [](OwnFileTest& t, Own own, const fs::path& file) {
       Copy(Of(t).Harmless(own), file);
       fs::permissions(file, fs::perms::group_write, fs::perm_options::add);
     },
     "may be changed by other users", "may be changed by other users"},
    {"WritableByAll",
     [](OwnFileTest& t, Own own, const fs::path& file) {
       Copy(Of(t).Harmless(own), file, fs::perms::all);
     },
     "may be changed by other users", "may be changed by other users"},
    // An interrupted install or a full disk: the real file cut short.
    {"CutAt2000Bytes",
     [](OwnFileTest& t, Own own, const fs::path& file) { CutShort(t, own, file, 2000); },
     "is cut short: a loadable segment ends at byte ",
     "is cut short: a loadable segment ends at byte ", true},
    // At 20000 bytes, or half-way through the loadable segments where they
    // end before (a 32-bit ARM host's do).
    {"CutAt20000BytesOrHalfWay",
     [](OwnFileTest& t, Own own, const fs::path& file) {
       const fs::path real = Of(t).Real(own);
       CutShort(t, own, file,
                real.empty() ? 20000 : std::min<uintmax_t>(20000, LoadableEnd(real) / 2));
     },
     "is cut short: a loadable segment ends at byte ",
     "is cut short: a loadable segment ends at byte ", true},
    {"OneByteShortOfItsLastSegment",
     [](OwnFileTest& t, Own own, const fs::path& file) {
       CutShort(t, own, file, LoadableEnd(Of(t).Real(own)) - 1);
     },
     "is cut short: a loadable segment ends at byte ",
     "is cut short: a loadable segment ends at byte ", true},
    {"CutInItsHeader",
     [](OwnFileTest& t, Own own, const fs::path& file) { CutShort(t, own, file, 40); },
     "is cut short: the file has 40 bytes, its header needs " + std::to_string(sizeof(ElfW(Ehdr))),
     "is cut short: the file has 40 bytes, its header needs " + std::to_string(sizeof(ElfW(Ehdr)))},
    {"Empty", [](OwnFileTest& t, Own own, const fs::path& file) { CutShort(t, own, file, 0); },
     "is empty", "could not be started: Exec format error"},
    // Built for another machine: the loader would only say it found nothing.
    {"AnotherMachines",
     [](OwnFileTest&, Own, const fs::path& file) {
       WriteFile(file, ElfLike([](ElfW(Ehdr) & h) { h.e_machine = OtherMachine(); }));
       fs::permissions(file, fs::perms::owner_all);
     },
     kForeignFault, kForeignFault, true},
    {"AnotherWordSizes",
     [](OwnFileTest&, Own, const fs::path& file) {
       WriteFile(file, ElfLike([](ElfW(Ehdr) & h) {
                   h.e_ident[EI_CLASS] = sizeof(void*) == 8 ? ELFCLASS32 : ELFCLASS64;
                 }));
       fs::permissions(file, fs::perms::owner_all);
     },
     "is built for another machine (", "is built for another machine (", true},
    {"NotAProgram",
     [](OwnFileTest&, Own, const fs::path& file) {
       WriteFile(file, "not a program\n");
       fs::permissions(file, fs::perms::owner_all);
     },
     "is not an ELF file", "could not be started: Exec format error"},
    // The folder it lies in, its own file as it should be.
    {"InAFolderWritableByAll",
     [](OwnFileTest& t, Own own, const fs::path& file) {
       Copy(Of(t).Harmless(own), file);
       fs::permissions(file.parent_path(), fs::perms::all | fs::perms::sticky_bit);
     },
     "lies in a folder that other users may change",
     "lies in a folder that other users may change"},
    {"InAFolderWritableByTheGroup",
     [](OwnFileTest& t, Own own, const fs::path& file) {
       Copy(Of(t).Harmless(own), file);
       fs::permissions(file.parent_path(), fs::perms::group_write, fs::perm_options::add);
     },
     "lies in a folder that other users may change",
     "lies in a folder that other users may change"},
    {"InTheNeighboursFolder",
     [](OwnFileTest& t, Own own, const fs::path& file) {
       Copy(Of(t).Harmless(own), file);
       Chown(file.parent_path(), kNeighbour);
     },
     "lies in a folder that belongs to another user",
     "lies in a folder that belongs to another user"},
};

// Why the program's own host cannot be started here, or "": under qemu-user
// the kernel hands an ARM program to the emulator through binfmt_misc, which
// refuses a program started from a descriptor closed on exec (fexecve).
std::string HostCannotStart() {
  return test_support::EmulatorCannot(
      "where binfmt_misc cannot start a program from a descriptor closed on exec");
}

class PlantedTest : public OwnFileTest, public testing::WithParamInterface<Planted> {
 protected:
  void Check(Own own) {
    if (const std::string why = HostCannotStart();
        own == Own::kHost && GetParam().hostFault.empty() && !why.empty())
      GTEST_SKIP() << why;
    const fs::path file = own_ / FileName(own);
    GetParam().plant(*this, own, file);
    if (IsSkipped() || HasFatalFailure()) return;
    const std::string& fault = own == Own::kBridge ? GetParam().bridgeFault : GetParam().hostFault;
    const std::string expected = fault.empty() ? "" : What(own) + " " + file.string() + " " + fault;
    const std::string said = UseInChild(own, file);
    if (GetParam().fromStart)
      EXPECT_EQ(said.substr(0, expected.size()), expected) << said;
    else
      EXPECT_EQ(said, expected);
    EXPECT_EQ(said.find('\n'), std::string::npos) << "one line";
    EXPECT_FALSE(Marked()) << "the neighbour's code ran";
  }
};

TEST_P(PlantedTest, AsTheBridge) { Check(Own::kBridge); }
TEST_P(PlantedTest, AsTheScriptHost) { Check(Own::kHost); }

INSTANTIATE_TEST_SUITE_P(Files, PlantedTest, testing::ValuesIn(kPlanted),
                         [](const auto& p) { return std::string(p.param.name); });

// The name is swapped for the neighbour's file right after the check: what
// is loaded or started is still the file that was checked.
class SwappedTest : public OwnFileTest, public testing::WithParamInterface<Own> {};

TEST_P(SwappedTest, TheFileCheckedIsTheFileUsed) {
  const Own own = GetParam();
  if (const std::string why = HostCannotStart(); own == Own::kHost && !why.empty())
    GTEST_SKIP() << why;
  const fs::path file = own_ / FileName(own);
  Copy(Harmless(own), file);
  const fs::path theirs = Hostile(own, own_ / "swap");
  const std::string said = InChild([&] {
    platform::OwnFile found = platform::FindOwnFile(
        {file.string()}, What(own),
        own == Own::kBridge ? platform::OwnFileKind::kLibrary : platform::OwnFileKind::kProgram);
    if (!found.fault.empty()) return found.fault;
    fs::rename(theirs, file);
    if (own == Own::kBridge) {
      std::string error;
      return platform::LoadOwnLibrary(found, error) ? std::string() : error;
    }
    const int error = platform::StartOwnProgram(found, {file.string(), "free.vbs"}, "/");
    int status = 0;
    wait(&status);
    return error == 0 ? std::string() : std::string(strerror(error));
  });
  EXPECT_EQ(said, "");
  EXPECT_FALSE(Marked()) << "the swapped-in file was used";
}

INSTANTIATE_TEST_SUITE_P(Files, SwappedTest, testing::Values(Own::kBridge, Own::kHost),
                         [](const auto& p) { return p.param == Own::kBridge ? "Bridge" : "Host"; });

// A copy of the program in a shared sticky folder, as /tmp: the neighbour
// plants, under the own file's name, a link to a harmless file of the
// program's own, then swaps it for their own file and back again as fast as
// they can, while the program looks again and again. Their code never runs.
// VAREVIR_RACE_SECONDS sets how long (3 s by default).
class SharedFolderTest : public OwnFileTest, public testing::WithParamInterface<Own> {
 protected:
  void SetUp() override {
    OwnFileTest::SetUp();
    if (IsSkipped()) return;
    fs::permissions(own_, fs::perms::all | fs::perms::sticky_bit);
  }
};

TEST_P(SharedFolderTest, ANeighboursLinkIsRefused) {
  const Own own = GetParam();
  const fs::path file = own_ / FileName(own), harmless = Harmless(own);
  ASSERT_EQ(Wait(AsNeighbour([&] {
              if (symlink(harmless.c_str(), file.c_str()) != 0) _exit(1);
            })),
            0);
  EXPECT_EQ(UseInChild(own, file),
            What(own) + " " + file.string() + " lies in a folder that other users may change");
}

TEST_P(SharedFolderTest, ARenameRaceNeverRunsTheNeighboursCode) {
  const Own own = GetParam();
  const fs::path file = own_ / FileName(own), harmless = Harmless(own);
  const fs::path theirs = own_ / "theirs", planted = own_ / "link", next = own_ / "next";
  const pid_t neighbour = AsNeighbour([&] {
    Hostile(own, theirs);
    for (;;) {
      symlink(harmless.c_str(), planted.c_str());
      rename(planted.c_str(), file.c_str());
      link(theirs.c_str(), next.c_str());
      rename(next.c_str(), file.c_str());
    }
  });
  const char* seconds = std::getenv("VAREVIR_RACE_SECONDS");
  const auto end =
      std::chrono::steady_clock::now() + std::chrono::seconds(seconds ? std::atoi(seconds) : 3);
  int tries = 0, used = 0;
  while (std::chrono::steady_clock::now() < end && !Marked()) {
    ++tries;
    if (UseInChild(own, file).empty()) ++used;
  }
  kill(neighbour, SIGKILL);
  Wait(neighbour);
  std::printf("%d tries, %d used the file\n", tries, used);
  EXPECT_FALSE(Marked()) << "the neighbour's code ran after " << tries << " tries";
  EXPECT_EQ(used, 0) << "nothing in a folder the neighbour may change is used";
}

INSTANTIATE_TEST_SUITE_P(Files, SharedFolderTest, testing::Values(Own::kBridge, Own::kHost),
                         [](const auto& p) { return p.param == Own::kBridge ? "Bridge" : "Host"; });

}  // namespace
