#pragma once
// Preparing the allocator for the documents built from a large input.

#include <cstddef>

namespace velk {

// A document read from a large input takes a few times the input's size in small allocations.
// Faulting those pages in one by one dominates the reading time, so the heap is grown once, by
// a reservation that asks for transparent huge pages, and kept. Does nothing for small inputs
// and where the C library offers no such control.
void reserve_heap_for_input(size_t input_bytes);

// Reserves the region the trees of a large input are built in (see document/tree_memory.h):
// address space for several times the input, of which only what the tree takes is touched.
void reserve_tree_region_for_input(size_t input_bytes);

}  // namespace velk
