#pragma once
// The projection run of NDJSON input: every line is read, projected and rendered in turn.

#include <string>
#include <vector>

#include "error/result.h"
#include "formats/format.h"
#include "path/dotpath.h"
#include "run/run_projection.h"
#include "select/selection.h"

namespace velk {

// The output text of every line, or the run's failure: the first refused line anywhere wins over
// any other failure, and otherwise the first failure by line. An input of at least
// `min_split_size` bytes is split at a line boundary and its two parts run on two threads; the
// outcome is always that of a run line after line.
Result<std::string> run_ndjson(const ProjectionRequest& request, const std::vector<Dotpath>& paths,
                               const Selection& selection, OutputFormat format, size_t min_split_size);

// The split size to use for an input of this size on this machine: the largest size (no split)
// for a small input or a machine with one core.
size_t ndjson_split_size(size_t input_size);

}  // namespace velk
