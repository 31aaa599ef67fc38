#pragma once
// Where a long output text goes a piece at a time while it is written, so that it is never held
// whole.

#include <string_view>

namespace velk {

class PieceSink {
public:
    virtual ~PieceSink() = default;
    // Takes the next piece of the text. It cannot fail the writing: a destination that fails
    // keeps its failure, to be told once the text is done, and drops the pieces after it.
    virtual void take(std::string_view piece) = 0;
};

}  // namespace velk
