#include "output/yaml_writer.h"

namespace velk {

// Placeholder until the libyaml writer lands.
Result<std::string, WriteError> write_yaml(const Value&) { return WriteError{"YAML output is not available yet"}; }

}  // namespace velk
