#include "text/raw_output.h"

#include <algorithm>

namespace velk {

namespace {

// The room made at once starts small, as many texts written are short, and doubles up to a step
// small enough that the zero-filled room is still in cache when it is written over.
constexpr size_t kLargestStep = size_t{64} << 10;

}  // namespace

void RawOutput::grow(size_t count) {
    if (pieces_ != nullptr && written() >= kPiece) {
        hand_over();
        if (static_cast<size_t>(limit_ - next_) >= count) return;
    }
    const size_t used = written();
    // Within the string's allocation the room grows by a step at most; past it, by exactly what
    // is asked, and the string's own geometric growth leaves spare capacity for the next steps.
    // So a short text never allocates more than std::string's appends would.
    size_t size = used + count;
    if (size <= out_.capacity()) size = std::min(used + std::max(count, step_), out_.capacity());
    step_ = std::min(step_ * 2, kLargestStep);
    // A failed allocation leaves the string as it was, so the text written so far stays.
    out_.resize(size);
    next_ = out_.data() + used;
    limit_ = out_.data() + out_.size();
}

}  // namespace velk
