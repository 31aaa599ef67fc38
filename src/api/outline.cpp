/*
 * Summarises the shape of a document as JSON: one entry for each distinct path, with how often it
 * occurs and which kinds of value it holds. `outline_text` finds the format, reads the documents
 * and adds them to a single OutlineTree, so several YAML documents or NDJSON lines merge into one
 * outline. `add` folds a value into the tree recursively, and `json` then walks the tree, parents
 * before children, to write the entries.
 */
#include "api/outline.h"

#include <array>

#include "formats/ndjson/ndjson.h"
#include "input/detect_format.h"
#include "input/read_document.h"
#include "path/path_text.h"
#include "text/json_escape.h"

namespace velk::api {

namespace {

// In the order of Value::Kind, the order they are listed in.
constexpr std::array<std::string_view, 6> kKindNames{"null",   "boolean", "number",
                                                     "string", "array",   "object"};

// One bit per kind, by its place in the list above: number is 1 << 2 = 4 and string 1 << 3 = 8, so
// a path seen with both holds 12.
uint8_t kind_bit(Value::Kind kind) { return static_cast<uint8_t>(1u << static_cast<unsigned>(kind)); }

bool has_children(const Value& value) {
    if (value.is_array()) return !value.as_array().empty();
    if (value.is_object()) return !value.as_object().empty();
    return false;
}

}  // namespace

void OutlineTree::add(Node& node, const Value& value, size_t depth) {
    ++node.count;
    node.kinds |= kind_bit(value.kind());
    if (!has_children(value)) return;
    // Tested after the check for children, so `deeper` marks only nodes where something was really
    // cut off, not scalars or empty containers.
    if (max_depth_ != 0 && depth == max_depth_) {
        node.deeper = true;
        return;
    }
    if (value.is_array()) {
        // All elements share one node: [1,"a"] gives it a count of 2 and both kinds.
        if (!node.elements) node.elements = std::make_unique<Node>();
        for (const Value& element : value.as_array()) add(*node.elements, element, depth + 1);
        return;
    }
    // Members come in key order, the order of the map: when documents share their shape, the
    // node after the last one found is the next one wanted, and no search is made.
    auto next = node.members.begin();
    for (const auto& [key, member] : value.as_object()) {
        const std::string_view name = key.view();
        if (next == node.members.end() || next->first != name) {
            // With a and c stored and b, c arriving, `next` stands at a, the search for b lands on
            // c, and b is inserted before it; the step after that reaches c, which matches without
            // a search.
            next = node.members.lower_bound(name);
            if (next == node.members.end() || next->first != name) {
                next = node.members.emplace_hint(next, std::string(name), Node());
            }
        }
        add(next->second, member, depth + 1);
        ++next;
    }
}

// `first` is shared by the whole recursion, so commas come out right across levels.
void OutlineTree::append_entries(std::string& out, const Node& node, std::string& path, bool& first) {
    if (!first) out += ',';
    first = false;
    out += "{\"count\":";
    out += std::to_string(node.count);
    out += ",\"kinds\":[";
    bool first_kind = true;
    for (size_t kind = 0; kind < kKindNames.size(); ++kind) {
        if ((node.kinds & (1u << kind)) == 0) continue;
        if (!first_kind) out += ',';
        first_kind = false;
        out += '"';
        out += kKindNames[kind];
        out += '"';
    }
    out += "],\"path\":";
    append_json_string(out, path.empty() ? std::string_view(".") : std::string_view(path));
    if (node.deeper) out += ",\"truncated\":true";
    out += '}';

    // The path grows and shrinks in place: its text is never built again from the root.
    const size_t length = path.size();
    if (node.elements) {
        append_each_step(path);
        append_entries(out, *node.elements, path, first);
        // Cuts off the step just added, so that the next sibling starts from this node's own path.
        path.resize(length);
    }
    for (const auto& [name, member] : node.members) {
        append_key_step(path, name);
        append_entries(out, member, path, first);
        path.resize(length);
    }
}

std::string OutlineTree::json() const {
    std::string out = "{\"paths\":[";
    std::string path;
    bool first = true;
    append_entries(out, root_, path, first);
    out += "]}";
    return out;
}

Result<std::string> outline_text(std::string_view input, std::optional<velk::InputFormat> format,
                                 size_t max_depth) {
    OutlineTree tree(max_depth);
    if (!format) {
        Detection detection = detect_and_read_json(input);
        format = detection.format;
        // Detection has already parsed the JSON, so its tree is used and the input is not read
        // twice.
        if (detection.json) {
            tree.add(*detection.json);
            return tree.json();
        }
    }
    if (*format == velk::InputFormat::ndjson) {
        // Each line's tree goes before the next is read.
        NdjsonScratch scratch;
        NdjsonLines lines(input);
        while (std::optional<NdjsonLine> line = lines.next()) {
            Result<Value, FormatError> document = read_ndjson_line(*line, scratch);
            if (!document) {
                FormatError& error = document.error();
                // One bad line fails the whole call; the lines already counted are not returned.
                return AppError::parse(format_name(velk::InputFormat::ndjson), error.message, error.position);
            }
            tree.add(document.value());
        }
        return tree.json();
    }
    Result<std::vector<Value>> documents = read_document(input, *format);
    if (!documents) return std::move(documents).error();
    for (const Value& document : documents.value()) tree.add(document);
    return tree.json();
}

}  // namespace velk::api
