/*
 * Gives each input format the fixed lower-case name that parse errors carry.
 */
#include "input/formats.h"

namespace velk {

std::string_view format_name(InputFormat format) {
    switch (format) {
        case InputFormat::json: return "json";
        case InputFormat::yaml: return "yaml";
        case InputFormat::toml: return "toml";
        case InputFormat::ndjson: return "ndjson";
    }
    // Reached only by a value outside the enumerators.
    return "json";
}

}  // namespace velk
