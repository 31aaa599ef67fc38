#pragma once
/// @file
/// velk as a library: pull the fields named by dotpaths out of a JSON, YAML, TOML or NDJSON text
/// and get back the smallest slice that holds them, in the format asked for; or see the shape of
/// a document as the list of its distinct dotpaths. The same run as the `velk` command, without
/// the process around it: no stream is read or written, nothing exits, and no exception leaves
/// these functions.
///
///     velk::api::Outcome out = velk::api::project(R"({"a":{"b":1,"c":2}})", ".a.b");
///     if (out.ok()) std::puts(out.output.c_str());   // {"a":{"b":1}}
///     else std::fprintf(stderr, "%s: %s\n", velk::api::kind_name(out.error.kind).data(),
///                       out.error.message.c_str());
///
/// Threads. Every function here may be called from any number of threads at once, on the same
/// or on different inputs: a call shares nothing that it changes with another call, and the
/// input is only read. A call may start helper threads of its own for a large input (NDJSON
/// lines are parsed on a thread for each CPU the process may use, a large JSON output is written
/// in two halves); they end before the call returns. `max_threads = N` caps them, the calling
/// thread included. `max_threads = 1` starts none: the whole call runs on the calling thread.
/// The output never depends on the number of threads.

#include <velk/version.h>

#include <cstddef>
#include <cstdint>
#include <optional>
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

/// Why a call failed; each kind has a stable name (see `kind_name`) and exit status.
enum class ErrorKind {
    usage,           ///< The request itself is not valid.
    io,              ///< The input could not be read (or memory ran out).
    parse,           ///< The input is not valid in its format.
    path_syntax,     ///< A dotpath does not parse.
    path_not_found,  ///< A dotpath names something the document does not have.
    type_mismatch,   ///< A step of a dotpath meets the wrong kind of value.
    name_collision,  ///< Two leaves take the same name in flat output.
    raw_non_scalar,  ///< Raw output was asked for a value that is not a scalar.
    serialize,       ///< The result cannot be written in the output format.
};

/// "usage", "io", "parse", ...: the kind as the command line's error envelope names it.
std::string_view kind_name(ErrorKind kind) noexcept;

/// Where in the input a parse failure was found, as its message states it.
struct Position {
    std::uint64_t line = 0;    ///< 1-based line of the input.
    std::uint64_t column = 0;  ///< 1-based column within that line, as the message counts it.
    std::uint64_t offset = 0;  ///< 0-based byte offset into the input of what line and column name.
};

/// Why a call failed: the facts the command line prints in its error envelope, and the position.
struct Error {
    ErrorKind kind = ErrorKind::usage;
    std::string message;  ///< The human-readable message, the same as the command line's.
    std::string hint;     ///< A suggestion for some kinds, naming this library's options; empty otherwise.
    int exit_status = 0;  ///< The command line's exit status for this kind (1, 2 or 3).
    std::optional<Position> position;  ///< For parse failures whose reader knows the place.
};

/// The result of one call: the output text, or the error.
struct Outcome {
    bool success = false;  ///< True when the call succeeded and `output` holds its text.
    std::string output;    ///< The text `velk` would print, without its final line feed.
    Error error;           ///< Filled when the call failed.

    bool ok() const noexcept { return success; }
};

/// How to run a projection; the defaults are those of the command line.
struct Options {
    InputFormat from = InputFormat::detect;         ///< --from
    OutputFormat output = OutputFormat::automatic;  ///< --output
    bool flat = false;           ///< --flat: key each selected leaf by its last member name.
    bool allow_missing = false;  ///< --allow-missing: skip absent paths instead of failing.
    bool pretty = false;         ///< --pretty: indented JSON output.
    /// The most threads the call may run on, the calling one included: 0 leaves it to the
    /// machine, 1 starts no thread.
    unsigned max_threads = 0;
};

/// Projects the comma-separated dotpaths `paths` (".key", "[\"quoted.key\"]", "[0]", "[]", "."
/// chained freely) out of `input`. Never throws; running out of memory is reported as an error
/// of kind `io` with exit status 2.
[[nodiscard]] Outcome project(std::string_view input, std::string_view paths,
                              const Options& options = {}) noexcept;

/// The same for the file at `file_path`, read as the command line reads it: the format from
/// `options.from`, else from the file name's extension (see `format_for_file_name`), else from the
/// content; a file that cannot be read, or is not UTF-8, fails with kind `io`.
[[nodiscard]] Outcome project_file(std::string_view file_path, std::string_view paths,
                                   const Options& options = {}) noexcept;

/// Receives a selected value, one event at a time, depth first, object members in key order.
/// Its functions must not throw.
class ValueVisitor {
public:
    virtual ~ValueVisitor() = default;
    virtual void null() = 0;
    virtual void boolean(bool value) = 0;
    virtual void unsigned_integer(std::uint64_t value) = 0;  ///< Zero and positive integers.
    virtual void negative_integer(std::int64_t value) = 0;   ///< Integers below zero.
    virtual void floating(double value) = 0;                 ///< Numbers with a fraction or exponent.
    virtual void string(std::string_view value) = 0;
    virtual void begin_array(std::size_t size) = 0;  ///< Then `size` values, then end_array.
    virtual void end_array() = 0;
    virtual void begin_object(std::size_t size) = 0;  ///< Then `size` times a key and its value.
    virtual void key(std::string_view name) = 0;
    virtual void end_object() = 0;
};

/// Projects as `project` does with JSON output, and hands the result to `visitor` instead of
/// writing its text: the value that text would hold (for NDJSON input, an array of each line's
/// result). `options.output` and `options.pretty` are not used. On success `output` is empty; on
/// failure the visitor has received nothing.
[[nodiscard]] Outcome select(std::string_view input, std::string_view paths, ValueVisitor& visitor,
                             const Options& options = {}) noexcept;
/// The same for a file, read as `project_file` reads it.
[[nodiscard]] Outcome select_file(std::string_view file_path, std::string_view paths, ValueVisitor& visitor,
                                  const Options& options = {}) noexcept;

/// How to outline a document.
struct OutlineOptions {
    InputFormat from = InputFormat::detect;
    std::size_t max_depth = 0;  ///< Path segments below the root to list; 0 lists every level.
    unsigned max_threads = 0;   ///< As in `Options`.
};

/// The shape of a document: each distinct dotpath it has, with the kinds of its values and how
/// many values it has, depth first, object members in key order and an array's elements (`[]`)
/// before them. The output is JSON:
///
///     {"paths":[{"count":1,"kinds":["object"],"path":"."},
///               {"count":1,"kinds":["array"],"path":".items"},
///               {"count":2,"kinds":["object"],"path":".items[]"},
///               {"count":2,"kinds":["null","string"],"path":".items[].name"}]}
///
/// Kinds are named null, boolean, number, string, array and object, in that order. A path at
/// `max_depth` whose values hold more levels has `"truncated":true`. Every line of an NDJSON
/// input is one document, counted at `.`. Failures are those of reading the input.
[[nodiscard]] Outcome outline(std::string_view input, const OutlineOptions& options = {}) noexcept;
/// The same for a file, read as `project_file` reads it.
[[nodiscard]] Outcome outline_file(std::string_view file_path, const OutlineOptions& options = {}) noexcept;

/// The format the command line takes from a file name: `.json`; `.yaml`, `.yml`; `.toml`;
/// `.jsonl`, `.ndjson`; `detect` for any other name.
InputFormat format_for_file_name(std::string_view file_path) noexcept;

/// The library's version, the same as `velk --version` prints and `VELK_VERSION_STRING`.
std::string_view version() noexcept;

}  // namespace velk::api
