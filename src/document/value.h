#pragma once
// The document model: six kinds of value, three number forms, objects sorted by key bytes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "document/compact_string.h"
#include "document/compact_vector.h"

namespace velk {

class Number {
public:
    enum class Form : uint8_t { UnsignedInt, NegativeInt, Float };

    static Number from_unsigned(uint64_t v) {
        Number n(Form::UnsignedInt);
        n.u_ = v;
        return n;
    }
    // Zero and positive values become UnsignedInt, negative ones NegativeInt.
    static Number from_signed(int64_t v) {
        if (v >= 0) return from_unsigned(static_cast<uint64_t>(v));
        Number n(Form::NegativeInt);
        n.i_ = v;
        return n;
    }
    // Absent for NaN and the infinities, which no Float may hold.
    static std::optional<Number> from_float(double v);

    Form form() const { return form_; }
    uint64_t unsigned_value() const { return u_; }
    int64_t negative_value() const { return i_; }
    double float_value() const { return f_; }

    // Same form and same value; floats compare by bit pattern, so -0.0 differs from 0.0.
    friend bool operator==(const Number& a, const Number& b);

private:
    explicit Number(Form form) : form_(form) {}
    Form form_;
    union {  // the member that `form_` names
        uint64_t u_ = 0;
        int64_t i_;
        double f_;
    };
};

class Value;

// Members kept sorted by the keys' bytes, keys unique.
class Object {
public:
    using Member = std::pair<CompactString, Value>;

    Object() = default;
    // Sorts members collected in document order; of equal keys the last one stays.
    static Object from_members(std::vector<Member> members);
    // The same for members collected in a buffer that is reused: they move into an object of
    // their exact number, and the buffer is left empty with its capacity. `order` is scratch.
    static Object from_scratch(std::vector<Member>& scratch, std::vector<uint32_t>& order);

    // Inserts or replaces.
    void insert(std::string_view key, Value value);
    const Value* find(std::string_view key) const;
    Value* find(std::string_view key);

    size_t size() const;
    bool empty() const;
    const Member* begin() const;
    const Member* end() const;
    Member* begin();
    Member* end();

    friend bool operator==(const Object& a, const Object& b);

private:
    CompactVector<Member> members_;
};

using Array = CompactVector<Value>;

class Value {
public:
    // The order is the kind index.
    enum class Kind : uint8_t { Null, Bool, Number, String, Array, Object };

    Value() = default;  // null
    static Value null() { return Value(); }
    static Value boolean(bool b) { return Value(Data(std::in_place_index<1>, b)); }
    static Value number(Number n) { return Value(Data(std::in_place_index<2>, n)); }
    static Value string(std::string_view s) { return Value(Data(std::in_place_index<3>, s)); }
    static Value array(Array a) { return Value(Data(std::in_place_index<4>, std::move(a))); }
    static Value object(Object o) { return Value(Data(std::in_place_index<5>, std::move(o))); }

    Kind kind() const { return static_cast<Kind>(data_.index()); }
    bool is_null() const { return kind() == Kind::Null; }
    bool is_array() const { return kind() == Kind::Array; }
    bool is_object() const { return kind() == Kind::Object; }

    bool as_bool() const { return std::get<1>(data_); }
    const Number& as_number() const { return std::get<2>(data_); }
    std::string_view as_string() const { return std::get<3>(data_).view(); }
    const Array& as_array() const { return std::get<4>(data_); }
    Array& as_array() { return std::get<4>(data_); }
    const Object& as_object() const { return std::get<5>(data_); }
    Object& as_object() { return std::get<5>(data_); }

    // Deep structural equality (used by tests and round-trip checks).
    friend bool operator==(const Value& a, const Value& b) { return a.data_ == b.data_; }

private:
    using Data = std::variant<std::monostate, bool, Number, CompactString, Array, Object>;
    explicit Value(Data d) : data_(std::move(d)) {}
    Data data_;
};

// Defined once Value is complete: clang with libstdc++ refuses them inside Object's body.
inline size_t Object::size() const { return members_.size(); }
inline bool Object::empty() const { return members_.empty(); }
inline const Object::Member* Object::begin() const { return members_.begin(); }
inline const Object::Member* Object::end() const { return members_.end(); }
inline Object::Member* Object::begin() { return members_.begin(); }
inline Object::Member* Object::end() { return members_.end(); }

// A value is the size of a string or a container handle plus its kind; nodes this small halve
// the memory a large document's tree takes.
static_assert(sizeof(Number) == 16);
static_assert(sizeof(Value) == 24);

// "null", "a boolean", "a number", "a string", "an array", "an object".
std::string_view kind_phrase(Value::Kind kind);
inline std::string_view kind_phrase(const Value& v) { return kind_phrase(v.kind()); }

}  // namespace velk
