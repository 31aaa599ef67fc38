/*
 * Reads a JSON text by recursive descent with one cursor, p_, between begin_ and end_, and builds
 * the value, checks its grammar only, or builds just what a Route wants. routed_value picks one of
 * these walks from the route's reach, and value then dispatches on the first byte. Containers
 * gather their parts in the TreeBuilder's vector for the current depth_. An error is recorded by
 * fail_at or fail_at_end and goes up as false, with depth_ left as it was. With a feed, skipping
 * white space can replace the text, so pointers into it must not be relied on across a skip.
 */
#include "formats/json/parser.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "formats/json/number.h"
#include "formats/json/scan.h"
#include "text/hex_digit.h"
#include "text/position.h"
#include "text/utf8.h"

namespace velk::json {

namespace {

// The kEof texts go through fail_at_end. Which one is given depends on what was awaited: after an
// element it is kEofList, but after a comma or a colon a value has to follow, so it is kEofValue.
constexpr const char* kEofList = "EOF while parsing a list";
constexpr const char* kEofObject = "EOF while parsing an object";
constexpr const char* kEofString = "EOF while parsing a string";
constexpr const char* kEofValue = "EOF while parsing a value";
constexpr const char* kExpectedColon = "expected `:`";
constexpr const char* kExpectedListEnd = "expected `,` or `]`";
constexpr const char* kExpectedObjectEnd = "expected `,` or `}`";
constexpr const char* kExpectedIdent = "expected ident";
constexpr const char* kExpectedValue = "expected value";
constexpr const char* kInvalidEscape = "invalid escape";
constexpr const char* kInvalidNumber = "invalid number";
constexpr const char* kNumberOutOfRange = "number out of range";
constexpr const char* kInvalidCodePoint = "invalid unicode code point";
constexpr const char* kControlCharacter = "control character (\\u0000-\\u001F) found while parsing a string";
constexpr const char* kKeyMustBeString = "key must be a string";
constexpr const char* kLoneLeadingSurrogate = "lone leading surrogate in hex escape";
constexpr const char* kTrailingComma = "trailing comma";
constexpr const char* kTrailingCharacters = "trailing characters";
constexpr const char* kUnexpectedEndOfHex = "unexpected end of hex escape";
constexpr const char* kRecursionLimit = "recursion limit exceeded";

}  // namespace

// A null feed means that the text is complete, so reaching end_ is its end.
Parser::Parser(std::string_view text, TreeBuilder& builder, TextFeed* feed)
    : begin_(text.data()),
      end_(text.data() + text.size()),
      p_(text.data()),
      builder_(builder),
      feed_(feed),
      index_blocks_(index_blocks_for(active_scan_level())) {}

// The index counts the bytes up to and including the offending one, over the whole text and not
// just the part in view. In "[1 2]" the 2 stands at offset 3, so the index is 4. Returning false
// lets callers fail in one statement.
bool Parser::fail_at(const char* byte, const char* description) {
    failure_index_ = moved_bytes_ + static_cast<size_t>(byte - begin_) + 1;
    failure_description_ = description;
    return false;
}

// No byte is to blame here, so the index is the count of all bytes up to the end: 3 for "[1,". An
// error at the very last byte gives the same number.
bool Parser::fail_at_end(const char* description) {
    failure_index_ = moved_bytes_ + static_cast<size_t>(end_ - begin_);
    failure_description_ = description;
    return false;
}

FormatError Parser::failure() const {
    // Positions are worked out only now, so the hot path counts no lines.
    const std::string_view text(begin_, static_cast<size_t>(end_ - begin_));
    // The index counts from the start of the whole text while the view starts at begin_, so the
    // two agree only while moved_bytes_ is 0.
    return positioned_failure(text, {failure_description_, failure_index_});
}

void Parser::skip_white_space_run() {
    // Most often one space, after a colon.
    if (end_ - p_ >= 2 && p_[0] == ' ' && static_cast<unsigned char>(p_[1]) > ' ') {
        // The next byte is above a space and so is not white space: one step is enough. A space
        // that is the last byte in view takes the longer way below, which can reach the feed.
        ++p_;
        return;
    }
    p_ = find_non_white_space(p_, end_);
    if (p_ == end_ && feed_ != nullptr) skip_into_arriving_text();
}

// Runs until a byte other than white space is in view or the feed has no more, in which case p_
// equals end_ on return. The string, number and literal readers here never wait: they take end_ as
// the end of the text, so a part that arrives has to end between tokens.
void Parser::skip_into_arriving_text() {
    while (p_ == end_) {
        // The feed may reuse the bytes a key waiting for its colon stands in as soon as it is
        // asked for more.
        if (held_key_ != nullptr && held_key_->data() != decoded_.data()) {
            // A key that had escapes is in decoded_ already and needs no copy. Any other is moved
            // there and the holder's view is pointed at the copy, so the caller's key stays
            // readable after the wait.
            decoded_.assign(*held_key_);
            *held_key_ = decoded_;
        }
        // An answer that begins at end_ continues the bytes in view; any other beginning means
        // that the text goes on elsewhere in memory.
        const TextFeed::Next next = feed_->wait_next(end_);
        if (next.begin != end_) text_moved_to(next.begin);
        p_ = next.begin;
        // An empty part marks the end of the text. Dropping the feed keeps later skips from
        // waiting again.
        if (next.end == next.begin) {
            feed_ = nullptr;
            return;
        }
        end_ = next.end;
        // The new part may be white space throughout, and then the loop asks again.
        p_ = find_non_white_space(p_, end_);
    }
}

// Must run while begin_ and end_ still bound the old bytes, since their distance is what moves the
// offset on: with 0 moved and 100 in view, the new first byte has offset 100. The new range starts
// out empty and the caller sets its end.
void Parser::text_moved_to(const char* begin) {
    text_placed_at(moved_bytes_ + static_cast<size_t>(end_ - begin_), begin, begin);
}

// Makes the bytes from begin to end the text in view, the first of them at `offset` in the whole
// text. p_ still points into the old bytes afterwards, so the caller has to set it.
void Parser::text_placed_at(size_t offset, const char* begin, const char* end) {
    moved_bytes_ = offset;
    begin_ = begin;
    end_ = end;
    // The index kept was of the bytes that are gone.
    chunk_begin_ = nullptr;
    chunk_blocks_ = 0;
}

bool Parser::read_text(Value& out, const Selection* selection) {
    skip_white_space();
    // The value readers look at *p_ without a bounds check, so each caller has to rule out the end
    // first.
    if (p_ == end_) return fail_at_end(kEofValue);
    if (!routed_value(out, Route::root_of(selection))) return false;
    skip_white_space();
    if (p_ != end_) return fail_at(p_, kTrailingCharacters);
    return true;
}

bool Parser::validate_text() {
    skip_white_space();
    if (p_ == end_) return fail_at_end(kEofValue);
    // The Check walk never writes a value, which is why it gets a null `out`.
    if (!value<Walk::Check>(nullptr, Route::nothing())) return false;
    skip_white_space();
    if (p_ != end_) return fail_at(p_, kTrailingCharacters);
    return true;
}

// ---- values

bool Parser::routed_value(Value& out, const Route& route) {
    switch (route.reach()) {
        case Route::Reach::Whole:
            return value<Walk::Build>(&out, route);
        case Route::Reach::Along:
            return value<Walk::Route>(&out, route);
        case Route::Reach::Nothing:
            break;
    }
    // The first byte tells the kind; a text that is not a value fails the check anyway.
    Value::Kind kind = Value::Kind::Number;
    // The kind has to be taken before the check, which moves p_ past the value and may let the
    // feed replace these bytes.
    switch (*p_) {
        case '{':
            kind = Value::Kind::Object;
            break;
        case '[':
            kind = Value::Kind::Array;
            break;
        case '"':
            kind = Value::Kind::String;
            break;
        case 't':
        case 'f':
            kind = Value::Kind::Bool;
            break;
        case 'n':
            kind = Value::Kind::Null;
            break;
        default:
            break;
    }
    // A value that the route does not want still has to be valid JSON; only then does a
    // placeholder of its kind stand in for it.
    if (!value<Walk::Check>(nullptr, route)) return false;
    out = placeholder(kind);
    return true;
}

// Needs p_ on the value's first byte, before end_, and leaves it just past the value. `out` may be
// null only in the Check walk.
template <Parser::Walk W>
bool Parser::value(Value* out, const Route& route) {
    constexpr bool kBuild = W != Walk::Check;
    switch (*p_) {
        case '{':
            return object<W>(out, route);
        case '[':
            return array<W>(out, route);
        case '"':
            if constexpr (kBuild) {
                std::string_view text;
                if (!string_text(text)) return false;
                *out = Value::string(text);
            } else {
                if (!string<false>(nullptr)) return false;
            }
            return true;
        case 't':
            if (!literal("true", 4)) return false;
            if constexpr (kBuild) *out = Value::boolean(true);
            return true;
        case 'f':
            if (!literal("false", 5)) return false;
            if constexpr (kBuild) *out = Value::boolean(false);
            return true;
        case 'n':
            if (!literal("null", 4)) return false;
            if constexpr (kBuild) *out = Value::null();
            return true;
        case '-':
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7':
        case '8':
        case '9':
            if constexpr (kBuild) {
                Number n = Number::from_unsigned(0);
                if (!number(&n)) return false;
                *out = Value::number(n);
            } else {
                if (!number(nullptr)) return false;
            }
            return true;
        default:
            return fail_at(p_, kExpectedValue);
    }
}

// ---- containers

// Kept out of line: inlined, it made the byte-by-byte check walk around it slower.
__attribute__((noinline)) bool Parser::check_on_index(const Route& route) {
    // When the index walk gives no success, the container is read again byte by byte, and that
    // second result is the one that counts, with its exact place of failure. This needs p_ still
    // on the opening bracket.
    if (indexed_check()) return true;
    const IndexBlocks blocks = index_blocks_;
    // Without this the second walk would find the container worth indexing and come straight back
    // here. The saved function is put back whether or not the walk succeeds.
    index_blocks_ = nullptr;
    const bool ok = *p_ == '{' ? object<Walk::Check>(nullptr, route) : array<Walk::Check>(nullptr, route);
    index_blocks_ = blocks;
    return ok;
}

bool Parser::enter_container() {
    // depth_ is raised before it serves as a builder level, so levels run from 1 to
    // kMaxOpenContainers and the builder needs one more than that.
    static_assert(kMaxOpenContainers < TreeBuilder::kLevels);
    if (depth_ == kMaxOpenContainers) return fail_at(p_, kRecursionLimit);
    ++depth_;
    return true;
}

// Calls `element` with the index of each element while p_ is on its first byte; `element` must
// leave p_ just past the value. An empty array makes no call.
template <class Element>
bool Parser::array_elements(Element&& element) {
    ++p_;  // '['
    skip_white_space();
    if (p_ == end_) return fail_at_end(kEofList);
    if (*p_ == ']') {
        ++p_;
        return true;
    }
    if (!element(uint64_t{0})) return false;
    return elements_after(1, element);
}

// Carries on from just past an element, or from the separator after it; `index` is that of the
// next element. In "[7,8]" it is entered after the 7 with index 1.
template <class Element>
bool Parser::elements_after(uint64_t index, Element&& element) {
    for (;; ++index) {
        skip_white_space();
        if (p_ == end_) return fail_at_end(kEofList);
        if (*p_ == ']') {
            ++p_;
            return true;
        }
        if (*p_ != ',') return fail_at(p_, kExpectedListEnd);
        ++p_;
        skip_white_space();
        if (p_ == end_) return fail_at_end(kEofValue);
        // A bracket right after a comma is told apart here, before `element` would report it as a
        // missing value.
        if (*p_ == ']') return fail_at(p_, kTrailingComma);
        if (!element(index)) return false;
    }
}

// Entered with p_ on the first element, the array being known not to be empty. The splitter is
// offered the array only when text is still being fed and one route serves all the elements.
bool Parser::routed_elements(const Route& route, std::vector<Value>& items) {
    Route::Elements elements(route);
    const auto element = [&](uint64_t index) {
        return routed_value(items.emplace_back(), elements.at(index));
    };
    if (splitter_ != nullptr && feed_ != nullptr) {
        if (const std::optional<Route> each = elements.uniform()) {
            // The place is given as an offset in the whole text, since the bytes in view may be
            // only a later part of it.
            const size_t offset = moved_bytes_ + static_cast<size_t>(p_ - begin_);
            if (std::optional<ArraySplitter::Resume> resume =
                    splitter_->read_elements(offset, depth_, *each, items)) {
                // The text now goes on from the separator after the elements read.
                text_placed_at(resume->offset, resume->text.begin, resume->text.end);
                p_ = begin_;
                // The elements already read set the next index: after 1000 of them it goes on at
                // 1000. If the splitter declines, element(0) below appends the first one, so
                // `items` must still be empty then.
                return elements_after(items.size(), element);
            }
        }
    }
    if (!element(0)) return false;
    return elements_after(1, element);
}

// Reads a stretch of an array that starts in its middle: p_ is on a comma when after_separator is
// set, otherwise on an element's first byte. `depth` is the number of containers open there, so
// that the recursion limit and the builder levels come out as in a whole read. A null `stop` means
// to read on to the closing bracket.
ElementRun Parser::elements_until(bool after_separator, const char* stop, int depth, const Route& route,
                                  std::vector<Value>& items) {
    depth_ = depth;
    ElementRun run;
    for (;;) {
        if (after_separator) {
            ++p_;  // ','
            skip_white_space();
            if (p_ == end_ || *p_ == ']') break;
        }
        Value element;
        if (!routed_value(element, route)) break;
        skip_white_space();
        // An element counts only once the separator after it is in view: a number such as 12 at
        // the end of the text could be the start of 1234.
        if (p_ == end_ || (*p_ != ',' && *p_ != ']')) break;
        items.push_back(std::move(element));
        run.last_separator = p_;
        // `stop` is tested at separators only, so an element that begins before it is read to its
        // end.
        if (*p_ == ']' || (stop != nullptr && p_ >= stop)) {
            run.stopped = true;
            return run;
        }
        after_separator = true;
    }
    // A failure at the end of the text is one of a text cut short, wherever the reader met it.
    run.ran_out = p_ == end_ || failure_index_ >= static_cast<size_t>(end_ - begin_);
    return run;
}

// `member` is called with the value's first byte under p_, after the key was read by `key`. With
// `kAfterMember`, the walk takes up an object whose members up to one just read were read
// elsewhere: p_ is past that member's value.
template <bool kAfterMember, class Member>
bool Parser::object_members(Member&& member) {
    // When taking up an object midway, the opening brace and the test for an empty object are
    // already behind.
    if constexpr (!kAfterMember) {
        ++p_;  // '{'
        skip_white_space();
        if (p_ == end_) return fail_at_end(kEofObject);
        if (*p_ == '}') {
            ++p_;
            return true;
        }
    }
    // `read` is true for the first round of a resumed object only; that round goes straight to the
    // separator after the member already read.
    for (bool read = kAfterMember;; read = false) {
        if (!read) {
            if (*p_ != '"') return fail_at(p_, kKeyMustBeString);
            if (!member()) return false;
        }
        skip_white_space();
        if (p_ == end_) return fail_at_end(kEofObject);
        if (*p_ == '}') {
            ++p_;
            return true;
        }
        if (*p_ != ',') return fail_at(p_, kExpectedObjectEnd);
        ++p_;
        skip_white_space();
        if (p_ == end_) return fail_at_end(kEofValue);
        if (*p_ == '}') return fail_at(p_, kTrailingComma);
    }
}

// The colon between a member's key and value; leaves p_ on the value's first byte.
bool Parser::member_colon() {
    skip_white_space();
    if (p_ == end_) return fail_at_end(kEofObject);
    if (*p_ != ':') return fail_at(p_, kExpectedColon);
    ++p_;
    skip_white_space();
    if (p_ == end_) return fail_at_end(kEofValue);
    return true;
}

template <Parser::Walk W>
bool Parser::array(Value* out, const Route& route) {
    if constexpr (W == Walk::Check) {
        if (worth_indexing()) return check_on_index(route);
    }
    if (!enter_container()) return false;
    if constexpr (W == Walk::Check) {
        if (!array_elements([&](uint64_t) { return value<Walk::Check>(nullptr, route); })) return false;
    } else {
        // Nested containers fill the vectors of deeper levels, so the reference to a new element
        // stays valid while that element is being read.
        const auto level = static_cast<size_t>(depth_);
        std::vector<Value>& items = builder_.items(level);
        // Arrays at the same depth share this vector, so what an earlier one left has to go first.
        items.clear();
        bool ok;
        if constexpr (W == Walk::Build) {
            ok = array_elements([&](uint64_t) { return value<Walk::Build>(&items.emplace_back(), route); });
        } else {
            // The opening is handled here and not by array_elements because routed_elements must
            // see the first element before it is read, to offer the whole run to the splitter.
            ++p_;  // '['
            skip_white_space();
            if (p_ == end_) return fail_at_end(kEofList);
            if (*p_ == ']') {
                ++p_;
                ok = true;
            } else {
                ok = routed_elements(route, items);
            }
        }
        if (!ok) return false;
        *out = builder_.finish_array(level);
    }
    leave_container();
    return true;
}

template <Parser::Walk W>
bool Parser::object(Value* out, const Route& route) {
    if constexpr (W == Walk::Check) {
        if (worth_indexing()) return check_on_index(route);
    }
    if (!enter_container()) return false;
    if constexpr (W == Walk::Route) {
        // The index walk may finish the object, fail, or leave it to the ordinary walk below,
        // which expects p_ on the opening brace. The container is already entered, so a finished
        // walk only has to leave it.
        if (worth_indexing()) {
            const IndexedWalk walk = routed_object_on_index(*out, route);
            if (walk == IndexedWalk::Failed) return false;
            if (walk == IndexedWalk::Done) {
                leave_container();
                return true;
            }
        }
    }
    if constexpr (W == Walk::Check) {
        bool ok = object_members([&] {
            if (!string<false>(nullptr)) return false;
            if (!member_colon()) return false;
            return value<Walk::Check>(nullptr, route);
        });
        if (!ok) return false;
    } else {
        const auto level = static_cast<size_t>(depth_);
        std::vector<Object::Member>& members = builder_.members(level);
        members.clear();
        bool ok = object_members([&] {
            if constexpr (W == Walk::Build) {
                Object::Member& m = members.emplace_back();
                std::string_view key;
                if (!string_text(key)) return false;
                // This has to come before member_colon: the skip around the colon may let the feed
                // reuse the bytes that `key` points at.
                m.first.assign(key);
                if (!member_colon()) return false;
                return value<Walk::Build>(&m.second, route);
            } else {
                return routed_member(members, route);
            }
        });
        if (!ok) return false;
        *out = builder_.finish_object(level);
    }
    leave_container();
    return true;
}

// The key is looked up where it stands in the text; only a key with escapes is decoded first, and
// only a member the route wants is built.
bool Parser::routed_member(std::vector<Object::Member>& members, const Route& route) {
    std::string_view key;
    if (!string_text(key)) return false;
    // Lets a wait for the colon move the key out of the text. It is cleared before the result is
    // looked at, since it points at a local variable.
    held_key_ = &key;
    const bool colon = member_colon();
    held_key_ = nullptr;
    if (!colon) return false;
    const Route child = route.member(key);
    // A member that is not kept is still checked, so bad JSON inside it fails the read.
    if (!route.keeps_member(child.reach())) return value<Walk::Check>(nullptr, child);
    return kept_member(members, key, child);
}

// The key is used before the value is read, because an escaped string in the value would overwrite
// decoded_, where the key may stand. In a pluck no member is added.
bool Parser::kept_member(std::vector<Object::Member>& members, std::string_view key, const Route& child) {
    if (pluck_ != nullptr) return plucked_value(child);
    Object::Member& m = members.emplace_back();
    m.first.assign(key);
    return routed_value(m.second, child);
}

// Counts each kept member on the way and stores the value found at the end of the chain. For
// {"a":{"b":"x"}} with the chain a, b, kept_members becomes 2 and ends_found 1. A second match
// overwrites the result and raises the counts.
bool Parser::plucked_value(const Route& child) {
    ++pluck_->kept_members;
    if (child.reach() != Route::Reach::Whole) {
        // An object along the chain, read for its own kept member and left empty.
        Value along;
        return routed_value(along, child);
    }
    if (*p_ != '"') {
        ++pluck_->ends_found;
        pluck_->json_text = {};
        return routed_value(pluck_->value, child);
    }
    // plucked_string counts the member itself, so the count made above is taken back.
    --pluck_->kept_members;
    const char* const quote = p_;
    return check_string() && plucked_string(quote, p_);
}

// `quote` is the opening quote and `end` is just past the closing one, of a string already
// checked. If it would be written back unchanged, its own bytes serve as the result and nothing is
// decoded.
bool Parser::plucked_string(const char* quote, const char* end) {
    ++pluck_->kept_members;
    ++pluck_->ends_found;
    const std::string_view in_text(quote, static_cast<size_t>(end - quote));
    if (writes_back_as_it_stands(in_text)) {
        pluck_->json_text = in_text;
        pluck_->value = Value();
        return true;
    }
    pluck_->json_text = {};
    // Goes back to the opening quote to decode; string_text then leaves p_ just past the closing
    // quote again.
    p_ = quote;
    std::string_view text;
    if (!string_text(text)) return false;
    pluck_->value = Value::string(text);
    return true;
}

// The JSON writer escapes a quote, a backslash and the control characters, the five of them with
// one-letter escapes as \b \f \n \r \t: a valid string whose escapes are only those reads back
// into the bytes it stands in. A \/ or a \u escape is written otherwise.
bool Parser::writes_back_as_it_stands(std::string_view json_string) {
    const char* p = json_string.data();
    const char* const end = p + json_string.size();
    while (const auto* backslash =
               static_cast<const char*>(std::memchr(p, '\\', static_cast<size_t>(end - p)))) {
        if (backslash[1] == '/' || backslash[1] == 'u') return false;
        p = backslash + 2;
    }
    return true;
}

// The members vector is not cleared, since it holds those read before the ordinary walk took over.
// Leaving the container is up to the caller.
bool Parser::rest_of_routed_object(Value& out, const Route& route) {
    const auto level = static_cast<size_t>(depth_);
    std::vector<Object::Member>& members = builder_.members(level);
    if (!object_members<true>([&] { return routed_member(members, route); })) return false;
    out = builder_.finish_object(level);
    return true;
}

// ---- strings

bool Parser::string_text(std::string_view& text) {
    // Gives a view into the text when the string has no escapes, otherwise one into decoded_,
    // which holds only until the next string with an escape is read.
    const char* quote = p_;
    const char* close = find_string_special(p_ + 1, end_);
    if (close != end_ && *close == '"') {
        text = std::string_view(quote + 1, static_cast<size_t>(close - quote - 1));
        p_ = close + 1;
        return true;
    }
    // An escape, a control character or the end of the text: the decoding walk meets it.
    decoded_.clear();
    // p_ has not moved from the opening quote, so the decoding walk starts the string afresh and
    // also reports any error in it.
    if (!string<true>(&decoded_)) return false;
    text = decoded_;
    return true;
}

template <bool Decode>
bool Parser::string(std::string* out) {
    ++p_;  // opening quote
    // `run` marks the first byte not yet appended; plain stretches are copied whole and only
    // escapes are handled one at a time.
    const char* run = p_;
    for (;;) {
        p_ = find_string_special(p_, end_);
        if (p_ == end_) return fail_at_end(kEofString);
        const char c = *p_;
        if (c == '"') {
            if constexpr (Decode) out->append(run, p_);
            ++p_;
            return true;
        }
        // The scan stops at a quote, a backslash or a control character, so only the last is left
        // here.
        if (c != '\\') return fail_at(p_, kControlCharacter);
        if constexpr (Decode) out->append(run, p_);
        if (!escape<Decode>(out)) return false;
        run = p_;
    }
}

template <bool Decode>
bool Parser::escape(std::string* out) {
    ++p_;  // backslash
    if (p_ == end_) return fail_at_end(kEofString);
    char decoded;
    switch (*p_) {
        case '"':
            decoded = '"';
            break;
        case '\\':
            decoded = '\\';
            break;
        case '/':
            decoded = '/';
            break;
        case 'b':
            decoded = '\b';
            break;
        case 'f':
            decoded = '\f';
            break;
        case 'n':
            decoded = '\n';
            break;
        case 'r':
            decoded = '\r';
            break;
        case 't':
            decoded = '\t';
            break;
        case 'u':
            ++p_;
            return unicode_escape<Decode>(out);
        default:
            return fail_at(p_, kInvalidEscape);
    }
    ++p_;
    if constexpr (Decode) out->push_back(decoded);
    return true;
}

// Four hex digits after "\u"; a break or the end of the text inside them is reported as such.
bool Parser::hex_quad(unsigned& code_unit) {
    // Each digit shifts the earlier ones by four bits: "00e9" gives 14, then 14 * 16 + 9 = 233. On
    // success p_ is past the fourth digit, so p_ - 1 is the last digit in the caller's failures.
    code_unit = 0;
    for (int i = 0; i < 4; ++i, ++p_) {
        if (p_ == end_) return fail_at_end(kUnexpectedEndOfHex);
        int digit = hex_digit_value(*p_);
        if (digit < 0) return fail_at(p_, kUnexpectedEndOfHex);
        code_unit = code_unit * 16 + static_cast<unsigned>(digit);
    }
    return true;
}

template <bool Decode>
bool Parser::unicode_escape(std::string* out) {
    unsigned unit;
    if (!hex_quad(unit)) return false;
    char32_t code_point = unit;
    // A trailing surrogate is valid only after a leading one, and such a pair is consumed whole
    // below.
    if (unit >= 0xDC00 && unit <= 0xDFFF) return fail_at(p_ - 1, kInvalidCodePoint);
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        // A leading surrogate needs a trailing-surrogate escape right after it.
        if (p_ == end_) return fail_at_end(kEofString);
        if (*p_ != '\\') return fail_at(p_, kLoneLeadingSurrogate);
        if (p_ + 1 == end_) return fail_at_end(kEofString);
        if (p_[1] != 'u') return fail_at(p_ + 1, kLoneLeadingSurrogate);
        p_ += 2;
        unsigned trailing;
        if (!hex_quad(trailing)) return false;
        if (trailing < 0xDC00 || trailing > 0xDFFF) return fail_at(p_ - 1, kLoneLeadingSurrogate);
        code_point = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (trailing - 0xDC00);
    }
    if constexpr (Decode) append_utf8(*out, code_point);
    return true;
}

// ---- scalars

bool Parser::literal(const char* word, size_t length) {
    if (static_cast<size_t>(end_ - p_) >= length && std::memcmp(p_, word, length) == 0) {
        p_ += length;
        return true;
    }
    // The caller has matched the first letter. "nul" fails at the end of the text and "nulx" at
    // the x. p_ stays on the first letter, so elements_until has to look at failure_index_ to see
    // that the text ran out.
    for (size_t i = 1; i < length; ++i) {
        if (p_ + i == end_) return fail_at_end(kEofValue);
        if (p_[i] != word[i]) return fail_at(p_ + i, kExpectedIdent);
    }
    return true;  // not reached: the fast path matched
}

bool Parser::number(Number* out) {
    NumberLiteral literal{p_, nullptr, false, false, true, 0};
    // Bounds the value below 10^(integer_digits + exponent), to skip conversions while validating.
    int64_t integer_digits = 0;
    // For 123.4e5 the bound is 10^(3 + 5), above the value 12340000. 1e400 gives 401, over the
    // limit of 300 below, so even a check converts it to find the overflow.
    int64_t signed_exponent = 0;
    if (*p_ == '-') {
        literal.negative = true;
        ++p_;
        if (p_ == end_) return fail_at_end(kEofValue);
    }
    if (*p_ == '0') {
        ++p_;
        // A zero cannot lead other digits: "01" fails at the 1.
        if (p_ < end_ && is_digit(*p_)) return fail_at(p_, kInvalidNumber);
    } else if (is_digit(*p_)) {
        const char* digits = p_;
        uint64_t value = 0;
        // Nineteen digits always fit in 64 bits; only the digits after them are checked.
        constexpr ptrdiff_t kDigitsThatFit = 19;
        const char* unchecked_end = end_ - p_ > kDigitsThatFit ? p_ + kDigitsThatFit : end_;
        for (; p_ < unchecked_end && is_digit(*p_); ++p_)
            value = value * 10 + static_cast<uint64_t>(*p_ - '0');
        for (; p_ < end_ && is_digit(*p_); ++p_) {
            auto digit = static_cast<uint64_t>(*p_ - '0');
            // With 1844674407370955161 read so far, a 5 still fits and a 6 does not. The flag is
            // never set back, so the wrapped value that follows is not used and the literal is
            // read as a float.
            if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10) literal.integer_fits = false;
            value = value * 10 + digit;
        }
        literal.integer = value;
        integer_digits = p_ - digits;
    } else {
        // Only a minus sign without a digit after it gets here, since value sends nothing else
        // that lacks a leading digit.
        return fail_at(p_, kInvalidNumber);
    }
    if (p_ < end_ && *p_ == '.') {
        ++p_;
        if (p_ == end_) return fail_at_end(kEofValue);
        if (!is_digit(*p_)) return fail_at(p_, kInvalidNumber);
        while (p_ < end_ && is_digit(*p_)) ++p_;
        literal.has_fraction_or_exponent = true;
    }
    if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
        const char* marker = p_;
        ++p_;
        bool negative_exponent = false;
        if (p_ < end_ && (*p_ == '+' || *p_ == '-')) {
            negative_exponent = *p_ == '-';
            ++p_;
        }
        if (p_ == end_) return fail_at_end(kEofValue);
        if (!is_digit(*p_)) return fail_at(p_, kInvalidNumber);
        int64_t exponent = 0;
        bool exponent_overflowed = false;
        for (; p_ < end_ && is_digit(*p_); ++p_) {
            // Further digits are only stepped over, which keeps `exponent` from overflowing its 64
            // bits however long the literal is.
            if (exponent_overflowed) continue;
            exponent = exponent * 10 + (*p_ - '0');
            if (exponent > std::numeric_limits<int32_t>::max()) {
                // An exponent beyond any float range: a non-zero value with it overflows, found
                // at this digit; otherwise the value is zero.
                if (!negative_exponent && has_nonzero_significand(literal.begin, marker)) {
                    return fail_at(p_, kNumberOutOfRange);
                }
                exponent_overflowed = true;
            }
        }
        literal.has_fraction_or_exponent = true;
        signed_exponent = exponent_overflowed ? 0 : negative_exponent ? -exponent : exponent;
        if (exponent_overflowed) integer_digits = 0;  // zero or tiny: cannot overflow any more
    }
    literal.end = p_;
    // Validation only has to find floats that overflow, which need more than 300 decimal digits.
    if (out == nullptr && integer_digits + signed_exponent <= 300) return true;
    std::optional<Number> value = number_from_literal(literal);
    // Blames the last byte of the literal, as p_ may already be at the end of the text.
    if (!value) return fail_at(p_ - 1, kNumberOutOfRange);
    if (out != nullptr) *out = *value;
    return true;
}

// Out of line, for the index walk, without making the walks here use an out-of-line copy too.
bool Parser::check_string() { return string<false>(nullptr); }

}  // namespace velk::json
