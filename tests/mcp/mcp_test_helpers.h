/*
 * Builds JSON-RPC lines, feeds them straight to a Server through handle_line and unpacks the
 * answers. A test usually takes a server from ready_server, sends tool calls through call_result,
 * and passes the result to result_text, is_error or tool_error. The checks made here are
 * non-fatal: a failed one marks the test, and the helper still returns a value for the caller to
 * go on with.
 */
#pragma once
// Building requests for the server and reading its answers, for the server's tests.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>

#include "document/value.h"
#include "formats/json/json.h"
#include "mcp/json_values.h"
#include "mcp/server.h"

namespace velk::mcp::test {

// ASSERT macros need a void function, so text that doesn't parse is recorded as a failure and a
// default Value is returned.
inline Value parse(std::string_view text) {
    auto value = read_json(text);
    EXPECT_TRUE(value.ok()) << text;
    return value.ok() ? std::move(value.value()) : Value();
}

// Tests also use this to compare any value as JSON text, where the string "x" keeps its quotes.
inline std::string line_of(const Value& message) { return write_json(message, JsonStyle::compact); }

// Null params leave the member out instead of sending "params":null.
inline Value request(uint64_t id, std::string_view method, Value params) {
    Object message;
    message.insert("jsonrpc", json_string("2.0"));
    message.insert("id", json_unsigned(id));
    message.insert("method", json_string(method));
    if (!params.is_null()) message.insert("params", std::move(params));
    return Value::object(std::move(message));
}

// The id is fixed at 0, and the "second initialize" case expects that id back.
inline std::string initialize_line(std::string_view revision) {
    return line_of(request(0, "initialize",
                           json_object({{"protocolVersion", json_string(revision)},
                                        {"capabilities", Value::object(Object())},
                                        {"clientInfo", json_object({{"name", json_string("test")},
                                                                    {"version", json_string("1")}})}})));
}

// A server past the handshake, speaking `revision`.
inline Server ready_server(ToolLimits limits, std::string_view revision = "2025-06-18") {
    Server server(std::move(limits));
    // Initialize is a request and must be answered; the notification after it must get nothing
    // back.
    EXPECT_FALSE(server.handle_line(initialize_line(revision)).empty());
    EXPECT_TRUE(server.handle_line(R"({"jsonrpc":"2.0","method":"notifications/initialized"})").empty());
    return server;
}

// The result member of a tools/call answer; a protocol error fails the test.
inline Value call_result(Server& server, std::string_view tool, Value arguments) {
    const std::string answer = server.handle_line(line_of(request(
        7, "tools/call", json_object({{"name", json_string(tool)}, {"arguments", std::move(arguments)}}))));
    Value response = parse(answer);
    const Value* result = member(response, "result");
    EXPECT_NE(result, nullptr) << answer;
    // The pointer leads into the local response, so the value is copied out before that is
    // destroyed.
    return result ? *result : Value();
}

// The text of a tool result's one content item.
inline std::string result_text(const Value& result) {
    // The bracketed texts make a comparison fail with a readable reason when the content has
    // another shape.
    const Value* content = member(result, "content");
    if (!content || !content->is_array() || content->as_array().size() != 1) return "<no single content>";
    const Value* text = member(content->as_array()[0], "text");
    return text ? std::string(text->as_string()) : "<no text>";
}

// A result without the flag counts as a success.
inline bool is_error(const Value& result) {
    const Value* flag = member(result, "isError");
    return flag && flag->as_bool();
}

// The error object of a failed tool call, from its structured content.
inline Value tool_error(const Value& result) {
    const Value* structured = member(result, "structuredContent");
    const Value* error = structured ? member(*structured, "error") : nullptr;
    return error ? *error : Value();
}

// A missing member and one that isn't a string both give "", so a test that expects "" can't tell
// them apart.
inline std::string text_member(const Value& object, std::string_view key) {
    const Value* value = member(object, key);
    return value && value->kind() == Value::Kind::String ? std::string(value->as_string()) : "";
}

}  // namespace velk::mcp::test
