#pragma once
// The failure value carried from any module back to the entry point, and the texts derived from it.

#include <optional>
#include <string>
#include <string_view>

namespace velk {

enum class ErrorKind {
    usage,
    io,
    parse,
    path_syntax,
    path_not_found,
    type_mismatch,
    name_collision,
    raw_non_scalar,
    serialize,
};

// What an `io` failure could not do.
enum class IoStep { read_input, write_output, allocate_memory };

struct AppError {
    ErrorKind kind = ErrorKind::usage;
    IoStep io_step = IoStep::read_input;  // io
    // The fields each kind's message needs; unused ones stay empty.
    std::string message;   // usage
    std::string detail;    // io, parse, serialize
    std::string format;    // parse, serialize
    std::string path;      // path_syntax, path_not_found, type_mismatch, raw_non_scalar
    std::string reason;    // path_syntax
    std::optional<std::string> nearest;  // path_not_found
    std::string expected;  // type_mismatch
    std::string found;     // type_mismatch, raw_non_scalar
    std::string name;      // name_collision

    static AppError usage(std::string message);
    static AppError io(std::string detail);
    static AppError io_write(std::string detail);
    static AppError out_of_memory();
    static AppError parse(std::string format, std::string detail);
    static AppError path_syntax(std::string path, std::string reason);
    static AppError path_not_found(std::string path, std::optional<std::string> nearest);
    static AppError type_mismatch(std::string path, std::string expected, std::string found);
    static AppError name_collision(std::string name);
    static AppError raw_non_scalar(std::string path, std::string found);
    static AppError serialize(std::string format, std::string detail);
};

std::string_view kind_name(ErrorKind kind);
int exit_status(ErrorKind kind);
std::optional<std::string_view> hint_text(ErrorKind kind);
std::string message_text(const AppError& error);

// The system's description of an error number and the number: "{description} (os error {code})".
std::string os_error_detail(int code);

}  // namespace velk
