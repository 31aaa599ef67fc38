#include "project/flat_raw.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>

#include "document/number_text.h"

namespace velk {

namespace {

// The name of the last Key segment, searching from the end; null when the path has none.
const std::string* flat_name(const Dotpath& path) {
    // Indexes and `[]` after the last key are passed over, so both `.users[0]` and `.users[]` are
    // named "users".
    for (auto it = path.segments.rbegin(); it != path.segments.rend(); ++it) {
        if (it->type == PathSegment::Type::Key) return &it->key;
    }
    return nullptr;
}

bool has_each(const Dotpath& path) {
    return std::any_of(path.segments.begin(), path.segments.end(),
                       [](const PathSegment& s) { return s.type == PathSegment::Type::Each; });
}

}  // namespace

Result<Value> flatten_document(const Value& document, const std::vector<Dotpath>& paths, bool allow_missing) {
    // Members are gathered in path order and sorted once at the end: inserting each into the
    // sorted object would move every member after it, quadratic for paths in descending order.
    std::vector<Object::Member> members;
    members.reserve(paths.size());
    std::unordered_set<std::string_view> names;
    names.reserve(paths.size());
    for (const Dotpath& path : paths) {
        Result<std::vector<Value>> values = select_values(document, path, allow_missing);
        if (!values) return std::move(values).error();
        const std::string* name = flat_name(path);
        if (name == nullptr) {
            return AppError::path_syntax(path.text, "--flat needs a named field, but this path has no key");
        }
        Value value;
        if (has_each(path)) {
            value = Value::array(std::move(values).value());
        } else if (values.value().empty()) {
            continue;
        } else {
            value = std::move(values.value().front());
        }
        if (!names.insert(*name).second) return AppError::name_collision(*name);
        members.emplace_back(*name, std::move(value));
    }
    return Value::object(Object::from_members(std::move(members)));
}

Status<> append_raw_line(std::string& out, std::string_view path, const Value& value) {
    switch (value.kind()) {
        case Value::Kind::Null:
            out += "null";
            break;
        case Value::Kind::Bool:
            out += value.as_bool() ? "true" : "false";
            break;
        case Value::Kind::Number:
            append_number_text(out, value.as_number());
            break;
        case Value::Kind::String:
            // Strings go out without quotes or escapes, so a line feed inside one also breaks the
            // output line.
            out += value.as_string();
            break;
        case Value::Kind::Array:
        case Value::Kind::Object:
            // Nothing has been appended at this point, so out is unchanged on failure.
            return AppError::raw_non_scalar(std::string(path), std::string(kind_phrase(value)));
    }
    return Ok{};
}

}  // namespace velk
