#pragma once
// What stands between the tokens of a TOML text: blanks, comments and line ends. Each step says
// where the text goes on, or where and why it fails; the reader turns a failure into its error,
// the count of what a read holds stops there.

#include <cstddef>
#include <string_view>

namespace velk::toml {

struct BlankStep {
    size_t end = 0;                 // where the text goes on; where it fails, with `failure`
    size_t length = 0;              // the failing bytes
    const char* failure = nullptr;  // why, or null
};

inline constexpr char kLoneCarriageReturn[] = "carriage return must be followed by newline";

// Past spaces and tabs.
inline size_t blanks_end(std::string_view text, size_t p) {
    while (p < text.size() && (text[p] == ' ' || text[p] == '\t')) ++p;
    return p;
}

// At "#": everything up to the line end, control characters other than tab excluded.
inline BlankStep comment_step(std::string_view text, size_t p) {
    for (++p; p < text.size(); ++p) {
        const auto c = static_cast<unsigned char>(text[p]);
        if ((c >= 0x20 && c != 0x7F) || c == '\t') continue;
        if (c == '\n') break;
        if (c == '\r') {
            if (p + 1 < text.size() && text[p + 1] == '\n') break;
            return {p, 1, kLoneCarriageReturn};
        }
        return {p, 1, "invalid comment: control characters are not allowed"};
    }
    return {p};
}

// Inside arrays and inline tables: blanks, comments and line ends in any number.
inline BlankStep blank_lines_step(std::string_view text, size_t p) {
    for (;;) {
        p = blanks_end(text, p);
        if (p >= text.size()) return {p};
        const char c = text[p];
        if (c == '\n') {
            ++p;
        } else if (c == '\r') {
            if (p + 1 >= text.size() || text[p + 1] != '\n') return {p, 1, kLoneCarriageReturn};
            p += 2;
        } else if (c == '#') {
            const BlankStep comment = comment_step(text, p);
            if (comment.failure != nullptr) return comment;
            p = comment.end;
        } else {
            return {p};
        }
    }
}

// After a key-value pair or a header: blanks and a comment, then the line end or the text's end.
inline BlankStep line_end_step(std::string_view text, size_t p) {
    p = blanks_end(text, p);
    if (p < text.size() && text[p] == '#') {
        const BlankStep comment = comment_step(text, p);
        if (comment.failure != nullptr) return comment;
        p = comment.end;
    }
    if (p >= text.size()) return {p};
    if (text[p] == '\n') return {p + 1};
    if (text[p] == '\r') {
        if (p + 1 < text.size() && text[p + 1] == '\n') return {p + 2};
        return {p, 1, kLoneCarriageReturn};
    }
    size_t end = p;
    while (end < text.size() && text[end] != '\n' && text[end] != '\r' && text[end] != '#') ++end;
    return {p, end - p, "unexpected content"};
}

}  // namespace velk::toml
