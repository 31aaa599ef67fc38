/*
 * Turns one line of text into a checked message or a rejection, and builds the response lines. The
 * reader checks the shape, version, id, method and parameters in that order, and the first failure
 * decides the error code. A rejection keeps the id when it was valid, so the answer can be matched
 * to its request. Success and error responses share one envelope builder and differ only in the
 * key and body they pass to it.
 */
#include "mcp/rpc.h"

#include <utility>

#include "formats/json/json.h"
#include "mcp/json_values.h"
#include "mcp/text_join.h"

namespace velk::mcp {

namespace {

RpcRejection rejection(Value id, RpcCode code, std::string message) {
    return RpcRejection{std::move(id), RpcError{code, std::move(message)}, false};
}

// The protocol allows string and integer ids; null is reserved for answers to unreadable messages.
bool is_valid_id(const Value& id) {
    if (id.kind() == Value::Kind::String) return true;
    if (id.kind() != Value::Kind::Number) return false;
    return id.as_number().form() != Number::Form::Float;
}

std::string response_line(const Value& id, std::string_view key, Value body) {
    Object response;
    response.insert("jsonrpc", json_string("2.0"));
    response.insert("id", id);
    response.insert(key, std::move(body));
    // The framing is one message per line, so the JSON is written compact and the only line feed
    // added is the one that ends it.
    std::string line = write_json(Value::object(std::move(response)), JsonStyle::compact);
    line += '\n';
    return line;
}

}  // namespace

Result<RpcMessage, RpcRejection> read_rpc_message(std::string_view line) {
    auto parsed = read_json(line);
    if (!parsed)
        return rejection(Value(), RpcCode::parse_error, join_text("parse error: ", parsed.error().message));
    Value& message = parsed.value();
    if (message.is_array()) {
        // Batches were dropped from the protocol in its 2025-06-18 revision; every message
        // here is a single object.
        return rejection(Value(), RpcCode::invalid_request,
                         "batches are not supported: send one message per line");
    }
    if (!message.is_object())
        return rejection(Value(), RpcCode::invalid_request, "a message must be a JSON object");

    const Value* id = member(message, "id");
    // Worked out before the version check, so that a failure there can still be answered by id. A
    // missing or unusable id becomes null.
    Value id_value = id && is_valid_id(*id) ? *id : Value();
    const Value* version = member(message, "jsonrpc");
    if (!version || version->kind() != Value::Kind::String || version->as_string() != "2.0") {
        return rejection(std::move(id_value), RpcCode::invalid_request, "\"jsonrpc\" must be \"2.0\"");
    }
    // An id that is present but null is refused here, while an absent one passes and makes the
    // message a notification.
    if (id && !is_valid_id(*id)) {
        return rejection(Value(), RpcCode::invalid_request, "\"id\" must be a string or an integer");
    }

    const Value* method = member(message, "method");
    if (!method) {
        // A message with an id and a "result" but no "method" is a response and is marked to be
        // ignored; one with only an id is reported as lacking its method.
        if (id && (member(message, "result") || member(message, "error"))) {
            RpcRejection response = rejection(std::move(id_value), RpcCode::invalid_request, "");
            response.ignore = true;
            return response;
        }
        return rejection(std::move(id_value), RpcCode::invalid_request, "\"method\" is missing");
    }
    if (method->kind() != Value::Kind::String) {
        return rejection(std::move(id_value), RpcCode::invalid_request, "\"method\" must be a string");
    }

    RpcMessage out;
    // The presence of the id decides, not its value. A null id was refused above, so from here on
    // a null out.id occurs only with a notification.
    out.is_notification = id == nullptr;
    out.id = std::move(id_value);
    out.method = std::string(method->as_string());
    if (Value* params = message.as_object().find("params")) {
        if (!params->is_object()) {
            // Every method of this protocol takes its parameters by name. A notification is
            // never answered, not even with an error.
            RpcRejection bad =
                rejection(std::move(out.id), RpcCode::invalid_params, "\"params\" must be an object");
            bad.ignore = out.is_notification;
            return bad;
        }
        // Moved, not copied: an inline document can be most of the message.
        out.params = std::move(*params);
    }
    return out;
}

std::string rpc_result_line(const Value& id, Value result) {
    return response_line(id, "result", std::move(result));
}

std::string rpc_error_line(const Value& id, const RpcError& error) {
    const int code = static_cast<int>(error.code);
    Object body;
    // The codes are negative, such as -32700 for a parse error, so the number is built from a
    // signed value.
    body.insert("code", Value::number(Number::from_signed(code)));
    body.insert("message", json_string(error.message));
    return response_line(id, "error", Value::object(std::move(body)));
}

}  // namespace velk::mcp
