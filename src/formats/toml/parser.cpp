#include "formats/toml/parser.h"

#include <algorithm>
#include <vector>

#include "formats/toml/blank_text.h"
#include "formats/toml/byte_runs.h"
#include "formats/toml/datetime.h"
#include "formats/toml/numbers.h"
#include "formats/toml/strings.h"
#include "resources/resources.h"
#include "text/ascii.h"
#include "text/position.h"

namespace velk::toml {

namespace {

const char kMaxDepthMessage[] = "cannot recurse further; max recursion depth met";

// The lines read are given back in steps of at least this much, each with one system call.
constexpr size_t kGiveBackStep = size_t{256} << 10;

class TomlParser {
public:
    TomlParser(std::string_view text, TomlIntegerRange range, const Route& root, TomlDocument& document,
               TomlParseError& error, bool give_back_read)
        : text_(text),
          range_(range),
          root_(root),
          document_(document),
          error_(error),
          give_back_read_(give_back_read) {
        // Names may point into the parts: the parts never move.
        key_.reserve(static_cast<size_t>(kTomlMaxDepth) + 1);
    }

    bool parse_document();
    TomlKeptText kept() const { return kept_; }

private:
    // One part of a dotted key. start and end are byte positions in the input that include any
    // quotes, so that a failure can underline the part as written.
    struct KeyPart {
        std::string_view name;  // in the input, or in `decoded`
        std::string decoded;
        size_t start = 0;
        size_t end = 0;
    };

    std::string_view text_;
    size_t pos_ = 0;
    TomlIntegerRange range_;
    Route root_;
    TomlDocument& document_;
    TomlParseError& error_;
    // Elements of the arrays being read, innermost last, for the same reason.
    std::vector<Value> array_stack_;
    // A string or date-time value's text while it is read; reused to keep its buffer.
    std::string text_scratch_;
    // The tables the last header's path went through, the last part's excepted: each part's
    // name, the table it leads to and that table's route. They stay open at the same addresses:
    // only an element of an array of tables is finished early, by a header naming that array as
    // its last part, and the path holds none of the tables below it.
    struct PathStep {
        std::string name;
        TomlTable* table = nullptr;
        Route route = Route::nothing();
    };
    std::vector<PathStep> header_path_;
    // Whether the values of the section being read are built: not where the selection wants
    // nothing of its table, whose values are read and checked all the same and then dropped.
    // Those become placeholders of their kind, which their type names in failures need.
    bool building_ = true;
    // The key being read; parts are reused from line to line to keep their buffers.
    std::vector<KeyPart> key_;
    size_t key_count_ = 0;
    // Whether the lines read go back to the system, where the bytes still held begin, and the
    // start of the page they begin in, which is not given back yet.
    bool give_back_read_;
    TomlKeptText kept_;
    const char* kept_page_ = text_.data();

    // Between entries, at a line's start: no failure to come points before it, and no name or
    // view the reader keeps points into the text (keys and names are copied), so the lines
    // before it are given back once they come to a step.
    void give_back_lines_read() {
        if (!give_back_read_ || pos_ - kept_.offset < kGiveBackStep || text_[pos_ - 1] != '\n') return;
        kept_.line += count_line_feeds(text_.substr(kept_.offset, pos_ - kept_.offset));
        kept_.offset = pos_;
        kept_page_ = give_back_pages(kept_page_, text_.data() + pos_);
    }

    bool at_end() const { return pos_ >= text_.size(); }
    // Gives '\0' past the end, which a NUL byte in the input also gives. Comparing with a certain
    // character needs no bound check, but telling the end from a NUL takes at_end().
    char peek(size_t ahead = 0) const { return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0'; }

    // Always returns false, so a caller can record the failure and leave in one statement.
    bool fail(size_t offset, size_t length, std::string description) {
        error_.offset = offset;
        error_.length = length;
        error_.description = std::move(description);
        return false;
    }

    size_t word_end(size_t from) const { return toml_run_end(text_, from, kWordByte); }

    bool take(const BlankStep& step) {
        if (step.failure != nullptr) return fail(step.end, step.length, step.failure);
        pos_ = step.end;
        return true;
    }
    void skip_blanks() { pos_ = blanks_end(text_, pos_); }
    bool skip_comment() { return take(comment_step(text_, pos_)); }
    bool skip_blanks_comments_newlines() { return take(blank_lines_step(text_, pos_)); }
    bool end_of_line() { return take(line_end_step(text_, pos_)); }

    bool parse_key(const char* missing_description);
    bool parse_key_part(KeyPart& part, const char* missing_description);

    bool parse_header(TomlTable*& current, int& section_depth);
    bool descend(TomlTable*& table, size_t part_index, bool dotted, Route* route = nullptr);
    bool parse_keyval(TomlTable& table, int depth, const char* missing_key_description);

    bool parse_value(Value& out, int depth);
    // A basic or literal string, single-line or multi-line, at its opening quote.
    bool parse_string_value(Value& out);
    bool parse_array(Value& out, int depth);
    bool parse_inline_table(Value& out, int depth);
    bool parse_word_value(Value& out);
};

bool TomlParser::parse_key_part(KeyPart& part, const char* missing_description) {
    part.start = pos_;
    char c = peek();
    if (!at_end() && is_bare_key_char(c)) {
        const size_t p = toml_run_end(text_, pos_ + 1, kBareKeyByte);
        part.name = text_.substr(pos_, p - pos_);
        pos_ = p;
    } else if (c == '"') {
        if (peek(1) == '"' && peek(2) == '"')
            return fail(pos_, 3, "multiline strings are not allowed for keys");
        if (!scan_toml_basic_string(text_, pos_, part.decoded, part.name, error_)) return false;
    } else if (c == '\'') {
        if (peek(1) == '\'' && peek(2) == '\'')
            return fail(pos_, 3, "multiline strings are not allowed for keys");
        if (!scan_toml_literal_string(text_, pos_, part.name, error_)) return false;
    } else {
        return fail(pos_, 1, missing_description);
    }
    part.end = pos_;
    return true;
}

// A simple or dotted key into key_[0 .. key_count_).
bool TomlParser::parse_key(const char* missing_description) {
    key_count_ = 0;
    for (;;) {
        skip_blanks();
        // Adds a part only when this key is longer than every earlier one, and otherwise
        // overwrites an old part along with its buffer.
        if (key_count_ == key_.size()) key_.emplace_back();
        if (!parse_key_part(key_[key_count_], missing_description)) return false;
        ++key_count_;
        // Bounds the number of parts, and with it the growth of key_. The depth of the enclosing
        // section is added later, in parse_keyval.
        if (key_count_ > static_cast<size_t>(kTomlMaxDepth)) {
            return fail(key_[key_count_ - 1].start, 1, kMaxDepthMessage);
        }
        skip_blanks();
        // Blanks are skipped on both sides of the dot, so "a . b" equals "a.b", and the caller
        // finds pos_ at the first character that is not part of the key.
        if (peek() != '.') return true;
        ++pos_;
    }
}

// Walks one key part down from `table`, creating an intermediate table when absent.
// Header paths (dotted == false) pass through implicit, defined and dotted tables and the last
// element of an array of tables; dotted keys only through tables they created themselves.
// `route`, when given, follows the table.
bool TomlParser::descend(TomlTable*& table, size_t part_index, bool dotted, Route* route) {
    const KeyPart& part = key_[part_index];
    long at = table->find(part.name);
    if (at < 0) {
        TomlTable* fresh = document_.new_table();
        table->append_child(part.name, false, dotted ? TomlOrigin::Dotted : TomlOrigin::Implicit, fresh);
        table = fresh;
        if (route != nullptr) *route = route->member(part.name);
        return true;
    }
    TomlChild* child = table->child_at(static_cast<size_t>(at));
    if (child != nullptr && !child->array_of_tables) {
        if (dotted && child->origin != TomlOrigin::Dotted)
            return fail(part.start, part.end - part.start, "duplicate key");
        table = child->table;
        if (route != nullptr) *route = route->member(part.name);
        return true;
    }
    if (child != nullptr && !dotted) {
        table = child->table;
        if (route != nullptr) *route = Route::Elements(child->route).at(child->finished.size());
        return true;
    }
    std::string description = "cannot extend value of type ";
    description +=
        child != nullptr ? "array" : toml_value_type_name(table->members[static_cast<size_t>(at)].second);
    description += " with a dotted key";
    return fail(part.start, part.end - part.start, std::move(description));
}

bool TomlParser::parse_header(TomlTable*& current, int& section_depth) {
    const bool array_of_tables = peek(1) == '[';
    pos_ += array_of_tables ? 2 : 1;
    if (!parse_key(array_of_tables ? "invalid array table" : "invalid table")) return false;
    if (array_of_tables) {
        if (peek() != ']' || peek(1) != ']') return fail(pos_, 1, "unclosed array table");
        pos_ += 2;
    } else {
        if (peek() != ']') return fail(pos_, 1, "unclosed table");
        pos_ += 1;
    }
    TomlTable* table = &document_.root;
    Route route = root_;
    // Headers mostly repeat the path of the one before: that much of it is not walked again.
    size_t i = 0;
    for (; i + 1 < key_count_ && i < header_path_.size() && header_path_[i].name == key_[i].name; ++i) {
        table = header_path_[i].table;
        route = header_path_[i].route;
    }
    header_path_.resize(i);
    for (; i + 1 < key_count_; ++i) {
        if (!descend(table, i, false, &route)) return false;
        header_path_.push_back({std::string(key_[i].name), table, route});
    }
    const KeyPart& last = key_[key_count_ - 1];
    long at = table->find(last.name);
    TomlChild* child = at < 0 ? nullptr : table->child_at(static_cast<size_t>(at));
    if (array_of_tables) {
        if (at < 0) {
            child = &table->append_child(last.name, true, TomlOrigin::Defined, nullptr);
            child->route = route.member(last.name);
        } else if (child == nullptr || !child->array_of_tables) {
            return fail(last.start, last.end - last.start, "duplicate key");
        }
        // No header reaches the last element once another follows it: it is finished now, while
        // its tables are still in the cache, and their bookkeeping is freed for what follows.
        if (child->table != nullptr) {
            const size_t closed = child->finished.size();
            child->finished.push_back(
                finish_toml_child(child->table, Route::Elements(child->route).at(closed), document_));
        }
        current = document_.new_table();
        child->table = current;
        building_ = Route::Elements(child->route).at(child->finished.size()).reach() != Route::Reach::Nothing;
    } else if (at < 0) {
        current = document_.new_table();
        table->append_child(last.name, false, TomlOrigin::Defined, current);
        building_ = route.member(last.name).reach() != Route::Reach::Nothing;
    } else if (child != nullptr && !child->array_of_tables && child->origin == TomlOrigin::Implicit) {
        // Defined now: a second header for it is a redefinition.
        child->origin = TomlOrigin::Defined;
        current = child->table;
        building_ = route.member(last.name).reach() != Route::Reach::Nothing;
    } else {
        return fail(last.start, last.end - last.start, "duplicate key");
    }
    section_depth = static_cast<int>(key_count_);
    return true;
}

bool TomlParser::parse_keyval(TomlTable& table, int depth, const char* missing_key_description) {
    if (!parse_key(missing_key_description)) return false;
    if (depth + static_cast<int>(key_count_) > kTomlMaxDepth) {
        return fail(key_[0].start, key_[key_count_ - 1].end - key_[0].start, kMaxDepthMessage);
    }
    if (peek() != '=') {
        return fail(pos_, 1, "invalid key-value pair");
    }
    ++pos_;
    skip_blanks();
    if (peek() == '=') return fail(pos_, 1, "extra `=`");
    TomlTable* parent = &table;
    for (size_t i = 0; i + 1 < key_count_; ++i) {
        if (!descend(parent, i, true)) return false;
    }
    const KeyPart& last = key_[key_count_ - 1];
    if (parent->find(last.name) >= 0) return fail(last.start, last.end - last.start, "duplicate key");
    // The member is made before its value is read, which may hold inline tables whose keys reuse
    // key_; nothing else joins this table until the value is read, so the member stays where it
    // is while the value is read into it.
    Value& value = parent->append(last.name, Value());
    return parse_value(value, depth + static_cast<int>(key_count_));
}

bool TomlParser::parse_string_value(Value& out) {
    const char quote = text_[pos_];
    const bool multiline = peek(1) == quote && peek(2) == quote;
    std::string& scratch = text_scratch_;
    std::string_view body;
    bool ok;
    if (multiline) {
        ok = quote == '"' ? scan_toml_multiline_basic_string(text_, pos_, scratch, error_)
                          : scan_toml_multiline_literal_string(text_, pos_, scratch, error_);
        body = scratch;
    } else {
        ok = quote == '"' ? scan_toml_basic_string(text_, pos_, scratch, body, error_)
                          : scan_toml_literal_string(text_, pos_, body, error_);
    }
    if (!ok) return false;
    out = Value::string(building_ ? body : std::string_view());
    return true;
}

bool TomlParser::parse_value(Value& out, int depth) {
    if (at_end()) return fail(pos_, 1, "missing value");
    const size_t start = pos_;
    switch (text_[pos_]) {
        case '"':
        case '\'':
            return parse_string_value(out);
        case '[':
            return parse_array(out, depth);
        case '{':
            return parse_inline_table(out, depth);
        case '\n':
        case '\r':
        case '#':
        case ',':
        case ']':
        case '}':
            return fail(start, 1, "missing value");
        default:
            break;
    }
    if (starts_toml_datetime(text_, pos_)) {
        TomlDateTime dt;
        size_t p = pos_;
        if (!scan_toml_datetime(text_, p, dt) || (p < text_.size() && is_word_char(text_[p]))) {
            size_t end = word_end(start);
            if (end < p) end = p;
            while (end < text_.size() && (is_word_char(text_[end]) || text_[end] == ':')) ++end;
            return fail(start, end - start, "invalid date-time");
        }
        text_scratch_.clear();
        if (building_) append_toml_datetime(text_scratch_, dt);
        out = Value::string(text_scratch_);
        pos_ = p;
        return true;
    }
    return parse_word_value(out);
}

// Booleans, numbers, inf and nan, and the bare words that are none of these.
bool TomlParser::parse_word_value(Value& out) {
    const size_t start = pos_;
    const size_t end = word_end(start);
    std::string_view word = text_.substr(start, end - start);
    if (word.empty()) return fail(start, 1, "missing value");
    char first = word[0];
    if (word == "true" || word == "false") {
        out = Value::boolean(word == "true");
        pos_ = end;
        return true;
    }
    bool numeric = (first >= '0' && first <= '9') || first == '+' || first == '-' || first == '.' ||
                   first == '_' || word == "inf" || word == "nan";
    if (!numeric) {
        auto lower_starts = [&](std::string_view literal) {
            size_t n = std::min(word.size(), literal.size());
            for (size_t i = 0; i < n; ++i) {
                if (ascii_lower(word[i]) != literal[i]) return false;
            }
            return true;
        };
        if (lower_starts("true") || lower_starts("false")) return fail(start, end - start, "invalid boolean");
        return fail(start, end - start, "string values must be quoted");
    }
    std::string description;
    if (!parse_toml_number(word, range_, out, description))
        return fail(start, end - start, std::move(description));
    pos_ = end;
    return true;
}

bool TomlParser::parse_array(Value& out, int depth) {
    const size_t open = pos_;
    if (depth + 1 > kTomlMaxDepth) return fail(open, 1, kMaxDepthMessage);
    ++pos_;
    const size_t base = array_stack_.size();
    for (;;) {
        if (!skip_blanks_comments_newlines()) return false;
        if (at_end()) return fail(open, 1, "unclosed array");
        char c = text_[pos_];
        if (c == ']') {
            ++pos_;
            break;
        }
        if (c == ',') return fail(pos_, 1, "extra comma in array");
        Value item;
        if (!parse_value(item, depth + 1)) return false;
        if (building_) array_stack_.push_back(std::move(item));
        if (!skip_blanks_comments_newlines()) return false;
        if (at_end()) return fail(open, 1, "unclosed array");
        c = text_[pos_];
        if (c == ',') {
            ++pos_;
            continue;
        }
        if (c == ']') {
            ++pos_;
            break;
        }
        bool value_start = c == '"' || c == '\'' || c == '[' || c == '{' || c == '+' || c == '-' ||
                           (c >= '0' && c <= '9') || is_bare_key_char(c);
        if (value_start) return fail(pos_, 1, "missing comma between array elements");
        return fail(pos_, 1, "unclosed array");
    }
    if (!building_) {
        out = Value::array(Array());
        return true;
    }
    Array items(std::make_move_iterator(array_stack_.begin() + static_cast<long>(base)),
                std::make_move_iterator(array_stack_.end()));
    array_stack_.resize(base);
    out = Value::array(std::move(items));
    return true;
}

bool TomlParser::parse_inline_table(Value& out, int depth) {
    const size_t open = pos_;
    if (depth + 1 > kTomlMaxDepth) return fail(open, 1, kMaxDepthMessage);
    ++pos_;
    TomlTable& table = *document_.new_table();
    for (;;) {
        if (!skip_blanks_comments_newlines()) return false;
        if (at_end()) return fail(open, 1, "unclosed inline table");
        char c = text_[pos_];
        if (c == '}') {
            ++pos_;
            break;
        }
        if (c == ',') return fail(pos_, 1, "invalid inline table element");
        if (!parse_keyval(table, depth + 1, "invalid inline table element")) return false;
        if (!skip_blanks_comments_newlines()) return false;
        if (at_end()) return fail(open, 1, "unclosed inline table");
        c = text_[pos_];
        if (c == ',') {
            ++pos_;
            continue;
        }
        if (c == '}') {
            ++pos_;
            break;
        }
        return fail(pos_, 1, "invalid inline table element");
    }
    out = finish_toml_child(&table, building_ ? Route::everything() : Route::nothing(), document_);
    return true;
}

bool TomlParser::parse_document() {
    if (text_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
    TomlTable* current = &document_.root;
    int section_depth = 0;
    building_ = root_.reach() != Route::Reach::Nothing;
    for (;;) {
        give_back_lines_read();
        skip_blanks();
        if (at_end()) return true;
        char c = text_[pos_];
        if (c == '\n') {
            ++pos_;
            continue;
        }
        if (c == '\r') {
            if (peek(1) != '\n') return fail(pos_, 1, "carriage return must be followed by newline");
            pos_ += 2;
            continue;
        }
        if (c == '#') {
            if (!skip_comment()) return false;
            continue;
        }
        if (c == '[') {
            if (!parse_header(current, section_depth)) return false;
        } else {
            if (!parse_keyval(*current, section_depth, "invalid key-value pair")) return false;
        }
        if (!end_of_line()) return false;
    }
}

}  // namespace

bool parse_toml(std::string_view text, TomlIntegerRange range, const Route& root, TomlDocument& document,
                TomlParseError& error, bool give_back_read) {
    TomlParser parser(text, range, root, document, error, give_back_read);
    if (parser.parse_document()) return true;
    error.kept = parser.kept();
    return false;
}

}  // namespace velk::toml
