#include "document/tree_pages.h"

#include <algorithm>

#include "document/tree_memory.h"
#include "resources/resources.h"

namespace velk {

namespace {

// More blocks than this outside the elements are not told one by one: nothing is given back.
constexpr size_t kMostOutsideBlocks = 256;

// Widens a span over the region's blocks of a tree. Only containers are visited: a scalar member
// or element is looked at in its parent's loop, without a call.
class SpanWalk {
public:
    // With `skipped`, the blocks outside its elements go into `outside` one by one, while they fit
    // in the room it was given (the walk allocates nothing, for it runs on threads that could not
    // report running out of memory).
    explicit SpanWalk(const Array* skipped = nullptr, std::vector<RegionSpan>* outside = nullptr)
        : region_(tree_region_span()), skipped_(skipped), outside_(outside) {}

    RegionSpan span() const { return low_ == nullptr ? RegionSpan{} : RegionSpan{low_, high_}; }
    // Whether every block outside went into `outside`.
    bool outside_complete() const { return outside_complete_; }

    void value(const Value& v) {
        switch (v.kind()) {
            case Value::Kind::String:
                string(v.as_string());
                return;
            case Value::Kind::Array:
                array(v.as_array());
                return;
            case Value::Kind::Object:
                object(v.as_object());
                return;
            default:
                return;
        }
    }

private:
    void block(const void* start, size_t bytes) {
        const auto* begin = static_cast<const char*>(start);
        if (!region_.holds(begin)) return;
        const char* end = begin + bytes;
        if (low_ == nullptr || begin < low_) low_ = begin;
        if (end > high_) high_ = end;
        if (outside_ == nullptr) return;
        if (outside_->size() == outside_->capacity()) {
            outside_complete_ = false;
        } else {
            outside_->push_back({begin, end});
        }
    }
    // Only a string too long to stand inside its value has a block.
    void string(std::string_view text) {
        if (text.size() > CompactString::kInlineCapacity) block(text.data(), text.size());
    }
    void array(const Array& a) {
        if (a.empty()) return;
        block(a.begin(), a.size() * sizeof(Value));
        if (&a == skipped_) return;
        for (const Value& element : a) {
            if (element.kind() > Value::Kind::Number) value(element);
        }
    }
    void object(const Object& o) {
        if (o.empty()) return;
        block(o.begin(), o.size() * sizeof(Object::Member));
        for (const auto& [key, member] : o) {
            string(key.view());
            if (member.kind() > Value::Kind::Number) value(member);
        }
    }

    TreeRegionSpan region_;
    const Array* skipped_;
    std::vector<RegionSpan>* outside_;
    bool outside_complete_ = true;
    const char* low_ = nullptr;
    const char* high_ = nullptr;
};

bool overlaps(const RegionSpan& a, const char* begin, const char* end) {
    return !a.empty() && a.begin < end && begin < a.end;
}

}  // namespace

RegionSpan region_span_of(const Value& value) {
    SpanWalk walk;
    walk.value(value);
    return walk.span();
}

WrittenTreePages::WrittenTreePages(const Value& root, const Array& split, size_t middle, size_t finders,
                                   size_t step)
    : split_(split), middle_(middle), step_(step) {
    if (tree_region_span().begin == nullptr || split.empty() || finders == 0) return;
    finders = std::min(finders, kMostFinders);
    // All the finders need, so that they allocate nothing.
    spans_.resize(split.size());
    starts_.resize(split.size() + 1);
    outside_.reserve(kMostOutsideBlocks);
    // Where one does not start, the others' parts are never used.
    const size_t n = split.size();
    for (size_t k = 0; k < finders; ++k) {
        const size_t begin = n * k / finders;
        const size_t end = n * (k + 1) / finders;
        const bool last = k + 1 == finders;
        const auto work = [this, &root, begin, end, last, finders] { find(root, begin, end, last, finders); };
        if (!try_start_thread(finders_[k], work)) return;
    }
    // One thread alone is seldom done by then: writers do not wait for it.
    waits_ = finders >= 2;
}

WrittenTreePages::~WrittenTreePages() {
    stop_.store(true, std::memory_order_relaxed);
    for (std::thread& finder : finders_)
        if (finder.joinable()) finder.join();
}

void WrittenTreePages::find(const Value& root, size_t begin, size_t end, bool outside, size_t finders) {
    for (size_t i = begin; i < end && !stop_.load(std::memory_order_relaxed); ++i)
        spans_[i] = region_span_of(split_[i]);
    if (outside) {
        SpanWalk walk(&split_, &outside_);
        walk.value(root);
        outside_known_ = walk.outside_complete();
    }
    // The last one done settles what all found; a stopped one leaves its part unknown.
    if (stop_.load(std::memory_order_relaxed)) stopped_.store(true, std::memory_order_relaxed);
    if (found_.fetch_add(1, std::memory_order_acq_rel) + 1 == finders) {
        settle();
        ready_.store(true, std::memory_order_release);
        ready_.notify_all();
    }
}

void WrittenTreePages::settle() {
    if (!outside_known_ || stopped_.load(std::memory_order_relaxed)) return;
    // Each element's blocks after the one before's.
    const char* low = nullptr;
    const char* high = nullptr;
    for (const RegionSpan& span : spans_) {
        if (span.empty()) continue;
        if (high != nullptr && span.begin < high) return;
        if (low == nullptr) low = span.begin;
        high = span.end;
    }
    if (low == nullptr) return;
    // No other block among them.
    for (const RegionSpan& block : outside_)
        if (overlaps(block, low, high)) return;
    starts_[spans_.size()] = high;
    for (size_t k = spans_.size(); k-- > 0;)
        starts_[k] = spans_[k].empty() ? starts_[k + 1] : spans_[k].begin;
    given_back_[0] = starts_[0];
    given_back_[1] = starts_[middle_];
    ordered_ = true;
}

void WrittenTreePages::written(size_t first, size_t next) {
    if (!found()) {
        const size_t part = first == 0 ? middle_ : split_.size() - middle_;
        // Once, at the quarter.
        if (!waits_ || next - first != part / 4) return;
        ready_.wait(false, std::memory_order_acquire);
    }
    if (!ordered_) return;
    const char*& given_back = given_back_[first == 0 ? 0 : 1];
    // The pages below the next element's first block hold only elements written, from the first
    // of the writer's own; the page shared with the block before them stays (the bounds are
    // rounded inwards), and the page the next element starts in goes with a later step.
    const char* const end = starts_[next];
    if (static_cast<size_t>(end - given_back) < step_) return;
    given_back = give_back_tree_region(given_back, end);
}

}  // namespace velk
