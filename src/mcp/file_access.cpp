#include "mcp/file_access.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "error/app_error.h"
#include "input/growing_buffer.h"
#include "input/read_steps.h"
#include "mcp/text_join.h"
#include "text/utf8.h"

namespace velk::mcp {

namespace {

// The path with every link and "." or ".." resolved; the error number when that fails.
Result<std::string, int> resolved(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr), &std::free);
    if (!real) return errno;
    return std::string(real.get());
}

// Closes the descriptor when the read is done, whichever way it ends.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

// What the open descriptor refers to now, from the kernel; absent where /proc is not mounted.
std::optional<std::string> descriptor_path(int fd) {
    const std::string link = join_text("/proc/self/fd/", std::to_string(fd));
    char buffer[PATH_MAX + 1];
    const ssize_t length = readlink(link.c_str(), buffer, sizeof buffer - 1);
    if (length < 0) return std::nullopt;
    return std::string(buffer, static_cast<size_t>(length));
}

FileRefusal refusal(std::string message) { return FileRefusal{std::move(message), false}; }

FileRefusal outside_roots(std::string_view path) {
    return FileRefusal{
        join_text("file ", in_quotes(path), " is outside the directories this server may read"), true};
}

FileRefusal system_refusal(std::string_view path, int error) {
    if (error == ENOENT || error == ENOTDIR) return refusal(join_text("no such file: ", in_quotes(path)));
    return refusal(join_text("could not read ", in_quotes(path), ": ", os_error_detail(error)));
}

const std::string* containing_root(const Roots& roots, std::string_view path) {
    for (const auto& root : roots.directories) {
        if (is_within(root, path)) return &root;
    }
    return nullptr;
}

}  // namespace

bool is_within(std::string_view root, std::string_view path) {
    if (path.substr(0, root.size()) != root) return false;
    if (path.size() == root.size()) return true;
    // "/" ends with the separator itself; any other root is followed by one in a path below it.
    return root.back() == '/' || path[root.size()] == '/';
}

Result<Roots, std::string> resolve_roots(const std::vector<std::string>& directories) {
    Roots roots;
    for (const auto& directory : directories) {
        auto real = resolved(directory);
        if (!real) return join_text("root ", in_quotes(directory), ": ", os_error_detail(real.error()));
        struct stat info {};
        if (stat(real.value().c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
            return join_text("root ", in_quotes(directory), " is not a directory");
        }
        roots.directories.push_back(std::move(real.value()));
    }
    return roots;
}

Result<FileText, FileRefusal> read_file_under_roots(const Roots& roots, std::string_view path,
                                                    uint64_t max_bytes) {
    if (path.empty()) return refusal("the file name is empty");
    if (path.find('\0') != std::string_view::npos) return refusal("the file name holds a NUL character");
    if (roots.directories.empty()) return outside_roots(path);

    std::string named(path);
    if (named.front() != '/') named = join_text(roots.directories.front(), "/", named);
    auto real = resolved(named);
    if (!real) {
        // A missing file outside the roots is reported as outside: the answer must not tell
        // what exists where the server may not look. Without the file there are no links to
        // resolve, so the name's ".." steps are taken as written.
        const std::string normal = std::filesystem::path(named).lexically_normal().string();
        if (!containing_root(roots, normal)) return outside_roots(path);
        return system_refusal(path, real.error());
    }
    const std::string& target = real.value();
    if (!containing_root(roots, target)) return outside_roots(path);

    // The resolved path has no link left; O_NOFOLLOW refuses one put in its place since, and
    // O_NONBLOCK keeps a FIFO from stalling the open. No other open follows this one.
    FileDescriptor fd(open(target.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) return system_refusal(path, errno);
    struct stat info {};
    if (fstat(fd.get(), &info) != 0) return system_refusal(path, errno);
    if (!S_ISREG(info.st_mode)) return refusal(join_text("file ", in_quotes(path), " is not a regular file"));
    const auto size = static_cast<uint64_t>(info.st_size);
    if (size > max_bytes) {
        return refusal(join_text("file ", in_quotes(path), " is ", std::to_string(size),
                                 " bytes, over the input limit of ", std::to_string(max_bytes),
                                 " bytes this server was started with"));
    }
    // A directory above the file swapped for a link between the resolution and the open would
    // land the open elsewhere: the kernel's name for the open file must still be under a root.
    if (auto opened = descriptor_path(fd.get()); opened && !containing_root(roots, *opened)) {
        return outside_roots(path);
    }

    // Read into an anonymous mapping as the command line reads its input: no zero-filling
    // first, and huge pages for a big file.
    GrowingBuffer buffer;
    if (!buffer.reserve(static_cast<size_t>(size) + 1)) return system_refusal(path, errno);
    size_t filled = 0;
    for (;;) {
        const ssize_t got = read_steps::read_on(fd.get(), buffer, filled);
        if (got < 0) return system_refusal(path, errno);
        if (got == 0) break;
        filled += static_cast<size_t>(got);
        // The file may have grown since fstat.
        if (filled > max_bytes) {
            return refusal(join_text("file ", in_quotes(path), " grew past the input limit of ",
                                     std::to_string(max_bytes), " bytes while it was read"));
        }
    }
    if (filled < size && read_steps::shrank(fd.get(), info.st_size)) {
        return refusal(join_text(in_quotes(path), ": ", read_steps::truncated().message));
    }
    const GrowingBuffer::Mapping mapping = buffer.release();
    FileText out{target, InputText::from_mapping(mapping.data, mapping.capacity,
                                                 std::string_view(mapping.data, filled))};
    if (!is_valid_utf8(out.text.view())) {
        return refusal(join_text(in_quotes(path), ": ", read_steps::invalid_utf8().message));
    }
    return out;
}

}  // namespace velk::mcp
