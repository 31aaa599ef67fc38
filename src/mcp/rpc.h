#pragma once
// JSON-RPC 2.0 framing: one message per line in, one response per line out.

#include <string>
#include <string_view>

#include "document/value.h"
#include "error/result.h"

namespace velk::mcp {

// The standard JSON-RPC error codes, and the one the protocol adds for an unknown resource.
enum class RpcCode : int {
    parse_error = -32700,
    invalid_request = -32600,
    method_not_found = -32601,
    invalid_params = -32602,
    internal_error = -32603,
    resource_not_found = -32002,
};

struct RpcError {
    RpcCode code = RpcCode::internal_error;
    std::string message;
};

// A request (it has an id and wants a response) or a notification (no id, no response).
struct RpcMessage {
    bool is_notification = false;
    Value id;  // a string or an integer; null for a notification
    std::string method;
    Value params;  // an object, or null when the message had none
};

// A message that cannot be served, with the id to answer it by (null when none could be read).
// A response from the client to a request of ours is not an error: `ignore` is set, as this
// server sends no requests.
struct RpcRejection {
    Value id;
    RpcError error;
    bool ignore = false;
};

// Reads one line as a JSON-RPC message.
Result<RpcMessage, RpcRejection> read_rpc_message(std::string_view line);

// A success response line, its line feed included.
std::string rpc_result_line(const Value& id, Value result);
// An error response line, its line feed included.
std::string rpc_error_line(const Value& id, const RpcError& error);

}  // namespace velk::mcp
