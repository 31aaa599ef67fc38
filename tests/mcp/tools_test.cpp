// The two tools over inline text: the arguments as the listing describes them, the library's
// results and failures, and results over max_bytes.
#include <gtest/gtest.h>

#include <string>

#include "main/contract.h"
#include "mcp/tool_list.h"
#include "mcp_test_helpers.h"

namespace velk::mcp::test {
namespace {

// Returns a reference into the listing, which must therefore outlive it; a temporary listing would
// leave it dangling.
const Value& listed_tool(const Value& listing, std::string_view name) {
    for (const Value& tool : member(listing, "tools")->as_array()) {
        if (text_member(tool, "name") == name) return tool;
    }
    // ADD_FAILURE marks the test but doesn't return, so the failing path needs a value that is
    // still alive after the call.
    static const Value none;
    ADD_FAILURE() << "no tool " << name;
    return none;
}

// The listing offers each option of the contract under its argument name, with the same values
// and default.
TEST(McpTools, ListingMatchesTheContract) {
    // The check runs from the contract to the schema: each contract option must have a property,
    // while further properties in the schema are allowed.
    const Value listing = tool_list();
    const Value& properties = *member(*member(listed_tool(listing, "project"), "inputSchema"), "properties");
    const Value contract = parse(build_contract());
    for (const Value& option : member(contract, "global_args")->as_array()) {
        // Drops the two leading characters and turns dashes into underscores, so an option named
        // --allow-missing is looked up as allow_missing.
        std::string name = text_member(option, "name").substr(2);
        for (char& c : name) c = c == '-' ? '_' : c;
        SCOPED_TRACE(name);
        const Value* property = member(properties, name);
        ASSERT_NE(property, nullptr);
        EXPECT_EQ(text_member(*property, "type"), text_member(option, "type"));
        for (const char* key : {"enum", "default"}) {
            const Value* theirs = member(option, key);
            const Value* ours = member(*property, key);
            // A member absent on both sides gives two empty strings and passes; one present on a
            // single side fails, as do differing values.
            EXPECT_EQ(theirs ? line_of(*theirs) : "", ours ? line_of(*ours) : "") << key;
        }
    }
    const Value& required = *member(*member(listed_tool(listing, "project"), "inputSchema"), "required");
    // The schema requires only "paths". That either "file" or "text" must be given is checked when
    // the tool is called, as the failure cases show.
    EXPECT_EQ(line_of(required), R"(["paths"])");
    EXPECT_NE(
        member(*member(*member(listed_tool(listing, "outline"), "inputSchema"), "properties"), "max_depth"),
        nullptr);
}

// The arguments are raw literals, so a \n or \" in them belongs to the JSON and becomes a newline
// or a quote only when parse reads it.
struct ProjectCase {
    const char* name;
    std::string arguments;  // JSON
    const char* text;       // the result's text
};

// Each case uses a text on which its argument shows in the result. Results are expected without a
// final newline, in YAML and NDJSON too. The last case sets the boundary: {"a":1} is 7 bytes and
// passes with max_bytes 7, so the limit is inclusive.
TEST(McpTools, ProjectPassesEachArgumentOn) {
    const ProjectCase cases[] = {
        {"plain", R"({"paths":".b.c","text":"{\"b\":{\"c\":1,\"d\":2},\"a\":0}"})", R"({"b":{"c":1}})"},
        {"output yaml", R"({"paths":".b.c","text":"b:\n  c: 1\n  d: 2\n","output":"yaml"})", "b:\n  c: 1"},
        {"from toml, pretty", R"({"paths":".x","text":"[x]\ny = 1\n","from":"toml","pretty":true})",
         "{\n  \"x\": {\n    \"y\": 1\n  }\n}"},
        {"flat", R"({"paths":".p.q,.r.s","text":"{\"p\":{\"q\":1},\"r\":{\"s\":2}}","flat":true})",
         R"({"q":1,"s":2})"},
        {"allow missing", R"({"paths":".a,.z","text":"{\"a\":1}","allow_missing":true})", R"({"a":1})"},
        {"raw", R"({"paths":".a","text":"{\"a\":\"x y\"}","output":"raw"})", "x y"},
        {"ndjson in, ndjson out", R"({"paths":".m","text":"{\"m\":1}\n{\"m\":2}\n","from":"ndjson"})",
         "1\n2"},
        {"result exactly max_bytes", R"({"paths":".a","text":"{\"a\":1}","max_bytes":7})", R"({"a":1})"},
    };
    Server server = ready_server(ToolLimits{});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Value result = call_result(server, "project", parse(c.arguments));
        EXPECT_FALSE(is_error(result)) << result_text(result);
        EXPECT_EQ(result_text(result), c.text);
    }
}

// The kind must match exactly, while message_part need only occur somewhere, so the rest of the
// message can be reworded.
struct FailureCase {
    const char* name;
    const char* tool;
    std::string arguments;  // JSON
    const char* kind;
    const char* message_part;  // a part of the message that names the fault
};

// Bad arguments and library failures must both come back as results with isError set; a protocol
// error would fail inside call_result. In the "missing path" case the requested .nmae doesn't
// contain "name", so the message has to mention it apart from the path asked for.
TEST(McpTools, ReportsFailuresAsToolErrors) {
    const FailureCase cases[] = {
        {"paths missing", "project", R"({"text":"{}"})", "usage", "\"paths\" is required"},
        {"paths not a string", "project", R"({"paths":1,"text":"{}"})", "usage",
         "\"paths\" must be a string"},
        {"unknown argument", "project", R"({"paths":".","text":"{}","to":"json"})", "usage",
         "unknown argument \"to\""},
        {"output not listed", "project", R"({"paths":".","text":"{}","output":"xml"})", "usage",
         "one of: auto, json"},
        {"flag not a boolean", "project", R"({"paths":".","text":"{}","flat":"yes"})", "usage",
         "true or false"},
        {"max_bytes zero", "project", R"({"paths":".","text":"{}","max_bytes":0})", "usage", "at least 1"},
        {"max_bytes fractional", "outline", R"({"text":"{}","max_bytes":2.5})", "usage", "whole number"},
        {"negative depth", "outline", R"({"text":"{}","max_depth":-1})", "usage", "whole number"},
        {"neither file nor text", "project", R"({"paths":"."})", "usage", "either \"file\" or \"text\""},
        {"both file and text", "outline", R"({"file":"a.json","text":"{}"})", "usage",
         "either \"file\" or \"text\""},
        {"bad dotpath", "project", R"({"paths":".a..b","text":"{}"})", "path_syntax", ".a..b"},
        {"missing path", "project", R"({"paths":".nmae","text":"{\"name\":1}"})", "path_not_found", "name"},
        {"type mismatch", "project", R"({"paths":".a[0]","text":"{\"a\":{}}"})", "type_mismatch", ".a[0]"},
        {"malformed JSON", "project", R"({"paths":".a","text":"{\"a\":","from":"json"})", "parse", "json"},
        {"malformed YAML outline", "outline", R"({"text":"a: [1,","from":"yaml"})", "parse", "yaml"},
    };
    Server server = ready_server(ToolLimits{});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Value result = call_result(server, c.tool, parse(c.arguments));
        // Fatal, because structuredContent is dereferenced at the end of the loop and a successful
        // result need not have it.
        ASSERT_TRUE(is_error(result)) << result_text(result);
        const Value error = tool_error(result);
        EXPECT_EQ(text_member(error, "kind"), c.kind);
        EXPECT_NE(text_member(error, "message").find(c.message_part), std::string::npos)
            << text_member(error, "message");
        // The text content says the same as the structured content, for clients that read only text.
        EXPECT_EQ(parse(result_text(result)), *member(result, "structuredContent"));
    }
}

// The library's failures carry more than a kind and a message. The hint is checked only for being
// there, the exit code and the line number by value.
TEST(McpTools, KeepsTheLibrarysHintAndPosition) {
    Server server = ready_server(ToolLimits{});
    const Value missing =
        tool_error(call_result(server, "project", parse(R"({"paths":".b","text":"{\"a\":1}"})")));
    EXPECT_FALSE(text_member(missing, "hint").empty());
    EXPECT_EQ(line_of(*member(missing, "exit_code")), "1");

    const Value broken = tool_error(
        call_result(server, "project", parse(R"({"paths":".a","text":"{\n  \"a\": @\n}","from":"json"})")));
    ASSERT_NE(member(broken, "position"), nullptr) << line_of(broken);
    // The text breaks after the opening brace, so the stray @ stands on the second line, counted
    // from 1.
    EXPECT_EQ(line_of(*member(*member(broken, "position"), "line")), "2");
}

TEST(McpTools, OutlinesADocument) {
    Server server = ready_server(ToolLimits{});
    const Value result = call_result(
        server, "outline", parse(R"({"text":"{\"items\":[{\"kind\":\"a\"},{\"kind\":\"b\",\"n\":1}]}"})"));
    ASSERT_FALSE(is_error(result)) << result_text(result);
    const std::string text = result_text(result);
    // The path has [] in place of an index, so it names the "kind" member of either item.
    EXPECT_NE(text.find(R"("path":".items[].kind")"), std::string::npos) << text;
    EXPECT_EQ(parse(text), *member(result, "structuredContent"));

    const Value shallow =
        call_result(server, "outline", parse(R"({"text":"{\"a\":{\"b\":{\"c\":1}}}","max_depth":1})"));
    // A depth of 1 must stop the outline before the third level. Whether .a.b is listed is left
    // open.
    EXPECT_EQ(result_text(shallow).find(".a.b.c"), std::string::npos) << result_text(shallow);
}

// Forty objects under .items as one JSON document, or as forty NDJSON lines.
std::string forty_items(bool lines) {
    std::string text = lines ? "" : R"({"other":true,"items":[)";
    for (int i = 0; i < 40; ++i) {
        if (i > 0) text += lines ? "\n" : ",";
        // The "other" members, here and at the top of the JSON form, lie outside the paths the
        // test selects, so finding that word in an outline shows that unselected data got in.
        text += R"({"other":1,"item":{"name":"item-)" + std::to_string(i) +
                R"(","size":12345,"tags":["x","y"]}})";
    }
    return text + (lines ? "\n" : "]}");
}

// The expected path follows the input's layout, not the output's. In NDJSON each line is a
// document of its own, so its paths start at .item, while the single JSON document has .items[] in
// front.
struct TooLargeCase {
    const char* name;
    const char* paths;
    bool lines;          // the input is NDJSON
    const char* output;  // nullptr for the default
    const char* path;    // a path the outline must list, in the input's terms
};

// Varies input and output formats, since the outline must be given whatever form the refused
// result would have had. Even raw output, which is plain text without keys, is described by the
// path .items[].item.name.
TEST(McpTools, RefusesResultsOverMaxBytesWithTheirOutline) {
    const TooLargeCase cases[] = {
        {"json", ".items[].item", false, "json", ".items[].item.name"},
        {"default output", ".items[].item", false, nullptr, ".items[].item.name"},
        {"yaml", ".items[].item", false, "yaml", ".items[].item.tags[]"},
        {"raw", ".items[].item.name", false, "raw", ".items[].item.name"},
        {"ndjson output of one document", ".items[].item", false, "ndjson", ".items[].item.size"},
        {"ndjson input", ".item", true, nullptr, ".item.name"},
        {"ndjson input, raw output", ".item.name", true, "raw", ".item.name"},
    };
    Server server = ready_server(ToolLimits{});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Object arguments;
        arguments.insert("paths", json_string(c.paths));
        arguments.insert("text", json_string(forty_items(c.lines)));
        // A null output leaves the argument out, so that the tool's own default is used.
        if (c.output) arguments.insert("output", json_string(c.output));
        // Small enough for every case to exceed: the shortest result, the raw names item-0 to
        // item-39, has 10 × 6 + 30 × 7 = 270 bytes before any separators.
        arguments.insert("max_bytes", json_unsigned(200));
        const Value result = call_result(server, "project", Value::object(std::move(arguments)));
        ASSERT_TRUE(is_error(result));
        const Value error = tool_error(result);
        EXPECT_EQ(text_member(error, "kind"), "result_too_large");
        EXPECT_EQ(line_of(*member(error, "max_bytes")), "200");
        // A size that can't be read as an unsigned number becomes 0 and fails the comparison.
        EXPECT_GT(unsigned_value(*member(error, "size")).value_or(0), 200u);
        const Value* outline = member(error, "outline");
        ASSERT_NE(outline, nullptr) << line_of(error);
        const std::string listed = line_of(*outline);
        // The quotes on both sides make the whole path match. Without the opening one, .item.name
        // would also be found inside .items[].item.name.
        EXPECT_NE(listed.find(std::string("\"path\":\"") + c.path + "\""), std::string::npos) << listed;
        EXPECT_EQ(listed.find("other"), std::string::npos) << "the outline is of the selection only";
    }
}

TEST(McpTools, RefusesInlineTextOverTheInputLimit) {
    // With a limit of 8 bytes, {"a":12} is exactly 8 and is accepted, while {"a":123} is 9 and is
    // refused. The input limit is thus inclusive too, but its failure has the kind "io", not
    // "result_too_large".
    Server server = ready_server(ToolLimits{Roots{}, 8});
    const Value fits = call_result(server, "project", parse(R"({"paths":".a","text":"{\"a\":12}"})"));
    EXPECT_FALSE(is_error(fits)) << result_text(fits);
    const Value over = call_result(server, "project", parse(R"({"paths":".a","text":"{\"a\":123}"})"));
    EXPECT_EQ(text_member(tool_error(over), "kind"), "io");
    EXPECT_NE(text_member(tool_error(over), "message").find("9 bytes"), std::string::npos);
}

}  // namespace
}  // namespace velk::mcp::test
