// Writes the velk-mcp(1) manual page to standard output. Run at build time: the options come
// from the server's option table, the tools and their arguments from the listing the server
// answers to tools/list, the resource from its resources/list, the revisions and limits from
// their constants.
#include <cstdio>
#include <string>
#include <string_view>

#include "error/app_error.h"
#include "formats/json/json.h"
#include "mcp/json_values.h"
#include "mcp/server.h"
#include "mcp/server_options.h"
#include "mcp/tool_failure.h"
#include "mcp/tool_list.h"
#include "roff_page.h"
#include "velk_version.h"

namespace {

using namespace velk;
using namespace velk::mcp;
using namespace velk::roff_page;

// Gives an empty string both for a missing member and for one that is not a string, so callers can
// append the result without a test.
std::string text_of(const Value& object, std::string_view key) {
    const Value* value = member(object, key);
    return value && value->kind() == Value::Kind::String ? std::string(value->as_string()) : "";
}

// Same layout as the options of velk(1), but read from the server's own table, whose help texts
// also leave out the final period.
void options(std::string& out) {
    section(out, "OPTIONS");
    for (const auto& option : kServerOptions) {
        out += ".TP\n";
        if (option.short_name != '\0') out += cat(bold(std::string("-") + option.short_name), ", ");
        out += bold(cat("--", option.long_name));
        if (!option.value_name.empty()) out += cat(" ", italic(option.value_name));
        out += cat("\n", roff(option.help), ".\n");
        // A count of 0 stands for no default to show, so an option whose real default were 0 would
        // get no line either.
        if (option.default_count != 0)
            out += cat("Default: ", bold(std::to_string(option.default_count)), ".\n");
    }
}

// An argument of a tool: its name and type, its description, its values and default.
void argument(std::string& out, std::string_view name, const Value& property, bool required) {
    // The tag reads "name (type, required)" or "name (type)". A property without a type would
    // leave the parentheses without one, as text_of() then gives nothing.
    out +=
        cat(".TP\n", bold(name), " (", roff(text_of(property, "type")), required ? ", required" : "", ")\n");
    // The description is printed as it stands, so it has to end with its own period, unlike the
    // help of an option.
    out += cat(roff(text_of(property, "description")), "\n");
    // Values are listed only for a property with an enum, whose entries must be strings.
    if (const Value* values = member(property, "enum")) {
        std::string list;
        for (const Value& value : values->as_array()) {
            if (!list.empty()) list += ", ";
            list += bold(value.as_string());
        }
        out += cat("Values: ", list, ".\n");
    }
    if (const Value* fallback = member(property, "default")) {
        // A default can be any JSON value. A string is shown bare, as json rather than "json";
        // anything else, such as false or 10, is written as compact JSON.
        const std::string shown = fallback->kind() == Value::Kind::String
                                      ? std::string(fallback->as_string())
                                      : write_json(*fallback, JsonStyle::compact);
        out += cat("Default: ", bold(shown), ".\n");
    }
}

// In a JSON schema the list of required names belongs to the object, not to each property, so it
// is searched for the name. A schema without the list requires nothing.
bool is_required(const Value& schema, std::string_view name) {
    const Value* required = member(schema, "required");
    if (!required) return false;
    for (const Value& entry : required->as_array()) {
        if (entry.as_string() == name) return true;
    }
    return false;
}

void tools(std::string& out) {
    section(out, "TOOLS");
    // Kept in a named variable because member() returns pointers into it, which the loops below
    // follow; a temporary could be gone before the first pass.
    const Value listing = tool_list();
    for (const Value& tool : member(listing, "tools")->as_array()) {
        // tidy() removes a .PP only after .SH, so the one after this subheading stays.
        out += cat(".SS ", roff(text_of(tool, "name")), "\n.PP\n", roff(text_of(tool, "description")), "\n");
        // Every tool must have an inputSchema with a properties object, even an empty one, since
        // both are followed directly.
        const Value& schema = *member(tool, "inputSchema");
        for (const auto& [name, property] : member(schema, "properties")->as_object()) {
            argument(out, name.view(), property, is_required(schema, name.view()));
        }
    }
}

void resources(std::string& out) {
    section(out, "RESOURCES");
    // Held by name for the same reason as the listing in tools().
    const Value listing = resource_list();
    for (const Value& resource : member(listing, "resources")->as_array()) {
        out += cat(".TP\n", bold(text_of(resource, "uri")), " (", roff(text_of(resource, "mimeType")), ")\n",
                   roff(text_of(resource, "description")), "\n");
    }
}

void failures(std::string& out) {
    section(out, "FAILURES");
    paragraphs(
        out,
        "A failed call is a tool result with isError set. Its text, and in revision 2025-06-18 its "
        "structured content, is one JSON object {\"error\":{...}} with the members kind, message, hint "
        "(for some kinds), exit_code (the status velk gives the same failure) and, for a parse failure "
        "whose place is known, position (line, column, offset).");
    std::string kinds;
    for (const ErrorKindInfo& info : kErrorKinds) {
        if (!kinds.empty()) kinds += ", ";
        kinds += bold(info.name);
    }
    // Goes through cat() and not paragraphs(), because the kinds already hold font escapes whose
    // backslashes would be escaped again and printed. The kind for a result that is too large is
    // added by its own constant, apart from the kinds in kErrorKinds.
    out +=
        cat(".PP\nThe kinds are velk's: ", kinds, "; and ", bold(kTooLargeKind),
            " for a result over max_bytes, which gives size, max_bytes and the outline of the selection.\n");
    // The error codes are typed into the prose, so a change to them in the server has to be
    // repeated here by hand.
    paragraphs(out,
               "Arguments that do not fit a tool's input schema fail with kind usage; a file that cannot be "
               "read, lies outside the roots or is over the input limit, with kind io. Messages that are not "
               "JSON-RPC, unknown methods and tools, and missing parameters are JSON-RPC errors: -32700, "
               "-32600 (a batch included), -32601, -32602, and -32002 for an unknown resource.");
}

// Fixed prose that takes nothing from the server's tables, unlike options() and tools(): a change
// in how files are resolved, opened or limited must be carried over here.
void files(std::string& out) {
    section(out, "FILES AND LIMITS");
    paragraphs(
        out,
        "A file argument is read only when it lies under one of the roots; a relative one is taken from "
        "the first root. Each root is resolved once at start. The file is resolved with every link in it "
        "and must lie under a resolved root by whole path components. It is opened once, by that path, "
        "without following a final link and without waiting on a FIFO; it must be a regular file no larger "
        "than the input limit, and the name the kernel gives the open file must still lie under a root. "
        "A file outside the roots and a missing one outside them are refused alike. The input limit "
        "applies to inline text too. The server never writes or creates a file.");
}

void configuration(std::string& out) {
    section(out, "CONFIGURATION");
    paragraphs(out, "An agent host starts the server from an entry naming its command and arguments:");
    // An unfilled block, so that the entry can be copied as one line and is not wrapped.
    preformatted(out, "{\"command\": \"velk-mcp\", \"args\": [\"--root\", \"/path/to/documents\"]}");
}

}  // namespace

int main(int argc, char** argv) {
    std::string out;
    // The date comes from the build (SOURCE_DATE_EPOCH where set), as the first argument.
    const std::string_view date = argc > 1 ? argv[1] : "";
    out += cat(".TH VELK-MCP 1 \"", date, "\" \"velk ", kProgramVersion, "\" \"User Commands\"\n");
    section(out, "NAME");
    // Already roff, so its hyphens are escaped by hand.
    out += "velk\\-mcp \\- velk's field projection as a Model Context Protocol server\n";
    section(out, "SYNOPSIS");
    // Written out option by option, not from kServerOptions: an option added to that table appears
    // under OPTIONS by itself, but must be added here as well.
    out += cat(bold("velk-mcp"), " [", bold("--root"), " ", italic("DIR"), "]... [",
               bold("--max-input-bytes"), " ", italic("N"), "]\n");
    section(out, "DESCRIPTION");
    // The order of the revisions matters, as the sentence below calls the first one the fallback.
    // They are joined as plain text without bold(), because paragraphs() escapes the whole
    // sentence, hyphens of the revision names included.
    std::string revisions;
    for (auto revision : kSupportedRevisions) {
        if (!revisions.empty()) revisions += ", ";
        revisions += revision;
    }
    paragraphs(
        out,
        cat("velk-mcp reads JSON-RPC 2.0 messages, one per line, on standard input and answers each "
            "request with one line on standard output until the input ends. It speaks the Model "
            "Context Protocol revisions ",
            revisions, ": the client's when it asks for one of them, else the first.\n\n", kInstructions));
    options(out);
    tools(out);
    resources(out);
    failures(out);
    files(out);
    configuration(out);
    section(out, "EXIT STATUS");
    // The failure status is taken from the usage kind, so it follows exit_status() if that mapping
    // changes.
    out += cat(
        ".TP\n", bold("0"), "\nThe input ended.\n.TP\n", bold(std::to_string(exit_status(ErrorKind::usage))),
        "\nThe server could not start: a bad option or a root that is not a directory, said on standard "
        "error.\n");
    section(out, "SEE ALSO");
    out += ".BR velk (1)\n";
    // Comes after the last section, so that the whole page is wrapped in one pass before any of it
    // is written.
    const std::string page = tidy(out);
    std::fwrite(page.data(), 1, page.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
