#include "output/toml_writer.h"

namespace velk {

// Placeholder until the TOML writer lands.
Result<std::string, WriteError> write_toml(const Value&) { return WriteError{"TOML output is not available yet"}; }

}  // namespace velk
