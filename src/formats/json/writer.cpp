#include "document/number_text.h"
#include "formats/json/json.h"
#include "text/json_escape.h"
#include "text/raw_output.h"

namespace velk {

namespace {

// Every token reserves its room before it is written; see RawOutput.

// Into room made ahead (RawOutput) inside a document; straight into the string for a lone scalar
// (an NDJSON line, say), which is short: appending it costs less than making room ahead.
template <class Out>
void put_scalar(Out& out, const Value& v) {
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
        case Value::Kind::Array:
        case Value::Kind::Object:
            return;
    }
}

void put_compact(RawOutput& out, const Value& v) {
    switch (v.kind()) {
        case Value::Kind::Array: {
            out.reserve(1);
            out.put('[');
            bool first = true;
            for (const Value& e : v.as_array()) {
                if (!first) {
                    out.reserve(1);
                    out.put(',');
                }
                first = false;
                put_compact(out, e);
            }
            out.reserve(1);
            out.put(']');
            return;
        }
        case Value::Kind::Object: {
            out.reserve(1);
            out.put('{');
            bool first = true;
            for (const auto& [key, member] : v.as_object()) {
                if (!first) {
                    out.reserve(1);
                    out.put(',');
                }
                first = false;
                append_json_string(out, key);
                out.reserve(1);
                out.put(':');
                put_compact(out, member);
            }
            out.reserve(1);
            out.put('}');
            return;
        }
        default:
            put_scalar(out, v);
            return;
    }
}

// A line break, or a comma and a line break, then the indentation of `depth`.
void put_line_start(RawOutput& out, bool comma, int depth) {
    const size_t indent = static_cast<size_t>(depth) * 2;
    out.reserve(2 + indent);
    if (comma) out.put(',');
    out.put('\n');
    out.put_repeated(indent, ' ');
}

void put_pretty(RawOutput& out, const Value& v, int depth) {
    switch (v.kind()) {
        case Value::Kind::Array: {
            const Array& a = v.as_array();
            out.reserve(1);
            out.put('[');
            bool first = true;
            for (const Value& e : a) {
                put_line_start(out, !first, depth + 1);
                first = false;
                put_pretty(out, e, depth + 1);
            }
            if (!a.empty()) put_line_start(out, false, depth);
            out.reserve(1);
            out.put(']');
            return;
        }
        case Value::Kind::Object: {
            const Object& o = v.as_object();
            out.reserve(1);
            out.put('{');
            bool first = true;
            for (const auto& [key, member] : o) {
                put_line_start(out, !first, depth + 1);
                first = false;
                append_json_string(out, key);
                out.reserve(2);
                out.put_literal(": ");
                put_pretty(out, member, depth + 1);
            }
            if (!o.empty()) put_line_start(out, false, depth);
            out.reserve(1);
            out.put('}');
            return;
        }
        default:
            put_scalar(out, v);
            return;
    }
}

}  // namespace

void append_json(std::string& out, const Value& value, JsonStyle style) {
    if (!value.is_array() && !value.is_object()) {
        put_scalar(out, value);
        return;
    }
    RawOutput raw(out);
    if (style == JsonStyle::pretty) {
        put_pretty(raw, value, 0);
    } else {
        put_compact(raw, value);
    }
}

std::string write_json(const Value& value, JsonStyle style) {
    std::string out;
    append_json(out, value, style);
    return out;
}

}  // namespace velk
