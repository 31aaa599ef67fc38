#pragma once
// A large array read on several threads at once: the reader that meets one hands its elements to
// a splitter, which reads as many of them as pays and tells where the reader goes on.

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "document/value.h"
#include "select/route.h"
#include "text/text_feed.h"

namespace velk {

class ArraySplitter {
public:
    // Where the reader goes on: the byte `offset` of the whole text, a separator (',' or ']')
    // after an element, which stands first in `text`.
    struct Resume {
        size_t offset;
        TextFeed::Next text;
    };

    // Called at the first byte of the first element of an array whose elements are all read
    // along `route`: `offset` counts the bytes of the text before it, `depth` the arrays and
    // objects open, this one among them. The elements it reads are appended to `items` in
    // order, each as the reader would have read it. Absent when it read none; the reader then
    // reads on from where it is, as it would have anyway.
    virtual std::optional<Resume> read_elements(size_t offset, int depth, const Route& route,
                                                std::vector<Value>& items) = 0;

protected:
    ~ArraySplitter() = default;
};

namespace json {

// How a run of elements read by `read_elements` ended.
struct ElementRun {
    // Stopped on a separator: a ',' at or past the stop, or the array's ']'. Otherwise the
    // text ended or failed first.
    bool stopped = false;
    // The separator after the last element appended, or null when none was.
    const char* last_separator = nullptr;
    // Whether the failure, if any, is that the text ended.
    bool ran_out = false;
};

// Reads elements of an array within `text` as the reader of a whole text would at nesting
// `depth`: from the first byte of one, or, with `after_separator`, from the ',' that `text`
// starts with. Each element goes along `route` into `items`; the run stops on the first
// separator at or past `stop` (null: none does).
ElementRun read_elements(std::string_view text, bool after_separator, const char* stop, int depth,
                         const Route& route, std::vector<Value>& items);

}  // namespace json

}  // namespace velk
