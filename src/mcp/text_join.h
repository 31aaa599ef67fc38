#pragma once
// Joining texts into one string. Used instead of "literal" + std::string chains, on which g++ 12
// raises a false -Wrestrict alarm.

#include <string>
#include <string_view>

namespace velk::mcp {

template <class... Texts>
std::string join_text(const Texts&... texts) {
    std::string out;
    out.reserve((std::string_view(texts).size() + ...));
    (out.append(std::string_view(texts)), ...);
    return out;
}

// The text between double quotes, for naming a file or an argument in a message.
inline std::string in_quotes(std::string_view text) { return join_text("\"", text, "\""); }

}  // namespace velk::mcp
