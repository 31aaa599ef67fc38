#pragma once
// Newline-delimited JSON: one JSON text per non-blank line.

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "document/value.h"
#include "error/result.h"
#include "formats/format.h"
#include "select/pluck.h"
#include "select/selection.h"
#include "select/tree_builder.h"

namespace velk {

struct NdjsonLine {
    uint64_t number;        // 1-based, blank lines counted
    std::string_view text;  // without its line feed and the one carriage return before it
    uint64_t offset = 0;    // of the line's first byte in the whole input
    // Null, or the end of the text the line was found in: the bytes after the line up to there may
    // be read (never judged) while the line is.
    const char* readable_end = nullptr;
};

// Walks the non-blank lines of a text in order.
class NdjsonLines {
public:
    // `lines_before` and `bytes_before` are the lines and bytes in front of `text` when it is a
    // later part of an input.
    explicit NdjsonLines(std::string_view text, uint64_t lines_before = 0, uint64_t bytes_before = 0)
        : text_(text), number_(lines_before), bytes_before_(bytes_before) {}
    std::optional<NdjsonLine> next();
    // The number of the last line passed, blank or not.
    uint64_t number() const { return number_; }

private:
    std::string_view text_;
    size_t pos_ = 0;
    uint64_t number_;
    uint64_t bytes_before_;
};

// The buffers the line functions reuse from one line to the next, so that a line's containers cost
// no fresh allocations. One per reading thread, owned by the caller.
using NdjsonScratch = TreeBuilder;

// Reads one line; a failure's message is "line N: {json message}".
Result<Value, FormatError> read_ndjson_line(const NdjsonLine& line, NdjsonScratch& scratch,
                                            const Selection* selection = nullptr);

// Reads one line along `selection`, a selection of one chain of keys, into `pluck` instead of
// building the objects around the value at the chain's end. Only a line that reads and meets
// each key once (`pluck.found_once()`) is done with; any other is for `read_ndjson_line`, which
// says how it fails.
bool pluck_ndjson_line(const NdjsonLine& line, NdjsonScratch& scratch, const Selection& selection,
                       Pluck& pluck);

// Checks one line without building anything; the failure reads as for `read_ndjson_line`.
Status<FormatError> validate_ndjson_line(const NdjsonLine& line, NdjsonScratch& scratch);

// Whether a line is empty after trimming Unicode white space.
bool is_blank_line(std::string_view line);

}  // namespace velk
