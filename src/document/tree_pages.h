#pragma once
// The pages of a tree left to the exit, given back while writers go through it. The tree
// region's blocks lie at addresses the tree's shape does not tell, so where the blocks of each
// part lie is found by walking the tree, on two threads of their own beside the writing.

#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

#include "document/value.h"

namespace velk {

// The bytes of the tree region that a part of a tree reads: from its lowest block's start to its
// highest block's end; empty (begin == end) when it has no block in the region.
struct RegionSpan {
    const char* begin = nullptr;
    const char* end = nullptr;
    bool empty() const { return begin == end; }
};

// The span of everything `value` holds, its own block and those of everything below it.
RegionSpan region_span_of(const Value& value);

// For two writers that go through the elements of `split`, an array inside `root`, one writing
// those before `middle` in order and the other those from `middle` on, while both read every
// part of the tree outside those elements to the end: gives back the region's pages of the
// elements written, as each writer goes. Only for a tree left to the exit, no block of which is
// read once written. It gives back only where the elements' blocks lie in the order of the
// elements, apart from every other block of the tree (as a reader that builds the elements one
// after another lays them out); where they do not, or where the threads that find the spans do not
// start or are not done before the writing, nothing is given back: that costs memory, not time.
class WrittenTreePages {
public:
    // The pages go back in steps of at least this much, each with one system call.
    static constexpr size_t kStep = size_t{1} << 20;
    // The most threads that find the spans, each for a run of the elements.
    static constexpr size_t kMostFinders = 4;

    // `finders` threads find the spans (at least one, at most kMostFinders), where they start.
    WrittenTreePages(const Value& root, const Array& split, size_t middle, size_t finders,
                     size_t step = kStep);
    ~WrittenTreePages();
    WrittenTreePages(const WrittenTreePages&) = delete;
    WrittenTreePages& operator=(const WrittenTreePages&) = delete;

    // The writer whose elements start at `first` (0 or the middle) has written those before
    // `next`. Each writer calls it from its own thread. A writer that has written a quarter of
    // its elements before the spans are found waits for them there, where every thread that
    // finds them started and there are several: it would otherwise hold the whole tree beside
    // much of the output.
    void written(size_t first, size_t next);

    // Whether the spans are found, and whether pages are given back: they are found and lie in
    // order. For tests.
    bool found() const { return ready_.load(std::memory_order_acquire); }
    bool giving_back() const { return found() && ordered_; }

private:
    // The spans of the elements in [begin, end); with `outside`, those of the blocks outside them.
    // The last of the `finders` done settles what all found.
    void find(const Value& root, size_t begin, size_t end, bool outside, size_t finders);
    // By the last thread done: whether the spans lie in order, and where each element's start.
    void settle();

    const Array& split_;
    size_t middle_;
    size_t step_;
    std::vector<RegionSpan> spans_;
    // The blocks outside the elements, where they are few; `outside_known_` false otherwise.
    std::vector<RegionSpan> outside_;
    bool outside_known_ = false;
    // [k]: where the blocks of the elements from k on start (the last one's end for k = size).
    std::vector<const char*> starts_;
    bool ordered_ = false;
    std::atomic<size_t> found_{0};
    std::atomic<bool> ready_{false};
    // Whether writers wait for the spans: every finder started, and more than one.
    bool waits_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<bool> stopped_{false};
    // Where each writer has given back to.
    const char* given_back_[2] = {nullptr, nullptr};
    std::thread finders_[kMostFinders];
};

}  // namespace velk
