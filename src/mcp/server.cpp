/*
 * Answers the message lines of one connection: each line is parsed, dispatched by method name, and
 * the handler's value or error is written as the response line. The state that changes between
 * lines is revision_, which is set by a successful initialize. Until then only initialize and ping
 * are served; afterwards it also decides the shape of tool results. Handlers report failure as an
 * RpcError and leave the id and the framing to handle_line.
 */
#include "mcp/server.h"

#include <new>
#include <utility>

#include "formats/json/json.h"
#include "main/contract.h"
#include "mcp/json_values.h"
#include "mcp/rpc.h"
#include "mcp/text_join.h"
#include "mcp/tool_list.h"
#include "velk_version.h"

namespace velk::mcp {

namespace {

inline constexpr std::string_view kContractUri = "velk://schema";
inline constexpr std::string_view kServerName = "velk-mcp";

// Structured tool results came with the 2025-06-18 revision; the dates compare as text.
ResultShape shape_for(std::string_view revision) {
    // A session on "2025-03-26" sorts below the boundary and gets text only; "2025-06-18" itself
    // gets the structured shape.
    return revision >= "2025-06-18" ? ResultShape::structured : ResultShape::text_only;
}

RpcError invalid_params(std::string message) { return RpcError{RpcCode::invalid_params, std::move(message)}; }

// A string member of the parameters, required.
Result<std::string_view, RpcError> string_param(const Value& params, std::string_view name) {
    // member gives null when params is no object, so a request without parameters fails here just
    // like one that lacks this name. The text is returned as a view, not a copy, so params must
    // outlive its use.
    const Value* value = member(params, name);
    if (!value || value->kind() != Value::Kind::String) {
        return invalid_params(join_text(in_quotes(name), " must be given as a string"));
    }
    return value->as_string();
}

Value contract_resource() {
    return json_object(
        {{"uri", json_string(kContractUri)},
         {"name", json_string("schema")},
         {"title", json_string("velk command-line contract")},
         {"description", json_string("The machine-readable contract of the velk command line "
                                     "(what `velk schema` prints): commands, options, error kinds "
                                     "and exit statuses.")},
         {"mimeType", json_string("application/json")}});
}

Result<Value, RpcError> read_resource(const Value& params) {
    auto uri = string_param(params, "uri");
    if (!uri) return std::move(uri.error());
    if (uri.value() != kContractUri) {
        return RpcError{RpcCode::resource_not_found, join_text("resource not found: ", uri.value())};
    }
    Object content;
    content.insert("uri", json_string(kContractUri));
    content.insert("mimeType", json_string("application/json"));
    // The contract goes in as one JSON string rather than as a nested object, so a client has to
    // parse this text again to use it.
    content.insert("text", json_string(build_contract()));
    Array contents;
    contents.push_back(Value::object(std::move(content)));
    return json_object({{"contents", Value::array(std::move(contents))}});
}

// The flags are false because the server sends nothing unasked: output is produced only in answer
// to a line, so there is no way to announce a change.
Value server_capabilities() {
    return json_object(
        {{"tools", json_object({{"listChanged", json_bool(false)}})},
         {"resources", json_object({{"listChanged", json_bool(false)}, {"subscribe", json_bool(false)}})}});
}

}  // namespace

Value resource_list() {
    Array resources;
    resources.push_back(contract_resource());
    return json_object({{"resources", Value::array(std::move(resources))}});
}

std::string_view negotiate_revision(std::string_view requested) {
    for (auto revision : kSupportedRevisions) {
        // The constant is returned, not the argument, so the result does not depend on how long
        // the request's text lives.
        if (revision == requested) return revision;
    }
    // Relies on the list being ordered newest first. A request for "2023-01-01" is no error but is
    // answered with "2025-06-18", and the client decides whether to go on.
    return kSupportedRevisions[0];
}

// Succeeds at most once in a session. A request without a string "protocolVersion" fails before
// revision_ is set, so the client can still send a correct one afterwards.
Result<Value, RpcError> Server::initialize(const Value& params) {
    if (!revision_.empty()) return RpcError{RpcCode::invalid_request, "the session is already initialized"};
    auto requested = string_param(params, "protocolVersion");
    if (!requested) return std::move(requested.error());
    revision_ = std::string(negotiate_revision(requested.value()));

    Object info;
    info.insert("name", json_string(kServerName));
    info.insert("title", json_string("velk"));
    info.insert("version", json_string(kProgramVersion));
    Object result;
    result.insert("protocolVersion", json_string(revision_));
    result.insert("capabilities", server_capabilities());
    result.insert("serverInfo", Value::object(std::move(info)));
    result.insert("instructions", json_string(kInstructions));
    return Value::object(std::move(result));
}

Result<Value, RpcError> Server::call_tool_method(const Value& params) const {
    auto name = string_param(params, "name");
    if (!name) return std::move(name.error());
    // Passed on when "arguments" is absent. An explicit null is different: it is present but no
    // object, so it is refused below.
    static const Value no_arguments;
    const Value* arguments = member(params, "arguments");
    if (arguments && !arguments->is_object()) return invalid_params("\"arguments\" must be an object");
    auto result =
        call_tool(limits_, shape_for(revision_), name.value(), arguments ? *arguments : no_arguments);
    // An empty result means that no tool has this name, which becomes a protocol error. Whatever
    // else the call yields is sent as a success response.
    if (!result) return invalid_params(join_text("unknown tool: ", name.value()));
    return std::move(*result);
}

// The order of the checks matters. initialize and ping come before the test of revision_ and so
// work in a fresh session; before the handshake, even an unknown method is told to initialize
// first rather than that it was not found.
Result<Value, RpcError> Server::dispatch(const std::string& method, const Value& params) {
    if (method == "initialize") return initialize(params);
    if (method == "ping") return Value::object(Object());
    if (revision_.empty()) {
        return RpcError{RpcCode::invalid_request, "the session is not initialized: send initialize first"};
    }
    if (method == "tools/list") return tool_list();
    if (method == "tools/call") return call_tool_method(params);
    if (method == "resources/list") return resource_list();
    // There are no templates, but an empty list is answered so that a client asking for them does
    // not get an error.
    if (method == "resources/templates/list")
        return json_object({{"resourceTemplates", Value::array(Array())}});
    if (method == "resources/read") return read_resource(params);
    return RpcError{RpcCode::method_not_found, join_text("method not found: ", method)};
}

std::string Server::handle_line(std::string_view line) {
    // Declared outside the try block so that the handler below can still name the request. It
    // stays null when memory runs out before the message has been read.
    Value id;
    try {
        auto message = read_rpc_message(line);
        if (!message) {
            if (message.error().ignore) return {};
            return rpc_error_line(message.error().id, message.error().error);
        }
        // Notifications (initialized, cancelled, progress) need nothing from this server: each
        // request is answered before the next line is read.
        if (message.value().is_notification) return {};
        id = message.value().id;
        auto result = dispatch(message.value().method, message.value().params);
        if (!result) return rpc_error_line(id, result.error());
        return rpc_result_line(id, std::move(result.value()));
    } catch (const std::bad_alloc&) {
        // The request is still answered, so the client does not wait for it forever.
        return rpc_error_line(id, RpcError{RpcCode::internal_error, "out of memory"});
    }
}

}  // namespace velk::mcp
