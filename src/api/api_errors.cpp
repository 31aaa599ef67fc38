/*
 * Converts the failure of a run into the public Error: kind, message, hint, exit status and, if
 * known, position. Two enums name the same kinds, one internal and one public, and a pair of
 * switches translates between them by name, so their numeric orders need not agree. Message, kind
 * name and exit status come from the internal error functions, while two hints are replaced here.
 */
#include "api/api_errors.h"

namespace velk::api {

namespace {

// There is no default case, so a compiler that warns about unhandled enumerators will point here
// when a kind is added.
ErrorKind public_kind(velk::ErrorKind kind) {
    switch (kind) {
        case velk::ErrorKind::usage:
            return ErrorKind::usage;
        case velk::ErrorKind::path_syntax:
            return ErrorKind::path_syntax;
        case velk::ErrorKind::name_collision:
            return ErrorKind::name_collision;
        case velk::ErrorKind::raw_non_scalar:
            return ErrorKind::raw_non_scalar;
        case velk::ErrorKind::path_not_found:
            return ErrorKind::path_not_found;
        case velk::ErrorKind::type_mismatch:
            return ErrorKind::type_mismatch;
        case velk::ErrorKind::parse:
            return ErrorKind::parse;
        case velk::ErrorKind::serialize:
            return ErrorKind::serialize;
        case velk::ErrorKind::io:
            return ErrorKind::io;
    }
    // Reached only by a value outside the named kinds, which then counts as a usage error.
    return ErrorKind::usage;
}

// The inverse of `public_kind` for the nine named kinds; a new kind needs a case in both.
velk::ErrorKind internal_kind(ErrorKind kind) {
    switch (kind) {
        case ErrorKind::usage:
            return velk::ErrorKind::usage;
        case ErrorKind::io:
            return velk::ErrorKind::io;
        case ErrorKind::parse:
            return velk::ErrorKind::parse;
        case ErrorKind::path_syntax:
            return velk::ErrorKind::path_syntax;
        case ErrorKind::path_not_found:
            return velk::ErrorKind::path_not_found;
        case ErrorKind::type_mismatch:
            return velk::ErrorKind::type_mismatch;
        case ErrorKind::name_collision:
            return velk::ErrorKind::name_collision;
        case ErrorKind::raw_non_scalar:
            return velk::ErrorKind::raw_non_scalar;
        case ErrorKind::serialize:
            return velk::ErrorKind::serialize;
    }
    return velk::ErrorKind::usage;
}

// The command line's hints name its flags; a library caller sets options instead.
std::string_view library_hint(velk::ErrorKind kind) {
    switch (kind) {
        case velk::ErrorKind::path_not_found:
            return "set allow_missing to skip absent paths";
        case velk::ErrorKind::raw_non_scalar:
            return "choose the json output to keep structure";
        default:
            // A kind without a hint yields an empty text, so callers need not tell a missing hint
            // from an empty one.
            return hint_text(kind).value_or(std::string_view());
    }
}

}  // namespace

std::string_view kind_name(ErrorKind kind) noexcept { return velk::kind_name(internal_kind(kind)); }

Error public_error(const AppError& error) {
    Error out;
    out.kind = public_kind(error.kind);
    out.message = message_text(error);
    out.hint = library_hint(error.kind);
    out.exit_status = exit_status(error.kind);
    // Left absent when the failure has no place in the input; the Python module turns that into
    // None.
    if (error.position)
        out.position = Position{error.position->line, error.position->column, error.position->offset};
    return out;
}

Outcome out_of_memory_outcome() noexcept {
    Outcome outcome;
    // Memory has no kind of its own, so it is reported as `io`, with the exit status to match. The
    // 13 characters of the message fit the inline buffers of the common standard libraries.
    outcome.error.kind = ErrorKind::io;
    outcome.error.message = "out of memory";
    outcome.error.exit_status = exit_status(velk::ErrorKind::io);
    return outcome;
}

}  // namespace velk::api
