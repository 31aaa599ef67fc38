#include "document/keep_until_exit.h"

#include <vector>

namespace velk {

const Value& keep_until_exit(Value&& value) {
    // Reachable from a static pointer, so leak checkers see kept memory, not lost memory.
    static auto* kept = new std::vector<Value>();
    kept->push_back(std::move(value));
    return kept->back();
}

}  // namespace velk
