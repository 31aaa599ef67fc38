#include "formats/yaml/block_scanner.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "formats/yaml/byte_search.h"
#include "formats/yaml/scalar_forms.h"
#include "text/hex_digit.h"
#include "text/utf8.h"

namespace velk::yaml {

namespace {

// A simple key further than this from its ':' is refused by libyaml; such texts are left to it.
constexpr size_t kLongestKey = 1000;

// Below the 128 levels the reader lets collections nest, with room for the one-line flow
// sequence a line may hold.
constexpr size_t kMutedNesting = 120;

bool is_space(const char* p, size_t i, size_t end) { return i == end || p[i] == ' '; }

// Whether a plain scalar may start here. Of the indicators only '-' may, and only before a
// character that is not a space.
bool starts_plain(const char* p, size_t i, size_t end) {
    switch (p[i]) {
        case '-':
            return !is_space(p, i + 1, end);
        case '?':
        case ':':
        case ',':
        case '[':
        case ']':
        case '{':
        case '}':
        case '#':
        case '&':
        case '*':
        case '!':
        case '|':
        case '>':
        case '\'':
        case '"':
        case '%':
        case '@':
        case '`':
            return false;
        default:
            return true;
    }
}

// The ':' that ends a key on this line: the first one, which must be followed by a space or end
// the line; `end` when there is none that does.
size_t key_colon(const char* p, size_t begin, size_t end) {
    const void* found = std::memchr(p + begin, ':', end - begin);
    if (found == nullptr) return end;
    const auto colon = static_cast<size_t>(static_cast<const char*>(found) - p);
    return is_space(p, colon + 1, end) ? colon : end;
}

// The characters of a plain scalar in a flow sequence, as far as the scanner takes them: no
// spaces, flow indicators, comments, quotes or colons.
bool is_flow_word(char c) { return std::string_view(" ,[]{}#:'\"").find(c) == std::string_view::npos; }

bool is_word_start(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || u >= 0x80 ||
           c == '_' || c == '.' || c == '/' || c == '$' || c == '+' || c == '(' || c == '~';
}

// Whether a plain scalar's text holds a mapping value indicator.
bool holds_value_indicator(const char* p, size_t begin, size_t end) {
    for (const char* c = p + begin;
         (c = static_cast<const char*>(std::memchr(c, ':', static_cast<size_t>(p + end - c)))); ++c) {
        if (is_space(p, static_cast<size_t>(c - p) + 1, end)) return true;
    }
    return false;
}

size_t trim_spaces(const char* p, size_t begin, size_t end) {
    while (end > begin && p[end - 1] == ' ') --end;
    return end;
}

// Whether nothing but spaces and a comment follows a quoted scalar.
bool only_comment_after(const char* p, size_t i, size_t end) {
    size_t next = i;
    while (next < end && p[next] == ' ') ++next;
    return next == end || (p[next] == '#' && next > i);
}

// Whether the reader would refuse this plain scalar as a value: only an integer beyond 64 bits
// fails. Met where the scalar's event is left out, the text is left to libyaml, whose events
// the reader takes in full and fails on in the same way.
bool fails_unbuilt(const char* p, size_t begin, size_t end) {
    const std::string_view text(p + begin, end - begin);
    return may_exceed_64_bits(text) &&
           resolve_plain_yaml_scalar(text).form == YamlScalar::Form::IntOutOfRange;
}

// The escapes of one letter and the characters they stand for.
constexpr std::pair<char, uint32_t> kEscapes[] = {
    {'0', 0x00},  {'a', 0x07}, {'b', 0x08}, {'t', 0x09},   {'n', 0x0A},   {'v', 0x0B},
    {'f', 0x0C},  {'r', 0x0D}, {'e', 0x1B}, {' ', 0x20},   {'"', 0x22},   {'/', 0x2F},
    {'\\', 0x5C}, {'N', 0x85}, {'_', 0xA0}, {'L', 0x2028}, {'P', 0x2029},
};

// Appends what the escape at `i` (a backslash) stands for and moves past it; false for an escape
// libyaml refuses.
bool unescape(const char* p, size_t& i, size_t end, std::string& out) {
    const char letter = p[i + 1];
    i += 2;
    for (const auto& [escape, code] : kEscapes) {
        if (escape == letter) {
            append_utf8(out, code);
            return true;
        }
    }
    // Hexadecimal digits of a code point.
    const size_t digits = letter == 'x' ? 2 : letter == 'u' ? 4 : letter == 'U' ? 8 : 0;
    if (digits == 0 || end - i < digits) return false;
    uint32_t code = 0;
    for (size_t k = 0; k < digits; ++k) {
        const int digit = hex_digit_value(p[i + k]);
        if (digit < 0) return false;
        code = (code << 4) | static_cast<uint32_t>(digit);
    }
    if ((code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return false;
    append_utf8(out, code);
    i += digits;
    return true;
}

// The length of the UTF-8 sequence at `i` when it is a character libyaml reads as printable and
// not as a line break or a byte order mark; 0 otherwise.
size_t printable_sequence(const char* p, size_t i, size_t size) {
    const auto lead = static_cast<unsigned char>(p[i]);
    size_t length = 0;
    uint32_t code = 0;
    if (lead >= 0xC2 && lead < 0xE0) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead < 0xF0) {
        length = 3;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead < 0xF5) {
        length = 4;
        code = lead & 0x07;
    } else {
        return 0;
    }
    if (size - i < length) return 0;
    for (size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(p[i + k]);
        if ((next & 0xC0) != 0x80) return 0;
        code = (code << 6) | (next & 0x3F);
    }
    static constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kSmallest[length] || code > 0x10FFFF) return 0;
    if (code < 0xA0 || code == 0x2028 || code == 0x2029 || code == 0xFEFF) return 0;
    if ((code >= 0xD800 && code <= 0xDFFF) || code == 0xFFFE || code == 0xFFFF) return 0;
    return length;
}

}  // namespace

size_t YamlBlockScanner::column_of(size_t position) const {
    if (!line_multibyte_) return position - line_begin_;
    // libyaml counts characters, not bytes.
    size_t column = 0;
    for (size_t i = line_begin_; i < position; ++i) {
        if ((static_cast<unsigned char>(text_[i]) & 0xC0) != 0x80) ++column;
    }
    return column;
}

bool YamlBlockScanner::accepts(std::string_view text) { return YamlBlockScanner(text).scan_rest(); }

bool YamlBlockScanner::scan_rest() {
    YamlEventBatch batch;
    while (!ended_) {
        batch.events.clear();
        batch.texts.clear();
        for (int i = 0; i < 256 && !ended_; ++i) {
            if (at_window_end()) next_window();
            if (!step(batch)) return false;
        }
    }
    return true;
}

void YamlBlockScanner::next_window() {
    const TextFeed::Next next = feed_->wait_next(text_.data() + text_.size());
    text_ = std::string_view(next.begin, static_cast<size_t>(next.end - next.begin));
    position_ = 0;
    if (text_.empty()) feed_ = nullptr;
}

void YamlBlockScanner::fill(YamlEventBatch& batch, size_t max_events) {
    batch.clear();
    batch.scanned = text_.data();
    while (!ended_ && batch.events.size() < max_events) {
        if (at_window_end()) {
            // The batch's events point into this window, which the next one may reuse: that one
            // starts a batch of its own.
            if (!batch.events.empty()) return;
            next_window();
            batch.scanned = text_.data();
        }
        if (!step(batch)) {
            batch.end = YamlEventBatch::End::LeftStyle;
            return;
        }
    }
    if (ended_) batch.end = YamlEventBatch::End::Finished;
}

size_t YamlBlockScanner::line_end(size_t begin, bool& multibyte) const {
    const char* p = text_.data();
    const size_t size = text_.size();
    size_t end = begin;
    multibyte = false;
    for (;;) {
        end = printable_ascii_end(p, end, size);
        if (end == size) return end;
        const auto c = static_cast<unsigned char>(p[end]);
        if (c == '\n') return end;
        const size_t length = c >= 0x80 ? printable_sequence(p, end, size) : 0;
        if (length == 0) return kUnreadable;
        multibyte = true;
        end += length;
    }
}

bool YamlBlockScanner::step(YamlEventBatch& batch) {
    const char* p = text_.data();
    const size_t size = text_.size();
    if (position_ >= size) {
        if (!started_ || awaiting_value_) return false;
        close_all(batch);
        emit(batch, YAML_DOCUMENT_END_EVENT);
        emit(batch, YAML_STREAM_END_EVENT);
        ended_ = true;
        return true;
    }
    const size_t begin = position_;
    const size_t end = line_end(begin, line_multibyte_);
    if (end == kUnreadable) return false;
    position_ = end < size ? end + 1 : size;
    line_begin_ = begin;
    const size_t content = skip_spaces(p, begin, end, size);
    bool ok = true;
    if (content == end || p[content] == '#') {
        // A blank line or a comment.
    } else if (content == begin && end - begin >= 3 &&
               (std::memcmp(p + begin, "---", 3) == 0 || std::memcmp(p + begin, "...", 3) == 0)) {
        // The start of the document, once and before its content; other markers are left to
        // libyaml.
        ok = !started_ && !marked_start_ && trim_spaces(p, begin, end) - begin == 3 && p[begin] == '-';
        marked_start_ = true;
    } else {
        ok = content_line(batch, column_of(content), content, trim_spaces(p, content, end));
        // Nested this deep, collections whose events are left out might pass the reader's
        // nesting budget: the text is left to libyaml, as above.
        if (muted_ && blocks_.size() >= kMutedNesting) ok = false;
    }
    ++line_;
    return ok;
}

bool YamlBlockScanner::content_line(YamlEventBatch& batch, size_t indent, size_t begin, size_t end) {
    const char* p = text_.data();
    const bool item = p[begin] == '-' && is_space(p, begin + 1, end);
    if (!started_ || awaiting_value_) {
        // The first node of the document, or the block value of the key on the line before.
        const bool root = !started_;
        if (root) {
            emit(batch, YAML_STREAM_START_EVENT);
            emit(batch, YAML_DOCUMENT_START_EVENT);
            started_ = true;
        }
        awaiting_value_ = false;
        const size_t parent = root ? 0 : blocks_.back().indent;
        const bool deeper = root || indent > parent;
        const Route route = root ? root_route_ : value_route_;
        if (item) {
            // A sequence may stand at its key's column; anything less indented leaves the key
            // without a value.
            if (!deeper && indent != parent) return false;
            open_block(batch, false, !deeper, indent, route);
            return item_line(batch, begin, end);
        }
        if (!deeper) return false;
        open_block(batch, true, false, indent, route);
        return key_line(batch, begin, end);
    }
    while (!blocks_.empty()) {
        const Block& top = blocks_.back();
        if (top.indent < indent || (top.indent == indent && (!top.indentless || item))) break;
        close_block(batch);
    }
    // A line between two levels of indentation, or more indented than a scalar before it (which
    // libyaml would read as that scalar's continuation).
    if (blocks_.empty() || blocks_.back().indent != indent) return false;
    if (blocks_.back().mapping) return !item && key_line(batch, begin, end);
    return item && item_line(batch, begin, end);
}

bool YamlBlockScanner::key_line(YamlEventBatch& batch, size_t begin, size_t end) {
    const char* p = text_.data();
    if (!starts_plain(p, begin, end)) return false;
    // The key ends at the first ':' on the line, which must be followed by a space or end it;
    // a comment before it leaves the line to libyaml.
    size_t colon = begin;
    for (;; ++colon) {
        colon = find_either(p, colon, end, text_.size(), ':', '#');
        if (colon == end) return false;
        if (p[colon] == ':') break;
        if (colon > begin && p[colon - 1] == ' ') return false;
    }
    if (!is_space(p, colon + 1, end) || colon - begin > kLongestKey || p[colon - 1] == ' ') return false;
    emit_scalar(batch, begin, colon, column_of(begin), true);
    size_t value_begin = colon + 1;
    while (value_begin < end && p[value_begin] == ' ') ++value_begin;
    if (value_begin == end || p[value_begin] == '#') {
        awaiting_value_ = true;
        if (!muted_) value_route_ = blocks_.back().route.member(std::string_view(p + begin, colon - begin));
        return true;
    }
    return value(batch, value_begin, end);
}

bool YamlBlockScanner::item_line(YamlEventBatch& batch, size_t begin, size_t end) {
    const char* p = text_.data();
    if (begin + 1 == end) return false;  // an item on the lines below
    // The place of the item in the selection, asked for once per item, in order.
    Block& sequence = blocks_.back();
    const Route route = muted_ ? Route::nothing() : sequence.elements.at(sequence.items++);
    size_t content = begin + 1;
    while (p[content] == ' ') ++content;
    if (p[content] == '"' || p[content] == '\'' || p[content] == '[' || p[content] == '{' ||
        p[content] == '|' || p[content] == '>') {
        return value(batch, content, end);
    }
    if (p[content] == '-' && is_space(p, content + 1, end)) {
        // A sequence whose first item is on the item's line.
        open_block(batch, false, false, column_of(content), route);
        return item_line(batch, content, end);
    }
    if (!starts_plain(p, content, end)) return false;
    if (key_colon(p, content, end) == end) return value(batch, content, end);
    // A mapping whose first key is on the item's line.
    open_block(batch, true, false, column_of(content), route);
    return key_line(batch, content, end);
}

bool YamlBlockScanner::value(YamlEventBatch& batch, size_t begin, size_t end) {
    const char* p = text_.data();
    const size_t column = column_of(begin);
    if (p[begin] == '"' || p[begin] == '\'' || p[begin] == '[') {
        const size_t after = p[begin] == '"'    ? double_quoted(batch, begin, end)
                             : p[begin] == '\'' ? single_quoted(batch, begin, end)
                                                : flow_sequence(batch, begin, end);
        return after != 0 && only_comment_after(p, after, end);
    }
    if (p[begin] == '|' || p[begin] == '>') return block_scalar(batch, begin, end);
    // Where a comment starts (a '#' after a space), and whether a ':' comes before it.
    size_t comment = end;
    bool colon_seen = false;
    for (size_t i = begin + 1; (i = find_either(p, i, end, text_.size(), ':', '#')) < end; ++i) {
        if (p[i] == ':') {
            colon_seen = true;
        } else if (p[i - 1] == ' ') {
            comment = i;
            break;
        }
    }
    const size_t text_end = trim_spaces(p, begin, comment);
    if (text_end - begin == 2 && std::memcmp(p + begin, "{}", 2) == 0) {
        emit_start(batch, YAML_MAPPING_START_EVENT, column);
        emit(batch, YAML_MAPPING_END_EVENT);
        return true;
    }
    if (!starts_plain(p, begin, end) || (colon_seen && holds_value_indicator(p, begin, text_end)))
        return false;
    if (muted_ && fails_unbuilt(p, begin, text_end)) return false;
    emit_scalar(batch, begin, text_end, column, true);
    return true;
}

size_t YamlBlockScanner::double_quoted(YamlEventBatch& batch, size_t begin, size_t end) {
    const char* p = text_.data();
    const size_t column = column_of(begin);
    const size_t first = begin + 1;
    size_t i = first;
    i = find_either(p, i, end, text_.size(), '"', '\\');
    if (i < end && p[i] == '"') {
        // No escapes: the text is the scanned one.
        emit_scalar(batch, first, i, column, false);
        return i + 1;
    }
    std::string& out = batch.texts;
    const size_t out_begin = out.size();
    out.append(p + first, i - first);
    while (i < end && p[i] != '"') {
        if (p[i] != '\\') {
            out.push_back(p[i++]);
            continue;
        }
        // An escape at the end of the line continues the scalar on the next one.
        if (i + 1 == end || !unescape(p, i, end, out)) return 0;
    }
    if (i == end) return 0;
    emit_kept_scalar(batch, out_begin, column);
    return i + 1;
}

size_t YamlBlockScanner::single_quoted(YamlEventBatch& batch, size_t begin, size_t end) {
    const char* p = text_.data();
    const size_t first = begin + 1;
    size_t close = first;
    bool doubled = false;  // the text holds a quote, written twice
    for (;;) {
        const void* quote = std::memchr(p + close, '\'', end - close);
        if (quote == nullptr) return 0;
        close = static_cast<size_t>(static_cast<const char*>(quote) - p);
        if (close + 1 == end || p[close + 1] != '\'') break;
        doubled = true;
        close += 2;
    }
    if (!doubled) {
        emit_scalar(batch, first, close, column_of(begin), false);
        return close + 1;
    }
    std::string& out = batch.texts;
    const size_t out_begin = out.size();
    for (size_t i = first; i < close; ++i) {
        out.push_back(p[i]);
        if (p[i] == '\'') ++i;
    }
    emit_kept_scalar(batch, out_begin, column_of(begin));
    return close + 1;
}

size_t YamlBlockScanner::flow_sequence(YamlEventBatch& batch, size_t begin, size_t end) {
    const char* p = text_.data();
    emit_start(batch, YAML_SEQUENCE_START_EVENT, column_of(begin));
    size_t i = begin + 1;
    while (i < end && p[i] == ' ') ++i;
    bool first = true;
    while (i < end && p[i] != ']') {
        if (!first) {
            // A comma, then the next item: a trailing comma is left to libyaml.
            if (p[i] != ',') return 0;
            ++i;
            while (i < end && p[i] == ' ') ++i;
            if (i == end || p[i] == ']') return 0;
        }
        first = false;
        size_t after = 0;
        if (p[i] == '"') {
            after = double_quoted(batch, i, end);
        } else if (p[i] == '\'') {
            after = single_quoted(batch, i, end);
        } else {
            after = i;
            while (after < end && is_flow_word(p[after])) ++after;
            // A word, and not one that could read as an indicator.
            if (after == i || !(is_word_start(p[i]) || (p[i] == '-' && after > i + 1))) return 0;
            if (muted_ && fails_unbuilt(p, i, after)) return 0;
            emit_scalar(batch, i, after, column_of(i), true);
        }
        if (after == 0) return 0;
        i = after;
        while (i < end && p[i] == ' ') ++i;
    }
    if (i == end) return 0;
    emit(batch, YAML_SEQUENCE_END_EVENT);
    return i + 1;
}

bool YamlBlockScanner::block_scalar(YamlEventBatch& batch, size_t begin, size_t end) {
    const char* p = text_.data();
    const size_t size = text_.size();
    // The header: '|' or '>', a chomping indicator maybe, then at most a comment.
    const bool folded = p[begin] == '>';
    size_t after = begin + 1;
    const char chomping = after < end && (p[after] == '-' || p[after] == '+') ? p[after++] : ' ';
    if (!only_comment_after(p, after, end)) return false;
    const size_t parent = blocks_.back().indent;
    const size_t column = column_of(begin);

    std::string& out = batch.texts;
    const size_t out_begin = out.size();
    size_t indent = 0;        // of the content, set by its first line
    size_t breaks = 0;        // empty lines since the last content line
    bool line_break = false;  // the last content line ends in a line feed
    bool indented = false;    // the last content line starts with a space of its own
    size_t next = position_;  // the line after the header, then after each line read
    size_t line = line_ + 1;
    while (next < size) {
        bool multibyte;
        const size_t stop = line_end(next, multibyte);
        if (stop == kUnreadable) return false;
        size_t content = next;
        while (content < stop && p[content] == ' ') ++content;
        const size_t spaces = content - next;
        if (content == stop) {
            // An empty line; one of spaces only is left to libyaml.
            if (spaces != 0) return false;
            ++breaks;
        } else {
            if (indent == 0) {
                if (spaces <= parent) break;
                indent = spaces;
            } else if (spaces < indent) {
                break;
            } else if (!folded || indented || spaces > indent) {
                out.push_back('\n');
            } else if (breaks == 0) {
                // Folded: lines next to each other join with a space; a run of empty lines
                // between them stands for its line feeds alone.
                out.push_back(' ');
            }
            indented = spaces > indent;
            out.append(breaks, '\n');
            breaks = 0;
            out.append(p + next + indent, stop - next - indent);
            line_break = stop < size;
        }
        next = stop < size ? stop + 1 : size;
        ++line;
    }
    if (indent == 0) return false;  // no content
    if (chomping != '-' && line_break) out.push_back('\n');
    if (chomping == '+') out.append(breaks, '\n');
    emit_kept_scalar(batch, out_begin, column);
    // The scanner goes on at the line that ended the scalar.
    position_ = next;
    line_ = line - 1;
    return true;
}

void YamlBlockScanner::close_all(YamlEventBatch& batch) {
    while (!blocks_.empty()) close_block(batch);
}

void YamlBlockScanner::open_block(YamlEventBatch& batch, bool mapping, bool indentless, size_t indent,
                                  const Route& route) {
    Block& block = blocks_.emplace_back();
    block.mapping = mapping;
    block.indentless = indentless;
    block.indent = indent;
    emit_start(batch, mapping ? YAML_MAPPING_START_EVENT : YAML_SEQUENCE_START_EVENT, indent);
    if (muted_) return;
    block.route = route;
    if (!mapping) block.elements = Route::Elements(route);
    // Nothing below a collection the selection does not want is built: the reader is given its
    // start and end alone, while its lines are still scanned with every check.
    if (route.reach() == Route::Reach::Nothing) {
        muted_ = true;
        muted_level_ = blocks_.size();
    }
}

void YamlBlockScanner::close_block(YamlEventBatch& batch) {
    if (muted_ && blocks_.size() == muted_level_) muted_ = false;
    emit(batch, blocks_.back().mapping ? YAML_MAPPING_END_EVENT : YAML_SEQUENCE_END_EVENT);
    blocks_.pop_back();
}

void YamlBlockScanner::emit_start(YamlEventBatch& batch, yaml_event_type_t type, size_t column) {
    if (muted_) return;
    YamlEvent& e = batch.events.emplace_back();
    e.type = type;
    e.mark = {line_, column};
}

void YamlBlockScanner::emit_scalar(YamlEventBatch& batch, size_t begin, size_t end, size_t column, bool plain,
                                   bool in_texts) {
    if (muted_) return;
    YamlEvent& e = batch.events.emplace_back();
    e.type = YAML_SCALAR_EVENT;
    e.plain = plain;
    e.mark = {line_, column};
    e.text_begin = begin;
    e.text_size = end - begin;
    e.in_texts = in_texts;
}

void YamlBlockScanner::emit_kept_scalar(YamlEventBatch& batch, size_t text_begin, size_t column) {
    emit_scalar(batch, text_begin, batch.texts.size(), column, false, true);
}

}  // namespace velk::yaml
