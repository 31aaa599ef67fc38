#pragma once
// Output rendering: what `auto` means, the document formats (one text for all results) and the
// streaming formats (one line per selected value), and how writer failures become `serialize`.

#include <string>
#include <string_view>
#include <vector>

#include "document/value.h"
#include "error/result.h"
#include "formats/format.h"
#include "text/piece_sink.h"

namespace velk {

// `auto` becomes ndjson for ndjson input and json otherwise; concrete formats stay.
OutputFormat resolve_output_format(OutputFormat requested, InputFormat input);

// ndjson and raw render one line per selected value; json, yaml and toml one document.
bool is_streaming_format(OutputFormat format);

// Appends the text of the results in a document format: one result as itself, any other number
// as an array of them. TOML text loses its trailing white space; YAML text only its closing line feed.
Status<> append_document(std::string& out, std::vector<Value> results, OutputFormat format, bool pretty);
// The same in two steps, for a caller that keeps the combined value: one result as itself, any
// other number as an array of them; then its text.
Value combine_results(std::vector<Value> results);
// `threads` says whether a large JSON text is written on two threads (as the run's plan says);
// `tree_finders`, how many more threads may find where the combined value's tree lies, left to the
// exit and not read after, so that its pages go back as it is written (0: not given back);
// `pieces`, where JSON text may go as it is written (see append_json_document).
Status<> append_combined(std::string& out, const Value& combined, OutputFormat format, bool pretty,
                         bool threads = false, size_t tree_finders = 0, PieceSink* pieces = nullptr);

// Appends one line (without terminator) for a selected value in ndjson or raw.
Status<> append_line(std::string& out, std::string_view path, const Value& value, OutputFormat format);

}  // namespace velk
