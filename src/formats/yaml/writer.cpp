#include <yaml.h>

#include <limits>
#include <new>
#include <string_view>

#include "formats/yaml/scalar_forms.h"
#include "formats/yaml/yaml.h"
#include "text/float_text.h"
#include "text/utf8.h"

namespace velk {

using namespace velk::yaml;

namespace {

// Where libyaml's output goes. An exception must not unwind through libyaml's C frames, so a
// failed allocation is noted here and raised again once libyaml has returned.
struct OutputSink {
    std::string& out;
    bool out_of_memory = false;
};

int append_to_string(void* data, unsigned char* buffer, size_t size) {
    auto* sink = static_cast<OutputSink*>(data);
    try {
        sink->out.append(reinterpret_cast<const char*>(buffer), size);
    } catch (const std::bad_alloc&) {
        sink->out_of_memory = true;
        return 0;
    }
    return 1;
}

// Literal for multi-line text, single quotes for text that would read back as something other
// than a string, else whatever libyaml finds best.
yaml_scalar_style_t string_style(std::string_view text) {
    if (text.find('\n') != std::string_view::npos) return YAML_LITERAL_SCALAR_STYLE;
    if (resolve_plain_yaml_scalar(text).form != YamlScalar::Form::Text || is_leading_zero_digits(text)) {
        return YAML_SINGLE_QUOTED_SCALAR_STYLE;
    }
    return YAML_ANY_SCALAR_STYLE;
}

// libyaml's emitter writing into a string; released on every path.
class Emitter {
public:
    explicit Emitter(std::string& out) : sink_{out} {
        if (!yaml_emitter_initialize(&emitter_)) throw std::bad_alloc();
        yaml_emitter_set_output(&emitter_, append_to_string, &sink_);
        yaml_emitter_set_unicode(&emitter_, 1);
        yaml_emitter_set_width(&emitter_, -1);
    }
    ~Emitter() { yaml_emitter_delete(&emitter_); }
    Emitter(const Emitter&) = delete;
    Emitter& operator=(const Emitter&) = delete;

    // libyaml takes the event over, also when emitting fails.
    // Running out of memory is raised as std::bad_alloc, like any other failed allocation.
    bool emit(yaml_event_t& event) {
        if (yaml_emitter_emit(&emitter_, &event)) return true;
        if (sink_.out_of_memory || emitter_.error == YAML_MEMORY_ERROR) throw std::bad_alloc();
        return false;
    }
    std::string problem() const {
        if (!problem_.empty()) return problem_;
        return emitter_.problem ? emitter_.problem : "emitter failure";
    }

    bool scalar(std::string_view text, yaml_scalar_style_t style) {
        if (text.size() > static_cast<size_t>(std::numeric_limits<int>::max())) {
            problem_ = "scalar too long for the YAML emitter";
            return false;
        }
        yaml_event_t event;
        if (!yaml_scalar_event_initialize(&event, nullptr, nullptr,
                                          reinterpret_cast<const yaml_char_t*>(text.data()),
                                          static_cast<int>(text.size()), 1, 1, style)) {
            // The text is valid UTF-8 (checked on input), so only the allocation can have failed.
            throw std::bad_alloc();
        }
        return emit(event);
    }

    bool value(const Value& value) {
        switch (value.kind()) {
            case Value::Kind::Null:
                return scalar("null", YAML_PLAIN_SCALAR_STYLE);
            case Value::Kind::Bool:
                return scalar(value.as_bool() ? "true" : "false", YAML_PLAIN_SCALAR_STYLE);
            case Value::Kind::Number:
                return number(value.as_number());
            case Value::Kind::String:
                return scalar(value.as_string(), string_style(value.as_string()));
            case Value::Kind::Array: {
                yaml_event_t event;
                yaml_sequence_start_event_initialize(&event, nullptr, nullptr, 1, YAML_ANY_SEQUENCE_STYLE);
                if (!emit(event)) return false;
                for (const Value& item : value.as_array()) {
                    if (!this->value(item)) return false;
                }
                yaml_sequence_end_event_initialize(&event);
                return emit(event);
            }
            case Value::Kind::Object: {
                yaml_event_t event;
                yaml_mapping_start_event_initialize(&event, nullptr, nullptr, 1, YAML_ANY_MAPPING_STYLE);
                if (!emit(event)) return false;
                for (const auto& [key, member] : value.as_object()) {
                    if (!scalar(key, string_style(key)) || !this->value(member)) return false;
                }
                yaml_mapping_end_event_initialize(&event);
                return emit(event);
            }
        }
        return false;
    }

private:
    bool number(const Number& n) {
        std::string text;
        switch (n.form()) {
            case Number::Form::UnsignedInt:
                text = std::to_string(n.unsigned_value());
                break;
            case Number::Form::NegativeInt:
                text = std::to_string(n.negative_value());
                break;
            case Number::Form::Float:
                append_yaml_float(text, n.float_value());
                break;
        }
        return scalar(text, YAML_PLAIN_SCALAR_STYLE);
    }

    OutputSink sink_;
    yaml_emitter_t emitter_;
    std::string problem_;
};

}  // namespace

Result<std::string, FormatError> write_yaml(const Value& value) {
    std::string out;
    {
        Emitter emitter(out);
        yaml_event_t event;
        yaml_stream_start_event_initialize(&event, YAML_UTF8_ENCODING);
        if (!emitter.emit(event)) return FormatError{emitter.problem()};
        yaml_document_start_event_initialize(&event, nullptr, nullptr, nullptr, 1);
        if (!emitter.emit(event)) return FormatError{emitter.problem()};
        if (!emitter.value(value)) return FormatError{emitter.problem()};
        // The document end flushes everything into `out`; no stream end follows.
        yaml_document_end_event_initialize(&event, 1);
        if (!emitter.emit(event)) return FormatError{emitter.problem()};
    }
    if (!is_valid_utf8(out)) return FormatError{"output is not valid UTF-8"};
    return out;
}

}  // namespace velk
