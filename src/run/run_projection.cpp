#include "run/run_projection.h"

namespace velk {

// Placeholder until the projection pipeline lands.
Result<std::string> run_projection(const ProjectionRequest&) {
    return AppError::usage("projection is not available yet");
}

}  // namespace velk
