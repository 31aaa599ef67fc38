#pragma once
// A text whose bytes arrive while it is already being read.

namespace velk {

class TextFeed {
public:
    // Waits until bytes past `end` have arrived, or until no more will; returns the end of the
    // bytes that have arrived, which is `end` itself once the text is whole. Bytes that have
    // arrived never change.
    virtual const char* wait_past(const char* end) = 0;

protected:
    ~TextFeed() = default;
};

}  // namespace velk
