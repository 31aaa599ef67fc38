/*
 * Checks the document tree from the outside: how objects order and deduplicate their members, how
 * numbers choose a form, and what copies and moves leave behind. Objects are read back through
 * iteration and lookup, so both their stored order and their search are covered. The last two
 * tests run the same small set of contents through assignment, construction and container growth,
 * and compare kind as well as content after each step.
 */
#include "document/value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "test_helpers.h"

namespace velk {
namespace {

using namespace velk::test;

// Walks the object in its own order and does not sort, so a wrong stored order shows up in the
// result. The keys are copied into strings, which lets a caller pass a temporary object and keep
// the list.
std::vector<std::string> keys_of(const Object& o) {
    std::vector<std::string> keys;
    for (const auto& m : o) keys.emplace_back(m.first);
    return keys;
}

TEST(Object, IteratesInByteOrderOfKeys) {
    Object o;
    // "B" is 0x42 and "a" is 0x61, so the capital comes first; "a" is a prefix of "aa" and
    // precedes it. 0xC3 sorts after "z" (0x7A) only when bytes compare as unsigned.
    for (const char* k : {"b", "a", "B", "aa", "\xC3\xA4", "z"}) o.insert(k, null());
    EXPECT_EQ(keys_of(o), (std::vector<std::string>{"B", "a", "aa", "b", "z", "\xC3\xA4"}));
}

TEST(Object, InsertReplacesExistingKey) {
    Object o;
    o.insert("x", u(1));
    o.insert("x", u(2));
    // The size is checked as well as the value, because a leftover second member under "x" could
    // go unnoticed by a lookup.
    ASSERT_EQ(o.size(), 1u);
    EXPECT_EQ(*o.find("x"), u(2));
    EXPECT_EQ(o.find("y"), nullptr);
}

TEST(Object, FromMembersSortsAndKeepsLastOfEqualKeys) {
    std::vector<Object::Member> members;
    members.emplace_back("k", u(1));
    members.emplace_back("a", u(2));
    members.emplace_back("k", u(3));
    members.emplace_back("", u(4));
    members.emplace_back("k", u(5));
    // The members under "k" carry 1, 3 and 5 in list order, so 5 survives. The empty key is an
    // ordinary key and sorts before all others.
    Object o = Object::from_members(std::move(members));
    EXPECT_EQ(keys_of(o), (std::vector<std::string>{"", "a", "k"}));
    EXPECT_EQ(*o.find("k"), u(5));
}

TEST(Object, FromMembersOfManyMembersSortsStably) {
    // Larger member lists take another sorting path; already sorted, unique lists are kept.
    std::vector<Object::Member> members;
    // Halving makes pairs of equal keys: 29 and 28 both become "k14", and 1 and 0 both become
    // "k0", giving 15 keys from 30 members. The even number comes second in each pair, so a sort
    // that swapped equal keys would keep 29 or 1 instead.
    for (int k = 29; k >= 0; --k)
        members.emplace_back(std::string("k").append(std::to_string(k / 2)), u(static_cast<uint64_t>(k)));
    Object o = Object::from_members(std::move(members));
    ASSERT_EQ(o.size(), 15u);
    EXPECT_EQ(*o.find("k0"), u(0));
    EXPECT_EQ(*o.find("k14"), u(28));
    std::vector<Object::Member> sorted;
    sorted.emplace_back("a", u(1));
    sorted.emplace_back("b", u(2));
    EXPECT_EQ(keys_of(Object::from_members(std::move(sorted))), (std::vector<std::string>{"a", "b"}));
}

TEST(Number, FormFollowsSign) {
    // Zero counts as unsigned, so a non-negative integer has one form whichever factory made it.
    EXPECT_EQ(Number::from_signed(0).form(), Number::Form::UnsignedInt);
    EXPECT_EQ(Number::from_signed(5).form(), Number::Form::UnsignedInt);
    EXPECT_EQ(Number::from_signed(-1).form(), Number::Form::NegativeInt);
    // The smallest int64_t has no positive counterpart in that type, so it must come back without
    // ever being negated there.
    EXPECT_EQ(Number::from_signed(std::numeric_limits<int64_t>::min()).negative_value(),
              std::numeric_limits<int64_t>::min());
    EXPECT_EQ(Number::from_unsigned(UINT64_MAX).unsigned_value(), UINT64_MAX);
}

TEST(Number, FloatRefusesNonFinite) {
    EXPECT_FALSE(Number::from_float(std::nan("")));
    EXPECT_FALSE(Number::from_float(INFINITY));
    EXPECT_FALSE(Number::from_float(-INFINITY));
    ASSERT_TRUE(Number::from_float(-0.0));
    // The two zeros are equal as doubles, so number equality has to tell them apart by more than a
    // floating comparison. Form counts too: 3.0 is not the integer 3.
    EXPECT_FALSE(*Number::from_float(-0.0) == *Number::from_float(0.0));
    EXPECT_FALSE(*Number::from_float(3.0) == Number::from_unsigned(3));
}

TEST(Value, KindPhrases) {
    EXPECT_EQ(kind_phrase(null()), "null");
    EXPECT_EQ(kind_phrase(b(true)), "a boolean");
    EXPECT_EQ(kind_phrase(u(1)), "a number");
    EXPECT_EQ(kind_phrase(i(-1)), "a number");
    EXPECT_EQ(kind_phrase(f(1.5)), "a number");
    EXPECT_EQ(kind_phrase(s("")), "a string");
    EXPECT_EQ(kind_phrase(arr({})), "an array");
    EXPECT_EQ(kind_phrase(obj({})), "an object");
}

TEST(Value, CopyIsDeep) {
    Value original = obj({{"a", arr({u(1)})}});
    Value copy = original;
    // The change is made two levels down; if the copy shared the inner array, the original would
    // also show two elements.
    copy.as_object().find("a")->as_array().push_back(u(2));
    EXPECT_EQ(original.as_object().find("a")->as_array().size(), 1u);
}

// One value of every kind, with strings and containers large enough to own heap memory.
std::vector<Value> one_of_each_kind() {
    return {null(),
            b(true),
            f(-0.0),
            s(std::string(40, 'x')),
            arr({s(std::string(20, 'y')), u(1)}),
            obj({{std::string(30, 'k'), arr({s("v")})}})};
}

// Run under the leak checker, this also shows that every replaced content is released.
TEST(Value, CopiesAndMovesBetweenEveryPairOfKinds) {
    for (const Value& from : one_of_each_kind()) {
        for (const Value& onto : one_of_each_kind()) {
            SCOPED_TRACE(std::string(kind_phrase(from)) + " onto " + std::string(kind_phrase(onto)));
            Value target = onto;
            // The target already holds content of another kind, or of the same kind, which the
            // assignment has to replace.
            target = from;
            EXPECT_EQ(target, from);

            // A fresh copy is moved from, so `from` stays intact as the value to compare with.
            Value source = from;
            Value moved_onto = onto;
            moved_onto = std::move(source);
            EXPECT_EQ(moved_onto, from);
            EXPECT_TRUE(source.is_null());  // NOLINT(bugprone-use-after-move): a move leaves null

            Value constructed(std::move(moved_onto));
            EXPECT_EQ(constructed, from);
            EXPECT_TRUE(moved_onto.is_null());  // NOLINT(bugprone-use-after-move)

            Value& same = constructed;
            // Moving a value onto itself must keep its content; an assignment that first released
            // its target would lose it.
            constructed = std::move(same);
            EXPECT_EQ(constructed, from);
            // This holds in both directions because the list has exactly one value of each kind:
            // two entries are equal only when they are the same entry.
            EXPECT_EQ(from == onto, from.kind() == onto.kind());
        }
    }
}

// The kind lives in the last byte of a value, beside content whose own bytes may take any value
// there: strings of every inline size and on the heap, numbers whose top bytes are all ones,
// containers grown, inserted into and emptied.
TEST(Value, KeepsItsKindBesideEveryContent) {
    std::vector<Value> items = {null(), b(false), b(true), u(UINT64_MAX), i(-1), f(-1.7e308), f(-0.0)};
    for (size_t n = 0; n <= 17; ++n) items.push_back(s(std::string(n, '\xFF')));
    Value array = arr({});
    Value object = obj({});
    // There are 25 items, so the keys shrink from 25 bytes to one. Each shorter key is a prefix of
    // the longer ones and therefore goes to the front.
    for (size_t k = 0; k < items.size(); ++k) {
        array.as_array().push_back(items[k]);
        // Keys inserted in descending order, so each insert moves the members after it.
        object.as_object().insert(std::string(items.size() - k, '\xF4'), arr({items[k], items[k]}));
    }
    Value emptied = arr({u(1), u(2)});
    emptied.as_array().clear();
    for (const Value* v : {&array, &object, &emptied}) {
        const Value copy = *v;  // NOLINT(performance-unnecessary-copy-initialization): copies are tested
        EXPECT_EQ(copy, *v);
        EXPECT_EQ(copy.kind(), v->kind());
    }
    // Checked before the loop below, which indexes the array by the positions of the items.
    ASSERT_EQ(array.as_array().size(), items.size());
    EXPECT_TRUE(emptied.is_array());
    for (size_t k = 0; k < items.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(array.as_array()[k].kind(), items[k].kind());
        EXPECT_EQ(array.as_array()[k], items[k]);
        const Value* member = object.as_object().find(std::string(items.size() - k, '\xF4'));
        ASSERT_NE(member, nullptr);
        ASSERT_TRUE(member->is_array());
        EXPECT_EQ(member->as_array()[1], items[k]);
    }
}

}  // namespace
}  // namespace velk
