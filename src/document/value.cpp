#include "document/value.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velk {

std::optional<Number> Number::from_float(double v) {
    if (!std::isfinite(v)) return std::nullopt;
    return Number(Form::Float, 0, 0, v);
}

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

bool key_less(const Object::Member& m, std::string_view key) { return std::string_view(m.first) < key; }

}  // namespace

Object Object::from_members(std::vector<Member> members) {
    // Members that come sorted and unique (as readers that sort their own deliver) stay as they are.
    bool sorted_unique = true;
    for (size_t i = 1; i < members.size() && sorted_unique; ++i) {
        sorted_unique = members[i - 1].first < members[i].first;
    }
    if (sorted_unique) {
        Object o;
        o.members_ = std::move(members);
        return o;
    }
    // A stable sort keeps equal keys in document order; the last of each run wins. Most objects
    // are small, and an insertion sort sorts them without the merge buffer of std::stable_sort.
    constexpr size_t kInsertionSortLimit = 24;
    if (members.size() <= kInsertionSortLimit) {
        for (size_t i = 1; i < members.size(); ++i) {
            if (!(members[i].first < members[i - 1].first)) continue;
            Member moving = std::move(members[i]);
            size_t j = i;
            for (; j > 0 && moving.first < members[j - 1].first; --j) members[j] = std::move(members[j - 1]);
            members[j] = std::move(moving);
        }
    } else {
        std::stable_sort(members.begin(), members.end(),
                         [](const Member& a, const Member& b) { return a.first < b.first; });
    }
    size_t out = 0;
    for (size_t i = 0; i < members.size(); ++i) {
        if (i + 1 < members.size() && members[i].first == members[i + 1].first) continue;
        if (out != i) members[out] = std::move(members[i]);
        ++out;
    }
    members.resize(out);
    Object o;
    o.members_ = std::move(members);
    return o;
}

void Object::insert(std::string key, Value value) {
    auto it = std::lower_bound(members_.begin(), members_.end(), std::string_view(key), key_less);
    if (it != members_.end() && it->first == key) {
        it->second = std::move(value);
        return;
    }
    members_.emplace(it, std::move(key), std::move(value));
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
