#pragma once
/// @file
/// velk as a library: pull the fields named by dotpaths out of a JSON, YAML, TOML or NDJSON text
/// and get back the smallest slice that holds them, in the format asked for. The same run as the
/// `velk` command, without the process around it: no stream is read or written, nothing exits,
/// and no exception leaves these functions.
///
///     velk::api::Outcome out = velk::api::project(R"({"a":{"b":1,"c":2}})", ".a.b");
///     if (out.ok()) std::puts(out.output.c_str());   // {"a":{"b":1}}
///     else std::fprintf(stderr, "%s: %s\n", out.error.kind.c_str(), out.error.message.c_str());

#include <string>
#include <string_view>

namespace velk::api {

/// The format of the input text.
enum class InputFormat {
    detect,  ///< Recognise the format from the content, as the command line does without --from.
    json,
    yaml,
    toml,
    ndjson,  ///< One JSON value per line.
};

/// The format of the output text.
enum class OutputFormat {
    automatic,  ///< JSON, or NDJSON when the input is NDJSON (the command line's "auto").
    json,
    yaml,
    toml,
    ndjson,  ///< One selected value per line.
    raw,     ///< One scalar per line, strings without quotes.
};

/// How to run a projection; the defaults are those of the command line.
struct Options {
    InputFormat from = InputFormat::detect;         ///< --from
    OutputFormat output = OutputFormat::automatic;  ///< --output
    bool flat = false;           ///< --flat: key each selected leaf by its last member name.
    bool allow_missing = false;  ///< --allow-missing: skip absent paths instead of failing.
    bool pretty = false;         ///< --pretty: indented JSON output.
};

/// Why a projection failed: the same facts the command line prints in its error envelope.
struct Error {
    std::string kind;     ///< Stable kind name: "usage", "io", "parse", "path_syntax", "path_not_found",
                          ///< "type_mismatch", "name_collision", "raw_non_scalar" or "serialize".
    std::string message;  ///< The human-readable message.
    std::string hint;     ///< A suggestion for some kinds; empty otherwise.
    int exit_status = 0;  ///< The command line's exit status for this kind (1, 2 or 3).
};

/// The result of one projection: the output text, or the error.
struct Outcome {
    std::string output;  ///< The text `velk` would print, without its final line feed.
    Error error;         ///< Filled when the projection failed; `error.exit_status` is then non-zero.

    /// True when the projection succeeded and `output` holds its text.
    bool ok() const noexcept { return error.exit_status == 0; }
};

/// Projects the comma-separated dotpaths `paths` (".key", "[\"quoted.key\"]", "[0]", "[]", "."
/// chained freely) out of `input`. Never throws; running out of memory is reported as an error
/// of kind "io" with exit status 2.
Outcome project(std::string_view input, std::string_view paths, const Options& options = {}) noexcept;

/// The library's version, the same as `velk --version` prints.
std::string_view version() noexcept;

}  // namespace velk::api
