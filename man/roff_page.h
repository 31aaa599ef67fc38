#pragma once
// Writing a manual page in roff: escaping, fonts, sections, paragraphs, and the final tidying
// that the linters want. Shared by the generators of velk(1) and velk-mcp(1).

#include <string>
#include <string_view>

namespace velk::roff_page {

// Roff-safe text: backslashes and hyphens escaped, a control character at a line start defused.
inline std::string roff(std::string_view text) {
    std::string out;
    bool line_start = true;
    for (char c : text) {
        if (line_start && (c == '.' || c == '\'')) out += "\\&";
        line_start = c == '\n';
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-') {
            out += "\\-";
        } else {
            out += c;
        }
    }
    return out;
}

// Joins texts by appending; g++ 12 also raises a false -Wrestrict alarm on "literal" + temporary.
template <class... Texts>
std::string cat(const Texts&... texts) {
    std::string out;
    (out.append(std::string_view(texts)), ...);
    return out;
}

inline std::string bold(std::string_view text) { return cat("\\fB", roff(text), "\\fR"); }
inline std::string italic(std::string_view text) { return cat("\\fI", roff(text), "\\fR"); }

inline void section(std::string& out, std::string_view title) { out += cat(".SH ", title, "\n"); }

inline void paragraphs(std::string& out, std::string_view text) {
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find("\n\n", start);
        if (end == std::string_view::npos) end = text.size();
        out += cat(".PP\n", roff(text.substr(start, end - start)), "\n");
        start = end + 2;
    }
}

inline void preformatted(std::string& out, std::string_view text) {
    out += cat(".PP\n.RS 4\n.nf\n", roff(text), "\n.fi\n.RE\n");
}

// Tidies the page for the linters: no paragraph macro right after a section heading, and text lines
// outside preformatted blocks wrapped at spaces to at most 80 bytes.
inline std::string tidy(std::string_view page) {
    std::string out;
    bool filled = true;
    bool after_heading = false;
    size_t start = 0;
    while (start < page.size()) {
        size_t end = page.find('\n', start);
        if (end == std::string_view::npos) end = page.size();
        std::string_view line = page.substr(start, end - start);
        start = end + 1;
        if (after_heading && line == ".PP") continue;
        after_heading = line.starts_with(".SH ");
        if (line == ".nf") filled = false;
        if (line == ".fi") filled = true;
        while (filled && line.size() > 80 && !line.starts_with('.')) {
            size_t cut = line.rfind(' ', 80);
            if (cut == std::string_view::npos || cut == 0) break;
            out.append(line.substr(0, cut));
            out += '\n';
            line.remove_prefix(cut + 1);
            if (line.starts_with('.') || line.starts_with('\'')) out += "\\&";
        }
        out.append(line);
        out += '\n';
    }
    return out;
}

}  // namespace velk::roff_page
