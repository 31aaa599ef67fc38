// Writes the velk(1) manual page to standard output. Run at build time: the synopsis, options,
// value lists and commands come from the argument table that drives the parser, the help and the
// completions; the exit statuses from the error kinds and the contract; the examples' output from
// real projection runs. A fact that the prose below does not cover fails the build.
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error/app_error.h"
#include "formats/json/json.h"
#include "main/arg_table.h"
#include "main/contract.h"
#include "main/envelope.h"
#include "roff_page.h"
#include "run/run_projection.h"
#include "text/ascii.h"

namespace {

using namespace velk;
using namespace velk::roff_page;

// An option as written in the synopsis of its entry: "-o, --output OUTPUT".
std::string option_heading(const args::OptionSpec& option) {
    std::string out;
    // The short name is one char, with '\0' for an option that has none. The "-" is made a
    // std::string first, because adding a char to a literal would move its pointer instead of
    // appending.
    if (option.short_name != '\0') out += bold(std::string("-") + option.short_name) + ", ";
    out += bold(cat("--", option.long_name));
    // An empty value name marks an option shown without a value, whose heading ends at the long
    // name.
    if (!option.value_name.empty()) out += cat(" ", italic(option.value_name));
    return out;
}

// The dots go outside the brackets: a required FILE that repeats gives "FILE...", an optional one
// "[FILE]...".
std::string positional_usage(const args::PositionalSpec& positional) {
    std::string out =
        positional.required ? italic(positional.value_name) : cat("[", italic(positional.value_name), "]");
    if (positional.repeated) out += "...";
    return out;
}

// Joins the values with commas and puts a value's help in parentheses only where it has one: a
// with help h, then b without, gives "a (h), b". The result already holds font escapes, so it must
// be appended as it is; a second pass through roff() would print the escapes as text.
std::string value_list(std::span<const args::PossibleValue> values) {
    std::string out;
    for (const auto& value : values) {
        if (!out.empty()) out += ", ";
        out += bold(value.name);
        if (!value.help.empty()) out += cat(" (", roff(value.help), ")");
    }
    return out;
}

// Compares ids, so an entry of the root command's table counts as global when kGlobalOptions lists
// the same id, whatever its other fields say.
bool is_global(const args::OptionSpec& option) {
    for (const auto& global : args::kGlobalOptions) {
        if (global.id == option.id) return true;
    }
    return false;
}

void synopsis(std::string& out) {
    section(out, "SYNOPSIS");
    const auto& root = args::command_spec(args::CommandId::root);
    out += cat(bold(root.name), " [", italic("OPTIONS"), "]");
    for (const auto& positional : root.positionals) {
        out += ' ';
        out += positional_usage(positional);
    }
    // Ends the line of the root command, since the .br that opens each command's entry below is a
    // request only at the start of a line. Without .br the filled text would run the commands
    // together.
    out += "\n";
    for (auto id : root.subcommands) {
        const auto& command = args::command_spec(id);
        out += cat(".br\n", bold(root.name), " ", bold(command.name));
        if (!command.options.empty()) out += cat(" [", italic("OPTIONS"), "]");
        for (const auto& positional : command.positionals) {
            out += ' ';
            out += positional_usage(positional);
        }
        out += "\n";
    }
}

// Writes one .TP entry per option of the root command: the line after .TP is the tag, what follows
// is its indented body. A tag has to stay on one line of at most 80 bytes, escapes included,
// because tidy() would wrap a longer one at a space and so push its tail into the body.
void options(std::string& out) {
    section(out, "OPTIONS");
    const auto& root = args::command_spec(args::CommandId::root);
    out += ".PP\nThe options marked global are also accepted after any command word.\n";
    for (const auto& option : root.options) {
        out += cat(".TP\n", option_heading(option), "\n");
        out += roff(args::option_help(root, option, true));
        // The period comes after the global note, so the help texts in the table must not end with
        // one of their own. The alias, default and value lines below follow the same pattern.
        out += is_global(option) ? " (global).\n" : ".\n";
        if (!option.alias.empty()) out += cat("Alias: ", bold(cat("--", option.alias)), ".\n");
        if (!option.default_value.empty()) out += "Default: " + bold(option.default_value) + ".\n";
        if (!option.values.empty()) out += "Values: " + value_list(option.values) + ".\n";
    }
}

// Gives each subcommand a tag with its positionals and a body with its summary, then the help and
// values of each positional. The .PP of the opening text comes right after the heading, so tidy()
// drops it.
void commands(std::string& out) {
    section(out, "COMMANDS");
    const auto& root = args::command_spec(args::CommandId::root);
    out +=
        ".PP\nA command is recognised only as the first word; any other first word is taken as the\n"
        "dotpaths of the " +
        bold("project") + " command.\n";
    for (auto id : root.subcommands) {
        const auto& command = args::command_spec(id);
        // The line feed is held back until the positionals are appended, because .TP takes only
        // the next line as its tag.
        out += cat(".TP\n", bold(command.name));
        for (const auto& positional : command.positionals) {
            out += ' ';
            out += positional_usage(positional);
        }
        out += cat("\n", roff(command.about), ".\n");
        for (const auto& positional : command.positionals) {
            out += cat(italic(positional.value_name), ": ", roff(positional.help), ".\n");
            if (!positional.values.empty()) out += "Values: " + value_list(positional.values) + ".\n";
        }
    }
}

constexpr std::string_view kDotpaths =
    "A dotpath is a chain of segments starting at the root of the document:";

// A bold tag and its explanation. environment() uses the same pair for a variable and its rule.
struct Segment {
    // Plain text, escaped when it is printed: .key becomes \fB\&.key\fR, where \& has no width.
    std::string_view form;
    // Written without a final period, which both users of the type add.
    std::string_view meaning;
};

// These texts go through roff(), so they carry no roff escapes of their own; the order here is the
// order on the page.
constexpr Segment kSegments[] = {
    {".key",
     "the member named key of an object; a bare name holds ASCII letters, digits, _ and - only, and "
     "the leading dot of a path may be left out"},
    {"[\"quoted.key\"]",
     "a member with any other name, written literally between double or single quotes "
     "(no escapes; the name cannot hold its own quote character)"},
    {"[0]", "the element at that position of an array, counting from 0"},
    {"[]", "every element of an array"},
    {".", "the whole document (alone)"},
};

void dotpaths(std::string& out) {
    section(out, "DOTPATHS");
    out += cat(".PP\n", roff(kDotpaths), "\n");
    for (const auto& segment : kSegments)
        out += cat(".TP\n", bold(segment.form), "\n", roff(segment.meaning), ".\n");
    out += cat(".PP\nSegments chain freely and several dotpaths are separated by commas, for example\n",
               bold(".metadata.name,.status.replicas"), ", ", bold(".items[].name"), " or ",
               bold(".metadata.labels[\"app.kubernetes.io/name\"]"), ".\n");
    // Appended without roff(), so this prose must hold no backslash, and no line of it may start
    // with a period or a single quote.
    out +=
        "The output holds every selected value with the members and elements on the way to it,\n"
        "arrays compacted to the selected elements.\n";
}

// What each output format writes; every value of the table must have an entry.
const std::map<std::string_view, std::string_view, std::less<>> kOutputFormatMeaning{
    {"auto", "JSON, or NDJSON when the input is NDJSON."},
    {"json", "One JSON text, compact unless --pretty is given, keys sorted."},
    {"yaml", "One YAML document, keys sorted."},
    {"toml", "One TOML document; the result must be a table and may not hold null."},
    {"ndjson", "Each selected value on a line of its own, as compact JSON."},
    {"raw",
     "Each selected scalar on a line of its own, strings without quotes; "
     "an array or object fails with raw_non_scalar."},
};

// Walks the argument table, not the map, so a format added to the table without a description
// returns false and main() stops before it writes anything. A map entry that the table lacks is
// never looked up.
bool output_formats(std::string& out) {
    section(out, "OUTPUT FORMATS");
    for (const auto& value : args::kOutputFormatValues) {
        auto meaning = kOutputFormatMeaning.find(value.name);
        if (meaning == kOutputFormatMeaning.end()) {
            // A string_view need not end in a null byte, so its length is passed as the precision,
            // which printf takes as an int.
            std::fprintf(stderr, "velk_manpage: no description of the output format %.*s\n",
                         static_cast<int>(value.name.size()), value.name.data());
            return false;
        }
        // No period is added here, unlike in the options and segments: these descriptions are full
        // sentences that end with their own.
        out += cat(".TP\n", bold(value.name), "\n", roff(meaning->second), "\n");
    }
    out += ".PP\nWith " + bold("--flat") +
           " a document result keys each selected leaf by its last member name.\n";
    return true;
}

// The way back from a printed name to its kind. An unknown name gives nullopt, which
// exit_status_section() treats as a disagreement with the contract.
std::optional<ErrorKind> kind_named(std::string_view name) {
    for (const ErrorKindInfo& info : kErrorKinds) {
        if (info.name == name) return info.kind;
    }
    return std::nullopt;
}

// One entry per kind, in the contract's order, with the exit status that the entry point applies.
bool exit_status_section(std::string& out) {
    section(out, "EXIT STATUS");
    out += cat(".TP\n", bold("0"), "\nSuccess: the output was printed.\n");
    // Parses what build_contract() returns. If it does not parse, or has no array under "errors",
    // the function returns false without a message, and main() then exits with 1.
    auto contract = read_json(build_contract());
    if (!contract) return false;
    const Value* errors = contract.value().as_object().find("errors");
    if (errors == nullptr || !errors->is_array()) return false;
    for (const Value& entry : errors->as_array()) {
        // Each entry must be an object with kind, exit_code and description, since the fields are
        // used as soon as they are found.
        const Object& fields = entry.as_object();
        const std::string name(fields.find("kind")->as_string());
        auto kind = kind_named(name);
        const uint64_t code = fields.find("exit_code")->as_number().unsigned_value();
        // The missing kind is tested first, so that *kind is read only when it holds a value. Then
        // the two sources must agree: an entry for io that says 1 while exit_status() gives 2 ends
        // the run. The loop follows the contract, so it does not notice a kind that the contract
        // leaves out.
        if (!kind || static_cast<uint64_t>(exit_status(*kind)) != code) {
            std::fprintf(stderr, "velk_manpage: the contract's kind %s disagrees with the error kinds\n",
                         name.c_str());
            return false;
        }
        out += cat(".TP\n", bold(std::to_string(code)), " ", bold(name), "\n",
                   roff(fields.find("description")->as_string()), "\n");
        // The hint is optional; a kind without one ends its entry at the description.
        if (auto hint = hint_text(*kind)) out += cat("Hint: ", roff(*hint), ".\n");
    }
    // The sample passes through error_envelope_text() like any other error, so the line shown
    // follows that function when its format changes.
    const AppError sample = AppError::path_not_found(".status.replica", "replicas");
    out +=
        ".PP\nEvery failure prints nothing on standard output and one line of JSON on standard error,\n"
        "the error envelope, with the kind, its exit status, the message and, for some kinds, a hint:\n";
    std::string envelope = error_envelope_text(sample);
    // Drops the last character, taken to be the line feed that ends the envelope, because
    // preformatted() adds one itself and the block would otherwise close with a blank line. The
    // envelope must not be empty here.
    envelope.pop_back();
    preformatted(out, envelope);
    return true;
}

void environment(std::string& out) {
    section(out, "ENVIRONMENT");
    out += ".PP\nThese variables decide only whether help text is styled, in this order of precedence.\n";
    // The text above promises an order of precedence, so the order of these entries is part of
    // what the page states, not a matter of layout.
    const Segment rules[] = {
        {"NO_COLOR", "set and not empty: no styling, whatever else is set"},
        {"CLICOLOR_FORCE", "set and not empty: styling, even when standard output is not a terminal"},
        {"CLICOLOR", "\"0\": no styling; any other value: styling on a terminal"},
        {"TERM", "set and not \"dumb\": styling on a terminal"},
        {"CI", "set: styling on a terminal"},
    };
    for (const auto& rule : rules) out += cat(".TP\n", bold(rule.form), "\n", roff(rule.meaning), ".\n");
    out +=
        ".PP\nWith none of these, help text is not styled; nor is it when standard output is not a "
        "terminal,\n"
        "unless CLICOLOR_FORCE asks for it.\n";
}

struct Example {
    std::string_view description;
    // Printed without roff(), unlike the description and the output, so the hyphens of its options
    // are already escaped in the table, as in \-o.
    std::string_view command;  // as shown; the request below is what it runs
    std::string_view input;
    std::string_view paths;
    // Handed to the request as its input format, in place of what the command shown would learn
    // from its file name.
    std::optional<InputFormat> from;
    OutputFormat output;
    bool flat;
};

// Two adjacent literals that form one line of JSON. It serves both as the file shown at the top of
// the section and as the input of the examples that name deploy.json, so an edit changes their
// printed output too.
constexpr std::string_view kDeployment =
    R"({"metadata":{"name":"web","labels":{"app":"web"}},"status":{"replicas":3},)"
    R"("containers":[{"name":"web","image":"nginx:1.27"},{"name":"sidecar","image":"envoy:1.30"}]})";

// Nothing compares the command shown with the paths, format and flat flag that are really run, so
// the two must be changed together. For the last entry, .package.name on the TOML text selects
// {"package":{"name":"demo"}} and leaves the version out.
const Example kExamples[] = {
    {"Two fields of a document, as JSON:", "velk .metadata.name,.status.replicas deploy.json", kDeployment,
     ".metadata.name,.status.replicas", InputFormat::json, OutputFormat::auto_, false},
    {"Every container's image, as YAML:", "velk '.containers[].image' \\-o yaml deploy.json", kDeployment,
     ".containers[].image", InputFormat::json, OutputFormat::yaml, false},
    {"Leaves keyed by their last name:", "velk \\-\\-flat .metadata.name,.status.replicas deploy.json",
     kDeployment, ".metadata.name,.status.replicas", InputFormat::json, OutputFormat::auto_, true},
    {"Bare scalars for a shell loop:", "velk '.containers[].name' \\-o raw deploy.json", kDeployment,
     ".containers[].name", InputFormat::json, OutputFormat::raw, false},
    {"One field of every line of a log:", "velk .msg log.ndjson",
     "{\"level\":\"info\",\"msg\":\"up\"}\n"
     "{\"level\":\"warn\",\"msg\":\"slow\"}\n",
     ".msg", InputFormat::ndjson, OutputFormat::auto_, false},
    {"A TOML table as JSON:", "velk .package.name Cargo.toml",
     "[package]\nname = \"demo\"\nversion = \"1.0.0\"\n", ".package.name", InputFormat::toml,
     OutputFormat::auto_, false},
};

// Runs each example while the page is being built and prints its real result. The first projection
// that fails returns false, with its message on standard error.
bool examples(std::string& out) {
    section(out, "EXAMPLES");
    out += ".PP\nWith deploy.json holding\n";
    preformatted(out, kDeployment);
    for (const auto& example : kExamples) {
        // A fresh request for each example, so that no setting of the one before carries over.
        ProjectionRequest request;
        request.input = example.input;
        request.paths = example.paths;
        request.input_format = example.from;
        request.output_format = example.output;
        request.flat = example.flat;
        auto result = run_projection(request);
        if (!result) {
            std::fprintf(stderr, "velk_manpage: example failed: %s\n", message_text(result.error()).c_str());
            return false;
        }
        // Command and output share one unfilled block, which tidy() leaves unwrapped. The output
        // is data and may hold backslashes or start with a period, hence roff(); the line feed
        // before .fi is needed because a request counts only at the start of a line.
        out += cat(".PP\n", roff(example.description), "\n.PP\n.RS 4\n.nf\n$ ", example.command, "\n",
                   roff(result.value()), "\n.fi\n.RE\n");
    }
    return true;
}

// paragraphs() splits this text at each blank line and escapes it. Adjacent literals join with
// nothing between them, so each piece must bring its own space or "\n\n". The integer in the
// example, 18446744073709551616, is 2 to the power 64, one more than the largest unsigned 64-bit
// value.
constexpr std::string_view kCaveats =
    "Object keys are always written in sorted byte order; the input's order is not kept.\n\n"
    "Arrays are compacted to the selected elements: .items[2] of a long array prints an array of one "
    "element.\n\n"
    "Integers are exact up to 64 bits (unsigned above zero, signed below). Beyond that, JSON and NDJSON "
    "input "
    "turns the integer into the nearest float (18446744073709551616 becomes 1.8446744073709552e+19), YAML "
    "input "
    "fails with a parse error, and TOML input allows signed 64-bit integers only.\n\n"
    "TOML has no null: a null in a result written as TOML is a serialize failure, and so is a result whose "
    "root "
    "is not a table. TOML dates and times are read as strings and stay strings when written as TOML.\n\n"
    "YAML local tags (!tag) are refused; merge keys (<<) are kept as plain keys, not merged.\n\n"
    "A YAML input holds one document; a stream of several documents is a parse failure.\n\n"
    "The strings yes, no, on and off are written plain in YAML output, as YAML 1.2 (and velk) read them back "
    "as "
    "strings; a YAML 1.1 reader takes them for booleans.\n\n"
    "The whole input is held in memory, except NDJSON input named by --from ndjson or by its extension, "
    "which is read in pieces of whole lines so that memory stays flat however many lines there are, and a "
    "named JSON or YAML file of a megabyte or more, read through reused windows so that only what the "
    "selection builds is held. The output is all-or-nothing: a failure prints nothing on standard output.";

}  // namespace

// The sections are appended to one string in page order, and standard output is touched only at
// the end, so a check that fails returns 1 without leaving half a page.
int main(int argc, char** argv) {
    const auto& root = args::command_spec(args::CommandId::root);
    std::string about(root.about);
    // Fits the summary to the NAME line: "Pull fields." becomes "pull fields". The second test for
    // empty is needed because a summary of a lone period is empty once that is removed.
    if (!about.empty() && about.back() == '.') about.pop_back();
    if (!about.empty()) about[0] = ascii_lower(about[0]);

    std::string out;
    // The date comes from the build (SOURCE_DATE_EPOCH where set), as the first argument.
    const std::string_view date = argc > 1 ? argv[1] : "";
    // The quotes keep the place of a missing date, so that the version does not move into its
    // position.
    out += cat(".TH VELK 1 \"", date, "\" \"velk ", kProgramVersion, "\" \"User Commands\"\n");
    section(out, "NAME");
    // Tools that index manual pages expect this shape, the name, an escaped hyphen and a short
    // description on one line.
    out += cat("velk \\- ", roff(about), "\n");
    synopsis(out);
    section(out, "DESCRIPTION");
    paragraphs(out, root.long_about);
    options(out);
    commands(out);
    dotpaths(out);
    if (!output_formats(out)) return 1;
    if (!exit_status_section(out)) return 1;
    environment(out);
    if (!examples(out)) return 1;
    section(out, "CAVEATS");
    paragraphs(out, kCaveats);
    section(out, "SEE ALSO");
    out += ".BR jq (1),\n.BR yq (1)\n";
    // Runs once over the whole page, because wrapping depends on the .nf and .fi lines before a
    // line, and dropping a .PP depends on the heading above it.
    const std::string page = tidy(out);
    std::fwrite(page.data(), 1, page.size(), stdout);
    // Text can still sit in the buffer after fwrite(), so a failure to write it shows up here and
    // becomes exit status 1.
    return std::fflush(stdout) == 0 ? 0 : 1;
}
