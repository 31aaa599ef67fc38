#pragma once
// Where in the input a reader failed, as fields: what a failure's message states in words.
// A leaf: it includes nothing of velk.

#include <cstdint>

namespace velk {

struct InputPosition {
    uint64_t line = 0;    // 1-based
    uint64_t column = 0;  // as the reader's message counts it
    uint64_t offset = 0;  // 0-based byte offset into the whole input of the byte they name
};

}  // namespace velk
