/*
 * Builds a Value from a stream of node events, with a stack holding one frame for each open
 * collection. A start pushes a frame, an end turns the frame into a value and pops it, and every
 * finished value goes through add into the frame now on top, or becomes the root when none is
 * left. An alias replays recorded events through the same handlers, under limits on depth and
 * repetition. The first failure is kept, with its path worked out from the stack, and later events
 * are ignored.
 */
#include "input/yaml_value_builder.h"

#include <algorithm>

#include "text/quoting.h"
#include "text/yaml_scalar_forms.h"

namespace velk {

namespace {

// Events that aliases may replay before the document is refused, whatever its size: generous
// for real documents, small enough to stop a quadratic alias bomb early.
constexpr uint64_t kReplayFloor = uint64_t(1) << 20;

std::string mark_suffix(const YamlMark& mark) {
    return " at line " + std::to_string(mark.line + 1) + " column " + std::to_string(mark.column + 1);
}

std::string invalid_value(std::string_view text, std::string_view expected) {
    std::string message = "invalid value: string ";
    append_path_quoted(message, text);
    message += ", expected ";
    message += expected;
    return message;
}

// Meant for collection starts only; any kind but a sequence start reads as "map".
const char* kind_word(YamlNodeEvent::Kind kind) {
    return kind == YamlNodeEvent::Kind::SequenceStart ? "sequence" : "map";
}

Value number_value(const YamlScalar& s) {
    switch (s.form) {
        case YamlScalar::Form::UnsignedInt: return Value::number(Number::from_unsigned(s.unsigned_value));
        case YamlScalar::Form::NegativeInt: return Value::number(Number::from_signed(s.negative_value));
        // The dereference relies on this form holding a finite number; the non-finite words have a
        // form of their own and fall to the default, null.
        case YamlScalar::Form::Float: return Value::number(*Number::from_float(s.float_value));
        default: return Value();
    }
}

}  // namespace

void YamlValueBuilder::feed(const YamlNodeEvent& e) {
    // Returning here keeps the first failure's message while the caller goes on feeding events
    // merely to count them. Replayed events do not pass through this check, so replay tests for
    // failure itself.
    if (complete_ || failed_) return;
    switch (e.kind) {
        case YamlNodeEvent::Kind::Scalar: scalar(e); break;
        case YamlNodeEvent::Kind::SequenceStart:
        case YamlNodeEvent::Kind::MappingStart: start(e); break;
        case YamlNodeEvent::Kind::SequenceEnd:
        case YamlNodeEvent::Kind::MappingEnd: end(); break;
        case YamlNodeEvent::Kind::Alias: alias(e); break;
    }
}

void YamlValueBuilder::scalar(const YamlNodeEvent& e) {
    if (in_key_position()) {
        // Keys are the text as parsed, whatever the style or tag.
        Frame& top = stack_.back();
        // Both `1: a` and `"1": a` therefore get the key "1". It waits in the frame until add
        // pairs it with its value.
        top.key.assign(e.text);
        top.awaiting_value = true;
        return;
    }
    const std::string_view text = e.text;
    switch (e.tag) {
        case YamlTag::None:
            // Without a tag, quoted and block scalars stay strings: `12` is a number, `"12"` is
            // text.
            if (!e.plain) break;
            {
                YamlScalar s = resolve_plain_yaml_scalar(text);
                switch (s.form) {
                    // This leaves only the inner switch; the break after the block then leads to
                    // the string at the end.
                    case YamlScalar::Form::Text: break;
                    case YamlScalar::Form::Null:
                    case YamlScalar::Form::NonFinite: add(Value()); return;
                    case YamlScalar::Form::Bool: add(Value::boolean(s.boolean)); return;
                    case YamlScalar::Form::IntOutOfRange: fail(e, "JSON number out of range"); return;
                    default: add(number_value(s)); return;
                }
            }
            break;
        case YamlTag::Local: fail(e, "invalid type: enum, expected any valid JSON value"); return;
        // Under a type's tag the style is not looked at, so quoted text is converted as well, and
        // text that does not fit is an error rather than a string.
        case YamlTag::Bool:
            if (auto b = parse_yaml_bool(text)) {
                add(Value::boolean(*b));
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
                add(number_value(s));
            }
            return;
        }
        case YamlTag::Float: {
            YamlScalar s = parse_yaml_float(text);
            if (s.form == YamlScalar::Form::Text) {
                fail(e, invalid_value(text, "a float"));
            } else {
                add(number_value(s));  // null for the non-finite words
            }
            return;
        }
        case YamlTag::Null:
            if (is_yaml_null_word(text)) {
                add(Value());
            } else {
                fail(e, invalid_value(text, "null"));
            }
            return;
        // Such a tag also turns off the resolving of plain text, so the scalar stays a string even
        // if it looks like a number.
        case YamlTag::Other: break;
    }
    add(Value::string(std::string(text)));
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
    if (remaining_depth_ == 0) {
        // Set directly rather than through fail, so this message carries no path and always states
        // a position.
        failed_ = true;
        failure_ = "recursion limit exceeded" + mark_suffix(e.mark);
        return;
    }
    // Each open collection takes one unit of depth, and end gives it back, so the limit is on
    // nesting and not on the number of collections.
    --remaining_depth_;
    Frame& frame = stack_.emplace_back();
    frame.mapping = e.kind == YamlNodeEvent::Kind::MappingStart;
    frame.mark = e.mark;
}

void YamlValueBuilder::end() {
    ++remaining_depth_;
    Frame& top = stack_.back();
    // The contents are moved out before the pop, which destroys the frame; add must come after it,
    // so that the value lands in the parent.
    Value value = top.mapping ? Value::object(Object::from_members(std::move(top.members)))
                              : Value::array(std::move(top.items));
    stack_.pop_back();
    add(std::move(value));
}

void YamlValueBuilder::alias(const YamlNodeEvent& e) {
    // Aliases met during a replay count too, so nesting multiplies them: with `b: [*a, *a]` and
    // `c: [*b, *b]`, four aliases in the text make 2 + 2 * (1 + 2) = 8 jumps.
    ++alias_jumps_;
    if (in_key_position()) {
        key_from_alias(e);
        return;
    }
    replay(e.target);
}

void YamlValueBuilder::key_from_alias(const YamlNodeEvent& e) {
    // The first event is enough: a scalar is complete in it, and a collection cannot be a key. An
    // error is placed at the anchored node, not at the alias.
    YamlNodeEvent first = recordings_.event(recordings_.begin(e.target));
    if (first.kind == YamlNodeEvent::Kind::Scalar) {
        Frame& top = stack_.back();
        top.key.assign(first.text);
        top.awaiting_value = true;
    } else {
        fail(first, std::string("invalid type: ") + kind_word(first.kind) + ", expected a string", true);
    }
}

void YamlValueBuilder::replay(uint32_t recording) {
    const size_t begin = recordings_.begin(recording);
    const size_t stop = recordings_.end(recording);
    // The floor of 1048576 events holds up to 10485 document events; from 10486 on, a hundred
    // times their number is larger.
    const uint64_t budget = std::max(kReplayFloor, 100 * document_events_);
    // The recorded node is complete once the nesting returns to where the replay started.
    const size_t depth = stack_.size();
    for (size_t i = begin; i < stop && !failed_; ++i) {
        // The count runs over the whole document, nested replays included, and is not reset for
        // each alias.
        if (++replayed_events_ > budget) {
            failed_ = true;
            replay_budget_exceeded_ = true;
            failure_ = "repetition limit exceeded";
            return;
        }
        YamlNodeEvent e = recordings_.event(i);
        switch (e.kind) {
            case YamlNodeEvent::Kind::Scalar: scalar(e); break;
            case YamlNodeEvent::Kind::SequenceStart:
            case YamlNodeEvent::Kind::MappingStart: start(e); break;
            case YamlNodeEvent::Kind::SequenceEnd:
            case YamlNodeEvent::Kind::MappingEnd: end(); break;
            case YamlNodeEvent::Kind::Alias: alias(e); break;
        }
        // A scalar gets here after one event, a collection after its matching end.
        if (stack_.size() == depth) return;
    }
}

void YamlValueBuilder::add(Value value) {
    if (stack_.empty()) {
        root_ = std::move(value);
        complete_ = true;
        return;
    }
    Frame& top = stack_.back();
    if (top.mapping) {
        // The moved-from key is assigned afresh by the next key, and clearing the flag makes the
        // next node that key.
        top.members.emplace_back(std::move(top.key), std::move(value));
        top.awaiting_value = false;
    } else {
        top.items.push_back(std::move(value));
    }
}

// For the bad value in `a: [1, {b: !!int x}]` the path grows from "." to "a", "a[1]" and "a[1].b";
// had the key been at fault it would stop at "a[1]". With `of_key` the stack must not be empty, or
// the subtraction would wrap.
std::string YamlValueBuilder::location(bool of_key) const {
    std::string path = ".";
    bool at_root = true;
    // Frame i holds the child at level i + 1; the last frame's child is the offending node
    // itself, unless that node is a key, whose location is its mapping's.
    const size_t levels = of_key ? stack_.size() - 1 : stack_.size();
    for (size_t i = 0; i < levels; ++i) {
        const Frame& f = stack_[i];
        if (f.mapping) {
            if (at_root) {
                // A key at the root replaces the dot, whereas an index is added to it, as in
                // ".[0]".
                path = f.key;
            } else {
                path += '.';
                path += f.key;
            }
        } else {
            path += '[';
            // The item at fault has not been added yet, so the count of finished items is its
            // zero-based index.
            path += std::to_string(f.items.size());
            path += ']';
        }
        at_root = false;
    }
    return path;
}

void YamlValueBuilder::fail(const YamlNodeEvent& at, const std::string& message, bool of_key) {
    failed_ = true;
    failure_.clear();
    if (!stack_.empty()) {
        std::string path = location(of_key);
        // A node at the root has no path worth naming, so the message then stands without a
        // prefix.
        if (path != ".") {
            failure_ = path;
            failure_ += ": ";
        }
    }
    failure_ += message;
    if (at.mark.line != 0 || at.mark.column != 0) failure_ += mark_suffix(at.mark);
}

}  // namespace velk
