#pragma once
// The MCP server over one connection: the lifecycle, the methods, and the answer to each line.

#include <string>
#include <string_view>

#include "error/result.h"
#include "mcp/rpc.h"
#include "mcp/tool_calls.h"

namespace velk::mcp {

// The protocol revisions the server speaks, newest first.
inline constexpr std::string_view kSupportedRevisions[] = {"2025-06-18", "2025-03-26", "2024-11-05"};

// The revision answered to a client that asks for `requested`: the same when it is supported,
// else the newest.
std::string_view negotiate_revision(std::string_view requested);

// What the server tells the client about itself at the handshake.
inline constexpr std::string_view kInstructions =
    "velk projects fields out of JSON, YAML, TOML and NDJSON documents by dotpath. Call outline to see "
    "which paths a document has, then project with the paths you need. Files are read only under the "
    "server's root directories; inline text works anywhere.";

// The value of `resources/list`: {"resources":[...]}.
Value resource_list();

class Server {
public:
    explicit Server(ToolLimits limits) : limits_(std::move(limits)) {}

    // Answers one message line: the response line with its line feed, or nothing for a
    // notification.
    std::string handle_line(std::string_view line);

private:
    Result<Value, RpcError> dispatch(const std::string& method, const Value& params);
    Result<Value, RpcError> initialize(const Value& params);
    Result<Value, RpcError> call_tool_method(const Value& params) const;

    ToolLimits limits_;
    std::string revision_;  // empty until initialize
};

}  // namespace velk::mcp
