// The JSON-RPC layer and the lifecycle: what the server answers to each kind of line, including
// the ones a well-behaved client never sends.
#include <gtest/gtest.h>

#include "main/contract.h"
#include "mcp_test_helpers.h"

namespace velk::mcp::test {
namespace {

// A line to send and the answer it must get. The id is compared as JSON text: "null" in quotes
// means an answer whose id is null, while nullptr means no answer at all.
struct ExchangeCase {
    const char* name;
    std::string line;
    const char* id;  // the answer's id as JSON text; nullptr when no answer is expected
    int code;        // the error code; 0 for a successful result
};

// All cases go through one server in order, so the successful ping and tools/list near the end
// also show that the bad lines before them didn't end the session.
TEST(McpProtocol, AnswersEachKindOfMessage) {
    const ExchangeCase cases[] = {
        {"not JSON", "{\"jsonrpc\":\"2.0\",", "null", -32700},
        {"a batch", R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])", "null", -32600},
        {"not an object", "42", "null", -32600},
        {"no jsonrpc member", R"({"id":3,"method":"ping"})", "3", -32600},
        {"wrong jsonrpc version", R"({"jsonrpc":"1.0","id":"x","method":"ping"})", "\"x\"", -32600},
        {"a fractional id", R"({"jsonrpc":"2.0","id":1.5,"method":"ping"})", "null", -32600},
        {"no method", R"({"jsonrpc":"2.0","id":4})", "4", -32600},
        {"unknown method", R"({"jsonrpc":"2.0","id":5,"method":"prompts/list"})", "5", -32601},
        {"params not an object", R"({"jsonrpc":"2.0","id":6,"method":"tools/list","params":[1]})", "6",
         -32602},
        {"tool call without a name", R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{}})", "7",
         -32602},
        {"unknown tool", R"({"jsonrpc":"2.0","id":8,"method":"tools/call","params":{"name":"rm"}})", "8",
         -32602},
        {"arguments not an object",
         R"({"jsonrpc":"2.0","id":9,"method":"tools/call","params":{"name":"project","arguments":"x"}})", "9",
         -32602},
        {"unknown resource",
         R"({"jsonrpc":"2.0","id":10,"method":"resources/read","params":{"uri":"file:///etc/passwd"}})", "10",
         -32002},
        {"second initialize", initialize_line("2025-06-18"), "0", -32600},
        {"ping", R"({"jsonrpc":"2.0","id":"p","method":"ping"})", "\"p\"", 0},
        {"string id kept", R"({"jsonrpc":"2.0","id":"abc","method":"tools/list"})", "\"abc\"", 0},
        {"notification of an unknown method", R"({"jsonrpc":"2.0","method":"notifications/whatever"})",
         nullptr, 0},
        {"notification with bad params", R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":3})",
         nullptr, 0},
        {"a response from the client", R"({"jsonrpc":"2.0","id":11,"result":{}})", nullptr, 0},
    };
    // The "second initialize" case needs a server already past the handshake; on a new one the
    // same line would succeed.
    Server server = ready_server(ToolLimits{});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string answer = server.handle_line(c.line);
        // Notifications, even with an unknown method or bad params, and responses sent by the
        // client must give an empty string, not an error.
        if (!c.id) {
            EXPECT_EQ(answer, "");
            continue;
        }
        // Fatal, because back() on an empty string is undefined.
        ASSERT_FALSE(answer.empty());
        EXPECT_EQ(answer.back(), '\n');
        // The first newline must also be the last character: in an answer of 40 characters, find
        // has to give 39.
        EXPECT_EQ(answer.find('\n'), answer.size() - 1) << "one line per answer";
        const Value response = parse(answer);
        EXPECT_EQ(text_member(response, "jsonrpc"), "2.0");
        // Comparing JSON text keeps the types apart, so a request with id "x" can't be answered
        // with a number or without the quotes.
        EXPECT_EQ(line_of(*member(response, "id")), c.id);
        const Value* error = member(response, "error");
        // A success carries a result and no error. A failure is checked by its code, and its
        // message only for not being empty, which leaves the wording free.
        if (c.code == 0) {
            EXPECT_EQ(error, nullptr) << answer;
            EXPECT_NE(member(response, "result"), nullptr);
        } else {
            // Fatal, because the lines below dereference the pointer.
            ASSERT_NE(error, nullptr) << answer;
            EXPECT_EQ(line_of(*member(*error, "code")), std::to_string(c.code));
            EXPECT_FALSE(text_member(*error, "message").empty());
        }
    }
}

// No initialize has been sent here. The listing is refused with -32600, the code also expected for
// malformed requests, while ping gets an empty object as its result.
TEST(McpProtocol, ServesOnlyPingBeforeInitialize) {
    Server server(ToolLimits{});
    const Value listed = parse(server.handle_line(R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})"));
    EXPECT_EQ(line_of(*member(*member(listed, "error"), "code")), "-32600");
    const Value pinged = parse(server.handle_line(R"({"jsonrpc":"2.0","id":2,"method":"ping"})"));
    EXPECT_EQ(line_of(*member(pinged, "result")), "{}");
}

// The revision a client asks for and the one the server must settle on. A revision the server
// doesn't take up, whether later (2025-11-25) or earlier (1999-01-01) than those it does, is
// answered with 2025-06-18.
struct RevisionCase {
    const char* requested;
    const char* answered;
    bool structured;  // whether tool failures carry structured content in this revision
};

TEST(McpProtocol, NegotiatesTheRevision) {
    const RevisionCase cases[] = {
        {"2025-06-18", "2025-06-18", true},  {"2025-03-26", "2025-03-26", false},
        {"2024-11-05", "2024-11-05", false}, {"2025-11-25", "2025-06-18", true},
        {"1999-01-01", "2025-06-18", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.requested);
        // Each case needs a new server, since a second initialize on the same one is refused.
        Server server(ToolLimits{});
        const Value response = parse(server.handle_line(initialize_line(c.requested)));
        const Value& result = *member(response, "result");
        EXPECT_EQ(text_member(result, "protocolVersion"), c.answered);
        EXPECT_EQ(text_member(*member(result, "serverInfo"), "name"), "velk-mcp");
        EXPECT_NE(member(*member(result, "capabilities"), "tools"), nullptr);
        EXPECT_NE(member(*member(result, "capabilities"), "resources"), nullptr);

        // The call leaves out "paths", so it fails as a tool error whatever the revision. It comes
        // right after initialize, without the initialized notification, and must still be served.
        const Value failed = call_result(server, "project", json_object({{"text", json_string("{}")}}));
        EXPECT_TRUE(is_error(failed));
        // The isError flag is expected in every revision, the structured copy only where the case
        // says so.
        EXPECT_EQ(member(failed, "structuredContent") != nullptr, c.structured);
    }
}

TEST(McpProtocol, InitializeNeedsARevision) {
    Server server(ToolLimits{});
    const Value response =
        parse(server.handle_line(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})"));
    // The request itself is well formed and only its params lack protocolVersion, hence -32602 and
    // not -32600.
    EXPECT_EQ(line_of(*member(*member(response, "error"), "code")), "-32602");
    // The failed handshake leaves the session uninitialized, so a proper one still works.
    const Value retried = parse(server.handle_line(initialize_line("2025-06-18")));
    EXPECT_NE(member(retried, "result"), nullptr);
}

// Goes the way a client would: list the resources, take the uri of the first, and read it by that
// uri. The uri is therefore not spelled out here and may change without breaking the test.
TEST(McpProtocol, ReadsTheContractResource) {
    Server server = ready_server(ToolLimits{});
    const Value listed = parse(server.handle_line(R"({"jsonrpc":"2.0","id":1,"method":"resources/list"})"));
    const Value& resource = member(*member(listed, "result"), "resources")->as_array()[0];
    const std::string uri = text_member(resource, "uri");
    EXPECT_EQ(text_member(resource, "mimeType"), "application/json");

    const Value read = parse(
        server.handle_line(line_of(request(2, "resources/read", json_object({{"uri", json_string(uri)}})))));
    const Value& content = member(*member(read, "result"), "contents")->as_array()[0];
    EXPECT_EQ(text_member(content, "uri"), uri);
    // Compared as text, not as parsed JSON, so the server must hand the contract on byte for byte.
    EXPECT_EQ(text_member(content, "text"), build_contract());
}

}  // namespace
}  // namespace velk::mcp::test
