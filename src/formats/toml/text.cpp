/*
 * Writes keys, strings and whole values as TOML text appended to `out`. append_toml_inline walks a
 * Value recursively and passes object keys and strings to the two functions that choose a quoting
 * style. They scan the text first, then use the plainest form that can hold it and fall back to
 * escapes. A null or an integer above the signed 64-bit maximum makes the walk fail, and `out`
 * then keeps what was written before it.
 */
#include "formats/toml/text.h"

#include <cstdint>

#include "text/float_text.h"

namespace velk::toml {

namespace {

// Accepts ASCII only, so a key such as `é` ends up quoted.
bool is_bare_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// Control characters as TOML strings see them: below U+0020 except tab, and U+007F.
bool is_control(unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7F; }

void append_unicode_escape(std::string& out, unsigned char c) {
    static const char hex[] = "0123456789ABCDEF";
    out += "\\u00";
    out += hex[c >> 4];
    out += hex[c & 0xF];
}

// Escapes for basic strings. In the multi-line form line feeds stay as they are and only every
// third quotation mark in a row is escaped, which keeps the closing delimiter unambiguous.
void append_escaped(std::string& out, std::string_view text, bool multiline) {
    int quotes_in_row = 0;
    // Start of the bytes not yet copied; plain stretches are appended in one piece when an escape
    // or the end is reached.
    size_t run = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // Bytes from 0x80 up are plain, so UTF-8 sequences pass through unchanged. Tab is not
        // plain and is written as `\t`.
        bool plain = c >= 0x20 && c != 0x7F && c != '"' && c != '\\';
        if (multiline && c == '"' && quotes_in_row < 2) plain = true;
        if (multiline && c == '\n') plain = true;
        // An escaped quote restarts the count: of five in a row, two stay, the third is escaped
        // and the last two stay.
        quotes_in_row = c == '"' ? (plain ? quotes_in_row + 1 : 0) : 0;
        if (plain) continue;
        out.append(text.data() + run, i - run);
        run = i + 1;
        switch (c) {
            case '\b':
                out += "\\b";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\r':
                out += "\\r";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            default:
                append_unicode_escape(out, c);
                break;
        }
    }
    out.append(text.data() + run, text.size() - run);
}

void append_basic(std::string& out, std::string_view text) {
    out += '"';
    append_escaped(out, text, false);
    out += '"';
}

void append_multiline(std::string& out, std::string_view text, std::string_view delimiter, bool escape,
                      bool has_newline) {
    out += delimiter;
    // Readers drop one newline right after the opening delimiter, so this extra one protects a
    // text that itself begins with a newline.
    if (has_newline) out += '\n';
    if (escape) {
        append_escaped(out, text, true);
    } else {
        out += text;
    }
    out += delimiter;
}

}  // namespace

void append_toml_key(std::string& out, std::string_view key) {
    // An empty key cannot be bare; it falls through to the basic form and is written as `""`.
    bool bare = !key.empty();
    bool quote_or_backslash = false;
    bool apostrophe_or_control = false;
    for (char ch : key) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (!is_bare_char(ch)) bare = false;
        if (c == '"' || c == '\\') quote_or_backslash = true;
        if (c == '\'' || is_control(c)) apostrophe_or_control = true;
    }
    if (bare) {
        out += key;
    } else if (quote_or_backslash && !apostrophe_or_control) {
        // Literal quotes avoid escapes: `a"b` becomes `'a"b'`. An apostrophe or a control
        // character rules this form out.
        out += '\'';
        out += key;
        out += '\'';
    } else {
        append_basic(out, key);
    }
}

// The order of the tests below matters, since each branch relies on the earlier ones having
// failed.
void append_toml_string(std::string& out, std::string_view text) {
    bool quote = false, apostrophe = false, backslash = false, newline = false, control = false;
    int quote_run = 0, apostrophe_run = 0, longest_quotes = 0, longest_apostrophes = 0;
    for (char ch : text) {
        unsigned char c = static_cast<unsigned char>(ch);
        quote_run = c == '"' ? quote_run + 1 : 0;
        apostrophe_run = c == '\'' ? apostrophe_run + 1 : 0;
        if (quote_run > longest_quotes) longest_quotes = quote_run;
        if (apostrophe_run > longest_apostrophes) longest_apostrophes = apostrophe_run;
        if (c == '"')
            quote = true;
        else if (c == '\'')
            apostrophe = true;
        else if (c == '\\')
            backslash = true;
        else if (c == '\n')
            newline = true;
        else if (is_control(c))
            control = true;
    }
    // Apostrophes and tabs do not prevent the ordinary form, so `it's` is written as `"it's"`.
    if (!quote && !backslash && !newline && !control) {
        append_basic(out, text);
    } else if (!control && !newline && !apostrophe) {
        out += '\'';
        out += text;
        out += '\'';
    } else if (!control && !backslash && longest_quotes < 3) {
        // Quote runs of one or two need no escape, even at the end of the text: two plus the
        // closing three make five, the longest run that still ends a string.
        append_multiline(out, text, "\"\"\"", true, newline);
    } else if (!control && longest_apostrophes < 3) {
        // Nothing is escaped here, so control characters and runs of three apostrophes have to be
        // excluded first. Reverse solidi are kept as they are.
        append_multiline(out, text, "'''", false, newline);
    } else if (newline) {
        // Escapes cover what the literal form could not hold. A carriage return before a line feed
        // becomes `\r`, whereas a raw CRLF would be read back as LF alone.
        append_multiline(out, text, "\"\"\"", true, true);
    } else {
        append_basic(out, text);
    }
}

bool append_toml_inline(std::string& out, const Value& value, std::string& failure) {
    switch (value.kind()) {
        case Value::Kind::Null:
            failure = "unsupported unit type";
            return false;
        case Value::Kind::Bool:
            out += value.as_bool() ? "true" : "false";
            return true;
        case Value::Kind::Number: {
            const Number& n = value.as_number();
            if (n.form() == Number::Form::Float) {
                append_toml_float(out, n.float_value());
            } else if (n.form() == Number::Form::UnsignedInt) {
                // TOML integers are signed 64-bit; no reader accepts a larger one.
                if (n.unsigned_value() > static_cast<uint64_t>(INT64_MAX)) {
                    failure = "integer " + std::to_string(n.unsigned_value()) +
                              " is out of TOML's integer range (at most 9223372036854775807)";
                    return false;
                }
                out += std::to_string(n.unsigned_value());
            } else {
                out += std::to_string(n.negative_value());
            }
            return true;
        }
        case Value::Kind::String:
            append_toml_string(out, value.as_string());
            return true;
        case Value::Kind::Array: {
            out += '[';
            bool first = true;
            for (const Value& item : value.as_array()) {
                if (!first) out += ", ";
                first = false;
                // `failure` was set by the innermost call. The opening bracket and earlier items
                // stay in `out`.
                if (!append_toml_inline(out, item, failure)) return false;
            }
            out += ']';
            return true;
        }
        case Value::Kind::Object: {
            const Object& object = value.as_object();
            // Without this case an empty object would come out as `{ }`.
            if (object.empty()) {
                out += "{}";
                return true;
            }
            out += '{';
            bool first = true;
            for (const auto& [key, member] : object) {
                // The comma comes here and the space before each key follows, which gives `{ a =
                // 1, b = 2 }`.
                if (!first) out += ',';
                first = false;
                out += ' ';
                append_toml_key(out, key);
                out += " = ";
                if (!append_toml_inline(out, member, failure)) return false;
            }
            out += " }";
            return true;
        }
    }
    // Reached only for a kind outside the cases above; `failure` is then left untouched.
    return false;
}

}  // namespace velk::toml
