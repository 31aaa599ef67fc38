#pragma once
// The parts every reader's floor count shares: the least a read holds once its text is read
// whole, counted by a pass that builds nothing. The blocks of a tree as asked for and as the C
// library's heap hands them out, the buffers children are collected in at each nesting level,
// and which members of an object certainly stay beside the later ones of the same key.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <unordered_set>
#include <vector>

#include "document/compact_string.h"
#include "document/value.h"

namespace velk {

/// What the read of a text holds at least when its tree is whole.
struct TreeFloor {
    // Tree blocks: array elements, object members, strings longer than a value holds inline.
    // Members that a later member of the same key may replace are not counted, nor any slack.
    size_t tree = 0;
    // The same blocks as the C library's allocator takes them from the heap, each with its
    // header and rounding: what the tree takes when none of it is carved from a region.
    size_t tree_on_heap = 0;
    // The buffers children are collected in, one per nesting level for arrays and one for
    // objects, each as large as the most children it collected at once, repeated keys included.
    size_t buffers = 0;

    // The least the read holds, with the tree carved from a region or from the heap.
    size_t total() const { return tree + buffers; }
    size_t total_on_heap() const { return tree_on_heap + buffers; }
};

namespace floor_count {

inline constexpr size_t kElementBytes = sizeof(Value);
inline constexpr size_t kMemberBytes = sizeof(Object::Member);

// The heap's share of a block of `bytes`: the C library's allocator puts a header of 8 bytes in
// front of each block, rounds to 16 bytes and hands out at least 32. Elsewhere the bytes alone.
inline size_t heap_chunk(size_t bytes) {
    if (bytes == 0) return 0;
#if defined(__GLIBC__)
    return std::max<size_t>(32, (bytes + 8 + 15) & ~size_t{15});
#else
    return bytes;
#endif
}

// Bytes of blocks, counted twice: as asked for, and as the heap hands them out.
struct Held {
    size_t exact = 0;
    size_t in_chunks = 0;

    void add(const Held& other) {
        exact += other.exact;
        in_chunks += other.in_chunks;
    }
};

inline Held block(size_t bytes) { return Held{bytes, heap_chunk(bytes)}; }

// The heap block a string or key of this many bytes takes at least: none when it stands inside
// its value.
inline Held string_block(size_t bytes) { return block(bytes > CompactString::kInlineCapacity ? bytes : 0); }

// The most children a container at each nesting level collected, for arrays and for objects:
// the reader's buffer for that level grows at least that large and is kept to the end.
struct LevelPeaks {
    std::vector<size_t> elements;
    std::vector<size_t> members;

    static void note(std::vector<size_t>& peaks, size_t level, size_t count) {
        if (peaks.size() <= level) peaks.resize(level + 1, 0);
        peaks[level] = std::max(peaks[level], count);
    }
    size_t bytes() const {
        size_t total = 0;
        for (const size_t count : elements) total += buffer_capacity(count) * kElementBytes;
        for (const size_t count : members) total += buffer_capacity(count) * kMemberBytes;
        return total;
    }

    // The capacity of a buffer that had `count` children appended one at a time. The C++
    // libraries this builds with double a vector's capacity from one as it fills; with any other
    // it is at least the count.
    static size_t buffer_capacity(size_t count) {
#if defined(__GLIBCXX__) || defined(_LIBCPP_VERSION)
        return count == 0 ? 0 : std::bit_ceil(count);
#else
        return count;
#endif
    }
};

// A member of an object being counted: its key as the pass knows it, whether that key may equal
// any other (the pass cannot tell it apart), and the blocks of its key and of everything below it.
template <class Key>
struct PendingMember {
    Key key;
    bool any_key = false;
    Held below;
};

// Which members of an object certainly stay: those whose key certainly differs from every later
// key of the same object, since a later member of an equal key replaces an earlier one. Keys the
// pass cannot tell apart may equal any other, so only the last member is sure to stay beside one.
template <class Key>
class KeptMembers {
public:
    // The blocks of the object whose members are `members[first..]`: the one of the members that
    // stay, and the ones below them.
    Held sum(const std::vector<PendingMember<Key>>& members, size_t first) {
        const size_t count = members.size() - first;
        if (count == 0) return {};
        Held bytes = members.back().below;
        size_t stay = 1;
        bool later_any = members.back().any_key;
        const bool pairwise = count <= kLargestPairwiseObject;
        if (!pairwise) {
            later_.clear();
            later_.insert(members.back().key);
        }
        for (size_t i = members.size() - 1; i-- > first;) {
            const PendingMember<Key>& member = members[i];
            bool stays = !member.any_key && !later_any;
            if (stays && pairwise) {
                for (size_t j = i + 1; j < members.size() && stays; ++j) stays = members[j].key != member.key;
            } else if (stays) {
                stays = later_.find(member.key) == later_.end();
            }
            if (stays) {
                bytes.add(member.below);
                ++stay;
            }
            later_any = later_any || member.any_key;
            if (!pairwise) later_.insert(member.key);
        }
        bytes.add(block(stay * kMemberBytes));
        return bytes;
    }

private:
    // Objects with more members than this find repeated keys through a set instead of by pairs.
    static constexpr size_t kLargestPairwiseObject = 32;

    std::unordered_set<Key> later_;
};

}  // namespace floor_count
}  // namespace velk
