#pragma once
#include "scripthost/growth.h"

namespace scripthost {

// The machine's figures from /proc/meminfo. Throws meter::EMemoryStatusError
// when the file cannot be read or made sense of.
MemorySample ReadMachineMemory();

// Asks the kernel to kill this process before any other when memory runs out,
// so that the hosts, not someone's work, pay for a shortage. Best effort: a
// refusal changes nothing else.
void PutFirstInLineForOomKiller();

}  // namespace scripthost
