/*
 * Pins down the text write_yaml produces for chosen scalars, strings and layouts, then checks that
 * generated values survive being written and read back. The exact-text tests go through one
 * helper, which also reports a failed write. The round-trip test instead calls write_yaml and
 * read_yaml itself and compares the result with the original value. Its inputs come from a seeded
 * generator whose methods all draw from one random engine, so adding or removing a draw changes
 * the values that follow.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "formats/yaml/yaml.h"
#include "test_helpers.h"

namespace velk {
namespace {

using namespace velk::test;

// A failed write is reported without ending the test. The empty string returned then also fails
// the caller's comparison, since the expected texts here all end in a newline.
std::string yaml_of(const Value& value) {
    auto r = write_yaml(value);
    EXPECT_TRUE(r.ok()) << r.error().message;
    return r.ok() ? r.value() : std::string();
}

TEST(YamlWriter, StringStyles) {
    struct Case {
        const char* text;
        const char* written;
    };
    const Case cases[] = {
        // Texts that would read back as something else are single-quoted.
        {"", "''"},
        {"~", "'~'"},
        {"null", "'null'"},
        {"NULL", "'NULL'"},
        {"true", "'true'"},
        {"False", "'False'"},
        {"123", "'123'"},
        {"+42", "'+42'"},
        {"-7", "'-7'"},
        {"0x1F", "'0x1F'"},
        {"0o17", "'0o17'"},
        {"-0b101", "'-0b101'"},
        {"18446744073709551616", "'18446744073709551616'"},
        {"1.5", "'1.5'"},
        {".5", "'.5'"},
        {"1e3", "'1e3'"},
        {"+.inf", "'+.inf'"},
        {"-.Inf", "'-.Inf'"},
        {".NaN", "'.NaN'"},
        {"007", "'007'"},
        {"-01", "'-01'"},
        {"00", "'00'"},
        {"1234567890123456789012345678901234567890", "'1234567890123456789012345678901234567890'"},
        // Everything else is left to libyaml: plain where it can be.
        {"hello", "hello"},
        {"yes", "yes"},
        {"NO", "NO"},
        {"on", "on"},
        {"inf", "inf"},
        {"nan", "nan"},
        {"1e999", "1e999"},
        {"+.nan", "+.nan"},
        {"0x", "0x"},
        {"1_000", "1_000"},
        {"2001-12-14", "2001-12-14"},
        {"é ü", "é ü"},
        {"it's", "it's"},
        {"- x", "'- x'"},
        {"a: b", "'a: b'"},
        {" lead", "' lead'"},
        {"#c", "'#c'"},
        {"x\ty", "\"x\\ty\""},
        {"\x01", "\"\\x01\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(yaml_of(s(c.text)), std::string(c.written) + "\n");
    }
}

TEST(YamlWriter, ScalarsOtherThanStrings) {
    EXPECT_EQ(
        yaml_of(arr({null(), b(true), b(false), u(1), u(18446744073709551615ull), i(-5), i(INT64_MIN)})),
        "- null\n- true\n- false\n- 1\n- 18446744073709551615\n- -5\n- -9223372036854775808\n");
    // Whole doubles keep a fraction or an exponent, as in 1.0 and 1e16, which tells them apart
    // from the integers above. Negative zero keeps its sign.
    EXPECT_EQ(yaml_of(arr({f(1.0), f(1e16), f(-0.0), f(1.5e300), f(1e-7), f(0.1), f(123456.789)})),
              "- 1.0\n- 1e16\n- -0.0\n- 1.5e300\n- 1e-7\n- 0.1\n- 123456.789\n");
}

TEST(YamlWriter, MultiLineText) {
    // The mark after the bar records the trailing newlines: "-" for none, no mark for exactly one,
    // "+" for more.
    EXPECT_EQ(yaml_of(obj({{"k", s("a\nb")}})), "k: |-\n  a\n  b\n");
    EXPECT_EQ(yaml_of(obj({{"k", s("a\nb\n")}})), "k: |\n  a\n  b\n");
    EXPECT_EQ(yaml_of(obj({{"k", s("a\nb\n\n")}})), "k: |+\n  a\n  b\n\n");
    // Text that starts with a space needs its indentation stated. The 2 says that two of the three
    // spaces before a are indentation, leaving one as content.
    EXPECT_EQ(yaml_of(obj({{"k", s(" a\nb")}})), "k: |2-\n   a\n  b\n");
    EXPECT_EQ(yaml_of(s("a\nb")), "|-\n  a\n  b\n");
    // Where libyaml allows no block scalar, it falls back to double quotes.
    EXPECT_EQ(yaml_of(obj({{"k", s("a\n ")}})), "k: \"a\\n \"\n");
}

TEST(YamlWriter, Layout) {
    EXPECT_EQ(yaml_of(s("hello")), "hello\n");
    EXPECT_EQ(yaml_of(obj({})), "{}\n");
    EXPECT_EQ(yaml_of(arr({})), "[]\n");
    // The members are given as b, a but expected as a, b, so the output doesn't follow the order
    // they are listed in here.
    EXPECT_EQ(yaml_of(obj({{"b", arr({u(1), u(2)})}, {"a", obj({})}})), "a: {}\nb:\n- 1\n- 2\n");
    // Keys are quoted by the same rule as string values.
    EXPECT_EQ(yaml_of(obj({{"null", s("value")}})), "'null': value\n");
    EXPECT_EQ(yaml_of(arr({obj({{"a", u(1)}, {"b", arr({u(2)})}}), arr({u(3), arr({})})})),
              "- a: 1\n  b:\n  - 2\n- - 3\n  - []\n");
    EXPECT_EQ(yaml_of(obj({{"outer", obj({{"inner", s("x")}})}})), "outer:\n  inner: x\n");
    // Keys too long for a simple key take the explicit form.
    const std::string long_key(130, 'k');
    EXPECT_EQ(yaml_of(obj({{long_key, u(1)}})), "? " + long_key + "\n: 1\n");
    // Long texts stay on one line.
    const std::string words = "word " + std::string(300, 'w') + " word";
    EXPECT_EQ(yaml_of(s(words)), words + "\n");
}

// Values built from pieces that stress quoting, with every kind and number form.
class ValueGenerator {
public:
    explicit ValueGenerator(uint32_t seed) : rng_(seed) {}

    // From depth 4 on only the four scalar cases can be picked, which ends the recursion: at most
    // four containers nest, each with zero to three children.
    Value value(int depth) {
        switch (pick(depth > 3 ? 4 : 6)) {
            case 0:
                return null();
            case 1:
                return b(pick(2) == 1);
            case 2:
                return number();
            case 3:
                return s(text());
            case 4: {
                Array items;
                for (int k = pick(4); k > 0; --k) items.push_back(value(depth + 1));
                return Value::array(std::move(items));
            }
            default: {
                Object o;
                // Keys come from the same pieces as string values, so they can be empty, hold line
                // breaks or repeat within one object.
                for (int k = pick(4); k > 0; --k) o.insert(text(), value(depth + 1));
                return Value::object(std::move(o));
            }
        }
    }

private:
    // Gives 0 to n - 1; n must be positive, as zero would divide by zero.
    int pick(int n) { return static_cast<int>(rng_() % static_cast<uint32_t>(n)); }

    Value number() {
        switch (pick(4)) {
            case 0:
                return u(rng_());
            case 1:
                // The shift leaves 0 to 2^63 - 1, so negating can't overflow. 0 becomes -1, and
                // the largest value becomes INT64_MIN.
                return i(-static_cast<int64_t>(rng_() >> 1) - 1);
            case 2:
                return u(static_cast<uint64_t>(pick(100)));
            default: {
                // Raw bits reach doubles of every magnitude, subnormals included. Infinities and
                // NaNs are drawn again.
                double d;
                do {
                    uint64_t bits = rng_();
                    std::memcpy(&d, &bits, sizeof d);
                } while (!std::isfinite(d));
                // Eighths are exact in binary and often whole: 12 gives 1.5, 16 gives 2.0.
                return pick(2) ? f(d) : f(static_cast<double>(pick(1000)) / 8);
            }
        }
    }

    std::string text() {
        // Each piece is complete UTF-8, so any joining stays valid. Harmless pieces can gain
        // meaning together: "a", ": " and "a" make "a: a", which looks like a mapping.
        static const char* const pieces[] = {
            "a",        "true",
            "null",     "~",
            "007",      "0x1F",
            "1e3",      ".inf",
            "-",        "- ",
            ": ",       "#",
            " ",        "\n",
            "\t",       "'",
            "\"",       "\\",
            "é",        "\xE2\x80\xA8",
            "\xC2\x85", "yes",
            "1.5",      "{",
            "[",        "&x",
            "*x",       "!t",
            "%",        "@",
            "`",        "|",
            ">",        "?",
            ",",        "\r",
            "\x01",     "\xF0\x9F\x98\x80",
            "---",      "...",
        };
        std::string t;
        for (int k = pick(4); k > 0; --k) t += pieces[pick(static_cast<int>(std::size(pieces)))];
        return t;
    }

    std::mt19937_64 rng_;
};

TEST(YamlWriter, ReadsBackAsTheSameValue) {
    // The explicit lengths keep the zero bytes; built from the bare literals, the strings would
    // end before them.
    const Value nul = obj({{std::string("k\0", 2), s(std::string("a\0b", 3))}});
    auto nul_text = write_yaml(nul);
    ASSERT_TRUE(nul_text.ok());
    auto nul_back = read_yaml(nul_text.value());
    ASSERT_TRUE(nul_back.ok()) << nul_back.error().message;
    EXPECT_EQ(nul_back.value(), nul) << nul_text.value();

    // A fixed seed repeats the same run, so a failing round can be reproduced.
    ValueGenerator gen(20261214);
    for (int round = 0; round < 2000; ++round) {
        Value original = gen.value(0);
        auto text = write_yaml(original);
        ASSERT_TRUE(text.ok()) << text.error().message;
        auto back = read_yaml(text.value());
        ASSERT_TRUE(back.ok()) << back.error().message << "\n" << text.value();
        ASSERT_EQ(back.value(), original) << text.value();
    }
}

}  // namespace
}  // namespace velk
