#include "tests/soak/process_census.h"

#include <dirent.h>
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace soak {

namespace {

int64_t ResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stoll(line.substr(6));
  return -1;
}

int OpenFiles() {
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return -1;
  int count = 0;
  while (const dirent* entry = readdir(dir))
    if (entry->d_name[0] != '.') ++count;
  closedir(dir);
  return count - 1;  // the directory being read
}

// Children of this process, and how many of them are zombies.
void CountChildren(Census& census) {
  DIR* proc = opendir("/proc");
  if (!proc) return;
  const pid_t self = getpid();
  while (const dirent* entry = readdir(proc)) {
    if (entry->d_name[0] < '1' || entry->d_name[0] > '9') continue;
    std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(line.substr(close + 2));
    char state = 0;
    pid_t parent = 0;
    if (!(fields >> state >> parent) || parent != self) continue;
    ++census.children;
    if (state == 'Z') ++census.zombies;
  }
  closedir(proc);
}

}  // namespace

Census TakeCensus() {
  Census census;
  const struct mallinfo2 heap = mallinfo2();
  census.heapInUse = heap.uordblks + heap.hblkhd;
  census.residentKb = ResidentKb();
  census.openFiles = OpenFiles();
  CountChildren(census);
  return census;
}

Census WaitForChildrenToGo(double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  Census census = TakeCensus();
  while (census.children > 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    census = TakeCensus();
  }
  return census;
}

}  // namespace soak
