#pragma once
// A text whose bytes arrive while it is already being read.

namespace velk {

class TextFeed {
public:
    // Waits until bytes past `end` have arrived, or until no more will; returns the end of the
    // bytes that have arrived, which is `end` itself once the text is whole. Bytes that have
    // arrived never change.
    virtual const char* wait_past(const char* end) = 0;

    // Where the text goes on after `end`, once every byte before `end` has been used.
    struct Next {
        const char* begin;  // where the byte that stood at `end` stands now
        const char* end;    // the end of what has arrived; `begin` itself once the text is whole
    };
    // The same wait, for a reader that keeps nothing pointing before `end`: a feed that holds
    // only a window of the text may then reuse the bytes before it, and move the rest. The bytes
    // before `end` end with a line feed whenever they move. By default nothing moves.
    virtual Next wait_next(const char* end) { return {end, wait_past(end)}; }

    // Whether the text grows where it stands, so that `wait_past` may be asked for: false for a
    // feed that holds only a window of the text, which goes on through `wait_next` alone.
    virtual bool grows_in_place() const { return true; }

protected:
    ~TextFeed() = default;
};

}  // namespace velk
