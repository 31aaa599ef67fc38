/*
 * Builds the tools/list value: the project and outline tools, each with a description, an input
 * schema and hints. Much of the schemas comes from the command line's argument table, turned into
 * properties by option_property and positional_name. The same schemas decide what a call may pass,
 * since ToolArguments::check is run against them, so an edit here changes both what clients see
 * and what is accepted. Defaults are only announced: the code that runs a tool fills in absent
 * arguments itself.
 */
#include "mcp/tool_list.h"

#include <utility>

#include "mcp/json_values.h"

namespace velk::mcp {

namespace {

// The command line's texts end without a period; a schema's descriptions are sentences.
std::string sentence(std::string_view text) {
    std::string out(text);
    if (!out.empty() && out.back() != '.') out += '.';
    return out;
}

Value option_property(const args::OptionSpec& option) {
    Object property;
    property.insert("description", json_string(sentence(option.help)));
    if (option.action == args::Action::flag) {
        property.insert("type", json_string("boolean"));
        property.insert("default", json_bool(false));
        return Value::object(std::move(property));
    }
    property.insert("type", json_string("string"));
    // The names keep the table's order, and check_value compares against them exactly. An option
    // without listed values takes any string.
    if (!option.values.empty()) {
        Array names;
        for (const auto& value : option.values) names.push_back(json_string(value.name));
        property.insert("enum", Value::array(std::move(names)));
    }
    if (!option.default_value.empty()) property.insert("default", json_string(option.default_value));
    return Value::object(std::move(property));
}

// Lowers ASCII letters only, so a value name of "FILE" gives "file". The tool code reads "file"
// and "paths" by literal name, so the table's value names must lower to those.
std::string positional_name(const args::PositionalSpec& positional) {
    std::string name(positional.value_name);
    for (char& c : name) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return name;
}

const args::PositionalSpec& project_positional(args::ArgId id) {
    for (const auto& positional : args::kProjectPositionals) {
        if (positional.id == id) return positional;
    }
    // Without a match the first entry stands in, so the table must not be empty.
    return args::kProjectPositionals[0];
}

// The document: a file under the server's roots, or the text itself.
void add_document_properties(Object& properties) {
    properties.insert(
        positional_name(project_positional(args::ArgId::file)),
        json_object(
            {{"type", json_string("string")},
             {"description", json_string("Input file, absolute or relative to the first root directory the "
                                         "server was started with; the format comes from its extension, "
                                         "else from the content. Give either this or text.")}}));
    properties.insert(
        "text", json_object({{"type", json_string("string")},
                             {"description", json_string("The input document itself, instead of a file.")}}));
}

// Shared by both tools. The default is the constant that the tool code falls back to, and the 4096
// in the text has to stay equal to kLeastOutlineBudget in tool_calls.cpp.
void add_max_bytes(Object& properties) {
    properties.insert(
        "max_bytes",
        json_object(
            {{"type", json_string("integer")},
             {"minimum", json_unsigned(1)},
             {"default", json_unsigned(kDefaultMaxBytes)},
             {"description", json_string("Largest result to return, in bytes. A larger result fails with "
                                         "its size and the outline of what was selected (within "
                                         "max_bytes, or 4096 bytes if that is more), to narrow the "
                                         "paths with.")}}));
}

Value object_schema(Object properties, std::initializer_list<std::string_view> required) {
    Array names;
    for (auto name : required) names.push_back(json_string(name));
    Object schema;
    schema.insert("type", json_string("object"));
    schema.insert("properties", Value::object(std::move(properties)));
    // With no names the member is left out, which check reads as nothing being required.
    if (!names.empty()) schema.insert("required", Value::array(std::move(names)));
    // Tells clients what check enforces anyway: it rejects a name that is absent from properties
    // without looking at this member.
    schema.insert("additionalProperties", json_bool(false));
    return Value::object(std::move(schema));
}

Value project_input_schema() {
    Object properties;
    const auto& paths = project_positional(args::ArgId::paths);
    // run_project reads this argument as text, and check_value makes sure of a string only if
    // contract_type is "string".
    properties.insert(positional_name(paths),
                      json_object({{"type", json_string(paths.contract_type)},
                                   {"description", json_string(paths.contract_help)}}));
    // A new entry in kGlobalOptions shows up here and is accepted at once, but has no effect until
    // run_project reads it.
    for (const auto& option : args::kGlobalOptions)
        properties.insert(argument_name(option), option_property(option));
    add_document_properties(properties);
    add_max_bytes(properties);
    return object_schema(std::move(properties), {positional_name(paths)});
}

Value outline_input_schema() {
    Object properties;
    properties.insert(argument_name(args::kFromOption), option_property(args::kFromOption));
    properties.insert(
        "max_depth",
        json_object({{"type", json_string("integer")},
                     {"minimum", json_unsigned(0)},
                     {"default", json_unsigned(0)},
                     {"description", json_string("Deepest path to list, counted in path segments; "
                                                 "0 lists every depth.")}}));
    add_document_properties(properties);
    add_max_bytes(properties);
    // Nothing is required: read_document enforces that exactly one of file and text is given,
    // which this schema does not express.
    return object_schema(std::move(properties), {});
}

// Both tools only read: the hints let a client run them without asking each time.
Value read_only_annotations() {
    return json_object({{"readOnlyHint", json_bool(true)},
                        {"destructiveHint", json_bool(false)},
                        {"idempotentHint", json_bool(true)},
                        {"openWorldHint", json_bool(false)}});
}

}  // namespace

// Used both to build the schema and to look arguments up, so the two spellings cannot drift apart.
std::string argument_name(const args::OptionSpec& option) {
    std::string name(option.long_name);
    for (char& c : name) {
        if (c == '-') c = '_';
    }
    return name;
}

// input_schema in tool_calls.cpp keeps one copy of this value and looks a tool up by name,
// dereferencing name and inputSchema directly, so each entry needs both.
Value tool_list() {
    Value project = json_object(
        {{"name", json_string(kProjectTool)},
         {"title", json_string("Project fields by dotpath")},
         {"description",
          json_string("Pull the fields named by comma-separated dotpaths out of a JSON, YAML, TOML or NDJSON "
                      "document and return the smallest valid slice that holds them, keys sorted. A failure "
                      "is a tool error with a stable kind, a message (a missing key names the nearest one) "
                      "and a hint. Call outline first to see which paths exist.")},
         {"inputSchema", project_input_schema()},
         {"annotations", read_only_annotations()}});
    Value outline = json_object(
        {{"name", json_string(kOutlineTool)},
         {"title", json_string("Outline a document's paths")},
         {"description",
          json_string(
              "List the distinct dotpaths of a document in the project tool's path syntax "
              "(.items[].metadata.name), each with the kinds of its values and how many there are, in "
              "a stable order, as JSON.")},
         {"inputSchema", outline_input_schema()},
         {"annotations", read_only_annotations()}});
    Array tools;
    tools.push_back(std::move(project));
    tools.push_back(std::move(outline));
    return json_object({{"tools", Value::array(std::move(tools))}});
}

}  // namespace velk::mcp
