#include "input/read_input.h"

namespace velk {

// Placeholder until input acquisition lands.
InputText::InputText(InputText&& other) noexcept = default;
InputText& InputText::operator=(InputText&& other) noexcept = default;
InputText::~InputText() = default;

Result<InputText> read_input(const std::optional<std::string>&) {
    return AppError::io("input reading is not available yet");
}

std::optional<InputFormat> format_from_extension(std::string_view) { return std::nullopt; }

}  // namespace velk
