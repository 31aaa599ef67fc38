#include "formats/toml/tree_floor.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "formats/toml/blank_text.h"
#include "formats/toml/byte_runs.h"
#include "formats/toml/datetime.h"
#include "formats/toml/numbers.h"
#include "formats/toml/parser.h"
#include "formats/toml/strings.h"
#include "formats/toml/tree.h"

namespace velk {

namespace {

using floor_count::block;
using floor_count::Held;
using floor_count::kElementBytes;
using floor_count::kMemberBytes;
using floor_count::string_block;
using toml::is_bare_key_char;
using toml::is_word_char;
using toml::TomlOrigin;

constexpr uint32_t kNoTable = UINT32_MAX;

// The reader's tables get an index of their keys from this many members on: at least 64 slots of
// a member position each, and at least four for every member.
constexpr size_t kIndexedTable = 17;
constexpr size_t kLeastIndexSlots = 64;
constexpr size_t kIndexSlotsPerMember = 4;
constexpr size_t kIndexSlotBytes = sizeof(uint32_t);

// A table as the pass keeps it: the keys of its members, where each member that is an open
// table or array of tables lives, and how the table came to exist.
struct Table {
    bool array_of_tables = false;
    TomlOrigin origin = TomlOrigin::Defined;
    std::vector<std::pair<std::string_view, uint32_t>> members;             // key, open table or kNoTable
    std::unique_ptr<std::unordered_map<std::string_view, uint32_t>> index;  // member positions
    // An array of tables: its elements so far; the last one is open.
    size_t elements = 0;
    uint32_t last = kNoTable;

    long find(std::string_view key) const {
        if (index) {
            auto it = index->find(key);
            return it == index->end() ? -1 : static_cast<long>(it->second);
        }
        for (size_t i = 0; i < members.size(); ++i)
            if (members[i].first == key) return static_cast<long>(i);
        return -1;
    }
    void append(std::string_view key, uint32_t table) {
        members.emplace_back(key, table);
        if (index) {
            index->emplace(key, static_cast<uint32_t>(members.size() - 1));
        } else if (members.size() >= kIndexedTable) {
            index = std::make_unique<std::unordered_map<std::string_view, uint32_t>>();
            for (size_t i = 0; i < members.size(); ++i)
                index->emplace(members[i].first, static_cast<uint32_t>(i));
        }
    }
};

// The reader's grammar, step for step, with the same failures at the same places; where the
// reader builds a value the pass adds up its blocks.
class FloorPass {
public:
    explicit FloorPass(std::string_view text) : text_(text) { tables_.emplace_back(); }

    // Reads as far as the reader would; then what it holds there, whether the text reads to its
    // end or fails on the way.
    TreeFloor run() {
        parse_document();
        return held();
    }

private:
    struct KeyPart {
        std::string_view name;
        std::string decoded;
    };

    std::string_view text_;
    size_t pos_ = 0;
    std::vector<Table> tables_;  // the root first
    std::vector<uint32_t> spare_;
    std::deque<std::string> decoded_keys_;  // keys that are not their own bytes in the text
    std::vector<KeyPart> key_;
    size_t key_count_ = 0;
    std::string scratch_;
    toml::TomlParseError error_;
    Held values_;   // strings, keys, arrays and the tables already finished
    Held pending_;  // the items of the arrays being read where the reader stopped

    bool at_end() const { return pos_ >= text_.size(); }
    char peek(size_t ahead = 0) const { return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0'; }
    // Where the reader would fail, the pass stops.
    bool take(const toml::BlankStep& step) {
        if (step.failure != nullptr) return false;
        pos_ = step.end;
        return true;
    }
    void skip_blanks() { pos_ = toml::blanks_end(text_, pos_); }
    bool skip_comment() { return take(toml::comment_step(text_, pos_)); }
    bool skip_blanks_comments_newlines() { return take(toml::blank_lines_step(text_, pos_)); }
    bool end_of_line() { return take(toml::line_end_step(text_, pos_)); }
    size_t word_end(size_t from) const { return toml::toml_run_end(text_, from, toml::kWordByte); }

    uint32_t new_table(TomlOrigin origin, bool array_of_tables) {
        uint32_t id;
        if (!spare_.empty()) {
            id = spare_.back();
            spare_.pop_back();
            tables_[id] = Table();
        } else {
            id = static_cast<uint32_t>(tables_.size());
            tables_.emplace_back();
        }
        tables_[id].origin = origin;
        tables_[id].array_of_tables = array_of_tables;
        return id;
    }
    // A key the tables keep: its bytes in the text, or a copy of what it decodes to.
    std::string_view kept_key(std::string_view name) {
        const std::less_equal<const char*> not_after;
        if (not_after(text_.data(), name.data()) &&
            not_after(name.data() + name.size(), text_.data() + text_.size()))
            return name;
        return decoded_keys_.emplace_back(name);
    }
    // `key` as kept_key gave it.
    void append(uint32_t table, std::string_view key, uint32_t child) {
        values_.add(string_block(key.size()));
        tables_[table].append(key, child);
    }
    // A table no header or key reaches any more becomes its object: each table below it one
    // block of its members, each array of tables one of its elements.
    void finish(uint32_t root);

    bool parse_key_part(KeyPart& part);
    bool parse_key();
    bool descend(uint32_t& table, size_t part, bool dotted);
    bool parse_header(uint32_t& current, int& section_depth);
    bool parse_keyval(uint32_t table, int depth);
    bool parse_value(Held& out, int depth);
    bool parse_array(Held& out, int depth);
    bool parse_inline_table(Held& out, int depth);
    // Whether the text reads to its end.
    bool parse_document();

    TreeFloor held() const;
};

void FloorPass::finish(uint32_t root) {
    std::vector<uint32_t> stack{root};
    while (!stack.empty()) {
        const uint32_t id = stack.back();
        stack.pop_back();
        Table& table = tables_[id];
        if (table.array_of_tables) {
            values_.add(block(table.elements * kElementBytes));
            if (table.last != kNoTable) stack.push_back(table.last);
        } else {
            values_.add(block(table.members.size() * kMemberBytes));
            for (const auto& member : table.members)
                if (member.second != kNoTable) stack.push_back(member.second);
        }
        table = Table();
        spare_.push_back(id);
    }
}

bool FloorPass::parse_key_part(KeyPart& part) {
    const char c = peek();
    if (!at_end() && is_bare_key_char(c)) {
        size_t p = pos_;
        while (p < text_.size() && is_bare_key_char(text_[p])) ++p;
        part.name = text_.substr(pos_, p - pos_);
        pos_ = p;
        return true;
    }
    if (c == '"') {
        if (peek(1) == '"' && peek(2) == '"') return false;
        return toml::scan_toml_basic_string(text_, pos_, part.decoded, part.name, error_);
    }
    if (c == '\'') {
        if (peek(1) == '\'' && peek(2) == '\'') return false;
        return toml::scan_toml_literal_string(text_, pos_, part.name, error_);
    }
    return false;
}

bool FloorPass::parse_key() {
    key_count_ = 0;
    for (;;) {
        skip_blanks();
        if (key_count_ == key_.size()) key_.emplace_back();
        if (!parse_key_part(key_[key_count_])) return false;
        ++key_count_;
        if (key_count_ > static_cast<size_t>(toml::kTomlMaxDepth)) return false;
        skip_blanks();
        if (peek() != '.') return true;
        ++pos_;
    }
}

bool FloorPass::descend(uint32_t& table, size_t part, bool dotted) {
    const std::string_view name = key_[part].name;
    const long at = tables_[table].find(name);
    if (at < 0) {
        const uint32_t fresh = new_table(dotted ? TomlOrigin::Dotted : TomlOrigin::Implicit, false);
        append(table, kept_key(name), fresh);
        table = fresh;
        return true;
    }
    const uint32_t child = tables_[table].members[static_cast<size_t>(at)].second;
    if (child == kNoTable) return false;  // a value: it cannot be extended
    const Table& open = tables_[child];
    if (!open.array_of_tables) {
        if (dotted && open.origin != TomlOrigin::Dotted) return false;
        table = child;
        return true;
    }
    if (dotted) return false;
    table = open.last;
    return true;
}

bool FloorPass::parse_header(uint32_t& current, int& section_depth) {
    const bool array_of_tables = peek(1) == '[';
    pos_ += array_of_tables ? 2 : 1;
    if (!parse_key()) return false;
    if (array_of_tables) {
        if (peek() != ']' || peek(1) != ']') return false;
        pos_ += 2;
    } else {
        if (peek() != ']') return false;
        pos_ += 1;
    }
    uint32_t table = 0;
    for (size_t i = 0; i + 1 < key_count_; ++i)
        if (!descend(table, i, false)) return false;
    const std::string_view last = key_[key_count_ - 1].name;
    const long at = tables_[table].find(last);
    const uint32_t child = at < 0 ? kNoTable : tables_[table].members[static_cast<size_t>(at)].second;
    if (array_of_tables) {
        uint32_t array = child;
        if (at < 0) {
            array = new_table(TomlOrigin::Defined, true);
            append(table, kept_key(last), array);
        } else if (child == kNoTable || !tables_[child].array_of_tables) {
            return false;
        }
        // The element before is finished as the next one begins.
        if (tables_[array].last != kNoTable) finish(tables_[array].last);
        current = new_table(TomlOrigin::Defined, false);
        tables_[array].last = current;
        ++tables_[array].elements;
    } else if (at < 0) {
        current = new_table(TomlOrigin::Defined, false);
        append(table, kept_key(last), current);
    } else if (child != kNoTable && !tables_[child].array_of_tables &&
               tables_[child].origin == TomlOrigin::Implicit) {
        tables_[child].origin = TomlOrigin::Defined;
        current = child;
    } else {
        return false;
    }
    section_depth = static_cast<int>(key_count_);
    return true;
}

bool FloorPass::parse_keyval(uint32_t table, int depth) {
    if (!parse_key()) return false;
    if (depth + static_cast<int>(key_count_) > toml::kTomlMaxDepth) return false;
    if (peek() != '=') return false;
    ++pos_;
    skip_blanks();
    if (peek() == '=') return false;
    uint32_t parent = table;
    for (size_t i = 0; i + 1 < key_count_; ++i)
        if (!descend(parent, i, true)) return false;
    if (tables_[parent].find(key_[key_count_ - 1].name) >= 0) return false;
    // The value may hold inline tables whose keys reuse the parts: the name is kept first.
    const std::string_view name = kept_key(key_[key_count_ - 1].name);
    Held value;
    if (!parse_value(value, depth + static_cast<int>(key_count_))) return false;
    values_.add(value);
    append(parent, name, kNoTable);
    return true;
}

bool FloorPass::parse_value(Held& out, int depth) {
    if (at_end()) return false;
    const size_t start = pos_;
    switch (text_[pos_]) {
        case '"':
        case '\'': {
            const char quote = text_[pos_];
            std::string_view body;
            bool ok;
            if (peek(1) == quote && peek(2) == quote) {
                ok = quote == '"' ? toml::scan_toml_multiline_basic_string(text_, pos_, scratch_, error_)
                                  : toml::scan_toml_multiline_literal_string(text_, pos_, scratch_, error_);
                body = scratch_;
            } else {
                ok = quote == '"' ? toml::scan_toml_basic_string(text_, pos_, scratch_, body, error_)
                                  : toml::scan_toml_literal_string(text_, pos_, body, error_);
            }
            if (ok) out.add(string_block(body.size()));
            return ok;
        }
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
            return false;
        default:
            break;
    }
    if (toml::starts_toml_datetime(text_, pos_)) {
        toml::TomlDateTime datetime;
        size_t p = pos_;
        if (!toml::scan_toml_datetime(text_, p, datetime) || (p < text_.size() && is_word_char(text_[p])))
            return false;
        scratch_.clear();
        toml::append_toml_datetime(scratch_, datetime);
        out.add(string_block(scratch_.size()));
        pos_ = p;
        return true;
    }
    const size_t end = word_end(start);
    const std::string_view word = text_.substr(start, end - start);
    if (word.empty()) return false;
    if (word != "true" && word != "false") {
        const char first = word[0];
        const bool numeric = (first >= '0' && first <= '9') || first == '+' || first == '-' || first == '.' ||
                             first == '_' || word == "inf" || word == "nan";
        Value number;
        std::string description;
        if (!numeric || !toml::parse_toml_number(word, toml::TomlIntegerRange::Signed64, number, description))
            return false;
    }
    pos_ = end;
    return true;
}

bool FloorPass::parse_array(Held& out, int depth) {
    if (depth + 1 > toml::kTomlMaxDepth) return false;
    ++pos_;
    Held items_held;
    size_t items = 0;
    // Where the array does not read, its items so far are still held, in the reader's stack of
    // the items of the arrays being read.
    const auto stop = [&] {
        pending_.add(items_held);
        pending_.add(Held{items * kElementBytes, items * kElementBytes});
        return false;
    };
    for (;;) {
        if (!skip_blanks_comments_newlines() || at_end()) return stop();
        char c = text_[pos_];
        if (c == ']') {
            ++pos_;
            break;
        }
        if (c == ',') return stop();
        if (!parse_value(items_held, depth + 1)) return stop();
        ++items;
        if (!skip_blanks_comments_newlines() || at_end()) return stop();
        c = text_[pos_];
        if (c == ',') {
            ++pos_;
            continue;
        }
        if (c != ']') return stop();
        ++pos_;
        break;
    }
    out.add(items_held);
    out.add(block(items * kElementBytes));
    return true;
}

bool FloorPass::parse_inline_table(Held& out, int depth) {
    if (depth + 1 > toml::kTomlMaxDepth) return false;
    ++pos_;
    const uint32_t table = new_table(TomlOrigin::Defined, false);
    for (;;) {
        if (!skip_blanks_comments_newlines() || at_end()) return false;
        char c = text_[pos_];
        if (c == '}') {
            ++pos_;
            break;
        }
        if (c == ',') return false;
        if (!parse_keyval(table, depth + 1)) return false;
        if (!skip_blanks_comments_newlines() || at_end()) return false;
        c = text_[pos_];
        if (c == ',') {
            ++pos_;
            continue;
        }
        if (c != '}') return false;
        ++pos_;
        break;
    }
    // Its object and the ones below are finished at once; their blocks join the value's.
    const Held before = values_;
    finish(table);
    out.add(Held{values_.exact - before.exact, values_.in_chunks - before.in_chunks});
    values_ = before;
    return true;
}

bool FloorPass::parse_document() {
    if (text_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
    uint32_t current = 0;
    int section_depth = 0;
    for (;;) {
        skip_blanks();
        if (at_end()) return true;
        const char c = text_[pos_];
        if (c == '\n') {
            ++pos_;
            continue;
        }
        if (c == '\r') {
            if (peek(1) != '\n') return false;
            pos_ += 2;
            continue;
        }
        if (c == '#') {
            if (!skip_comment()) return false;
            continue;
        }
        if (c == '[') {
            if (!parse_header(current, section_depth)) return false;
        } else if (!parse_keyval(current, section_depth)) {
            return false;
        }
        if (!end_of_line()) return false;
    }
}

TreeFloor FloorPass::held() const {
    Held held = values_;
    held.add(pending_);
    // The open tables: each table's members in a vector of its own, with an index of its keys
    // when it is large; each array of tables its last element's table, and the values of the
    // others, finished, in a vector of its own.
    for (const Table& table : tables_) {
        if (table.array_of_tables) {
            if (table.elements != 0) held.add(block((table.elements - 1) * kElementBytes));
            continue;
        }
        held.add(block(table.members.size() * kMemberBytes));
        if (table.members.size() >= kIndexedTable) {
            const size_t slots = std::max(kLeastIndexSlots, table.members.size() * kIndexSlotsPerMember);
            held.add(block(slots * kIndexSlotBytes));
        }
    }
    return TreeFloor{held.exact, held.in_chunks, 0};
}

}  // namespace

TreeFloor toml_tree_floor(std::string_view text) {
    try {
        return FloorPass(text).run();
    } catch (const std::bad_alloc&) {
        // The pass holds only the keys of open tables, but what it cannot get tells nothing of
        // the read.
        return {};
    }
}

}  // namespace velk
