#pragma once
// The outline of a document: each distinct dotpath, the kinds of its values and their number.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "document/value.h"
#include "error/result.h"
#include "formats/format.h"

namespace velk::api {

// The paths of any number of documents merged into one tree: every value adds to the node of its
// path, so the work is one visit per value whatever the number of paths.
class OutlineTree {
public:
    // `max_depth` is the number of steps below the root kept; 0 keeps every level.
    explicit OutlineTree(size_t max_depth) : max_depth_(max_depth) {}

    void add(const Value& document) { add(root_, document, 0); }

    // {"paths":[{"count":N,"kinds":[...],"path":"...","truncated":true}, ...]}, depth first: a
    // path's array elements, then its members in key order. "truncated" is there only for a path
    // at the depth limit whose values hold more levels.
    std::string json() const;

private:
    struct Node {
        uint8_t kinds = 0;  // one bit per Value::Kind
        uint64_t count = 0;
        bool deeper = false;  // at the depth limit, some value had elements or members
        std::unique_ptr<Node> elements;
        std::map<std::string, Node, std::less<>> members;
    };

    void add(Node& node, const Value& value, size_t depth);
    static void append_entries(std::string& out, const Node& node, std::string& path, bool& first);

    size_t max_depth_;
    Node root_;
};

// The outline of a text in `format` (absent: detected from the content, as a projection does);
// every line of NDJSON is one document. Failures are the reader's.
Result<std::string> outline_text(std::string_view input, std::optional<velk::InputFormat> format,
                                 size_t max_depth);

}  // namespace velk::api
