#include "error/app_error.h"

#include <cstring>

#include "text/quoting.h"

namespace velk {

AppError AppError::usage(std::string message) {
    AppError e;
    e.kind = ErrorKind::usage;
    e.message = std::move(message);
    return e;
}

AppError AppError::io(std::string detail) {
    AppError e;
    e.kind = ErrorKind::io;
    e.detail = std::move(detail);
    return e;
}

AppError AppError::io_write(std::string detail) {
    AppError e = io(std::move(detail));
    e.io_step = IoStep::write_output;
    return e;
}

AppError AppError::out_of_memory() {
    AppError e;
    e.kind = ErrorKind::io;
    e.io_step = IoStep::allocate_memory;
    return e;
}

AppError AppError::parse(std::string format, std::string detail) {
    AppError e;
    e.kind = ErrorKind::parse;
    e.format = std::move(format);
    e.detail = std::move(detail);
    return e;
}

AppError AppError::path_syntax(std::string path, std::string reason) {
    AppError e;
    e.kind = ErrorKind::path_syntax;
    e.path = std::move(path);
    e.reason = std::move(reason);
    return e;
}

AppError AppError::path_not_found(std::string path, std::optional<std::string> nearest) {
    AppError e;
    e.kind = ErrorKind::path_not_found;
    e.path = std::move(path);
    e.nearest = std::move(nearest);
    return e;
}

AppError AppError::type_mismatch(std::string path, std::string expected, std::string found) {
    AppError e;
    e.kind = ErrorKind::type_mismatch;
    e.path = std::move(path);
    e.expected = std::move(expected);
    e.found = std::move(found);
    return e;
}

AppError AppError::name_collision(std::string name) {
    AppError e;
    e.kind = ErrorKind::name_collision;
    e.name = std::move(name);
    return e;
}

AppError AppError::raw_non_scalar(std::string path, std::string found) {
    AppError e;
    e.kind = ErrorKind::raw_non_scalar;
    e.path = std::move(path);
    e.found = std::move(found);
    return e;
}

AppError AppError::serialize(std::string format, std::string detail) {
    AppError e;
    e.kind = ErrorKind::serialize;
    e.format = std::move(format);
    e.detail = std::move(detail);
    return e;
}

std::string_view kind_name(ErrorKind kind) {
    switch (kind) {
        case ErrorKind::usage: return "usage";
        case ErrorKind::io: return "io";
        case ErrorKind::parse: return "parse";
        case ErrorKind::path_syntax: return "path_syntax";
        case ErrorKind::path_not_found: return "path_not_found";
        case ErrorKind::type_mismatch: return "type_mismatch";
        case ErrorKind::name_collision: return "name_collision";
        case ErrorKind::raw_non_scalar: return "raw_non_scalar";
        case ErrorKind::serialize: return "serialize";
    }
    return "usage";
}

int exit_status(ErrorKind kind) {
    switch (kind) {
        case ErrorKind::path_not_found:
        case ErrorKind::type_mismatch:
            return 1;
        case ErrorKind::io:
        case ErrorKind::parse:
        case ErrorKind::serialize:
            return 2;
        case ErrorKind::usage:
        case ErrorKind::path_syntax:
        case ErrorKind::name_collision:
        case ErrorKind::raw_non_scalar:
            return 3;
    }
    return 3;
}

std::optional<std::string_view> hint_text(ErrorKind kind) {
    switch (kind) {
        case ErrorKind::usage: return "see `velk --help` or `velk schema`";
        case ErrorKind::path_not_found: return "pass --allow-missing to skip absent paths";
        case ErrorKind::raw_non_scalar: return "use --output json to keep structure";
        default: return std::nullopt;
    }
}

std::string message_text(const AppError& e) {
    std::string out;
    switch (e.kind) {
        case ErrorKind::usage:
            return e.message;
        case ErrorKind::io:
            switch (e.io_step) {
                case IoStep::read_input: return "could not read input: " + e.detail;
                case IoStep::write_output: return "could not write output: " + e.detail;
                case IoStep::allocate_memory: return "out of memory";
            }
            return out;
        case ErrorKind::parse:
            return "could not parse input as " + e.format + ": " + e.detail;
        case ErrorKind::path_syntax:
            out = "invalid dotpath ";
            append_path_quoted(out, e.path);
            out += ": ";
            out += e.reason;
            return out;
        case ErrorKind::path_not_found:
            out = "path " + e.path + " not found";
            if (e.nearest) out += "; nearest existing: " + *e.nearest;
            return out;
        case ErrorKind::type_mismatch:
            return "path " + e.path + ": expected " + e.expected + " but found " + e.found;
        case ErrorKind::name_collision:
            out = "flat output has a name collision on ";
            append_path_quoted(out, e.name);
            out += "; use the default structured output or rename with a quoted path";
            return out;
        case ErrorKind::raw_non_scalar:
            return "raw output requires scalar values, but " + e.path + " is " + e.found;
        case ErrorKind::serialize:
            return "cannot serialize result as " + e.format + ": " + e.detail;
    }
    return out;
}

std::string os_error_detail(int code) {
    std::string detail = std::strerror(code);
    detail += " (os error ";
    detail += std::to_string(code);
    detail += ')';
    return detail;
}

}  // namespace velk
