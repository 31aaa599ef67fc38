/*
 * Describes the program's command line as one tree of values, covering commands, shared options,
 * error kinds with exit codes and output kinds, and writes that tree as JSON text. Small builders
 * wrap literals into values, larger ones add the members that options and errors have in common,
 * and `build_contract` joins the sections under one root. Apart from the program version and the
 * schema address, the content is literal text, so a change to an option or an exit code elsewhere
 * does not reach the contract unless it is repeated here.
 */
#include "schema/contract.h"

#include <initializer_list>
#include <utility>

#include "document/value.h"
#include "output/json_writer.h"

namespace velk {

namespace {

// The text is copied into a string of its own, so the value does not depend on the view passed in.
Value str(std::string_view s) { return Value::string(std::string(s)); }
Value boolean(bool b) { return Value::boolean(b); }
Value integer(uint64_t n) { return Value::number(Number::from_unsigned(n)); }

// The elements of an initializer list are const, so each value is copied into the object, not
// moved. A nested tree is therefore copied again at each level that encloses it, a cost that stays
// small because the contract is small and fixed.
Value obj(std::initializer_list<std::pair<std::string_view, Value>> members) {
    Object o;
    for (const auto& [key, value] : members) o.insert(std::string(key), value);
    return Value::object(std::move(o));
}

Value arr(std::initializer_list<Value> elements) { return Value::array(Array(elements)); }

Value strings(std::initializer_list<std::string_view> items) {
    Array a;
    for (auto s : items) a.push_back(str(s));
    return Value::array(std::move(a));
}

// The three members that all options share. Callers add what only some options have, such as
// `short`, `enum` or `default`, to the returned object.
Value option(std::string_view name, std::string_view type, std::string_view description) {
    return obj({{"name", str(name)}, {"type", str(type)}, {"description", str(description)}});
}

// A flag that is off unless given. The default of `false` agrees with `flat`, `allow_missing` and
// `pretty` in `ProjectionRequest`, which start out false as well.
Value switch_option(std::string_view name, std::string_view description) {
    Value v = option(name, "boolean", description);
    v.as_object().insert("default", boolean(false));
    return v;
}

// `retryable` is not a parameter: every kind is reported as not worth repeating, and a kind that
// differs would need one.
Value error_entry(std::string_view kind, uint64_t exit_code, std::string_view description) {
    return obj({{"kind", str(kind)},
                {"exit_code", integer(exit_code)},
                {"description", str(description)},
                {"retryable", boolean(false)}});
}

Value global_args() {
    Value output = option("--output", "string",
                          "Output format. auto = JSON, or NDJSON when the input is NDJSON. Alias: --to / -o.");
    output.as_object().insert("short", str("-o"));
    output.as_object().insert("enum", strings({"auto", "json", "yaml", "toml", "ndjson", "raw"}));
    output.as_object().insert("default", str("auto"));

    // There is no `default` member and no `auto` among the values: leaving the option out is what
    // asks for detection, just as an absent `input_format` does in `run_projection`. `raw` is
    // missing too, being a form of output only.
    Value from = option("--from", "string",
                        "Force the input format (default: auto-detect, or from the file extension).");
    from.as_object().insert("enum", strings({"json", "yaml", "toml", "ndjson"}));

    return arr({output, from,
                switch_option("--flat", "Key each selected leaf by its final name instead of preserving structure."),
                switch_option("--allow-missing", "Skip absent paths instead of erroring."),
                switch_option("--pretty", "Pretty-print JSON output.")});
}

Value commands() {
    // Takes no arguments, so it has no `args` member. Its output has a fixed shape, which is given
    // by reference instead of being spelled out.
    Value schema = obj({{"cardinality", str("single")},
                        {"description", str("Print this cmdcard contract as JSON.")},
                        {"effects", str("read_only")},
                        {"mutating", boolean(false)},
                        {"name", str("schema")},
                        {"stability", str("stable")},
                        {"stdout_schema", obj({{"$ref", str(kContractSchemaAddress)}})}});

    // The schema of the output is an empty object because the shape follows the paths of each
    // call. In the example the path `.` selects the root, so the input `{"x":1}` comes back with
    // all its content.
    Value project = obj(
        {{"args",
          arr({obj({{"description", str("Comma-separated dotpaths, e.g. '.metadata.name,.spec.replicas'. "
                                        "Grammar: .key, [\"quoted.key\"], [0], [], . (root).")},
                    {"name", str("paths")},
                    {"required", boolean(true)},
                    {"type", str("string")}}),
               obj({{"description", str("Input file; omit to read stdin.")},
                    {"name", str("file")},
                    {"required", boolean(false)},
                    {"type", str("path")}})})},
         {"cardinality", str("single")},
         {"description", str("Project the comma-separated dotpaths from a file or stdin. Also the default command, "
                             "invoked as `velk <paths> [file]`. Output mirrors the selected paths, so it has no "
                             "fixed shape; object keys are emitted in sorted order.")},
         {"effects", str("read_only")},
         {"example", obj({{"args", strings({"."})}, {"stdin", str("{\"x\":1}")}})},
         {"mutating", boolean(false)},
         {"name", str("project")},
         {"stability", str("stable")},
         {"stdout_schema", Value::object(Object())}});

    // The output is a script and not JSON, so `media_type` and `output_kind` stand where the other
    // commands have `stdout_schema`.
    Value completions = obj({{"args", arr({obj({{"description", str("Target shell.")},
                                                 {"enum", strings({"bash", "zsh", "fish", "powershell", "elvish"})},
                                                 {"name", str("shell")},
                                                 {"required", boolean(true)},
                                                 {"type", str("string")}})})},
                             {"description", str("Generate a shell completion script.")},
                             {"effects", str("read_only")},
                             {"media_type", str("text/plain")},
                             {"mutating", boolean(false)},
                             {"name", str("completions")},
                             {"output_kind", str("opaque")},
                             {"stability", str("stable")}});

    return arr({schema, project, completions});
}

// The exit code tells groups of failures apart: 3 for a request that cannot be carried out as
// given, 1 for a path that does not fit the document, 2 for reading, parsing or writing.
// `raw_non_scalar` belongs to the first group although it depends on the selected value.
Value errors() {
    return arr({
        error_entry("usage", 3, "Invalid command-line arguments."),
        error_entry("path_syntax", 3, "A dotpath is syntactically invalid."),
        error_entry("name_collision", 3, "Two leaves collapse to the same name under --flat."),
        error_entry("raw_non_scalar", 3, "--output raw was used but a selected value is not a scalar."),
        error_entry("path_not_found", 1, "A selected path is absent. The message includes a nearest-key hint."),
        error_entry("type_mismatch", 1, "A path segment was applied to the wrong kind of value."),
        error_entry("parse", 2, "Input could not be parsed in the detected or forced format."),
        error_entry("serialize", 2,
                    "The result cannot be represented in the requested output format (e.g. a non-table TOML root)."),
        error_entry("io", 2, "The input file could not be read."),
    });
}

}  // namespace

std::string build_contract() {
    Value doc = obj({
        {"cmdcard", str("0.3")},
        {"commands", commands()},
        {"description", str("Token-minimal field projection over JSON, YAML, TOML and NDJSON. Select fields by "
                            "dotpath, emit the smallest valid slice. Built for scripts and agents that want small, "
                            "predictable output.")},
        {"errors", errors()},
        {"global_args", global_args()},
        {"name", str("velk")},
        {"output", obj({{"piped", str("json")}, {"tty", str("json")}})},
        {"version", str(kProgramVersion)},
    });
    // The style is fixed: the contract is pretty-printed whether or not `--pretty` is given.
    return write_json(doc, JsonStyle::pretty);
}

}  // namespace velk
