/*
 * Writes an object as TOML text in two passes. The first walks the object depth-first and collects
 * sections, each with an encoded header and a body of key-value lines; the second joins the
 * sections that are needed, with blank lines between them. Collecting first lets a plain member
 * that follows a sub-table still land in its own table's body, since a TOML key line belongs to
 * the header above it. A value without a TOML form stops the walk and its reason becomes the
 * error.
 */
#include <vector>

#include "formats/toml/text.h"
#include "formats/toml/toml.h"

namespace velk {

using namespace velk::toml;

namespace {

// How a member is written: as a key-value line, as its own table, or as [[...]] elements.
enum class MemberClass { Inline, Table, ArrayOfTables };

// An empty array stays inline because no [[...]] header could stand for it, and so does a mixed
// one such as an object followed by a number.
MemberClass classify(const Value& value) {
    if (value.is_object()) return MemberClass::Table;
    if (value.is_array()) {
        const Array& items = value.as_array();
        if (items.empty()) return MemberClass::Inline;
        for (const Value& item : items) {
            if (!item.is_object()) return MemberClass::Inline;
        }
        return MemberClass::ArrayOfTables;
    }
    return MemberClass::Inline;
}

struct Section {
    std::string header;  // encoded keys joined by "."; empty for the root
    bool is_root = false;
    bool array_of_tables = false;
    bool has_sub_tables = false;
    std::string body;
};

class SectionBuilder {
public:
    std::vector<Section> sections;
    // Why serializing stopped, once it has.
    std::string failure;

    // Fills the section at `index` with the members of `object`; sub-tables become new sections,
    // appended in depth-first order.
    bool serialize(const Object& object, size_t index) {
        for (const auto& [key, value] : object) {
            switch (classify(value)) {
                case MemberClass::Inline: {
                    // Sections are addressed by index because adding one may reallocate the
                    // vector; this reference is safe to hold only because nothing is added while
                    // it is used.
                    std::string& body = sections[index].body;
                    append_toml_key(body, key);
                    body += " = ";
                    if (!append_toml_inline(body, value, failure)) return false;
                    body += '\n';
                    break;
                }
                case MemberClass::Table:
                    if (!serialize(value.as_object(), add_section(index, key, false))) return false;
                    break;
                case MemberClass::ArrayOfTables:
                    // Each element repeats the same header, and its sub-tables come before the
                    // next element, so that a reader attaches them to the right one.
                    for (const Value& element : value.as_array()) {
                        if (!serialize(element.as_object(), add_section(index, key, true))) return false;
                    }
                    break;
            }
        }
        return true;
    }

private:
    size_t add_section(size_t parent, std::string_view key, bool array_of_tables) {
        sections[parent].has_sub_tables = true;
        Section section;
        // The parent's header is already encoded, so only the new key is: "a" with the key `b c`
        // gives `a."b c"`.
        section.header = sections[parent].header;
        if (!section.header.empty()) section.header += '.';
        append_toml_key(section.header, key);
        section.array_of_tables = array_of_tables;
        sections.push_back(std::move(section));
        return sections.size() - 1;
    }
};

// A table holding only sub-tables needs no header, as [a.b] implies a. An empty table without any
// keeps its header, or the member would be lost, and [[a]] is kept because each one adds an
// element.
bool is_skipped(const Section& s) {
    if (s.is_root) return s.body.empty();
    return !s.array_of_tables && s.body.empty() && s.has_sub_tables;
}

}  // namespace

Result<std::string, FormatError> write_toml(const Value& root) {
    SectionBuilder builder;
    Section top;
    top.is_root = true;
    builder.sections.push_back(std::move(top));
    if (!builder.serialize(root.as_object(), 0)) return FormatError{std::move(builder.failure)};

    std::string out;
    bool first = true;
    for (const Section& s : builder.sections) {
        if (is_skipped(s)) continue;
        // Skipped sections do not clear `first`, so the text never starts with a blank line.
        if (!first) out += '\n';
        first = false;
        if (!s.is_root) {
            out += s.array_of_tables ? "[[" : "[";
            out += s.header;
            out += s.array_of_tables ? "]]\n" : "]\n";
        }
        out += s.body;
    }
    return out;
}

}  // namespace velk
