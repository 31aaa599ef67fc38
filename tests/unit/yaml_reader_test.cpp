#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <new>
#include <string>

#include "formats/yaml/yaml.h"
#include "resources/memory_budget.h"
#include "test_helpers.h"

namespace velk {
namespace {

using namespace velk::test;

struct ValueCase {
    const char* yaml;
    Value expected;
};

void expect_values(std::initializer_list<ValueCase> cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.yaml);
        // Either scanner, where the block scanner takes the text.
        for (YamlScanner scanner : {YamlScanner::Fastest, YamlScanner::Libyaml}) {
            auto r = read_yaml(c.yaml, nullptr, scanner);
            ASSERT_TRUE(r.ok()) << r.error().message;
            EXPECT_EQ(r.value(), c.expected);
        }
    }
}

struct FailureCase {
    std::string yaml;
    const char* message;
};

void expect_failures(std::initializer_list<FailureCase> cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.yaml);
        for (YamlScanner scanner : {YamlScanner::Fastest, YamlScanner::Libyaml}) {
            auto r = read_yaml(c.yaml, nullptr, scanner);
            ASSERT_FALSE(r.ok());
            EXPECT_EQ(r.error().message, c.message);
        }
    }
}

TEST(YamlReader, PlainScalarResolution) {
    expect_values({
        {"v:", obj({{"v", null()}})},
        {"~", null()},
        {"null", null()},
        {"Null", null()},
        {"NULL", null()},
        {"nULL", s("nULL")},
        {"true", b(true)},
        {"True", b(true)},
        {"FALSE", b(false)},
        {"yes", s("yes")},
        {"NO", s("NO")},
        {"on", s("on")},
        {"off", s("off")},
        {"007", s("007")},
        {"-012", s("-012")},
        {"+00", s("+00")},
        {"0", u(0)},
        {"-0", u(0)},
        {"+42", u(42)},
        {"0o17", u(15)},
        {"0x1F", u(31)},
        {"0xff", u(255)},
        {"0b101", u(5)},
        {"-0x1F", i(-31)},
        {"-0o17", i(-15)},
        {"-0b11", i(-3)},
        {"+0x10", u(16)},
        {"0x", s("0x")},
        {"0X1F", s("0X1F")},
        {"0x+1", s("0x+1")},
        {"+-1", s("+-1")},
        {"18446744073709551615", u(18446744073709551615ull)},
        {"-9223372036854775808", i(INT64_MIN)},
        {"1234567890123456789012345678901234567890", f(1234567890123456789012345678901234567890.0)},
        // Magnitudes at the edges of 64 and 128 bits, in every radix.
        {"0xffffffffffffffff", u(UINT64_MAX)},
        {"0x00000000000000000000ff", u(255)},
        {"0b1111111111111111111111111111111111111111111111111111111111111111", u(UINT64_MAX)},
        {"0o1777777777777777777777", u(UINT64_MAX)},
        {"340282366920938463463374607431768211456", f(340282366920938463463374607431768211456.0)},
        {"-170141183460469231731687303715884105729", f(-170141183460469231731687303715884105729.0)},
        {"0x100000000000000000000000000000000", s("0x100000000000000000000000000000000")},
        {"-0.0", f(-0.0)},
        {"1e3", f(1000.0)},
        {"1E+3", f(1000.0)},
        {"1.", f(1.0)},
        {".5", f(0.5)},
        {"-.5", f(-0.5)},
        {"01.5", f(1.5)},
        {"1e-400", f(0.0)},
        {"1e400", s("1e400")},
        {".inf", null()},
        {"+.inf", null()},
        {"-.Inf", null()},
        {".NaN", null()},
        {"+.nan", s("+.nan")},
        {"inf", s("inf")},
        {"nan", s("nan")},
        {"1_000", s("1_000")},
        {"2001-12-14", s("2001-12-14")},
        {"1e", s("1e")},
        {".", s(".")},
        {"'123'", s("123")},
        {"\"true\"", s("true")},
        {"'~'", s("~")},
        {"''", s("")},
        {"|\n  007\n", s("007\n")},
    });
}

TEST(YamlReader, StandardAndLocalTags) {
    expect_values({
        {"!!str 123", s("123")},
        {"!!str true", s("true")},
        {"!!binary aGk=", s("aGk=")},
        {"!!int '0x10'", u(16)},
        {"!!int -5", i(-5)},
        {"!!float 7", f(7.0)},
        {"!!float 007", f(7.0)},
        {"!!float .inf", null()},
        {"!!bool 'True'", b(true)},
        {"!!null ~", null()},
        {"!<tag:yaml.org,2002:int> 12", u(12)},
        {"!!map {a: 1}", obj({{"a", u(1)}})},
        {"!!omap [a]", arr({s("a")})},
        {"%TAG !e! tag:example.com,2000:\n---\n!e!x 5", s("5")},
        // Tags on keys do not matter; a key is its text.
        {"!thing k: 1", obj({{"k", u(1)}})},
    });
    expect_failures({
        {"!!int abc", "invalid value: string \"abc\", expected an integer"},
        {"!!int 007", "invalid value: string \"007\", expected an integer"},
        {"!!int 18446744073709551616", "JSON number out of range"},
        {"!!float x", "invalid value: string \"x\", expected a float"},
        {"!!bool yes", "invalid value: string \"yes\", expected a boolean"},
        {"!!null ''", "invalid value: string \"\", expected null"},
        {"a: !!int \"q\\\"\\\\\\t\"",
         "a: invalid value: string \"q\\\"\\\\\\t\", expected an integer at line 1 column 4"},
        {"!thing 1", "invalid type: enum, expected any valid JSON value"},
        {"! 1", "invalid type: enum, expected any valid JSON value"},
        {"a:\n  b: !<!bar> [1]", "a.b: invalid type: enum, expected any valid JSON value at line 2 column 6"},
        {"- !x {}", ".[0]: invalid type: enum, expected any valid JSON value at line 1 column 3"},
    });
}

TEST(YamlReader, MappingKeys) {
    expect_values({
        {"1: a\n~: b\n'': c\ntrue: d\n0x10: e",
         obj({{"1", s("a")}, {"~", s("b")}, {"", s("c")}, {"true", s("d")}, {"0x10", s("e")}})},
        {"a: 1\na: 2", obj({{"a", u(2)}})},
        {"? |\n  x\n: 1", obj({{"x\n", u(1)}})},
        {"b: 1\na: 2\nB: 3", obj({{"B", u(3)}, {"a", u(2)}, {"b", u(1)}})},
    });
    expect_failures({
        {"[1]: a", "invalid type: sequence, expected a string"},
        {"? [1]\n: a", "invalid type: sequence, expected a string at line 1 column 3"},
        {"x:\n  {a: 1}: b", "x: invalid type: map, expected a string at line 2 column 3"},
        {"- {[1]: 2}", ".[0]: invalid type: sequence, expected a string at line 1 column 4"},
        {"s: &s [1]\nm: {*s : 2}", "m: invalid type: sequence, expected a string at line 1 column 4"},
    });
}

TEST(YamlReader, FailureLocations) {
    expect_failures({
        {"18446744073709551616", "JSON number out of range"},
        {"a: 18446744073709551616", "a: JSON number out of range at line 1 column 4"},
        {"- -9223372036854775809", ".[0]: JSON number out of range at line 1 column 3"},
        {"a:\n- x\n- [!!int z]",
         "a[1][0]: invalid value: string \"z\", expected an integer at line 3 column 4"},
        {"a:\n  - b:\n      c: 0x1ffffffffffffffff",
         "a[0].b.c: JSON number out of range at line 3 column 10"},
        {"'':\n  k: !!bool x", ".k: invalid value: string \"x\", expected a boolean at line 2 column 6"},
        {"- 340282366920938463463374607431768211455", ".[0]: JSON number out of range at line 1 column 3"},
        {"- 0xffffffffffffffffffffffffffffffff", ".[0]: JSON number out of range at line 1 column 3"},
        {"- -170141183460469231731687303715884105728", ".[0]: JSON number out of range at line 1 column 3"},
        {"- 0x10000000000000000", ".[0]: JSON number out of range at line 1 column 3"},
    });
}

TEST(YamlReader, SyntaxErrors) {
    expect_failures({
        {"a: [1, 2",
         "did not find expected ',' or ']' at line 2 column 1, while parsing a flow sequence at line 1 "
         "column 4"},
        {"a: b: c", "mapping values are not allowed in this context at line 1 column 5"},
        {"]", "did not find expected node content at position 0, while parsing a block node"},
        {"a: 'x",
         "found unexpected end of stream at line 1 column 6, while scanning a quoted scalar at line 1 column "
         "4"},
        {"\x01", "control characters are not allowed at position 0"},
        {"ab: \x01", "control characters are not allowed at position 4"},
        // A failure in the converted part wins over a later syntax error.
        {"- !!int x\n- [", ".[0]: invalid value: string \"x\", expected an integer at line 1 column 3"},
        // A syntax error after the root node still fails the document.
        {"a: 1\n]", "did not find expected key at line 2 column 1, while parsing a block mapping"},
        {"a: 1\n... x", "did not find expected <document start> at line 2 column 5"},
    });
}

TEST(YamlReader, Documents) {
    expect_values({
        {"---\n", null()},
        {"--- 5\n...\n", u(5)},
        {"a: 1\n...\n", obj({{"a", u(1)}})},
        {"\xEF\xBB\xBFx: 1", obj({{"x", u(1)}})},
    });
    expect_failures({
        {"", "EOF while parsing a value"},
        {"  \n# only a comment\n", "EOF while parsing a value"},
        {"a: 1\n---\nb: 2", "deserializing from YAML containing more than one document is not supported"},
        {"a: 1\n---\n", "deserializing from YAML containing more than one document is not supported"},
        {"a: 1\n---\n[", "deserializing from YAML containing more than one document is not supported"},
    });
}

TEST(YamlReader, AnchorsAndAliases) {
    expect_values({
        {"a: &x {k: [1, 2]}\nb: *x\nc: *x", obj({{"a", obj({{"k", arr({u(1), u(2)})}})},
                                                 {"b", obj({{"k", arr({u(1), u(2)})}})},
                                                 {"c", obj({{"k", arr({u(1), u(2)})}})}})},
        // Aliases resolve like the anchored node: its scalar rules and tags apply again.
        {"- &n 0x10\n- *n\n- &q '0x10'\n- *q", arr({u(16), u(16), s("0x10"), s("0x10")})},
        // A key given by an alias is the anchored scalar's text, not its value.
        {"- &k 0x10\n- {*k : v}", arr({u(16), obj({{"0x10", s("v")}})})},
        // The merge key is an ordinary member.
        {"base: &b {x: 1}\nd:\n  <<: *b\n  y: 2",
         obj({{"base", obj({{"x", u(1)}})}, {"d", obj({{"<<", obj({{"x", u(1)}})}, {"y", u(2)}})}})},
        // An alias takes the latest anchor of its name defined before it; a later redefinition
        // affects only the aliases after it.
        {"first: &a Foo\nsecond: *a\nthird: &a Bar\nfourth: *a",
         obj({{"first", s("Foo")}, {"fourth", s("Bar")}, {"second", s("Foo")}, {"third", s("Bar")}})},
        {"- &a [1, &a 2, *a]\n- *a", arr({arr({u(1), u(2), u(2)}), u(2)})},
        {"- &o [&i x, *i]\n- *o", arr({arr({s("x"), s("x")}), arr({s("x"), s("x")})})},
    });
    expect_failures({
        {"*a", "unknown anchor at line 1 column 1"},
        {"a: *b\nc: &b 1", "unknown anchor at line 1 column 4"},
        // The failure position of a replayed node is where the anchored node was written.
        {"a: &x !!int z\nb: *x", "a: invalid value: string \"z\", expected an integer at line 1 column 4"},
    });
}

std::string nested_flow_sequences(size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(YamlReader, NestingBudget) {
    auto deep = read_yaml(nested_flow_sequences(128));
    ASSERT_TRUE(deep.ok()) << deep.error().message;
    int levels = 0;
    for (const Value* v = &deep.value(); v->is_array();
         v = v->as_array().empty() ? nullptr : &v->as_array()[0]) {
        ++levels;
        if (v->as_array().empty()) break;
    }
    EXPECT_EQ(levels, 128);
    expect_failures({
        {nested_flow_sequences(129), "recursion limit exceeded at line 1 column 129"},
        {"a: " + nested_flow_sequences(128), "recursion limit exceeded at line 1 column 131"},
        // Keys and scalars take nothing from the budget; closing a collection gives its unit back.
        {"- " + nested_flow_sequences(127) + "\n- " + nested_flow_sequences(128),
         "recursion limit exceeded at line 2 column 130"},
        // Aliases expand where they are used, so the nesting counts there.
        {"- &d " + nested_flow_sequences(127) + "\n- [*d]", "recursion limit exceeded at line 1 column 132"},
        // An alias inside its own anchored node repeats it until the budget runs out.
        {"&a [*a]", "recursion limit exceeded at line 1 column 1"},
    });
}

// An anchored list of n items, then levels of lists that each alias the level below n times.
std::string alias_bomb(int items, int levels) {
    std::string text = "a0: &a0 [";
    for (int k = 0; k < items; ++k) text += k ? ", x" : "x";
    text += "]\n";
    for (int level = 1; level <= levels; ++level) {
        std::string prev = "*a";
        prev += std::to_string(level - 1);
        std::string name = "a";
        name += std::to_string(level);
        text += name + ": &" + name + " [";
        for (int k = 0; k < items; ++k) text += (k ? ", " : "") + prev;
        text += "]\n";
    }
    return text;
}

TEST(YamlReader, AliasLimits) {
    // 10 levels of 10: far more alias expansions than 100 times the event count.
    auto bomb = read_yaml(alias_bomb(10, 10));
    ASSERT_FALSE(bomb.ok());
    EXPECT_EQ(bomb.error().message, "repetition limit exceeded");
    // Three levels of 300 would expand to 8.1 billion values: 27 million aliases followed, far
    // more than 100 times the events.
    auto quadratic = read_yaml(alias_bomb(300, 3));
    ASSERT_FALSE(quadratic.ok());
    EXPECT_EQ(quadratic.error().message, "repetition limit exceeded");

    // Two levels of 20: 420 aliases followed, well within 100 times the 466 events.
    auto fine = read_yaml(alias_bomb(20, 2));
    ASSERT_TRUE(fine.ok()) << fine.error().message;
    EXPECT_EQ(fine.value().as_object().find("a2")->as_array().size(), 20u);

    // The limit counts the whole document's events, also those after the aliases: four levels
    // of 10 and five more expansions of the top one follow 6785 aliases, more than 100 times
    // the 62 events, but a tail of 23 events makes them fit.
    const std::string expansions = alias_bomb(10, 3) + "b: [*a3, *a3, *a3, *a3, *a3]\n";
    auto over = read_yaml(expansions);
    ASSERT_FALSE(over.ok());
    EXPECT_EQ(over.error().message, "repetition limit exceeded");
    std::string tail = "c: [0";
    for (int k = 1; k < 20; ++k) tail += ", " + std::to_string(k);
    tail += "]\n";
    auto fits = read_yaml(expansions + tail);
    ASSERT_TRUE(fits.ok()) << fits.error().message;
    EXPECT_EQ(fits.value().as_object().find("b")->as_array()[4].as_array()[9].as_array()[9].as_array().size(),
              10u);

    // What the alias count allows is built, however large: 70 aliases of a 1 MiB text make a
    // 70 MiB result, bounded only by the memory the run may take.
    const std::string text(size_t{1} << 20, 'x');
    std::string long_text = "a: &a " + text + "\nb: [";
    for (int k = 0; k < 70; ++k) long_text += k ? ", *a" : "*a";
    long_text += "]\n";
    auto amplified = read_yaml(long_text);
    ASSERT_TRUE(amplified.ok()) << amplified.error().message;
    const Array& copies = amplified.value().as_object().find("b")->as_array();
    ASSERT_EQ(copies.size(), 70u);
    for (const Value& copy : copies) EXPECT_EQ(copy.as_string(), text);
}

TEST(YamlReader, ReplaysWithinTheMemoryBudget) {
    // 70 aliases of a 64 KiB text, a 4.4 MiB result, against a budget of 4 MiB: half of it, what
    // the built values may take, is exceeded. Only what is kept counts: a selection of a few
    // copies fits, whatever the others would take.
    std::string doc = "a: &a " + std::string(size_t{64} << 10, 'x') + "\nb: [";
    for (int k = 0; k < 70; ++k) doc += k ? ", *a" : "*a";
    doc += "]\n";
    const struct {
        const char* paths;  // null: the whole document
        bool fits;
    } cases[] = {
        {nullptr, false},
        {".b", false},
        {".b[0],.b[69]", true},
        {".a", true},
    };
    limit_run_memory_budget(uint64_t{4} << 20);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.paths ? c.paths : ".");
        const Selection selection = selection_of(c.paths ? c.paths : ".");
        for (YamlScanner scanner : {YamlScanner::Fastest, YamlScanner::Libyaml}) {
            bool out_of_memory = false;
            try {
                auto read = read_yaml(doc, c.paths ? &selection : nullptr, scanner);
                EXPECT_TRUE(read.ok()) << read.error().message;
            } catch (const std::bad_alloc&) {
                out_of_memory = true;
            }
            EXPECT_EQ(out_of_memory, !c.fits);
        }
    }
    limit_run_memory_budget(UINT64_MAX);
}

}  // namespace
}  // namespace velk

namespace velk {
namespace {

using namespace velk::test;

TEST(YamlReader, FilterBuildsOnlyTheRoutedPlaces) {
    // a in full; b.x; n of every element of c; element 1 of d in full.
    const Selection filter = selection_of(".a,.b.x,.c[].n,.d[1]");

    const char* yaml =
        "a: [1, {k: v}]\n"
        "b: {x: hello, y: world, z: [1], w: 5, t: true}\n"
        "c: [{n: 1, m: 2}, {n: [3], o: x}, 7]\n"
        "d: [&r [1], *r, x]\n"
        "e: text\n";
    auto lean = read_yaml(yaml, &filter);
    ASSERT_TRUE(lean.ok()) << lean.error().message;
    EXPECT_EQ(lean.value(), obj({
                                {"a", arr({u(1), obj({{"k", s("v")}})})},
                                {"b", obj({{"x", s("hello")}})},
                                {"c", arr({obj({{"n", u(1)}}), obj({{"n", arr({u(3)})}}), u(7)})},
                                {"d", arr({arr({}), arr({u(1)}), s("")})},
                            }));
    // Keeping every name keeps placeholders for the unwanted members too.
    const Selection every_name = filter.with_every_name();
    auto r = read_yaml(yaml, &every_name);
    ASSERT_TRUE(r.ok()) << r.error().message;
    EXPECT_EQ(
        r.value(),
        obj({
            {"a", arr({u(1), obj({{"k", s("v")}})})},
            {"b", obj({{"x", s("hello")}, {"y", s("")}, {"z", arr({})}, {"w", u(0)}, {"t", b(false)}})},
            {"c", arr({obj({{"n", u(1)}, {"m", u(0)}}), obj({{"n", arr({u(3)})}, {"o", s("")}}), u(7)})},
            {"d", arr({arr({}), arr({u(1)}), s("")})},
            {"e", s("")},
        }));

    // Places that are not built are still checked, with the same messages.
    const FailureCase failures[] = {
        {"e: !!int x", "e: invalid value: string \"x\", expected an integer at line 1 column 4"},
        {"z: [1, 18446744073709551616]", "z[1]: JSON number out of range at line 1 column 8"},
        {"b: {y: !t 1}", "b.y: invalid type: enum, expected any valid JSON value at line 1 column 8"},
        // Below an unwanted place: the shortest texts that exceed 64 bits, and a long one that fits.
        {"z:\n  y:\n  - 1\n  - -0xffffffffffffffff\n", "z.y[1]: JSON number out of range at line 4 column 5"},
        {"z:\n  y:\n  - 1\n  - 0x1ffffffffffffffff\n", "z.y[1]: JSON number out of range at line 4 column 5"},
        {"z:\n  y:\n    q: -9223372036854775808\n    r: 18446744073709551616\n",
         "z.y.r: JSON number out of range at line 4 column 8"},
    };
    for (const auto& c : failures) {
        SCOPED_TRACE(c.yaml);
        auto failed = read_yaml(c.yaml, &filter);
        ASSERT_FALSE(failed.ok());
        EXPECT_EQ(failed.error().message, c.message);
    }
}

// The block scanner leaves out the events of collections the selection does not want, but for
// their start and end; what is built, and every failure, is what libyaml's events in full give.
TEST(YamlReader, UnwantedCollectionsAreCheckedNotBuilt) {
    std::string deep = "a:\n";
    for (size_t level = 1; level < 130; ++level) deep += std::string(2 * level, ' ') + "k:\n";
    deep += std::string(260, ' ') + "- 1\nb: 1\n";
    const struct {
        std::string yaml;
        const char* paths;
        bool fails;
    } cases[] = {
        {"a:\n  x:\n    y: 1\n  z: [1, 2]\nb: 2\n", ".b", false},
        {"a:\n- 1\n- k: v\n  m:\n  - x\nb:\n- 3\n", ".b,.a[1].k", false},
        {"items:\n- name: x\n  spec:\n    r: 1\n    t:\n      deep: [a, b]\n- name: y\n  spec:\n    r: 2\n",
         ".items[].name,.items[].spec.r", false},
        {"items:\n- name: x\n  spec:\n    r: 1\n- - a\n  - b\n- name: y\n", ".items[2]", false},
        {"a:\n  s: |\n    text\n\n    more\n  q: \"\\t\\u00e9\"\n  r: 'it''s'\n  f: >-\n    x\n    y\nb: 1\n",
         ".b", false},
        {"b: 1\na:\n  x:\n    - 1\n    - - 2\n      - 3", ".b", false},
        {"a:\n  b:\n    c: 1\n  d: 2\n", ".a.b.z", false},
        // Failures inside an unwanted collection, and after one.
        {"a:\n  x:\n    y: 18446744073709551616\nb: 1\n", ".b", true},
        {"a:\n- x: [1, -0xffffffffffffffff]\nb: 1\n", ".b", true},
        {"a:\n  x: 1\n   y: 2\nb: 1\n", ".b", true},
        {"a:\n  x: 1\nb: 18446744073709551616\n", ".b", true},
        {"a:\n  x: \"\\q\"\nb: 1\n", ".b", true},
        {"a:\n  x: 1\n  x: {y: [2\n", ".b", true},
        {deep, ".b", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.yaml);
        const Selection filter = selection_of(c.paths);
        const Selection every_name = filter.with_every_name();
        for (const Selection* selection : {&filter, &every_name}) {
            auto scanned = read_yaml(c.yaml, selection, YamlScanner::Fastest);
            auto parsed = read_yaml(c.yaml, selection, YamlScanner::Libyaml);
            ASSERT_EQ(scanned.ok(), !c.fails) << (scanned.ok() ? "" : scanned.error().message);
            ASSERT_EQ(parsed.ok(), !c.fails);
            if (c.fails) {
                EXPECT_EQ(scanned.error().message, parsed.error().message);
                ASSERT_EQ(scanned.error().position.has_value(), parsed.error().position.has_value());
                if (parsed.error().position) {
                    EXPECT_EQ(scanned.error().position->offset, parsed.error().position->offset);
                }
            } else {
                EXPECT_EQ(scanned.value(), parsed.value());
            }
        }
    }
}

}  // namespace
}  // namespace velk
