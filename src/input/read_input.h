#pragma once
// Acquiring the whole input and deciding its format from a file name.

#include <optional>
#include <string>
#include <string_view>

#include "error/result.h"
#include "formats/format.h"

namespace velk {

// The whole input, checked to be UTF-8, in an anonymous mapping this process owns.
class InputText {
public:
    InputText() = default;
    InputText(InputText&& other) noexcept;
    InputText& operator=(InputText&& other) noexcept;
    InputText(const InputText&) = delete;
    InputText& operator=(const InputText&) = delete;
    ~InputText();

    std::string_view view() const { return view_; }

    // Takes ownership of an anonymous mapping (unmapped on destruction); the text is `view`,
    // inside it.
    static InputText from_mapping(void* address, size_t length, std::string_view view);

private:
    void* mapping_ = nullptr;
    size_t mapping_length_ = 0;
    std::string_view view_;
};

// Reads the named file, or all of standard input when no path is given. Failures are `io`.
// `json_text` says the text will be read as JSON: when its first bytes already make that read
// fail, only that much is kept and the rest is merely checked to be UTF-8, which ends the same
// way without holding the whole input.
Result<InputText> read_input(const std::optional<std::string>& path, bool json_text = false);

// json, yaml, toml or ndjson from the last path component's extension; absent otherwise.
std::optional<InputFormat> format_from_extension(std::string_view path);

}  // namespace velk
