/*
 * Builds, searches, copies and compares the values of a document tree. Objects keep one invariant
 * that the rest leans on: members stand in strictly ascending byte order of their keys. Bulk
 * construction establishes it, sorting only when the input is not already in order, and insertion
 * preserves it, so lookups can search by halves and equality can go member by member. Copying,
 * destroying and comparing a value first ask its kind, which tells which union member is alive,
 * and recurse through the containers.
 */
#include "document/value.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace velk {

std::optional<Number> Number::from_float(double v) {
    if (!std::isfinite(v)) return std::nullopt;
    Number n(Form::Float);
    n.f_ = v;
    return n;
}

// The form decides which union member may be read, so it is compared first; an unsigned 1 and a
// float 1.0 are therefore unequal.
bool operator==(const Number& a, const Number& b) {
    if (a.form_ != b.form_) return false;
    switch (a.form_) {
        case Number::Form::UnsignedInt:
            return a.u_ == b.u_;
        case Number::Form::NegativeInt:
            return a.i_ == b.i_;
        case Number::Form::Float:
            return std::memcmp(&a.f_, &b.f_, sizeof a.f_) == 0;
    }
    return false;
}

namespace {

bool key_less(const Object::Member& m, std::string_view key) { return m.first.view() < key; }

// Keys compare by their bytes. Most keys differ in their first byte; that is compared inline
// before the full comparison.
bool key_before(std::string_view x, std::string_view y) {
    // The cast matters where char is signed: byte 0xC3 must sort after 'z' (0x7A), as it does in
    // string_view's own comparison. The binary searches use that one, so both must agree or they
    // would miss members.
    if (!x.empty() && !y.empty() && x[0] != y[0]) {
        return static_cast<unsigned char>(x[0]) < static_cast<unsigned char>(y[0]);
    }
    return x < y;
}

// Equal neighbours also give false, which sends duplicates to the sort that drops them. Empty and
// single-member input passes.
bool sorted_and_unique(const std::vector<Object::Member>& members) {
    for (size_t i = 1; i < members.size(); ++i) {
        if (!key_before(members[i - 1].first, members[i].first)) return false;
    }
    return true;
}

// The members in key order, moved into a vector of their exact number. Positions are sorted
// instead of members, so every member moves once, into its final place. The sort is stable, so
// equal keys stay in document order and the last of each run is the one kept.
CompactVector<Object::Member> sorted_members(std::vector<Object::Member>& members,
                                             std::vector<uint32_t>& order) {
    const size_t count = members.size();
    order.resize(count);
    for (size_t i = 0; i < count; ++i) order[i] = static_cast<uint32_t>(i);
    auto less = [&members](uint32_t a, uint32_t b) { return key_before(members[a].first, members[b].first); };
    // Most objects are small; an insertion sort sorts them without std::stable_sort's buffer.
    constexpr size_t kInsertionSortLimit = 32;
    if (count <= kInsertionSortLimit) {
        for (size_t i = 1; i < count; ++i) {
            const uint32_t moving = order[i];
            size_t j = i;
            // Stopping at an equal key is what keeps this sort stable. Keys b, a, b give the order
            // 1, 0, 2; the loop below then skips position 0 and keeps 1 and 2.
            for (; j > 0 && less(moving, order[j - 1]); --j) order[j] = order[j - 1];
            order[j] = moving;
        }
    } else {
        std::stable_sort(order.begin(), order.end(), less);
    }
    CompactVector<Object::Member> sorted;
    sorted.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        // Looks at the next key, not the previous one, whose member may already have been moved
        // out.
        if (i + 1 < count && members[order[i]].first == members[order[i + 1]].first) continue;
        sorted.push_back(std::move(members[order[i]]));
    }
    return sorted;
}

}  // namespace

Object Object::from_members(std::vector<Member> members) {
    Object o;
    if (sorted_and_unique(members)) {
        o.members_ = CompactVector<Member>(std::move(members));
    } else {
        std::vector<uint32_t> order;
        o.members_ = sorted_members(members, order);
    }
    return o;
}

Object Object::from_scratch(std::vector<Member>& scratch, std::vector<uint32_t>& order) {
    Object o;
    if (sorted_and_unique(scratch)) {
        // Moves the members one by one, so the buffer itself stays with `scratch` for the next
        // object.
        o.members_ = CompactVector<Member>(std::make_move_iterator(scratch.begin()),
                                           std::make_move_iterator(scratch.end()));
    } else {
        o.members_ = sorted_members(scratch, order);
    }
    scratch.clear();
    return o;
}

void Object::insert(std::string_view key, Value value) {
    auto it = std::lower_bound(members_.begin(), members_.end(), key, key_less);
    if (it != members_.end() && it->first == key) {
        it->second = std::move(value);
        return;
    }
    // Everything before `it` has a smaller key and `it` a greater one, so inserting here keeps the
    // order.
    members_.emplace(it, key, std::move(value));
}

const Value* Object::find(std::string_view key) const {
    auto it = std::lower_bound(members_.begin(), members_.end(), key, key_less);
    if (it == members_.end() || it->first != key) return nullptr;
    return &it->second;
}

Value* Object::find(std::string_view key) {
    auto it = std::lower_bound(members_.begin(), members_.end(), key, key_less);
    if (it == members_.end() || it->first != key) return nullptr;
    return &it->second;
}

bool operator==(const Object& a, const Object& b) { return a.members_ == b.members_; }

Value::Value(const Value& other) { construct_from(other); }

Value& Value::operator=(const Value& other) {
    // The copy is complete before the old content is destroyed, so `other` may lie inside this
    // value, and a copy that throws leaves this value unchanged.
    if (this != &other) *this = Value(other);
    return *this;
}

void Value::destroy() noexcept {
    switch (kind()) {
        case Kind::String:
            string_.~CompactString();
            break;
        case Kind::Array:
            array_.~Array();
            break;
        case Kind::Object:
            object_.~Object();
            break;
        default:
            break;
    }
    // Without this the old tag would remain, and the destructor would destroy the same content
    // again.
    set_kind_tag(Kind::Null);
}

bool operator==(const Value& a, const Value& b) {
    if (a.kind() != b.kind()) return false;
    switch (a.kind()) {
        case Value::Kind::Null:
            return true;
        case Value::Kind::Bool:
            return a.bool_ == b.bool_;
        case Value::Kind::Number:
            return a.number_ == b.number_;
        case Value::Kind::String:
            return a.string_ == b.string_;
        case Value::Kind::Array:
            return a.array_ == b.array_;
        case Value::Kind::Object:
            return a.object_ == b.object_;
    }
    return false;
}

std::string_view kind_phrase(Value::Kind kind) {
    switch (kind) {
        case Value::Kind::Null:
            return "null";
        case Value::Kind::Bool:
            return "a boolean";
        case Value::Kind::Number:
            return "a number";
        case Value::Kind::String:
            return "a string";
        case Value::Kind::Array:
            return "an array";
        case Value::Kind::Object:
            return "an object";
    }
    return "null";
}

}  // namespace velk
