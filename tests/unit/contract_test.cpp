/*
 * Checks that the machine-readable contract, a JSON text, agrees with the tables it describes:
 * global options, commands with their arguments, and error kinds. Each test builds and parses the
 * contract anew, then walks its entries and compares them with the table in both content and
 * count. An entry added to a table therefore fails here until the contract lists it too. Names are
 * matched by value where order is free and by index where order is part of the agreement.
 */
#include "main/contract.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "error/app_error.h"
#include "formats/json/json.h"
#include "main/arg_table.h"

namespace velk {
namespace {

// If the text does not parse, the failure is recorded and a default Value is returned, so member()
// then reports the absent key.
Value contract() {
    Result<Value, FormatError> doc = read_json(build_contract());
    EXPECT_TRUE(doc.ok());
    return doc.ok() ? std::move(doc).value() : Value();
}

// For keys that must exist: an absent key, or a value that is not an object, records a failure
// naming the key. The result refers into the object passed in, or to a static empty value, so the
// document must be kept in a local variable while it is used. Optional keys are looked up with
// find() instead, because their absence is no failure.
const Value& member(const Value& object, std::string_view key) {
    static const Value missing;
    const Value* found = object.is_object() ? object.as_object().find(key) : nullptr;
    EXPECT_NE(found, nullptr) << key;
    return found != nullptr ? *found : missing;
}

// Both overloads copy the names into strings, so a list from the contract and one from a table can
// be compared directly, order included.
std::vector<std::string> names_of(const Value& list) {
    std::vector<std::string> names;
    for (const Value& item : list.as_array()) names.emplace_back(item.as_string());
    return names;
}

std::vector<std::string> names_of(std::span<const args::PossibleValue> values) {
    std::vector<std::string> names;
    for (const auto& value : values) names.emplace_back(value.name);
    return names;
}

TEST(Contract, GlobalOptionsFollowTheArgumentTable) {
    const Value doc = contract();
    const Array& listed = member(doc, "global_args").as_array();
    // The loop only goes from the contract to the table; the equal counts cover options the
    // contract leaves out.
    ASSERT_EQ(listed.size(), args::kGlobalOptions.size());
    for (size_t i = 0; i < listed.size(); ++i) {
        const Value& entry = listed[i];
        const args::OptionSpec* found = nullptr;
        for (const auto& option : args::kGlobalOptions) {
            // The table holds names without dashes, the contract with them, so "--" is added
            // before comparing.
            if ("--" + std::string(option.long_name) == member(entry, "name").as_string()) found = &option;
        }
        ASSERT_NE(found, nullptr) << member(entry, "name").as_string();
        const args::OptionSpec& spec = *found;
        SCOPED_TRACE(spec.long_name);
        EXPECT_EQ(member(entry, "description").as_string(), spec.contract_help);
        const Value* short_name = entry.as_object().find("short");
        // A zero character in the table means the option has no short form, and the contract then
        // omits the key.
        EXPECT_EQ(short_name != nullptr, spec.short_name != '\0');
        if (short_name != nullptr) {
            EXPECT_EQ(short_name->as_string(), std::string("-") + spec.short_name);
        }
        const Value* values = entry.as_object().find("enum");
        // An option that takes free text has no "enum" key at all, not an empty list. Where there
        // is one, its order must be the table's.
        if (spec.values.empty()) {
            EXPECT_EQ(values, nullptr);
        } else {
            ASSERT_NE(values, nullptr);
            EXPECT_EQ(names_of(*values), names_of(spec.values));
        }
        const Value* default_value = entry.as_object().find("default");
        // A flag is listed with the default false even though its table entry need not name one.
        // Other options list a default only when the table has one.
        if (spec.action == args::Action::flag) {
            ASSERT_NE(default_value, nullptr);
            EXPECT_FALSE(default_value->as_bool());
        } else if (spec.default_value.empty()) {
            EXPECT_EQ(default_value, nullptr);
        } else {
            ASSERT_NE(default_value, nullptr);
            EXPECT_EQ(default_value->as_string(), spec.default_value);
        }
    }
}

TEST(Contract, CommandsAndTheirArgumentsFollowTheArgumentTable) {
    const Value doc = contract();
    std::vector<std::string> listed;
    for (const Value& command : member(doc, "commands").as_array()) {
        listed.emplace_back(member(command, "name").as_string());
    }
    // Both lists are sorted because the order of commands is free; only the set of names must
    // agree.
    std::sort(listed.begin(), listed.end());
    std::vector<std::string> table;
    for (auto id : args::command_spec(args::CommandId::root).subcommands) {
        // The help command is in the table but is left out of the contract.
        if (id != args::CommandId::help) table.emplace_back(args::command_spec(id).name);
    }
    std::sort(table.begin(), table.end());
    EXPECT_EQ(listed, table);

    for (const Value& command : member(doc, "commands").as_array()) {
        const std::string_view name = member(command, "name").as_string();
        const args::CommandSpec* spec = nullptr;
        for (const auto& c : args::kCommands) {
            if (c.name == name) spec = &c;
        }
        ASSERT_NE(spec, nullptr) << name;
        const Value* arguments = command.as_object().find("args");
        // A command without positional arguments may omit "args", which counts as zero.
        const size_t count = arguments == nullptr ? 0 : arguments->as_array().size();
        ASSERT_EQ(count, spec->positionals.size()) << name;
        for (size_t i = 0; i < count; ++i) {
            const Value& entry = arguments->as_array()[i];
            const args::PositionalSpec& positional = spec->positionals[i];
            std::string lower(positional.value_name);
            // The contract writes the value name in lower case, so FILE would be listed as file.
            // The cast to unsigned char is needed because tolower is undefined for negative
            // values.
            for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            EXPECT_EQ(member(entry, "name").as_string(), lower);
            EXPECT_EQ(member(entry, "required").as_bool(), positional.required);
            const Value* values = entry.as_object().find("enum");
            EXPECT_EQ(values != nullptr, !positional.values.empty()) << lower;
            // Without a list in the contract there is nothing further to compare; the line above
            // has already checked that the table has none either.
            if (values == nullptr) continue;
            // The contract keeps its own order of the shells; the set is the table's.
            std::vector<std::string> in_contract = names_of(*values);
            std::vector<std::string> in_table = names_of(positional.values);
            std::sort(in_contract.begin(), in_contract.end());
            std::sort(in_table.begin(), in_table.end());
            EXPECT_EQ(in_contract, in_table);
        }
    }
}

TEST(Contract, ErrorsFollowTheErrorKindTable) {
    const Value doc = contract();
    const Array& listed = member(doc, "errors").as_array();
    ASSERT_EQ(listed.size(), kErrorKinds.size());
    // Errors are compared by index, so the contract must list them in the order of kErrorKinds.
    for (size_t i = 0; i < listed.size(); ++i) {
        EXPECT_EQ(member(listed[i], "kind").as_string(), kErrorKinds[i].name);
        EXPECT_EQ(member(listed[i], "exit_code").as_number().unsigned_value(),
                  static_cast<uint64_t>(kErrorKinds[i].exit_status));
        EXPECT_EQ(member(listed[i], "description").as_string(), kErrorKinds[i].contract_description);
    }
}

}  // namespace
}  // namespace velk
