#pragma once
// Reading a document for a tool call, only from under the directories the server was started
// with. Links are resolved before the check, and the file read is the one that was checked.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "error/result.h"
#include "input/read_input.h"

namespace velk::mcp {

// The directories whose files may be read, each a resolved absolute path with no link in it.
struct Roots {
    std::vector<std::string> directories;
};

// Resolves the directories named at start; fails naming the first that is no directory.
Result<Roots, std::string> resolve_roots(const std::vector<std::string>& directories);

// Why a file was not read. `outside` is set when the file lies outside every root.
struct FileRefusal {
    std::string message;
    bool outside = false;
};

struct FileText {
    std::string resolved_path;  // the path that was opened, links resolved
    InputText text;             // checked to be UTF-8
};

// Reads a regular file of at most `max_bytes` under one of the roots. A relative path is taken
// from the first root. Nothing is created or changed.
Result<FileText, FileRefusal> read_file_under_roots(const Roots& roots, std::string_view path,
                                                    uint64_t max_bytes);

// Whether `path` is `root` or lies below it, comparing whole path components. Both are
// resolved absolute paths.
bool is_within(std::string_view root, std::string_view path);

}  // namespace velk::mcp
