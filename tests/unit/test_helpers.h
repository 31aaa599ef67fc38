#pragma once
// Small builders that keep test tables readable.

#include <gtest/gtest.h>

#include <initializer_list>
#include <ostream>
#include <string>
#include <utility>

#include "document/value.h"
#include "path/dotpath.h"
#include "select/selection.h"

namespace velk {

// Failure messages show keys as text.
inline void PrintTo(const CompactString& text, std::ostream* out) { *out << '"' << text.view() << '"'; }

}  // namespace velk

namespace velk::test {

inline Value null() { return Value(); }
inline Value b(bool v) { return Value::boolean(v); }
inline Value u(uint64_t v) { return Value::number(Number::from_unsigned(v)); }
inline Value i(int64_t v) { return Value::number(Number::from_signed(v)); }
inline Value f(double v) { return Value::number(*Number::from_float(v)); }
inline Value s(std::string v) { return Value::string(std::move(v)); }
inline Value arr(std::initializer_list<Value> items) { return Value::array(Array(items)); }
inline Value obj(std::initializer_list<std::pair<std::string, Value>> members) {
    Object o;
    for (const auto& [k, v] : members) o.insert(k, v);
    return Value::object(std::move(o));
}

// Parses a paths argument that the test expects to be valid.
inline std::vector<Dotpath> paths_of(const char* text) {
    Result<std::vector<Dotpath>> paths = parse_paths(text);
    EXPECT_TRUE(paths.ok()) << text;
    return paths.ok() ? paths.value() : std::vector<Dotpath>{};
}

// What the paths of a valid paths argument select together.
inline Selection selection_of(const char* text) { return build_selection(paths_of(text)); }

}  // namespace velk::test
