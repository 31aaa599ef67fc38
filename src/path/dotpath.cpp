/*
 * Turns a paths argument into lists of key, index and each steps. parse_paths cuts the argument
 * with split_path_list, passes the pieces in order to parse_dotpath and stops at the first
 * failure. The cut tracks quotes and bracket depth but reports no errors, so malformed pieces
 * reach parse_dotpath, which scans left to right and returns a syntax error at the first thing it
 * cannot read.
 */
#include "path/dotpath.h"

#include "path/path_text.h"
#include "text/ascii.h"
#include "text/quoting.h"
#include "text/utf8.h"
#include "text/white_space.h"

namespace velk {

namespace {

// End of the run of key characters starting at `pos`.
size_t key_run_end(std::string_view text, size_t pos) {
    while (pos < text.size() && is_key_char(text[pos])) ++pos;
    // Equals the start when no key character stands there, which is how the '.' branch of
    // parse_dotpath notices a missing key.
    return pos;
}

AppError syntax_error(std::string_view text, std::string reason) {
    return AppError::path_syntax(std::string(text), std::move(reason));
}

}  // namespace

std::vector<std::string> split_path_list(std::string_view argument) {
    // Every character that steers the split is ASCII, and UTF-8 continuation bytes never equal an
    // ASCII byte, so walking bytes splits exactly where walking characters would.
    std::vector<std::string> pieces;
    // The quote character now open, or 0. The other kind is plain text inside it, so `["it's,x"]`
    // stays one piece.
    char open_quote = 0;
    long depth = 0;
    size_t piece_start = 0;
    for (size_t i = 0; i < argument.size(); ++i) {
        char c = argument[i];
        if (open_quote != 0) {
            if (c == open_quote) open_quote = 0;
        } else if (c == '"' || c == '\'') {
            open_quote = c;
        } else if (c == '[') {
            ++depth;
        } else if (c == ']') {
            // A stray `]` takes the depth to -1, so the next comma does not split: `a],b` stays
            // one piece, which parse_dotpath rejects at the `]`.
            --depth;
        } else if (c == ',' && depth == 0) {
            pieces.emplace_back(trim_unicode_white_space(argument.substr(piece_start, i - piece_start)));
            piece_start = i + 1;
        }
    }
    // The last piece has no comma after it, so the result holds at least one piece; `a,` gives `a`
    // and an empty one.
    pieces.emplace_back(trim_unicode_white_space(argument.substr(piece_start)));
    return pieces;
}

Result<Dotpath> parse_dotpath(std::string_view piece) {
    std::string_view text = trim_unicode_white_space(piece);
    if (text.empty()) return syntax_error(piece, "empty path");

    Dotpath path;
    path.text = std::string(text);
    if (text == ".") return path;

    // Skipping one leading dot lets `.[0]` start with a bracket, which the '.' branch would refuse
    // because it demands a key.
    size_t p = text[0] == '.' ? 1 : 0;
    while (p < text.size()) {
        char c = text[p];
        if (c == '.') {
            size_t end = key_run_end(text, p + 1);
            if (end == p + 1) return syntax_error(text, "expected a key after '.'");
            path.segments.push_back(PathSegment::make_key(std::string(text.substr(p + 1, end - p - 1))));
            p = end;
        } else if (c == '[') {
            if (p + 1 == text.size()) return syntax_error(text, "expected an index, '[]' or a quoted key");
            char next = text[p + 1];
            if (next == '"' || next == '\'') {
                // The key runs to the next quote of the same kind; there are no escapes, so a
                // backslash is an ordinary character.
                size_t close = text.find(next, p + 2);
                if (close == std::string_view::npos) return syntax_error(text, "unterminated quoted key");
                if (close + 1 >= text.size() || text[close + 1] != ']') {
                    return syntax_error(text, "expected ']' after quoted key");
                }
                path.segments.push_back(
                    PathSegment::make_key(std::string(text.substr(p + 2, close - p - 2))));
                p = close + 2;
            } else if (next == ']') {
                path.segments.push_back(PathSegment::make_each());
                p += 2;
            } else {
                size_t q = p + 1;
                uint64_t index = 0;
                bool too_large = false;
                while (q < text.size() && is_digit(text[q])) {
                    uint64_t digit = static_cast<uint64_t>(text[q] - '0');
                    // Tests before multiplying, so index never wraps: 1844674407370955161 still
                    // takes a final digit 5, giving UINT64_MAX, but not a 6.
                    if (index > (UINT64_MAX - digit) / 10) too_large = true;
                    if (!too_large) index = index * 10 + digit;
                    ++q;
                }
                if (q == p + 1) return syntax_error(text, "expected an index, '[]' or a quoted key");
                if (too_large) return syntax_error(text, "index is too large");
                if (q >= text.size() || text[q] != ']') return syntax_error(text, "expected ']' after index");
                path.segments.push_back(PathSegment::make_index(index));
                p = q + 1;
            }
        } else if (is_key_char(c)) {
            size_t end = key_run_end(text, p);
            path.segments.push_back(PathSegment::make_key(std::string(text.substr(p, end - p))));
            p = end;
        } else {
            // Decodes the whole character for the message, as text[p] may be only the first byte
            // of several.
            size_t pos = p;
            std::string reason = "unexpected character ";
            append_char_quoted(reason, decode_utf8(text, pos));
            return syntax_error(text, std::move(reason));
        }
    }
    return path;
}

Result<std::vector<Dotpath>> parse_paths(std::string_view argument) {
    std::vector<std::string> pieces = split_path_list(argument);
    // A blank argument yields exactly one empty piece; a lone `,` yields two and fails in
    // parse_dotpath as an empty path instead.
    if (pieces.size() == 1 && pieces[0].empty()) {
        return AppError::path_syntax(std::string(argument), "no paths given");
    }
    std::vector<Dotpath> paths;
    paths.reserve(pieces.size());
    for (const std::string& piece : pieces) {
        Result<Dotpath> path = parse_dotpath(piece);
        if (!path) return std::move(path).error();
        paths.push_back(std::move(path).value());
    }
    return paths;
}

}  // namespace velk
