#pragma once
// Runs on a named file, read as the command line reads one: the format from the request, else
// from the file name, else from the content; `io` failures first, before anything else fails.

#include <optional>
#include <string>
#include <string_view>

#include "error/result.h"
#include "formats/format.h"
#include "input/read_input.h"
#include "run/run_projection.h"

namespace velk::api {

// The format a request names, else the one the file name gives; absent: detect from the content.
std::optional<velk::InputFormat> file_format(std::string_view path,
                                             std::optional<velk::InputFormat> requested);

// The whole file, for reading as `format` (absent: not known yet).
Result<InputText> read_file(std::string_view path, std::optional<velk::InputFormat> format);

// The projection of the file; `request.input_format` is replaced by `file_format`'s answer and
// `request.input` by the file's text. NDJSON is read in pieces, so memory stays flat in the number
// of lines.
Result<std::string> project_file_text(std::string_view path, ProjectionRequest request);

}  // namespace velk::api
