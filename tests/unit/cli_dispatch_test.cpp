/*
 * Runs the command dispatcher directly and checks the errors it returns. One test makes standard
 * output fail while a schema, a completion script and a projection are written; the other passes
 * no paths at all.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "main/dispatch.h"

namespace velk {
namespace {

// Points standard output at /dev/full, where every write fails, for the lifetime of the object.
class FullStdout {
public:
    FullStdout() {
        // The duplicate keeps the real standard output open while descriptor 1 is redirected, so
        // that the destructor can put it back.
        saved_ = ::dup(STDOUT_FILENO);
        const int full = ::open("/dev/full", O_WRONLY);
        if (full >= 0) {
            ::dup2(full, STDOUT_FILENO);
            ::close(full);
        }
    }
    ~FullStdout() {
        ::dup2(saved_, STDOUT_FILENO);
        ::close(saved_);
    }

private:
    int saved_;
};

TEST(Dispatch, FailedWriteOfAnyOutputIsIoFailure) {
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    char path[] = "/tmp/velk_dispatch_XXXXXX.json";
    // The 5 is the length of ".json", the suffix that mkstemps must leave alone when it replaces
    // the six X's.
    const int fd = ::mkstemps(path, 5);
    ASSERT_GE(fd, 0);
    const std::string text = "{\"a\":1}";
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fd);

    Cli schema;
    schema.command = SchemaCommand{};
    Cli completions;
    completions.command = CompletionsCommand{Shell::zsh};
    Cli projection;
    projection.paths = ".a";
    projection.file = path;
    for (const Cli* cli : {&schema, &completions, &projection}) {
        Status<> status = Ok{};
        {
            // The inner block ends the redirection before the assertions run, so any failure
            // report reaches the real standard output.
            FullStdout full;
            status = dispatch(*cli);
        }
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error().kind, ErrorKind::io);
        // Writes to /dev/full fail with ENOSPC, so the message must carry that error's own text.
        EXPECT_EQ(message_text(status.error()), "could not write output: " + os_error_detail(ENOSPC));
    }
    ::unlink(path);
}

TEST(Dispatch, MissingPathsIsUsageWithoutReadingInput) {
    // A default Cli has neither a command nor paths; the expected kind is usage, not an input
    // error.
    const Status<> status = dispatch(Cli{});
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().kind, ErrorKind::usage);
    EXPECT_EQ(message_text(status.error()), "no paths given");
}

}  // namespace
}  // namespace velk
