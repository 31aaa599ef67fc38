/*
 * Builds one document's value from its stream of node events, using a stack of frames for the open
 * collections and a tree builder that gathers each frame's children at the same level. A mapping
 * frame alternates between expecting a key and expecting a value, and that state decides what the
 * next event means. Values finished by a scalar or by the end of a collection go through one
 * common step, which attaches them to the innermost open frame or makes them the root. Aliases run
 * recorded events through the same dispatch as live ones, so replayed nodes meet the same checks.
 * The first failure or a complete root makes later events no-ops.
 */
#include "formats/yaml/value_builder.h"

#include <algorithm>
#include <new>

#include "formats/yaml/scalar_forms.h"
#include "resources/memory_budget.h"
#include "text/position.h"
#include "text/quoting.h"

namespace velk::yaml {

namespace {

std::string invalid_value(std::string_view text, std::string_view expected) {
    std::string message = "invalid value: string ";
    append_path_quoted(message, text);
    message += ", expected ";
    message += expected;
    return message;
}

// Only strings add bytes here. A collection counts as 0 because its children were already counted
// one by one when they were added during the replay.
size_t text_bytes(const Value& value) {
    return value.kind() == Value::Kind::String ? value.as_string().size() : 0;
}

const char* kind_word(YamlNodeEvent::Kind kind) {
    return kind == YamlNodeEvent::Kind::SequenceStart ? "sequence" : "map";
}

// Forms other than the three numeric ones give null, which the float tag relies on for its
// non-finite words. The dereference needs Form::Float to hold a finite number.
Value number_value(const YamlScalar& s) {
    switch (s.form) {
        case YamlScalar::Form::UnsignedInt:
            return Value::number(Number::from_unsigned(s.unsigned_value));
        case YamlScalar::Form::NegativeInt:
            return Value::number(Number::from_signed(s.negative_value));
        case YamlScalar::Form::Float:
            return Value::number(*Number::from_float(s.float_value));
        default:
            return Value();
    }
}

}  // namespace

// Replays call apply directly, so this check covers only events from outside; the replay loop
// watches failed_ itself.
void YamlValueBuilder::feed(const YamlNodeEvent& e) {
    if (complete_ || failed_) return;
    apply(e);
}

void YamlValueBuilder::apply(const YamlNodeEvent& e) {
    switch (e.kind) {
        case YamlNodeEvent::Kind::Scalar:
            scalar(e);
            break;
        case YamlNodeEvent::Kind::SequenceStart:
        case YamlNodeEvent::Kind::MappingStart:
            start(e);
            break;
        case YamlNodeEvent::Kind::SequenceEnd:
        case YamlNodeEvent::Kind::MappingEnd:
            end();
            break;
        case YamlNodeEvent::Kind::Alias:
            alias(e);
            break;
    }
}

void YamlValueBuilder::scalar(const YamlNodeEvent& e) {
    if (in_key_position()) {
        // Keys are the text as parsed, whatever the style or tag.
        Frame& top = frames_[depth_ - 1];
        top.key.assign(e.text);
        top.awaiting_value = true;
        return;
    }
    // The route must be taken before the value is added: add advances the count that a sequence's
    // route lookup reads.
    const Route::Reach reach = child_route().reach();
    const bool stub = reach == Route::Reach::Nothing;
    const std::string_view text = e.text;
    // Below a placeholder nothing is kept, not even the kind: of an untagged scalar only a
    // failure matters, and only an integer beyond 64 bits fails.
    if (stub && e.tag == YamlTag::None && depth_ > 0 &&
        frames_[depth_ - 1].route.reach() == Route::Reach::Nothing &&
        !(e.plain && may_exceed_64_bits(text))) {
        add(reach, Value());
        return;
    }
    // Only an untagged scalar depends on its style. A tag is applied to the text even when it is
    // quoted, so an Int tag on "12" still gives the number 12.
    switch (e.tag) {
        case YamlTag::None:
            if (!e.plain) break;
            {
                YamlScalar s = resolve_plain_yaml_scalar(text);
                switch (s.form) {
                    case YamlScalar::Form::Text:
                        break;
                    case YamlScalar::Form::Null:
                    case YamlScalar::Form::NonFinite:
                        add(reach, Value());
                        return;
                    case YamlScalar::Form::Bool:
                        add(reach, stub ? placeholder(Value::Kind::Bool) : Value::boolean(s.boolean));
                        return;
                    case YamlScalar::Form::IntOutOfRange:
                        fail(e, "JSON number out of range");
                        return;
                    default:
                        add(reach, stub ? placeholder(Value::Kind::Number) : number_value(s));
                        return;
                }
            }
            break;
        case YamlTag::Local:
            fail(e, "invalid type: enum, expected any valid JSON value");
            return;
        case YamlTag::Bool:
            if (auto b = parse_yaml_bool(text)) {
                add(reach, stub ? placeholder(Value::Kind::Bool) : Value::boolean(*b));
            } else {
                fail(e, invalid_value(text, "a boolean"));
            }
            return;
        case YamlTag::Int: {
            YamlScalar s = parse_yaml_int(text);
            if (s.form == YamlScalar::Form::Text) {
                fail(e, invalid_value(text, "an integer"));
            } else if (s.form == YamlScalar::Form::IntOutOfRange) {
                fail(e, "JSON number out of range");
            } else {
                add(reach, stub ? placeholder(Value::Kind::Number) : number_value(s));
            }
            return;
        }
        case YamlTag::Float: {
            YamlScalar s = parse_yaml_float(text);
            if (s.form == YamlScalar::Form::Text) {
                fail(e, invalid_value(text, "a float"));
            } else {
                // Null for the non-finite words.
                add(reach, stub && s.form == YamlScalar::Form::Float ? placeholder(Value::Kind::Number)
                                                                     : number_value(s));
            }
            return;
        }
        case YamlTag::Null:
            if (is_yaml_null_word(text)) {
                add(reach, Value());
            } else {
                fail(e, invalid_value(text, "null"));
            }
            return;
        // Such a tag changes nothing about the text: it is kept as a string, even when plain and
        // number-like.
        case YamlTag::Other:
            break;
    }
    add(reach, stub ? placeholder(Value::Kind::String) : Value::string(text));
}

void YamlValueBuilder::start(const YamlNodeEvent& e) {
    if (in_key_position()) {
        fail(e, std::string("invalid type: ") + kind_word(e.kind) + ", expected a string", true);
        return;
    }
    if (e.tag == YamlTag::Local) {
        fail(e, "invalid type: enum, expected any valid JSON value");
        return;
    }
    // The budget starts at 128 and each open collection takes one, replayed ones included, so a
    // 129th nested start fails. This message carries a position but no path, which is why it is
    // put together here and not in fail.
    if (remaining_depth_ == 0) {
        failed_ = true;
        failure_ = "recursion limit exceeded";
        append_line_column(failure_, e.mark.line + 1, e.mark.column + 1);
        failure_mark_ = e.mark;
        return;
    }
    --remaining_depth_;
    // Taken while depth_ still points at the parent, and held as a copy because emplace_back may
    // move the frames.
    const Route route = child_route();
    // Frames are not removed when a collection ends, so a later one at the same depth reuses the
    // slot and its key's buffer. Every field that matters must therefore be reset below; the key
    // is overwritten before it is read.
    if (depth_ == frames_.size()) frames_.emplace_back();
    Frame& frame = frames_[depth_];
    frame.mapping = e.kind == YamlNodeEvent::Kind::MappingStart;
    frame.awaiting_value = false;
    frame.route = route;
    frame.elements = frame.mapping ? Route::Elements() : Route::Elements(route);
    frame.count = 0;
    tree_.items(depth_).clear();
    tree_.members(depth_).clear();
    ++depth_;
}

void YamlValueBuilder::end() {
    ++remaining_depth_;
    const size_t level = depth_ - 1;
    Value value = frames_[level].mapping ? tree_.finish_object(level) : tree_.finish_array(level);
    // Lowered before add so that the finished collection goes to its parent, or becomes the root
    // at depth 0. The frame at `level` stays readable because the vector does not shrink.
    --depth_;
    add(frames_[level].route.reach(), std::move(value));
}

// For a mapping this needs the key already read, since the member's route is looked up by it.
Route YamlValueBuilder::child_route() {
    if (depth_ == 0) return root_route_;
    Frame& top = frames_[depth_ - 1];
    if (top.mapping) return top.route.member(top.key);
    // Each element is asked for once, in ascending order, so the cursor only moves forward.
    return top.elements.at(top.count);
}

// Counts this alias plus those nested in its recording. With 3 document events and 290 jumps made,
// a recording with 9 nested jumps fits (300 of 300) and one with 10 does not. Once the limit is
// final, alias does the checking.
bool YamlValueBuilder::alias_fits(uint32_t recording) const {
    if (limit_final_) return true;
    return alias_jumps_ + 1 + recordings_.nested_jumps(recording) <= 100 * document_events_;
}

void YamlValueBuilder::alias(const YamlNodeEvent& e) {
    // Every alias is counted, also those met inside a replay and those used as keys, but the count
    // is compared only once the limit is final. With a limit of 300, the 301st alias fails.
    if (++alias_jumps_ > jump_limit_ && limit_final_) {
        failed_ = true;
        failure_ = "repetition limit exceeded";
        return;
    }
    if (in_key_position()) {
        key_from_alias(e);
        return;
    }
    replay(e.target);
}

void YamlValueBuilder::key_from_alias(const YamlNodeEvent& e) {
    // The first event is enough: a scalar is a single event, and a collection shows itself by its
    // start. A failure is placed at the recorded node's mark, not at the alias.
    YamlNodeEvent first = recordings_.event(recordings_.begin(e.target));
    if (first.kind == YamlNodeEvent::Kind::Scalar) {
        Frame& top = frames_[depth_ - 1];
        top.key.assign(first.text);
        top.awaiting_value = true;
    } else {
        fail(first, std::string("invalid type: ") + kind_word(first.kind) + ", expected a string", true);
    }
}

void YamlValueBuilder::replay(uint32_t recording) {
    const size_t begin = recordings_.begin(recording);
    const size_t stop = recordings_.end(recording);
    // The recorded node is complete once the nesting returns to where the replay started.
    const size_t depth = depth_;
    // A counter, not a flag: when a nested replay returns, the values the outer one still adds
    // must go on being counted.
    ++replaying_;
    for (size_t i = begin; i < stop && !failed_; ++i) {
        apply(recordings_.event(i));
        if (depth_ == depth) break;
    }
    --replaying_;
}

void YamlValueBuilder::count_replayed(uint64_t bytes) {
    // Half of what the run may take: the values built, and their text when written out.
    if (replay_budget_ == 0) replay_budget_ = run_memory_budget() / 2;
    replayed_bytes_ += bytes;
    // The alias count allows replays far larger than the document, up to its square; what they
    // build is bounded by the memory the run may take, and past it the run fails as an
    // allocation would.
    if (replayed_bytes_ > replay_budget_) throw std::bad_alloc();
}

void YamlValueBuilder::add(Route::Reach reach, Value value) {
    if (depth_ == 0) {
        root_ = std::move(value);
        complete_ = true;
        return;
    }
    const size_t level = depth_ - 1;
    Frame& top = frames_[level];
    // Counted even when the value is not kept, because element routes and failure paths go by the
    // position in the source.
    ++top.count;
    // The children of a placeholder are checked, not kept; so are the unwanted members of a
    // mapping along a route, unless the selection keeps every name.
    const bool kept = top.route.reach() != Route::Reach::Nothing;
    if (top.mapping) {
        if (kept && top.route.keeps_member(reach)) {
            // Counted before the move, while the value still has its text. A repeated key is not
            // looked for here; both members stay in the list until the mapping ends.
            if (replaying_ > 0) count_replayed(sizeof(Object::Member) + top.key.size() + text_bytes(value));
            tree_.members(level).emplace_back(top.key, std::move(value));  // the key keeps its buffer
        }
        top.awaiting_value = false;
    } else if (kept) {
        if (replaying_ > 0) count_replayed(sizeof(Value) + text_bytes(value));
        tree_.items(level).push_back(std::move(value));
    }
}

// With key "a" open over a sequence that has two items added, a failing third item gives "a[2]",
// and a failing value under its key "b" gives "a[2].b". A sequence at the root keeps the dot, as
// in ".[0]". For a bad key in that third item the last frame is left out, giving "a[2]".
std::string YamlValueBuilder::location(bool of_key) const {
    std::string path = ".";
    bool at_root = true;
    // Frame i holds the child at level i + 1; the last frame's child is the offending node
    // itself, unless that node is a key, whose location is its mapping's.
    const size_t levels = of_key ? depth_ - 1 : depth_;
    for (size_t i = 0; i < levels; ++i) {
        const Frame& f = frames_[i];
        if (f.mapping) {
            if (at_root) {
                path = f.key;
            } else {
                path += '.';
                path += f.key;
            }
        } else {
            path += '[';
            path += std::to_string(f.count);
            path += ']';
        }
        at_root = false;
    }
    return path;
}

void YamlValueBuilder::fail(const YamlNodeEvent& at, const std::string& message, bool of_key) {
    failed_ = true;
    failure_.clear();
    if (depth_ > 0) {
        std::string path = location(of_key);
        // A lone dot means the root, which gets no prefix.
        if (path != ".") {
            failure_ = path;
            failure_ += ": ";
        }
    }
    failure_ += message;
    if (at.mark.line != 0 || at.mark.column != 0) {
        append_line_column(failure_, at.mark.line + 1, at.mark.column + 1);
        failure_mark_ = at.mark;
    }
}

}  // namespace velk::yaml
