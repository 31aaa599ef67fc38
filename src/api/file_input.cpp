/*
 * Runs a projection on a named file: it settles the format first, then sends NDJSON through a
 * reader that works in pieces and other formats through one whole text, returning a read failure
 * before the projection starts.
 */
#include "api/file_input.h"

#include "run/run_ndjson.h"

namespace velk::api {

std::optional<velk::InputFormat> file_format(std::string_view path,
                                             std::optional<velk::InputFormat> requested) {
    if (requested) return requested;
    return format_from_extension(path);
}

Result<InputText> read_file(std::string_view path, std::optional<velk::InputFormat> format) {
    // An unknown format compares unequal to JSON, so it passes false.
    return read_input(std::string(path), format == velk::InputFormat::json);
}

Result<std::string> project_file_text(std::string_view path, ProjectionRequest request) {
    request.input_format = file_format(path, request.input_format);
    if (request.input_format == velk::InputFormat::ndjson) {
        Result<LinePieces> pieces = LinePieces::open(std::string(path));
        if (!pieces) return std::move(pieces).error();
        return run_ndjson_pieces(request, pieces.value());
    }
    Result<InputText> text = read_file(path, request.input_format);
    if (!text) return std::move(text).error();
    // Only a view: `text` must stay alive until the projection returns.
    request.input = text.value().view();
    return run_projection(request);
}

}  // namespace velk::api
