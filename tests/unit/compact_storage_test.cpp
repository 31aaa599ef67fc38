#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/compact_string.h"
#include "document/compact_vector.h"
#include "test_helpers.h"

namespace velk {
namespace {

// Lengths around the point where a text leaves the object for a heap block.
const std::vector<std::string> kTexts = {
    "",
    "a",
    std::string("a\0b", 3),
    std::string(14, 'x'),
    std::string(15, 'y'),
    std::string(16, 'z'),
    std::string(17, 'w'),
    "\xC3\xA4 not ascii and long enough",
    std::string(1000, 'q'),
};

// The inner loop pairs each text with every text, itself included, so assignment crosses between
// inline and heap storage in both directions. The sample with a zero byte inside shows that the
// length is stored and not found by searching for a terminator.
TEST(CompactString, KeepsEveryByteAcrossCopiesMovesAndAssignments) {
    for (const std::string& text : kTexts) {
        SCOPED_TRACE(text.size());
        CompactString s(text);
        EXPECT_EQ(s.view(), text);
        EXPECT_EQ(s.size(), text.size());

        CompactString copy(s);
        EXPECT_EQ(copy.view(), text);
        EXPECT_NE(copy.data(), s.data());  // its own bytes, inline or on the heap

        CompactString moved(std::move(copy));
        EXPECT_EQ(moved.view(), text);
        EXPECT_TRUE(copy.empty());  // NOLINT(bugprone-use-after-move): the moved-from state is defined

        for (const std::string& other : kTexts) {
            CompactString target(other);
            target = s;
            EXPECT_EQ(target.view(), text);
            CompactString source(other);
            target = std::move(source);
            EXPECT_EQ(target.view(), other);
            target.assign(text);
            EXPECT_EQ(target.view(), text);
        }
        // Assigning an object to itself must not release its bytes before they are copied.
        CompactString& same = s;
        s = same;
        EXPECT_EQ(s.view(), text);
    }
}

TEST(CompactString, ComparesByBytes) {
    EXPECT_EQ(CompactString(std::string(16, 'a')), std::string(16, 'a'));
    EXPECT_FALSE(CompactString(std::string(15, 'a')) == std::string(16, 'a'));
    EXPECT_FALSE(CompactString(std::string("a\0b", 3)) == "a");
    EXPECT_TRUE(CompactString("ab") < CompactString("b"));
    // Bytes compare as unsigned: C3 is 195 and sorts after 'a' at 97. As signed chars it would be
    // negative and the order would flip.
    EXPECT_TRUE(CompactString(std::string(20, 'a')) < CompactString("\xC3"));
}

TEST(CompactVector, GrowsInsertsAndCopiesWithoutLosingElements) {
    CompactVector<std::string> v;
    std::vector<std::string> expected;
    for (int i = 0; i < 100; ++i) {
        // The number at the end makes each item unique, so a lost or swapped element shows.
        // Lengths run from 1 ("0") to 21 (nineteen letters and "39").
        const std::string item = std::string(static_cast<size_t>(i % 20), 'a') + std::to_string(i);
        if (i % 3 == 0) {
            const size_t at = expected.size() / 2;
            // The position is computed from a fresh begin() each round, since growth can move the
            // elements. In round 0 the vector is empty and the insertion point is also its end.
            v.emplace(v.begin() + at, item);
            expected.insert(expected.begin() + static_cast<long>(at), item);
        } else {
            v.push_back(item);
            expected.push_back(item);
        }
        ASSERT_EQ(std::vector<std::string>(v.begin(), v.end()), expected) << i;
    }
    CompactVector<std::string> copy(v);
    EXPECT_TRUE(copy == v);
    // Changing the copy must leave the source alone, which proves that the elements were copied
    // and not shared.
    copy[0] += "changed";
    EXPECT_FALSE(copy == v);
    EXPECT_EQ(v[0], expected[0]);

    std::vector<std::string> source = expected;
    CompactVector<std::string> taken(std::move(source));
    EXPECT_EQ(std::vector<std::string>(taken.begin(), taken.end()), expected);
    CompactVector<std::string> moved(std::move(taken));
    EXPECT_TRUE(taken.empty());  // NOLINT(bugprone-use-after-move): the moved-from state is defined
    EXPECT_EQ(moved.size(), expected.size());
    // A cleared vector must accept new elements again.
    moved.clear();
    EXPECT_TRUE(moved.empty());
    moved.push_back("again");
    EXPECT_EQ(moved.front(), "again");

    // An element of the vector itself, pushed when the vector is full and must grow.
    CompactVector<std::string> full;
    for (const char c : {'a', 'b', 'c', 'd'}) full.push_back(std::string(40, c));
    // The argument refers into the storage that growth replaces, so the new element has to be
    // built before the old elements are moved away or destroyed.
    full.push_back(full[1]);
    EXPECT_EQ(full.back(), std::string(40, 'b'));
}

// The room after the elements is told in three bytes: a block with more room than they tell is
// filled past it, growing early, without losing an element.
TEST(CompactVector, FillsABlockWithMoreRoomThanItTells) {
    constexpr size_t kCount = (size_t{1} << 24) + 100;
    CompactVector<char> v;
    v.reserve(kCount);
    for (size_t k = 0; k < kCount; ++k) v.push_back(static_cast<char>(k % 251));
    ASSERT_EQ(v.size(), kCount);
    EXPECT_GE(v.capacity(), kCount);
    for (size_t k = 0; k < kCount; k += 4099) ASSERT_EQ(v[k], static_cast<char>(k % 251)) << k;
    EXPECT_EQ(v.back(), static_cast<char>((kCount - 1) % 251));
}

}  // namespace
}  // namespace velk
