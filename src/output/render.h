#pragma once
// Output rendering: what `auto` means, the document formats (one text for all results) and the
// streaming formats (one line per selected value), and how writer failures become `serialize`.

#include <string>
#include <string_view>
#include <vector>

#include "document/value.h"
#include "error/result.h"
#include "formats/format.h"
#include "formats/json/json.h"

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
// `writing` says how a JSON text is written (see DocumentWriting).
Status<> append_combined(std::string& out, const Value& combined, OutputFormat format, bool pretty,
                         const DocumentWriting& writing = {});

// Appends one line (without terminator) for a selected value in ndjson or raw.
Status<> append_line(std::string& out, std::string_view path, const Value& value, OutputFormat format);

}  // namespace velk
