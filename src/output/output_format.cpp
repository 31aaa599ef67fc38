/*
 * Maps each output format to its lower-case name.
 */
#include "output/output_format.h"

namespace velk {

std::string_view output_format_name(OutputFormat format) {
    switch (format) {
        case OutputFormat::auto_: return "auto";
        case OutputFormat::json: return "json";
        case OutputFormat::yaml: return "yaml";
        case OutputFormat::toml: return "toml";
        case OutputFormat::ndjson: return "ndjson";
        case OutputFormat::raw: return "raw";
    }
    // Reached only by a value outside the enumerators, as the switch covers all of them.
    return "auto";
}

}  // namespace velk
