#pragma once
// Writing a whole text to a file descriptor, and the one way every command's output reaches
// standard output.

#include <string_view>

#include "error/result.h"
#include "text/piece_sink.h"

namespace velk {

// Writes all of `text`: interrupted and partial writes are continued, and a descriptor that is
// not ready (non-blocking, full pipe) is waited for. Answers 0, or the error number of the
// write that failed.
int write_all(int fd, std::string_view text);

// Writes a command's output to standard output. A closed pipe is success: the reader chose to
// stop. Any other failure is an `io` failure naming the system error.
Status<> write_output(std::string_view text);

// A command's output written to standard output a piece at a time, each as it comes. After a
// failed write the pieces that follow are dropped, and `status` tells it as write_output would
// have; a closed pipe drops them too, and is success.
class OutputPieces : public PieceSink {
public:
    void take(std::string_view piece) override;
    Status<> status() const;

private:
    int error_ = 0;  // of the first write that failed
};

}  // namespace velk
