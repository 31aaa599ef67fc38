#pragma once
// Containers found sound ahead of the parser by a second thread, so that the parser, checking a
// value no path wants, can step over one it reaches instead of walking it again.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace velk::json {

class ContainerSpans {
public:
    // A container checked from its opening bracket at `open` to just past its closing one at
    // `end`, holding `levels` levels of containers counting its own.
    struct Span {
        uint64_t open;
        uint64_t end;
        int levels;
    };

    // Containers shorter than `shortest` bytes are walked again rather than looked up.
    explicit ContainerSpans(size_t shortest = 256) : shortest_(shortest) {}

    // ---- the indexing thread
    // Room for the spans of a text of `text_size` bytes, ending the index when it is full.
    bool reserve(size_t text_size);
    // A container opens at `open`: its slot, or absent when the index is full or stopped.
    std::optional<size_t> open(uint64_t open);
    // The container in `slot` closed at `end` with `levels` levels. Only a long one is kept: a
    // short one has only short ones inside, which were dropped already, so it is the last slot.
    void close(size_t slot, uint64_t end, int levels);
    // Every container opened so far has closed: the parser may use them.
    void publish() { published_.store(size_, std::memory_order_release); }
    // Drops the containers opened since the last publication (their check failed).
    void drop_unpublished() { size_ = published_.load(std::memory_order_relaxed); }
    bool full() const { return size_ == capacity_; }

    // ---- either thread
    void stop() { stopped_.store(true, std::memory_order_relaxed); }
    bool stopped() const { return stopped_.load(std::memory_order_relaxed); }

    // ---- the parsing thread
    // The published span opening at `at`. Positions asked for must not go back.
    std::optional<Span> at(uint64_t at);

private:
    size_t shortest_;
    std::unique_ptr<Span[]> spans_;
    size_t capacity_ = 0;
    size_t size_ = 0;
    std::atomic<size_t> published_{0};
    std::atomic<bool> stopped_{false};
    size_t cursor_ = 0;
};

// On the indexing thread: checks the containers of `text` from the first line start at or after
// `from` on, publishing each top-level one found sound with every long one inside it, until the
// text ends, the index is full or `spans` is stopped. A line start lies outside any string in
// valid JSON; where the guess is wrong, the spans are still true of the bytes, and the parser
// never stands at them.
void index_ahead(std::string_view text, size_t from, ContainerSpans& spans);

}  // namespace velk::json
