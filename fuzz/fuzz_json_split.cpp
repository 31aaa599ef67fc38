// Any bytes in a file: reading its large arrays apart on several threads must end exactly as the
// one reader ends, with the same value or the same failure at the same place, wherever the
// threads' stretches are cut and wherever the windows the reader reads through end.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "input/parallel_elements.h"
#include "input/windowed_input.h"
#include "path/dotpath.h"
#include "select/selection.h"

namespace {

// Arrays of objects at the root and under a key, and arrays within their elements.
const velk::Selection& split_selection() {
    static const velk::Selection selection =
        velk::build_selection(velk::parse_paths(".a[].b,.[].b,.[].c[].d,.[].e").value());
    return selection;
}

bool same(const velk::Result<velk::Value>& one, const velk::Result<velk::Value>& split) {
    if (one.ok() != split.ok()) return false;
    if (one.ok()) return one.value() == split.value();
    const velk::AppError& a = one.error();
    const velk::AppError& b = split.error();
    if (a.kind != b.kind || a.message != b.message || a.position.has_value() != b.position.has_value())
        return false;
    return !a.position || (a.position->line == b.position->line && a.position->column == b.position->column &&
                           a.position->offset == b.position->offset);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const int fd = memfd_create("velk-split", 0);
    if (fd < 0) return 0;
    for (size_t done = 0; done < size;) {
        const ssize_t n = write(fd, data + done, size - done);
        if (n <= 0) {
            close(fd);
            return 0;
        }
        done += static_cast<size_t>(n);
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    // The first byte chooses the threads and the stretches' size.
    const unsigned threads = 2 + data[0] % 4u;
    velk::ParallelElements::Shape shape;
    shape.first_stretch = 64 + (data[0] >> 2) % 4u * 37;
    shape.largest_stretch = shape.first_stretch * 2;
    shape.smallest_rest = 0;
    shape.short_array = 0;
    auto one = velk::WindowedInput::open(path, false, 16);
    auto split = velk::WindowedInput::open_splitting(path, false, 16, threads, shape);
    if (!one || !split) __builtin_trap();
    const velk::Result<velk::Value> expected = one.value()->read_json(&split_selection());
    const velk::Result<velk::Value> got = split.value()->read_json(&split_selection());
    if (!same(expected, got)) __builtin_trap();
    close(fd);
    return 0;
}
