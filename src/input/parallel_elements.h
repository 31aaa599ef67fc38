#pragma once
// The elements of a large JSON array in a named file, read by several threads at once. The file
// is read in rounds: each thread reads a stretch of the round's bytes, the stretches' nestings
// tell where elements start in each, and each thread then reads the elements that start in its
// own stretch. A thread's first element is taken only where the thread before it ended exactly
// there, so what is handed back is what one reader of the whole text reads; at the first place
// that is not so, or that fails, the rounds stop and the one reader goes on from the last element
// confirmed, meeting any failure itself.

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "document/value.h"
#include "input/growing_buffer.h"
#include "resources/resources.h"
#include "resources/worker_pool.h"
#include "select/route.h"

namespace velk {

class ParallelElements {
public:
    // How rounds are cut; tests make them small.
    struct Shape {
        // Bytes each thread reads in a round, at first and at most: rounds double up to it when
        // an element is longer than a round.
        size_t first_stretch = kArrayStretchSize;
        size_t largest_stretch = kArrayStretchSize;
        // Arrays with fewer bytes left in the file than this are left to the one reader.
        size_t smallest_rest = size_t{4} << 20;
        // So are arrays seen to close within this many bytes of their first element.
        size_t short_array = size_t{64} << 10;
    };

    // `threads` read at once (the caller among them), reading `fd`, which holds `file_size` bytes.
    ParallelElements(int fd, size_t file_size, unsigned threads, Shape shape);
    ParallelElements(int fd, size_t file_size, unsigned threads)
        : ParallelElements(fd, file_size, threads, Shape{}) {}

    // Reads elements of the array whose first element starts at byte `offset` of the file, at
    // nesting `depth`, along `route`, into `items`. The offset of the separator after the last
    // element read, from which the one reader goes on; absent when none was read.
    std::optional<size_t> read(size_t offset, int depth, const Route& route, std::vector<Value>& items);

    ParallelElements(const ParallelElements&) = delete;
    ParallelElements& operator=(const ParallelElements&) = delete;
    ~ParallelElements();

    // The threads are left waiting until the process ends instead of being ended with this.
    void leave_threads_to_exit() { leave_threads_ = true; }

    const Shape& shape() const { return shape_; }
    // The elements read so far, for tests.
    size_t elements_read() const { return elements_read_; }

private:
    struct Stretch;
    // How a round ended: the next may go on from where it ended; or not; or its first element
    // runs past the round's end, so that stretches of this size hold too little.
    enum class RoundEnd { More, Done, ElementTooLong };
    // One round from `start` (a separator when `after_separator`, else the first element):
    // appends what it confirmed and returns the offset from `start` of the separator after it.
    std::optional<size_t> round(size_t start, bool after_separator, size_t stretch_bytes, int depth,
                                const Route& route, std::vector<Value>& items, RoundEnd& end);

    int fd_;
    size_t file_size_;
    unsigned threads_;
    Shape shape_;
    std::unique_ptr<WorkerPool> pool_;
    bool leave_threads_ = false;
    GrowingBuffer buffer_;
    size_t elements_read_ = 0;
};

}  // namespace velk
