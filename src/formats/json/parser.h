#pragma once
// The JSON grammar over one buffer, in three modes that share every check: build all values,
// build only the places a filter names (kind-preserving stubs elsewhere), or only validate.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "document/value.h"
#include "formats/build_filter.h"
#include "formats/format.h"

namespace velk::json {

// Buffers a parser reuses for every container it builds, kept across texts when many are read
// one after another (NDJSON lines), so that each finished array or object costs exactly one
// allocation of its final size. One buffer per nesting level and kind of container.
struct Scratch {
    std::vector<std::vector<Value>> items;
    std::vector<std::vector<Object::Member>> members;
    std::vector<uint32_t> order;  // sorting members by key
};

class Parser {
public:
    Parser(std::string_view text, Scratch& scratch);

    // One JSON text with optional surrounding white space. A null filter builds everything.
    bool read_text(Value& out, const BuildFilter* filter);
    bool validate_text();

    // After a failed read: the description with its " at line L column C" suffix.
    FormatError failure() const;

private:
    // Failures. The index counts the bytes up to and including the one the failure was found at;
    // the end of the text counts as the position just after its last byte.
    bool fail_at(const char* byte, const char* description);
    bool fail_at_end(const char* description);

    void skip_white_space();
    void skip_space_run();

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
    bool member_colon();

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

    // The finished object of the members collected at the current level.
    Object take_object();
    std::vector<Value>& item_scratch();
    std::vector<Object::Member>& member_scratch();

    const char* const begin_;
    const char* const end_;
    const char* p_;
    int depth_ = 0;
    size_t failure_index_ = 0;
    const char* failure_description_ = "";
    Scratch& scratch_;
};

}  // namespace velk::json
