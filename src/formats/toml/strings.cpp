/*
 * Scans the four string forms of TOML, checking and decoding them in one pass. Each scanner works
 * on its own position p and writes the caller's pos only on success, so after a failure pos still
 * stands at the opening delimiter. The one-line forms can return a view into the input, while the
 * multi-line forms build their text in out, run by run. The helpers for escapes, quote runs and
 * newlines share the convention of advancing the position they are given only when they accept the
 * input.
 */
#include "formats/toml/strings.h"

#include "formats/toml/byte_runs.h"
#include "text/hex_digit.h"
#include "text/utf8.h"

namespace velk::toml {

namespace {

// Returns false so that a scanner can record the error and leave in one statement. The kept bytes
// of the error are not set here.
bool fail(TomlParseError& error, size_t offset, size_t length, const char* description) {
    error.offset = offset;
    error.length = length;
    error.description = description;
    return false;
}

// Tab is the only control character a string may hold as it is.
bool is_forbidden_control(unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7F; }

// `pos` is at the reverse solidus; appends the escaped character and moves past the escape.
bool scan_escape(std::string_view text, size_t& pos, std::string& out, TomlParseError& error) {
    size_t start = pos;
    // A reverse solidus as the last byte of the text has no character after it, so the span is
    // that one byte.
    if (pos + 1 >= text.size()) return fail(error, start, 1, "invalid escape sequence");
    char e = text[pos + 1];
    int hex_digits = 0;
    switch (e) {
        case 'b':
            out += '\b';
            break;
        case 't':
            out += '\t';
            break;
        case 'n':
            out += '\n';
            break;
        case 'f':
            out += '\f';
            break;
        case 'r':
            out += '\r';
            break;
        case 'e':
            out += '\x1B';
            break;
        case '"':
            out += '"';
            break;
        case '\\':
            out += '\\';
            break;
        case 'x':
            hex_digits = 2;
            break;
        case 'u':
            hex_digits = 4;
            break;
        case 'U':
            hex_digits = 8;
            break;
        default:
            return fail(error, start, 2, "invalid escape sequence");
    }
    // Single-character escapes have already appended their byte and take up two bytes of input.
    if (hex_digits == 0) {
        pos += 2;
        return true;
    }
    uint32_t cp = 0;
    for (int i = 0; i < hex_digits; ++i) {
        size_t at = pos + 2 + static_cast<size_t>(i);
        // The end of the text counts as a bad digit, so a truncated escape fails in the same way
        // as a malformed one.
        int v = at < text.size() ? hex_digit_value(text[at]) : -1;
        if (v < 0) return fail(error, start, static_cast<size_t>(2 + i), "invalid escape sequence");
        // Eight hex digits fill exactly 32 bits, so cp cannot overflow before the range check
        // below.
        cp = cp * 16 + static_cast<uint32_t>(v);
    }
    size_t length = static_cast<size_t>(2 + hex_digits);
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return fail(error, start, length, "invalid unicode escape: not a Unicode scalar value");
    }
    append_utf8(out, cp);
    pos += length;
    return true;
}

// Length of the run of `quote` characters at `pos`.
size_t quote_run(std::string_view text, size_t pos, char quote) {
    size_t n = 0;
    while (pos + n < text.size() && text[pos + n] == quote) ++n;
    return n;
}

// A multi-line string starts with the newline right after its opening delimiter trimmed.
void skip_opening_newline(std::string_view text, size_t& pos) {
    // Only one newline is dropped; a second one right after it is part of the string.
    if (pos < text.size() && text[pos] == '\n') {
        ++pos;
    } else if (pos + 1 < text.size() && text[pos] == '\r' && text[pos + 1] == '\n') {
        pos += 2;
    }
}

// A run of quotes inside a multi-line string: up to two belong to the text; three to five end
// it, the extra ones (at most two) belonging to the text.
enum class QuoteRun { Content, End, TooMany };
// With n = 4 one quote is appended and the string ends; with n = 2 both are appended and scanning
// goes on. On TooMany neither pos nor out changes, so the caller can measure the run again for its
// error span.
QuoteRun take_quotes(std::string_view text, size_t& pos, char quote, std::string& out) {
    size_t n = quote_run(text, pos, quote);
    if (n < 3) {
        out.append(n, quote);
        pos += n;
        return QuoteRun::Content;
    }
    if (n > 5) return QuoteRun::TooMany;
    out.append(n - 3, quote);
    pos += n;
    return QuoteRun::End;
}

// Newlines inside multi-line strings: LF, or CRLF which is read as LF.
bool take_newline(std::string_view text, size_t& pos, std::string& out, TomlParseError& error) {
    if (text[pos] == '\n') {
        out += '\n';
        ++pos;
        return true;
    }
    if (text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') {
        out += '\n';
        pos += 2;
        return true;
    }
    return fail(error, pos, 1, "carriage return must be followed by newline");
}

}  // namespace

// Copying is put off until an escape makes it necessary. A body without escapes is a view into
// text and lives only as long as those bytes; otherwise it views scratch and holds until scratch
// is next changed.
bool scan_toml_basic_string(std::string_view text, size_t& pos, std::string& scratch, std::string_view& body,
                            TomlParseError& error) {
    const size_t open = pos;
    size_t p = pos + 1;
    // Until the first escape the text stands as it is in the input.
    bool decoded = false;
    for (;;) {
        size_t run = p;
        p = toml_basic_run_end(text, p);
        // Before the first escape nothing is copied, since the whole prefix is taken at once when
        // that escape is met.
        if (decoded) scratch.append(text.data() + run, p - run);
        // A missing closing quote is reported from the opening quote up to the line end or the end
        // of the text.
        if (p >= text.size() || text[p] == '\n' || text[p] == '\r') {
            return fail(error, open, p - open, "invalid basic string");
        }
        char c = text[p];
        if (c == '"') {
            body = decoded ? std::string_view(scratch) : text.substr(open + 1, p - open - 1);
            pos = p + 1;
            return true;
        }
        if (c == '\\') {
            if (!decoded) {
                // Assigning also drops whatever an earlier string left in scratch. For "ab\tc"
                // this stores ab, scan_escape adds the tab, and the next run adds c.
                scratch.assign(text.data() + open + 1, p - open - 1);
                decoded = true;
            }
            if (!scan_escape(text, p, scratch, error)) return false;
            continue;
        }
        // Whatever else stopped the run is reported as a single byte at its own position.
        return fail(error, p, 1, "invalid basic string");
    }
}

// Nothing is decoded in this form, so body is always a view into text and no scratch is needed.
bool scan_toml_literal_string(std::string_view text, size_t& pos, std::string_view& body,
                              TomlParseError& error) {
    const size_t open = pos;
    size_t p = pos + 1;
    while (p < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[p]);
        if (c == '\'' || is_forbidden_control(c)) break;
        ++p;
    }
    // An unclosed string is reported from its opening quote, while the other control characters
    // below are pointed at directly.
    if (p >= text.size() || text[p] == '\n' || text[p] == '\r') {
        return fail(error, open, p - open, "invalid literal string");
    }
    if (text[p] != '\'') return fail(error, p, 1, "invalid literal string");
    body = text.substr(open + 1, p - open - 1);
    pos = p + 1;
    return true;
}

// Copies plain runs whole and stops only at bytes needing a decision: quotes, reverse solidi and
// forbidden control characters.
bool scan_toml_multiline_basic_string(std::string_view text, size_t& pos, std::string& out,
                                      TomlParseError& error) {
    const size_t open = pos;
    out.clear();
    size_t p = pos + 3;
    skip_opening_newline(text, p);
    for (;;) {
        size_t run = p;
        while (p < text.size()) {
            unsigned char c = static_cast<unsigned char>(text[p]);
            // LF stays inside the run, but CR ends it, because CRLF has to be stored as a lone LF.
            if (c == '"' || c == '\\' || (is_forbidden_control(c) && c != '\n')) break;
            ++p;
        }
        out.append(text.data() + run, p - run);
        // The string may span many lines, so the error points at the three opening quotes rather
        // than at the end of the text.
        if (p >= text.size())
            return fail(error, open, 3, "invalid multiline basic string: missing closing `\"\"\"`");
        char c = text[p];
        if (c == '"') {
            QuoteRun r = take_quotes(text, p, '"', out);
            // take_quotes has already moved p past the closing delimiter, so p is the final
            // position.
            if (r == QuoteRun::End) break;
            if (r == QuoteRun::TooMany)
                return fail(error, p, quote_run(text, p, '"'),
                            "invalid multiline basic string: too many quotes");
            continue;
        }
        if (c == '\r') {
            if (!take_newline(text, p, out, error)) return false;
            continue;
        }
        if (c != '\\')
            return fail(error, p, 1, "invalid multiline basic string: control characters must be escaped");
        // A reverse solidus ending a line removes the line break and the white space after it.
        size_t q = p + 1;
        while (q < text.size() && (text[q] == ' ' || text[q] == '\t')) ++q;
        bool at_newline =
            q < text.size() &&
            (text[q] == '\n' || (text[q] == '\r' && q + 1 < text.size() && text[q + 1] == '\n'));
        // White space after the reverse solidus without a line break is no continuation;
        // scan_escape starts from p again and rejects the space or tab as an unknown escape.
        if (!at_newline) {
            if (!scan_escape(text, p, out, error)) return false;
            continue;
        }
        // Blank lines are swallowed too, so a reverse solidus, LF, two spaces, LF and then b leave
        // just b. A CR without LF stops the loop and is refused on the next round.
        while (q < text.size()) {
            char w = text[q];
            if (w == ' ' || w == '\t' || w == '\n') {
                ++q;
            } else if (w == '\r' && q + 1 < text.size() && text[q + 1] == '\n') {
                q += 2;
            } else {
                break;
            }
        }
        p = q;
    }
    pos = p;
    return true;
}

// Follows the same loop as the multi-line basic form, but a reverse solidus is ordinary text, so
// only quotes, CRLF and control characters interrupt a run.
bool scan_toml_multiline_literal_string(std::string_view text, size_t& pos, std::string& out,
                                        TomlParseError& error) {
    const size_t open = pos;
    out.clear();
    size_t p = pos + 3;
    skip_opening_newline(text, p);
    for (;;) {
        size_t run = p;
        while (p < text.size()) {
            unsigned char c = static_cast<unsigned char>(text[p]);
            if (c == '\'' || (is_forbidden_control(c) && c != '\n')) break;
            ++p;
        }
        out.append(text.data() + run, p - run);
        if (p >= text.size())
            return fail(error, open, 3, "invalid multiline literal string: missing closing `'''`");
        char c = text[p];
        if (c == '\'') {
            QuoteRun r = take_quotes(text, p, '\'', out);
            if (r == QuoteRun::End) break;
            if (r == QuoteRun::TooMany)
                return fail(error, p, quote_run(text, p, '\''),
                            "invalid multiline literal string: too many quotes");
            continue;
        }
        // A CR is accepted only as part of CRLF; take_newline reports a lone one itself.
        if (c == '\r') {
            if (!take_newline(text, p, out, error)) return false;
            continue;
        }
        return fail(error, p, 1, "invalid multiline literal string: control characters are not allowed");
    }
    pos = p;
    return true;
}

}  // namespace velk::toml
