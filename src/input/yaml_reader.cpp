#include "input/yaml_reader.h"

namespace velk {

// Placeholder until the libyaml reader lands.
Result<Value, ReadError> read_yaml(std::string_view) { return ReadError{"YAML input is not available yet"}; }

}  // namespace velk
