#pragma once
// JSON: the strict RFC 8259 reader working straight from the input bytes, and the writer.

#include <optional>
#include <string>
#include <string_view>

#include "document/value.h"
#include "error/result.h"
#include "formats/format.h"
#include "select/selection.h"
#include "text/piece_sink.h"
#include "text/position.h"
#include "text/text_feed.h"

namespace velk {

class ArraySplitter;

// Reads one JSON text. With a selection, only the places it wants are built (see Route).
Result<Value, FormatError> read_json(std::string_view text, const Selection* selection = nullptr);

// Reads one JSON text while its bytes are still arriving: `arrived` is what is there so far and
// `rest` brings the others. The value when the whole text reads as JSON; absent when the read
// failed, whose exact failure a read of the whole text gives.
std::optional<Value> read_arriving_json(std::string_view arrived, TextFeed& rest, const Selection* selection);

// Reads one JSON text that `feed` brings from `start` on, nothing of it there yet. Nothing read
// keeps pointing into the text past a wait, so the feed may reuse the bytes that were used. The
// failure tells its place as a count of bytes of the whole text (see `FailureRecord`). With a
// `splitter`, large arrays whose elements are all read alike are offered to it.
Result<Value, FailureRecord> read_fed_json(const char* start, TextFeed& feed, const Selection* selection,
                                           ArraySplitter* splitter = nullptr);

// Whether the text is one valid JSON text, without building anything.
bool is_json(std::string_view text);

enum class JsonStyle { compact, pretty };

// JSON text of a value, compact or pretty (two-space indent).
void append_json(std::string& out, const Value& value, JsonStyle style);
// How a whole output document, which may be large, is written; the text is the same byte for
// byte whatever they say.
struct DocumentWriting {
    // Compact text of a long array is written partly on a second thread, where one starts.
    bool threads = false;
    // Above 0: the value's tree is left to the exit and not read after, and that many more
    // threads may find where its blocks lie, so that the pages of its tree region that hold what
    // is written go back to the system as the writing goes.
    size_t tree_finders = 0;
    // With room for at least RawOutput::kLeastPieceCapacity set aside in the output, the text goes
    // here as it is written and the output ends holding only its last part; no allocation the
    // writing makes after the first piece can fail. A scalar is never written in pieces.
    PieceSink* pieces = nullptr;
    // About how long the text will be, where it goes in pieces: the room set aside otherwise.
    size_t expected_size = 0;
};
void append_json_document(std::string& out, const Value& value, JsonStyle style,
                          const DocumentWriting& writing = {});
std::string write_json(const Value& value, JsonStyle style);

}  // namespace velk
