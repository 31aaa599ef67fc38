#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "output/json_writer.h"
#include "test_helpers.h"
#include "text/float_text.h"

namespace velk {
namespace {

using namespace velk::test;

struct FloatCase {
    double value;
    const char* json;
    const char* yaml;
    const char* toml;
};

TEST(FloatText, ShortestDigitsInEachForm) {
    const FloatCase cases[] = {
        {0.0, "0.0", "0.0", "0.0"},
        {-0.0, "-0.0", "-0.0", "-0.0"},
        {1.0, "1.0", "1.0", "1.0"},
        {100.0, "100.0", "100.0", "100.0"},
        {0.5, "0.5", "0.5", "0.5"},
        {-2.5, "-2.5", "-2.5", "-2.5"},
        {123456.789, "123456.789", "123456.789", "123456.789"},
        {1e-4, "0.0001", "0.0001", "0.0001"},
        {1e-5, "0.00001", "0.00001", "0.00001"},
        {1e-6, "1e-6", "1e-6", "0.000001"},
        {1e-7, "1e-7", "1e-7", "0.0000001"},
        {1.25e-7, "1.25e-7", "1.25e-7", "0.000000125"},
        {1e15, "1000000000000000.0", "1000000000000000.0", "1000000000000000.0"},
        {1e16, "1e+16", "1e16", "10000000000000000.0"},
        {1.5e16, "1.5e+16", "1.5e16", "15000000000000000.0"},
        {1.5e20, "1.5e+20", "1.5e20", "150000000000000000000.0"},
        {1.5e300, "1.5e+300", "1.5e300", nullptr},
        {0.1 + 0.2, "0.30000000000000004", "0.30000000000000004", "0.30000000000000004"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308", "1.7976931348623157e308", nullptr},
        {std::numeric_limits<double>::denorm_min(), "5e-324", "5e-324", nullptr},
        {6.84e21, "6.84e+21", "6.84e21", "6840000000000000000000.0"},
    };
    for (const auto& c : cases) {
        std::string json, yaml, toml;
        append_json_float(json, c.value);
        append_yaml_float(yaml, c.value);
        EXPECT_EQ(json, c.json) << c.json;
        EXPECT_EQ(yaml, c.yaml) << c.json;
        if (c.toml) {
            append_toml_float(toml, c.value);
            EXPECT_EQ(toml, c.toml) << c.json;
        }
    }
}

TEST(FloatText, NonFiniteGuards) {
    std::string json, yaml;
    append_json_float(json, INFINITY);
    append_yaml_float(yaml, -INFINITY);
    EXPECT_EQ(json, "null");
    EXPECT_EQ(yaml, "-.inf");
}

TEST(JsonWriter, Scalars) {
    const std::pair<Value, const char*> cases[] = {
        {null(), "null"},
        {b(true), "true"},
        {b(false), "false"},
        {u(100), "100"},
        {u(UINT64_MAX), "18446744073709551615"},
        {i(std::numeric_limits<int64_t>::min()), "-9223372036854775808"},
        {f(100.0), "100.0"},
        {s(""), "\"\""},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(write_json(value, JsonStyle::compact), text);
        EXPECT_EQ(write_json(value, JsonStyle::pretty), text);
    }
}

TEST(JsonWriter, StringEscaping) {
    const std::pair<std::string, const char*> cases[] = {
        {"\t\"\xC3\xA9", R"("\t\"é")"},
        {std::string("a\0b", 3), R"("a\u0000b")"},
        {"\x7F/", "\"\x7F/\""},
        {"\b\f\n\r\\", R"("\b\f\n\r\\")"},
        {"\x01\x1F", R"("\u0001\u001f")"},
        {"plain run", R"("plain run")"},
    };
    for (const auto& [text, json] : cases) EXPECT_EQ(write_json(s(text), JsonStyle::compact), json);
}

TEST(JsonWriter, CompactLayout) {
    Value v = obj({{"b", arr({u(1), null(), obj({})})}, {"a", arr({})}, {"B", s("x")}});
    EXPECT_EQ(write_json(v, JsonStyle::compact), R"({"B":"x","a":[],"b":[1,null,{}]})");
}

TEST(JsonWriter, PrettyLayout) {
    EXPECT_EQ(write_json(obj({{"k", arr({})}}), JsonStyle::pretty), "{\n  \"k\": []\n}");
    Value v = obj({{"a", arr({u(1), obj({{"x", null()}}), arr({})})}, {"b", obj({})}});
    EXPECT_EQ(write_json(v, JsonStyle::pretty),
              "{\n"
              "  \"a\": [\n"
              "    1,\n"
              "    {\n"
              "      \"x\": null\n"
              "    },\n"
              "    []\n"
              "  ],\n"
              "  \"b\": {}\n"
              "}");
}

}  // namespace
}  // namespace velk
