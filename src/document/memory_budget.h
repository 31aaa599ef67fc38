#pragma once
// How much memory the run may still take: the bound on work whose size the input does not limit,
// such as what YAML aliases replay.

#include <cstdint>

namespace velk {

// Bytes the run may still allocate: the memory the system has available, or less where the
// memory control group, the address-space or the data limit leaves less room above what is in
// use already. Read afresh at every call.
uint64_t run_memory_budget();

}  // namespace velk
