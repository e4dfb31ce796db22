// varevir-scripthost: runs the meter's free.vbs, `Name = Space(N)`, on Linux.
#include <iostream>
#include <span>

#include "scripthost/host.h"
#include "scripthost/machine.h"

int main(int argc, char** argv) {
  scripthost::PutFirstInLineForOomKiller();
  return scripthost::RunScriptHost(std::span<const char* const>(argv, static_cast<size_t>(argc)),
                                   scripthost::ReadMachineMemory, std::cerr);
}
