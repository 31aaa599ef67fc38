#include "document/tree_pages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "document/keep_until_exit.h"
#include "document/tree_memory.h"
#include "formats/json/json.h"
#include "text/raw_output.h"

namespace velk {
namespace {

constexpr size_t kRegionBytes = size_t{64} << 20;

// The tree region, large enough for the trees here; false where this process already has a
// smaller one (another test's, when the tests run in one process).
bool region_ready() {
    reserve_tree_region(kRegionBytes, false);
    TreeRegionUse use(true);
    return tree_region_room() >= kRegionBytes / 2;
}

std::string long_text(size_t i, char fill) { return "element " + std::to_string(i) + std::string(200, fill); }

// An element of about 4 KiB of blocks: long strings, a nested object and an array.
Value element(size_t i) {
    Object o;
    for (int k = 0; k < 12; ++k)
        o.insert("name-of-member-" + std::to_string(k), Value::string(long_text(i, 'a')));
    Object nested;
    nested.insert("labels-and-more", Value::string(long_text(i, 'b')));
    o.insert("nested", Value::object(std::move(nested)));
    o.insert("sizes",
             Value::array(Array{Value::number(Number::from_unsigned(i)), Value::string(long_text(i, 'c'))}));
    return Value::object(std::move(o));
}

// A document of `count` elements in the region, built one element after another as a reader
// does, with its own long strings before and after them.
Value document_in_region(size_t count) {
    TreeRegionUse use(true);
    Object root;
    root.insert("a-long-first-member", Value::string(std::string(300, 'x')));
    // The elements' handles are gathered on the heap: the array's block comes after them all.
    std::vector<Value> items;
    for (size_t i = 0; i < count; ++i) items.push_back(element(i));
    root.insert("items", Value::array(Array(std::move(items))));
    root.insert("z-long-last-member", Value::string(std::string(300, 'y')));
    return Value::object(std::move(root));
}

const Array& items_of(const Value& root) { return root.as_object().find("items")->as_array(); }

void wait_until_found(const WrittenTreePages& pages) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!pages.found() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(pages.found());
}

bool zeroed(std::string_view text) { return text.find_first_not_of('\0') == std::string_view::npos; }

TEST(WrittenTreePages, GivesBackWhatEachWriterHasWrittenAndNothingStillRead) {
    if (!region_ready()) GTEST_SKIP() << "a smaller tree region was reserved first";
    constexpr size_t kCount = 2000;
    constexpr size_t kMiddle = 1000;
    Value root = document_in_region(kCount);
    const Value copy_on_heap = root;
    const Array& items = items_of(root);
    // Strings well inside each writer's part, looked up while they are still there.
    const std::string_view inside_first =
        items[100].as_object().find("nested")->as_object().begin()->second.as_string();
    const std::string_view inside_second =
        items[kMiddle + 100].as_object().find("sizes")->as_array()[1].as_string();
    {
        // Given back at every element, so that the written part ends exactly where it went back to.
        WrittenTreePages pages(root, items, kMiddle, 2, 1);
        wait_until_found(pages);
        ASSERT_TRUE(pages.giving_back());
        // The first writer has written 600 elements, the second 300 of its own.
        for (size_t i = 0; i < 600; ++i) pages.written(0, i + 1);
        for (size_t j = kMiddle; j < kMiddle + 300; ++j) pages.written(kMiddle, j + 1);
    }
    // Something of each writer's part went back: they read as zeros.
    EXPECT_TRUE(zeroed(inside_first));
    EXPECT_TRUE(zeroed(inside_second));
    // What either writer has still to write, and everything outside the elements, is intact.
    for (size_t i = 600; i < kMiddle; ++i) ASSERT_EQ(items[i], items_of(copy_on_heap)[i]) << i;
    for (size_t j = kMiddle + 300; j < kCount; ++j) ASSERT_EQ(items[j], items_of(copy_on_heap)[j]) << j;
    EXPECT_EQ(items.size(), kCount);
    EXPECT_EQ(*root.as_object().find("a-long-first-member"),
              *copy_on_heap.as_object().find("a-long-first-member"));
    EXPECT_EQ(*root.as_object().find("z-long-last-member"),
              *copy_on_heap.as_object().find("z-long-last-member"));
    keep_until_exit(std::move(root));
}

TEST(WrittenTreePages, GivesNothingBackWhereTheBlocksAreNotInTheElementsOrder) {
    if (!region_ready()) GTEST_SKIP() << "a smaller tree region was reserved first";
    struct Case {
        const char* name;
        Value root;
    };
    std::vector<Case> cases;
    {
        // Elements built last to first: each one's blocks lie before the one before's.
        TreeRegionUse use(true);
        std::vector<Value> built;
        for (size_t i = 0; i < 400; ++i) built.push_back(element(399 - i));
        std::reverse(built.begin(), built.end());
        Object root;
        root.insert("items", Value::array(Array(std::move(built))));
        cases.push_back({"elements in reverse", Value::object(std::move(root))});
    }
    {
        // A string outside the elements, made while they were built, lies among their blocks.
        TreeRegionUse use(true);
        std::vector<Value> items;
        Value among;
        for (size_t i = 0; i < 400; ++i) {
            items.push_back(element(i));
            if (i == 200) among = Value::string(std::string(5000, 'm'));
        }
        Object root;
        root.insert("items", Value::array(Array(std::move(items))));
        root.insert("among", std::move(among));
        cases.push_back({"a block among them", Value::object(std::move(root))});
    }
    {
        // More blocks outside the elements than are told one by one, all after them.
        TreeRegionUse use(true);
        std::vector<Value> items;
        for (size_t i = 0; i < 400; ++i) items.push_back(element(i));
        Object root;
        root.insert("items", Value::array(Array(std::move(items))));
        for (int k = 0; k < 300; ++k)
            root.insert("member-" + std::to_string(k), Value::string(long_text(0, 'o')));
        cases.push_back({"many blocks outside", Value::object(std::move(root))});
    }
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Value copy_on_heap = c.root;
        {
            WrittenTreePages pages(c.root, items_of(c.root), 200, 3);
            wait_until_found(pages);
            EXPECT_FALSE(pages.giving_back());
            for (size_t i = 0; i < 200; ++i) pages.written(0, i + 1);
            for (size_t j = 200; j < 400; ++j) pages.written(200, j + 1);
        }
        EXPECT_EQ(c.root, copy_on_heap);
        keep_until_exit(std::move(c.root));
    }
}

TEST(WrittenTreePages, AJsonDocumentWrittenOnTwoThreadsGivingBackItsTreeIsTheSameText) {
    if (!region_ready()) GTEST_SKIP() << "a smaller tree region was reserved first";
    Value root = document_in_region(3000);
    const std::string expected = write_json(root, JsonStyle::compact);
    for (int round = 0; round < 3; ++round) {
        // Each round on a tree of its own: the last one's pages are gone.
        Value tree = round == 0 ? std::move(root) : document_in_region(3000);
        std::string out;
        out.reserve(expected.size() + 16);
        append_json_document(out, tree, JsonStyle::compact,
                             {.threads = true, .tree_finders = static_cast<size_t>(round + 1)});
        EXPECT_EQ(out, expected);
        keep_until_exit(std::move(tree));
    }
    // The same where the text goes out in pieces and the two threads relay runs of the elements:
    // the first gives back what both wrote, a run at a time.
    struct Collected : PieceSink {
        std::string text;
        void take(std::string_view piece) override { text += piece; }
    };
    for (const size_t finders : {1u, 2u, 4u}) {
        Value tree = document_in_region(3000);
        Collected pieces;
        std::string out;
        out.reserve(RawOutput::kLeastPieceCapacity);
        append_json_document(
            out, tree, JsonStyle::compact,
            {.threads = true, .tree_finders = finders, .pieces = &pieces, .expected_size = 64u << 20});
        EXPECT_TRUE(pieces.text + out == expected) << finders << " finders";
        keep_until_exit(std::move(tree));
    }
}

}  // namespace
}  // namespace velk
