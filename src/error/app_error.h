#pragma once
// The failure value carried from any module back to the entry point, and the texts derived from it.

#include <array>
#include <concepts>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "error/input_position.h"

namespace velk {

// In the order the contract lists them.
enum class ErrorKind {
    usage,
    path_syntax,
    name_collision,
    raw_non_scalar,
    path_not_found,
    type_mismatch,
    parse,
    serialize,
    io,
};

// Everything fixed about one kind of failure.
struct ErrorKindInfo {
    ErrorKind kind;
    std::string_view name;
    int exit_status;
    std::string_view hint;  // empty when the kind has none
    // The message with "{}" for each field in turn, "{q}" for a field shown as a quoted path.
    std::string_view message_form;
    std::string_view contract_description;
};

inline constexpr std::array<ErrorKindInfo, 9> kErrorKinds{{
    {ErrorKind::usage, "usage", 3, "see `velk --help` or `velk schema`", "{}",
     "Invalid command-line arguments."},
    {ErrorKind::path_syntax, "path_syntax", 3, "", "invalid dotpath {q}: {}",
     "A dotpath is syntactically invalid."},
    {ErrorKind::name_collision, "name_collision", 3, "",
     "flat output has a name collision on {q}; use the default structured output or rename with a quoted "
     "path",
     "Two leaves collapse to the same name under --flat."},
    {ErrorKind::raw_non_scalar, "raw_non_scalar", 3, "use --output json to keep structure",
     "raw output requires scalar values, but {} is {}",
     "--output raw was used but a selected value is not a scalar."},
    {ErrorKind::path_not_found, "path_not_found", 1, "pass --allow-missing to skip absent paths",
     "path {} not found{}", "A selected path is absent. The message includes a nearest-key hint."},
    {ErrorKind::type_mismatch, "type_mismatch", 1, "", "path {}: expected {} but found {}",
     "A path segment was applied to the wrong kind of value."},
    {ErrorKind::parse, "parse", 2, "", "could not parse input as {}: {}",
     "Input could not be parsed in the detected or forced format."},
    {ErrorKind::serialize, "serialize", 2, "", "cannot serialize result as {}: {}",
     "The result cannot be represented in the requested output format (e.g. a non-table TOML root)."},
    {ErrorKind::io, "io", 2, "", "could not read input: {}",
     "The input could not be read or the output could not be written."},
}};

constexpr const ErrorKindInfo& error_kind_info(ErrorKind kind) {
    return kErrorKinds[static_cast<size_t>(kind)];
}

// The number of placeholders in a message form ("{}" or "{q}"), or nothing when a brace does not
// open or close one of them.
constexpr std::optional<size_t> placeholder_count(std::string_view form) {
    size_t count = 0;
    for (size_t at = 0; at < form.size(); ++at) {
        if (form[at] == '}') return std::nullopt;
        if (form[at] != '{') continue;
        if (form.substr(at, 2) == "{}") {
            at += 1;
        } else if (form.substr(at, 3) == "{q}") {
            at += 2;
        } else {
            return std::nullopt;
        }
        ++count;
    }
    return count;
}

// Never defined, and not constexpr: a compile-time check that fails calls one, and the compiler's
// error names the call.
void message_form_has_another_number_of_placeholders();
void message_form_has_a_stray_brace();

// An error kind whose message form takes exactly `Fields` fields. Made from a kind known when the
// program is compiled, and checked then: a call passing too few or too many fields does not
// compile.
template <size_t Fields>
class CheckedMessageForm {
public:
    consteval CheckedMessageForm(ErrorKind kind) : kind_(kind) {
        const std::optional<size_t> count = placeholder_count(error_kind_info(kind).message_form);
        if (!count) message_form_has_a_stray_brace();
        if (count && *count != Fields) message_form_has_another_number_of_placeholders();
    }
    constexpr ErrorKind kind() const { return kind_; }

private:
    ErrorKind kind_;
};

// A failure: its kind and its finished message, filled in from the kind's message form.
struct AppError {
    ErrorKind kind = ErrorKind::usage;
    std::string message;
    // Where a parse failure was found, when the reader knows it; the message states it too.
    std::optional<InputPosition> position;

    static AppError usage(std::string message);
    // Reading the input failed.
    static AppError io(std::string_view detail);
    // Writing the output failed.
    static AppError io_write(std::string_view detail);
    // An allocation failed.
    static AppError out_of_memory();
    static AppError parse(std::string_view format, std::string_view detail,
                          std::optional<InputPosition> position = std::nullopt);
    static AppError path_syntax(std::string_view path, std::string_view reason);
    static AppError path_not_found(std::string_view path, const std::optional<std::string>& nearest);
    static AppError type_mismatch(std::string_view path, std::string_view expected, std::string_view found);
    static AppError name_collision(std::string_view name);
    static AppError raw_non_scalar(std::string_view path, std::string_view found);
    static AppError serialize(std::string_view format, std::string_view detail);

    // The kind's message form with each placeholder replaced by the next field; the number of
    // fields is checked against the form at compile time.
    template <typename... Fields>
    requires(std::convertible_to<const Fields&, std::string_view>&&...) static AppError
        make(CheckedMessageForm<sizeof...(Fields)> form, const Fields&... fields) {
        const std::array<std::string_view, sizeof...(Fields)> values{std::string_view(fields)...};
        return fill_message_form(form.kind(), values);
    }

private:
    static AppError fill_message_form(ErrorKind kind, std::span<const std::string_view> fields);
};

constexpr std::string_view kind_name(ErrorKind kind) { return error_kind_info(kind).name; }
constexpr int exit_status(ErrorKind kind) { return error_kind_info(kind).exit_status; }
constexpr std::optional<std::string_view> hint_text(ErrorKind kind) {
    const std::string_view hint = error_kind_info(kind).hint;
    if (hint.empty()) return std::nullopt;
    return hint;
}
inline const std::string& message_text(const AppError& error) { return error.message; }

// The system's description of an error number and the number: "{description} (os error {code})".
std::string os_error_detail(int code);

}  // namespace velk
