#pragma once
// What every module says about formats: the input and output formats by name, and the one failure
// type of every reader and writer. A leaf: it includes nothing of velk but the position's fields.

#include <optional>
#include <string>
#include <string_view>

#include "error/input_position.h"

namespace velk {

enum class InputFormat { json, yaml, toml, ndjson };

// "json", "yaml", "toml", "ndjson".
constexpr std::string_view format_name(InputFormat format) {
    switch (format) {
        case InputFormat::json:
            return "json";
        case InputFormat::yaml:
            return "yaml";
        case InputFormat::toml:
            return "toml";
        case InputFormat::ndjson:
            return "ndjson";
    }
    return "json";
}

enum class OutputFormat { auto_, json, yaml, toml, ndjson, raw };

// "auto", "json", "yaml", "toml", "ndjson", "raw".
constexpr std::string_view output_format_name(OutputFormat format) {
    switch (format) {
        case OutputFormat::auto_:
            return "auto";
        case OutputFormat::json:
            return "json";
        case OutputFormat::yaml:
            return "yaml";
        case OutputFormat::toml:
            return "toml";
        case OutputFormat::ndjson:
            return "ndjson";
        case OutputFormat::raw:
            return "raw";
    }
    return "auto";
}

// A reader's or writer's failure: one complete message, its position included, and that
// position as fields where the reader knows it.
struct FormatError {
    std::string message;
    std::optional<InputPosition> position = std::nullopt;
};

}  // namespace velk
