#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "main/dispatch.h"

namespace velk {
namespace {

// Points standard output at /dev/full, where every write fails, for the lifetime of the object.
class FullStdout {
public:
    FullStdout() {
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

TEST(Dispatch, FailedWriteOfContractOrScriptEndsNonZero) {
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    Cli schema;
    schema.command = SchemaCommand{};
    Cli completions;
    completions.command = CompletionsCommand{Shell::zsh};
    FullStdout full;
    for (const Cli* cli : {&schema, &completions}) {
        const DispatchResult result = dispatch(*cli);
        EXPECT_TRUE(result.status.ok());
        EXPECT_NE(result.write_status, 0);
    }
}

TEST(Dispatch, FailedWriteOfProjectionResultIsIgnored) {
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    char path[] = "/tmp/velk_dispatch_XXXXXX.json";
    const int fd = ::mkstemps(path, 5);
    ASSERT_GE(fd, 0);
    const std::string text = "{\"a\":1}";
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fd);

    Cli cli;
    cli.paths = ".a";
    cli.file = path;
    DispatchResult result;
    {
        FullStdout full;
        result = dispatch(cli);
    }
    ::unlink(path);
    EXPECT_TRUE(result.status.ok());
    EXPECT_EQ(result.write_status, 0);
}

TEST(Dispatch, MissingPathsIsUsageWithoutReadingInput) {
    const DispatchResult result = dispatch(Cli{});
    ASSERT_FALSE(result.status.ok());
    EXPECT_EQ(result.status.error().kind, ErrorKind::usage);
    EXPECT_EQ(message_text(result.status.error()), "no paths given");
}

}  // namespace
}  // namespace velk
