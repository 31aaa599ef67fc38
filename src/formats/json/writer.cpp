#include "document/number_text.h"
#include "formats/json/json.h"
#include "text/json_escape.h"

namespace velk {

namespace {

void append_indent(std::string& out, int depth) { out.append(static_cast<size_t>(depth) * 2, ' '); }

void append_compact(std::string& out, const Value& v) {
    switch (v.kind()) {
        case Value::Kind::Null:
            out += "null";
            return;
        case Value::Kind::Bool:
            out += v.as_bool() ? "true" : "false";
            return;
        case Value::Kind::Number:
            append_number_text(out, v.as_number());
            return;
        case Value::Kind::String:
            append_json_string(out, v.as_string());
            return;
        case Value::Kind::Array: {
            out += '[';
            bool first = true;
            for (const Value& e : v.as_array()) {
                if (!first) out += ',';
                first = false;
                append_compact(out, e);
            }
            out += ']';
            return;
        }
        case Value::Kind::Object: {
            out += '{';
            bool first = true;
            for (const auto& [key, member] : v.as_object()) {
                if (!first) out += ',';
                first = false;
                append_json_string(out, key);
                out += ':';
                append_compact(out, member);
            }
            out += '}';
            return;
        }
    }
}

void append_pretty(std::string& out, const Value& v, int depth) {
    switch (v.kind()) {
        case Value::Kind::Array: {
            const Array& a = v.as_array();
            out += '[';
            bool first = true;
            for (const Value& e : a) {
                out += first ? "\n" : ",\n";
                first = false;
                append_indent(out, depth + 1);
                append_pretty(out, e, depth + 1);
            }
            if (!a.empty()) {
                out += '\n';
                append_indent(out, depth);
            }
            out += ']';
            return;
        }
        case Value::Kind::Object: {
            const Object& o = v.as_object();
            out += '{';
            bool first = true;
            for (const auto& [key, member] : o) {
                out += first ? "\n" : ",\n";
                first = false;
                append_indent(out, depth + 1);
                append_json_string(out, key);
                out += ": ";
                append_pretty(out, member, depth + 1);
            }
            if (!o.empty()) {
                out += '\n';
                append_indent(out, depth);
            }
            out += '}';
            return;
        }
        default:
            append_compact(out, v);
            return;
    }
}

}  // namespace

void append_json(std::string& out, const Value& value, JsonStyle style) {
    if (style == JsonStyle::pretty) {
        append_pretty(out, value, 0);
    } else {
        append_compact(out, value);
    }
}

std::string write_json(const Value& value, JsonStyle style) {
    std::string out;
    append_json(out, value, style);
    return out;
}

}  // namespace velk
