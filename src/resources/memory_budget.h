#pragma once
// How much memory the run may still take: the bound on work whose size the input does not limit,
// such as what YAML aliases replay.

#include <cstdint>

namespace velk {

// Bytes the run may still allocate: what the process's limits leave (see resources.h), within the
// memory the system has available now. Read afresh at every call.
uint64_t run_memory_budget();

// From now on, run_memory_budget() answers at most `bytes`: for a process that runs many small
// inputs in one address space, whose own limit the system does not know.
void limit_run_memory_budget(uint64_t bytes);

}  // namespace velk
