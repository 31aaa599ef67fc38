#pragma once
// The vector forms of the block index on x86-64: null where the build targets another processor
// or, for AVX2 and AVX-512, where the processor lacks them or the carry-less multiply.

#include "formats/json/block_index.h"

namespace velk::json {

IndexBlocks x86_index_blocks_sse2();
IndexBlocks x86_index_blocks_avx2();
IndexBlocks x86_index_blocks_avx512();
CountBrackets x86_count_brackets_avx2();

}  // namespace velk::json
