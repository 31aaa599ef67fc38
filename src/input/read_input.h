#pragma once
// Acquiring the whole input and deciding its format from a file name.

#include <optional>
#include <string>
#include <string_view>

#include "error/result.h"
#include "formats/format.h"

namespace velk {

// The whole input, checked to be UTF-8. A regular file is mapped rather than copied.
class InputText {
public:
    InputText() = default;
    InputText(InputText&& other) noexcept;
    InputText& operator=(InputText&& other) noexcept;
    InputText(const InputText&) = delete;
    InputText& operator=(const InputText&) = delete;
    ~InputText();

    std::string_view view() const { return view_; }

    static InputText from_string(std::string text);
    // Takes ownership of a mapping (unmapped on destruction); the text is `view`, inside it.
    static InputText from_mapping(void* address, size_t length, std::string_view view);

private:
    std::string owned_;
    void* mapping_ = nullptr;
    size_t mapping_length_ = 0;
    std::string_view view_;
};

// Reads the named file, or all of standard input when no path is given. Failures are `io`.
Result<InputText> read_input(const std::optional<std::string>& path);

// json, yaml, toml or ndjson from the last path component's extension; absent otherwise.
std::optional<InputFormat> format_from_extension(std::string_view path);

}  // namespace velk
