#pragma once
// A text whose bytes arrive while it is already being read.

#include <string_view>

namespace velk {

class TextFeed {
public:
    // Waits until bytes past `end` have arrived, or until no more will; returns the end of the
    // bytes that have arrived, which is `end` itself once the text is whole. Bytes that have
    // arrived never change.
    virtual const char* wait_past(const char* end) = 0;
    // Waits until no more bytes will arrive; the text from its start to the end of what arrived.
    // May be called from another thread than `wait_past`.
    virtual std::string_view wait_whole() = 0;

protected:
    ~TextFeed() = default;
};

}  // namespace velk
