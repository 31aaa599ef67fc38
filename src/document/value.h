#pragma once
// The document model: six kinds of value, three number forms, objects sorted by key bytes.

#include <cassert>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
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
    union {  // the member that `form_` names
        uint64_t u_ = 0;
        int64_t i_;
        double f_;
    };
    Form form_;
    // The bytes after the form are left alone, so that a value can keep its kind in the last one.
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

// The six kinds, in the order of the kind index. Declared ahead of the Array alias (rather than
// inside Value) so that the Array kind and the Array type never hide each other.
enum class ValueKind : uint8_t { Null, Bool, Number, String, Array, Object };

using Array = CompactVector<Value>;

// The last byte of a value tells its kind. A string keeps its own form there (the size of an
// inline text, or the heap tag: both below kKindTagBase); every other kind is marked there with
// kKindTagBase plus its kind index, in the byte its content leaves alone (see Number and
// CompactVector). So a value is no larger than its content.
class Value {
public:
    using Kind = ValueKind;

    Value() noexcept { set_kind_tag(Kind::Null); }
    static Value null() { return Value(); }
    static Value boolean(bool b) {
        Value v;
        v.bool_ = b;
        v.set_kind_tag(Kind::Bool);
        return v;
    }
    static Value number(Number n) {
        Value v;
        new (&v.number_) Number(n);
        v.set_kind_tag(Kind::Number);
        return v;
    }
    static Value string(std::string_view s) {
        Value v;
        new (&v.string_) CompactString(s);
        return v;
    }
    static Value array(Array a) {
        Value v;
        new (&v.array_) Array(std::move(a));
        v.set_kind_tag(Kind::Array);
        return v;
    }
    static Value object(Object o) {
        Value v;
        new (&v.object_) Object(std::move(o));
        v.set_kind_tag(Kind::Object);
        return v;
    }

    // Copies are deep; a move leaves null behind.
    Value(const Value& other);
    Value(Value&& other) noexcept { take(other); }
    Value& operator=(const Value& other);
    Value& operator=(Value&& other) noexcept {
        if (this != &other) {
            if (kind() != Kind::Null) destroy();
            take(other);
        }
        return *this;
    }
    ~Value() {
        if (kind() > Kind::Number) destroy();
    }

    Kind kind() const noexcept {
        const unsigned char tag = last_byte();
        return tag >= kKindTagBase ? static_cast<Kind>(tag - kKindTagBase) : Kind::String;
    }
    bool is_null() const { return kind() == Kind::Null; }
    bool is_array() const { return kind() == Kind::Array; }
    bool is_object() const { return kind() == Kind::Object; }

    // Each asks for the kind the value has.
    bool as_bool() const { return checked(Kind::Bool).bool_; }
    const Number& as_number() const { return checked(Kind::Number).number_; }
    std::string_view as_string() const { return checked(Kind::String).string_.view(); }
    const Array& as_array() const { return checked(Kind::Array).array_; }
    Array& as_array() { return const_cast<Array&>(std::as_const(*this).as_array()); }
    const Object& as_object() const { return checked(Kind::Object).object_; }
    Object& as_object() { return const_cast<Object&>(std::as_const(*this).as_object()); }

    // Deep structural equality (used by tests and round-trip checks).
    friend bool operator==(const Value& a, const Value& b);

private:
    // Above every form a string keeps in its last byte.
    static constexpr unsigned char kKindTagBase = 0xF0;
    static constexpr size_t kLastByte = 15;

    // The byte is read and written as bytes of the value, whichever member holds the content.
    unsigned char last_byte() const noexcept {
        unsigned char tag;
        std::memcpy(&tag, reinterpret_cast<const unsigned char*>(this) + kLastByte, 1);
        return tag;
    }
    // After the content is in place: strings mark themselves, the other kinds are marked here.
    void set_kind_tag(Kind kind) noexcept {
        const auto tag = static_cast<unsigned char>(kKindTagBase + static_cast<unsigned char>(kind));
        std::memcpy(reinterpret_cast<unsigned char*>(this) + kLastByte, &tag, 1);
    }

    const Value& checked([[maybe_unused]] Kind kind) const {
        assert(this->kind() == kind);
        return *this;
    }
    // Copies or moves the other's content in; this value holds nothing before.
    template <class Source>
    void construct_from(Source&& other);
    // Moves the other's content in, leaving it null; this value holds nothing before.
    void take(Value& other) noexcept;
    // Ends the content's life and leaves null.
    void destroy() noexcept;

    union {
        bool bool_;
        Number number_;
        CompactString string_;
        Array array_;
        Object object_;
    };
};

// Inline, for values move all the time while trees are built and sorted.
template <class Source>
void Value::construct_from(Source&& other) {
    // `std::forward<Source>(other).member` is an rvalue when `other` is, so members are moved
    // from a value being moved and copied from one being copied.
    const Kind kind = other.kind();
    switch (kind) {
        case Kind::Null:
            break;
        case Kind::Bool:
            bool_ = other.bool_;
            break;
        case Kind::Number:
            new (&number_) Number(other.number_);
            break;
        case Kind::String:
            new (&string_) CompactString(std::forward<Source>(other).string_);
            return;
        case Kind::Array:
            new (&array_) Array(std::forward<Source>(other).array_);
            break;
        case Kind::Object:
            new (&object_) Object(std::forward<Source>(other).object_);
            break;
    }
    set_kind_tag(kind);
}

inline void Value::take(Value& other) noexcept {
    construct_from(std::move(other));
    // The moved-from content holds nothing, so it is left without running its destructor.
    other.set_kind_tag(Kind::Null);
}

// Defined once Value is complete: clang with libstdc++ refuses them inside Object's body.
inline size_t Object::size() const { return members_.size(); }
inline bool Object::empty() const { return members_.empty(); }
inline const Object::Member* Object::begin() const { return members_.begin(); }
inline const Object::Member* Object::end() const { return members_.end(); }
inline Object::Member* Object::begin() { return members_.begin(); }
inline Object::Member* Object::end() { return members_.end(); }

// A value is the size of a string or a container handle, its kind inside it: an array element
// takes 16 bytes and an object member 32.
static_assert(sizeof(Number) == 16);
static_assert(sizeof(Value) == 16);
static_assert(sizeof(Object::Member) == 32);

// "null", "a boolean", "a number", "a string", "an array", "an object".
std::string_view kind_phrase(Value::Kind kind);
inline std::string_view kind_phrase(const Value& v) { return kind_phrase(v.kind()); }

}  // namespace velk
