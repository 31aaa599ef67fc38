#pragma once
// The JSON grammar over one buffer, in three modes that share every check: build all values,
// build only the places a filter names (kind-preserving stubs elsewhere), or only validate.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "document/value.h"
#include "input/build_filter.h"
#include "input/read_error.h"

namespace velk::json {

class Parser {
public:
    explicit Parser(std::string_view text);

    // One JSON text with optional surrounding white space. A null filter builds everything.
    bool read_text(Value& out, const BuildFilter* filter);
    bool validate_text();

    // After a failed read: the description with its " at line L column C" suffix.
    ReadError failure() const;

private:
    // Failures. The index counts the bytes up to and including the one the failure was found at;
    // the end of the text counts as the position just after its last byte.
    bool fail_at(const char* byte, const char* description);
    bool fail_at_end(const char* description);

    void skip_white_space();

    bool build_value(Value& out);
    bool build_selected(Value& out, const BuildFilter* filter);
    bool build_routed(Value& out, const BuildFilter& filter);
    bool skip_value(Value::Kind& kind);

    bool build_array(Value& out);
    bool build_object(Value& out);
    bool build_routed_array(Value& out, const BuildFilter& filter);
    bool build_routed_object(Value& out, const BuildFilter& filter);
    bool skip_array();
    bool skip_object();

    template <class Element>
    bool array_elements(Element&& element);
    template <class Member>
    bool object_members(Member&& member);

    bool enter_container();
    void leave_container() { --depth_; }

    // Strings start at the opening quote; `out` receives the decoded text when decoding.
    template <bool Decode>
    bool string(std::string* out);
    template <bool Decode>
    bool escape(std::string* out);
    template <bool Decode>
    bool unicode_escape(std::string* out);
    bool hex_quad(unsigned& code_unit);

    // Numbers start at the minus sign or first digit; `out` is null when only validating.
    bool number(Number* out);
    bool literal(const char* word, size_t length);

    std::vector<Value>& item_scratch() { return item_scratch_[depth_]; }
    std::vector<Object::Member>& member_scratch() { return member_scratch_[depth_]; }

    const char* const begin_;
    const char* const end_;
    const char* p_;
    int depth_ = 0;
    size_t failure_index_ = 0;
    const char* failure_description_ = "";
    // Per nesting level, reused by every container at that level, so that each finished array
    // or object needs exactly one allocation of its final size.
    std::vector<std::vector<Value>> item_scratch_;
    std::vector<std::vector<Object::Member>> member_scratch_;
};

}  // namespace velk::json
