#pragma once
// Preparing the allocator for the documents built from a large input.

#include <cstddef>

namespace velk {

// A document read from a large input takes a few times the input's size in small allocations.
// Faulting those pages in one by one dominates the reading time, so memory is reserved once,
// asking for transparent huge pages: the region the tree's blocks are carved from (see
// document/tree_memory.h) and a heap grown ahead and kept, for the readers' own buffers and the
// trees built outside the region. Only what is touched becomes resident. Does nothing for small
// inputs, and leaves the heap alone where the C library offers no such control.
void reserve_memory_for_input(size_t input_bytes);

// The same heap for input read line by line, where the lines' trees are short-lived and the
// output is what grows: the output's pages come from huge pages that are kept, and the buffers
// freed after each piece of lines are reused instead of faulted in afresh. No region.
void reserve_memory_for_lines(size_t input_bytes);

// Faults in, on a second thread, up to `bytes` of the heap reserved by `reserve_memory_for_input`,
// from its start, so that the pages a heap-built document is about to fill are zeroed on the other
// core. Does nothing when no heap was reserved, the system cannot fault in ahead, or no thread
// starts.
void fault_in_reserved_heap(size_t bytes);

}  // namespace velk
