#include "mcp/mcp_entry.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "error/app_error.h"
#include "main/write_all.h"
#include "mcp/line_splitter.h"
#include "mcp/rpc.h"
#include "mcp/server.h"
#include "mcp/server_options.h"
#include "mcp/text_join.h"

namespace velk::mcp {

namespace {

// A message carries at most one document as a JSON string, whose escapes can make it several
// times its size; what is over this much cannot be a call the server would run.
size_t max_message_bytes(uint64_t max_input_bytes) {
    const uint64_t slack = uint64_t{1} << 20;
    const uint64_t cap = std::numeric_limits<size_t>::max() / 8;
    return static_cast<size_t>(max_input_bytes > cap ? cap : max_input_bytes * 4 + slack);
}

// Serves the connection until standard input ends or standard output is gone.
void serve(Server& server, size_t max_line_bytes) {
    LineSplitter splitter(max_line_bytes);
    bool output_open = true;
    auto answer = [&](std::string_view line) {
        if (!output_open) return;
        const std::string response = server.handle_line(line);
        if (!response.empty() && write_all(STDOUT_FILENO, response) != 0) output_open = false;
    };
    auto oversized = [&] {
        if (!output_open) return;
        const RpcError error{
            RpcCode::invalid_request,
            join_text("message over ", std::to_string(max_line_bytes), " bytes; it was not read")};
        if (write_all(STDOUT_FILENO, rpc_error_line(Value(), error)) != 0) output_open = false;
    };
    std::vector<char> buffer(size_t{1} << 16);
    while (output_open) {
        const ssize_t got = read(STDIN_FILENO, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        splitter.feed(std::string_view(buffer.data(), static_cast<size_t>(got)), answer, oversized);
    }
    splitter.finish(answer);
}

// A server that cannot start has no client to answer yet: it says why on standard error and
// ends with the status of a usage error.
int start_failure(std::string_view message) {
    (void)write_all(STDERR_FILENO, join_text("velk-mcp: ", message, "\n"));
    return exit_status(ErrorKind::usage);
}

int run(int argc, char** argv) {
    const std::vector<std::string_view> words(argv, argv + argc);
    ServerOptionsOutcome outcome = parse_server_options(words);
    if (auto* display = std::get_if<ServerDisplay>(&outcome)) {
        (void)write_all(STDOUT_FILENO, display->text);
        return 0;
    }
    if (auto* failure = std::get_if<ServerUsageError>(&outcome)) return start_failure(failure->message);
    ServerOptions& options = std::get<ServerOptions>(outcome);
    if (options.roots.empty()) options.roots.emplace_back(".");
    auto roots = resolve_roots(options.roots);
    if (!roots) return start_failure(roots.error());

    Server server(ToolLimits{std::move(roots.value()), options.max_input_bytes});
    serve(server, max_message_bytes(options.max_input_bytes));
    return 0;
}

}  // namespace

int run_mcp_entry(int argc, char** argv) {
    // A client that goes away shows as a failed write, which ends the session quietly.
    std::signal(SIGPIPE, SIG_IGN);
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        return start_failure("out of memory");
    }
}

}  // namespace velk::mcp
