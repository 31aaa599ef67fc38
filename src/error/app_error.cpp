/*
 * Builds finished AppError values out of a kind and the details of one failure. Most of the
 * factories pass their fields to make, which checks the field count at compile time and calls
 * fill_message_form to merge them into the kind's form; usage, io_write and out_of_memory set the
 * message themselves. The compile-time checks at the top hold up the rest: kinds index the table
 * directly, and the merging loop trusts the braces.
 */
#include "error/app_error.h"

#include <algorithm>
#include <cstring>

#include "text/quoting.h"

namespace velk {

namespace {

// error_kind_info indexes kErrorKinds by the enum's value, so two swapped rows would give each
// kind the other's exit status, hint and message form.
constexpr bool table_follows_enum() {
    for (size_t i = 0; i < kErrorKinds.size(); ++i) {
        if (static_cast<size_t>(kErrorKinds[i].kind) != i) return false;
    }
    return true;
}
static_assert(table_follows_enum(), "kErrorKinds must list every kind in enum order");

constexpr bool every_message_form_is_well_formed() {
    for (const ErrorKindInfo& info : kErrorKinds) {
        // Tests for an absent count, not for zero: a form without placeholders would pass.
        if (!placeholder_count(info.message_form)) return false;
    }
    return true;
}
// Filling in a form relies on every brace opening or closing a placeholder.
static_assert(every_message_form_is_well_formed(), "a message form has a brace outside a placeholder");

}  // namespace

// Copies the text before each placeholder, then the next field. "path {} not found{}" with the
// fields "a.b" and "" becomes "path a.b not found".
AppError AppError::fill_message_form(ErrorKind kind, std::span<const std::string_view> fields) {
    const std::string_view form = error_kind_info(kind).message_form;
    AppError error;
    error.kind = kind;
    std::string& out = error.message;
    // Advanced below without a bounds check: make has already matched the number of fields to the
    // form's placeholders.
    const std::string_view* field = fields.data();
    size_t pos = 0;
    while (pos < form.size()) {
        const size_t open = form.find('{', pos);
        if (open == std::string_view::npos) break;
        out.append(form.substr(pos, open - pos));
        const size_t close = form.find('}', open);
        if (form.substr(open, close - open + 1) == "{q}") {
            append_path_quoted(out, *field++);
        } else {
            out.append(*field++);
        }
        pos = close + 1;
    }
    // The text after the last placeholder. A form that ends with one leaves pos at form.size(),
    // where substr gives an empty view.
    out.append(form.substr(std::min(pos, form.size())));
    return error;
}

AppError AppError::usage(std::string message) {
    AppError e;
    e.kind = ErrorKind::usage;
    e.message = std::move(message);
    return e;
}

AppError AppError::io(std::string_view detail) { return make(ErrorKind::io, detail); }

// The io kind's message form speaks of reading; these two failures say what they are instead.
AppError AppError::io_write(std::string_view detail) {
    AppError e;
    e.kind = ErrorKind::io;
    e.message = "could not write output: ";
    e.message += detail;
    return e;
}

AppError AppError::out_of_memory() {
    AppError e;
    e.kind = ErrorKind::io;
    e.message = "out of memory";
    return e;
}

AppError AppError::parse(std::string_view format, std::string_view detail,
                         std::optional<InputPosition> position) {
    AppError e = make(ErrorKind::parse, format, detail);
    e.position = position;
    return e;
}

AppError AppError::path_syntax(std::string_view path, std::string_view reason) {
    return make(ErrorKind::path_syntax, path, reason);
}

AppError AppError::path_not_found(std::string_view path, const std::optional<std::string>& nearest) {
    // The form has two placeholders, so an empty suffix is passed when there is no nearest path.
    // It is a named local because make hands on views of it.
    const std::string suffix = nearest ? "; nearest existing: " + *nearest : std::string();
    return make(ErrorKind::path_not_found, path, suffix);
}

AppError AppError::type_mismatch(std::string_view path, std::string_view expected, std::string_view found) {
    return make(ErrorKind::type_mismatch, path, expected, found);
}

AppError AppError::name_collision(std::string_view name) { return make(ErrorKind::name_collision, name); }

AppError AppError::raw_non_scalar(std::string_view path, std::string_view found) {
    return make(ErrorKind::raw_non_scalar, path, found);
}

AppError AppError::serialize(std::string_view format, std::string_view detail) {
    return make(ErrorKind::serialize, format, detail);
}

std::string os_error_detail(int code) {
    // Copied into a string at once, since a later strerror call may overwrite the buffer it
    // returns.
    std::string detail = std::strerror(code);
    detail += " (os error ";
    detail += std::to_string(code);
    detail += ')';
    return detail;
}

}  // namespace velk
