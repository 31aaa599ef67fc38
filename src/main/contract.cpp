/*
 * Builds a JSON description of the program's commands, options and errors and returns it as
 * indented text. Small helpers wrap plain values into Value objects, larger ones turn argument and
 * error tables into arrays, and build_contract joins these into one document. Option and
 * positional details come from the tables, while command descriptions and properties are literals
 * here, so a new command needs its own entry in commands().
 */
#include "main/contract.h"

#include <initializer_list>
#include <span>
#include <utility>

#include "document/value.h"
#include "error/app_error.h"
#include "formats/json/json.h"
#include "main/arg_table.h"
#include "text/ascii.h"

namespace velk {

namespace {

Value str(std::string_view s) { return Value::string(std::string(s)); }
Value boolean(bool b) { return Value::boolean(b); }
Value integer(uint64_t n) { return Value::number(Number::from_unsigned(n)); }

// Elements of an initializer_list are const, so each value is copied into the object; only the
// finished object is moved.
Value obj(std::initializer_list<std::pair<std::string_view, Value>> members) {
    Object o;
    for (const auto& [key, value] : members) o.insert(std::string(key), value);
    return Value::object(std::move(o));
}

Value arr(std::initializer_list<Value> elements) { return Value::array(Array(elements)); }

// Accepts a range whose items convert to string_view, such as the shell order table.
template <class Names>
Value strings(const Names& items) {
    Array a;
    for (auto s : items) a.push_back(str(s));
    return Value::array(std::move(a));
}

// A braced list cannot deduce the template's parameter, so this overload takes it. Naming the
// template argument explicitly selects the template; a plain call would pick this overload again
// and recurse without end.
Value strings(std::initializer_list<std::string_view> items) { return strings<decltype(items)>(items); }

Value option(std::string_view name, std::string_view type, std::string_view description) {
    return obj({{"name", str(name)}, {"type", str(type)}, {"description", str(description)}});
}

// Each error is reported as not retryable; the value is fixed here rather than read from the error
// table.
Value error_entry(std::string_view kind, uint64_t exit_code, std::string_view description) {
    return obj({{"kind", str(kind)},
                {"exit_code", integer(exit_code)},
                {"description", str(description)},
                {"retryable", boolean(false)}});
}

Value value_names(std::span<const args::PossibleValue> values) {
    Array a;
    for (const auto& value : values) a.push_back(str(value.name));
    return Value::array(std::move(a));
}

// An option as the contract lists it: its names, type, values and default.
Value contract_option(const args::OptionSpec& spec) {
    // Anything that is not a flag is listed as a string, even when it has a fixed set of values;
    // those go into "enum". A flag with the long name flat gives the name "--flat", type "boolean"
    // and default false.
    const bool is_switch = spec.action == args::Action::flag;
    Value v =
        option("--" + std::string(spec.long_name), is_switch ? "boolean" : "string", spec.contract_help);
    // The reference points into v, so the inserts below extend the object that is returned.
    Object& o = v.as_object();
    if (spec.short_name != '\0') o.insert("short", str(std::string("-") + spec.short_name));
    if (!spec.values.empty()) o.insert("enum", value_names(spec.values));
    if (is_switch) {
        o.insert("default", boolean(false));
    } else if (!spec.default_value.empty()) {
        // A value option with an empty default gets no "default" member, so readers can tell it
        // has none from its absence.
        o.insert("default", str(spec.default_value));
    }
    return v;
}

Value global_args() {
    Array a;
    // The outer loop fixes the output order independently of the option table. An option whose id
    // is missing from kGlobalContractOrder is left out of the contract, so a new option must be
    // added to both.
    for (args::ArgId id : args::kGlobalContractOrder) {
        for (const auto& spec : args::kGlobalOptions) {
            if (spec.id == id) a.push_back(contract_option(spec));
        }
    }
    return Value::array(std::move(a));
}

// A positional argument as the contract lists it; its name is the value name in lower case.
Value contract_positional(const args::PositionalSpec& spec, Value values) {
    const std::string name = ascii_lowered(spec.value_name);
    Value v = obj({{"description", str(spec.contract_help)},
                   {"name", str(name)},
                   {"required", boolean(spec.required)},
                   {"type", str(spec.contract_type)}});
    // A null value means there is no list of choices, and the "enum" member is then omitted
    // instead of being written as null.
    if (!values.is_null()) v.as_object().insert("enum", std::move(values));
    return v;
}

Value contract_positionals(std::span<const args::PositionalSpec> specs) {
    Array a;
    // Positionals listed this way carry no "enum"; the completions command calls
    // contract_positional directly to supply one.
    for (const auto& spec : specs) a.push_back(contract_positional(spec, Value()));
    return Value::array(std::move(a));
}

Value commands() {
    // This entry has no "args" member, and its output is described by reference to the contract's
    // own schema address.
    Value schema = obj({{"cardinality", str("single")},
                        {"description", str("Print this cmdcard contract as JSON.")},
                        {"effects", str("read_only")},
                        {"mutating", boolean(false)},
                        {"name", str("schema")},
                        {"stability", str("stable")},
                        {"stdout_schema", obj({{"$ref", str(kContractSchemaAddress)}})}});

    // The empty stdout_schema object sets no constraints, since the shape of the output depends on
    // the paths requested.
    Value project =
        obj({{"args", contract_positionals(args::kProjectPositionals)},
             {"cardinality", str("single")},
             {"description",
              str("Project the comma-separated dotpaths from a file or stdin. Also the default command, "
                  "invoked as `velk <paths> [file]`. Output mirrors the selected paths, so it has no "
                  "fixed shape; object keys are emitted in sorted order.")},
             {"effects", str("read_only")},
             {"example", obj({{"args", strings({"."})}, {"stdin", str("{\"x\":1}")}})},
             {"mutating", boolean(false)},
             {"name", str("project")},
             {"stability", str("stable")},
             {"stdout_schema", Value::object(Object())}});

    // The shell names come from kShellContractOrder, not from the positional's own values, so that
    // table decides which shells are listed and in what order. The output is a script, so this
    // entry gives a media type and "opaque" in place of a JSON schema.
    Value completions = obj({{"args", arr({contract_positional(args::kCompletionsPositionals[0],
                                                               strings(args::kShellContractOrder))})},
                             {"description", str("Generate a shell completion script.")},
                             {"effects", str("read_only")},
                             {"media_type", str("text/plain")},
                             {"mutating", boolean(false)},
                             {"name", str("completions")},
                             {"output_kind", str("opaque")},
                             {"stability", str("stable")}});

    // This order is the one in which commands appear in the contract.
    return arr({schema, project, completions});
}

Value errors() {
    Array entries;
    // One entry is written per table row, in table order, so a new error kind appears without a
    // change here. The cast is needed because integer takes an unsigned number; a negative status
    // would turn into a huge one.
    for (const ErrorKindInfo& info : kErrorKinds) {
        entries.push_back(
            error_entry(info.name, static_cast<uint64_t>(info.exit_status), info.contract_description));
    }
    return Value::array(std::move(entries));
}

}  // namespace

std::string build_contract() {
    // The version comes from kProgramVersion and follows the program, but the "cmdcard" value and
    // the description are literals that must be updated by hand.
    Value doc = obj({
        {"cmdcard", str("0.3")},
        {"commands", commands()},
        {"description",
         str("Token-minimal field projection over JSON, YAML, TOML and NDJSON. Select fields by "
             "dotpath, emit the smallest valid slice. Built for scripts and agents that want small, "
             "predictable output.")},
        {"errors", errors()},
        {"global_args", global_args()},
        {"name", str("velk")},
        {"output", obj({{"piped", str("json")}, {"tty", str("json")}})},
        {"version", str(kProgramVersion)},
    });
    return write_json(doc, JsonStyle::pretty);
}

}  // namespace velk
