#pragma once
// Content sniffing: JSON, then NDJSON, then TOML, else YAML.

#include <string_view>
#include <vector>

#include "document/value.h"
#include "error/result.h"
#include "input/build_filter.h"
#include "input/formats.h"

namespace velk {

InputFormat detect_format(std::string_view text);

// The detected format and the document list read in it, as `detect_format` followed by
// `read_document` would give, but a JSON or NDJSON sniff that succeeds keeps what it built
// instead of reading the text a second time.
struct DetectedDocuments {
    InputFormat format;
    Result<std::vector<Value>> documents;
};
DetectedDocuments detect_and_read(std::string_view text, const BuildFilter* filter = nullptr);

}  // namespace velk
