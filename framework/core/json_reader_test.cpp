/*
 * Drives the reader in two ways: as a whole tree through read_document(), and step by step with
 * begin, next and typed reads. Tables pair an input with the exact message it must fail with, so
 * changing a message's wording breaks them; an empty message means the input must read. The other
 * tests cover escape decoding, integers against fractions, skipped values and the depth limit.
 */
#include "framework/core/json_reader.h"

#include <gtest/gtest.h>

#include <string>

namespace nimbo {
namespace {

// Reads one whole document as a tree and requires nothing after it.
Result<JsonValue> read_document(std::string_view text) {
    // The reader only views the text, while the returned tree holds copies. finish() is needed
    // because value() stops after the first value and would accept "1 2".
    JsonReader r(text);
    auto v = r.value();
    if (!v) return v;
    if (auto end = r.finish(); !end) return std::unexpected(end.error());
    return v;
}

TEST(JsonReader, SyntaxTable) {
    struct Case { const char* name; std::string text; const char* error; };  // error "" reads
    const Case cases[] = {
        {"object", R"({"a":[1,-2,3.5e1,true,false,null,"x"],"b":{}})", ""},
        {"surrounding space", " \t\r\n[1] \n\r\t ", ""},
        {"text after the value", "[1] x", "trailing characters"},
        {"second value", "1 2", "trailing characters"},
        {"byte-order mark", "\xEF\xBB\xBF{}", "expected value"},
        {"empty input", "", "EOF while parsing a value"},
        {"truncated object", R"({"a":1)", "EOF while parsing an object"},
        {"truncated array", "[1,", "EOF while parsing a value"},
        {"trailing comma in array", "[1,]", "trailing comma"},
        {"trailing comma in object", R"({"a":1,})", "trailing comma"},
        {"missing comma", "[1 2]", "expected `,` or `]`"},
        {"bare key", "{a:1}", "key must be a string"},
        {"missing colon", R"({"a" 1})", "expected `:`"},
        {"comment", "[1]//", "trailing characters"},
        {"leading plus", "+1", "expected value"},
        {"bare fraction", ".5", "expected value"},
        {"dot without digits", "1.", "EOF while parsing a value"},
        {"leading zero", "01", "trailing characters"},
        {"huge exponent", "1e400", "number out of range"},
        {"misspelt literal", "nul", "EOF while parsing a value"},
        {"wrong literal", "trve", "expected ident"},
        {"raw control character", "\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string"},
        {"bad escape", R"("\x")", "invalid escape"},
        {"lone high surrogate", R"("\ud834")", "lone leading surrogate in hex escape"},
        {"lone low surrogate", R"("\udd1e")", "lone trailing surrogate in hex escape"},
        {"invalid UTF-8", "\"\xC3(\"", "invalid unicode code point"},
        {"unterminated string", "\"abc", "EOF while parsing a string"},
    };
    for (const auto& c : cases) {
        auto v = read_document(c.text);
        if (*c.error == '\0') {
            // The streamed part runs only when the check fails, so error() is not touched on a
            // result that holds a value.
            EXPECT_TRUE(v.has_value()) << c.name << ": " << v.error().message;
        } else {
            // ASSERT leaves the test here, because the next line may read error() only on a failed
            // result.
            ASSERT_FALSE(v.has_value()) << c.name;
            EXPECT_EQ(v.error().message, c.error) << c.name;
        }
    }
}

TEST(JsonReader, StringsDecodeEscapes) {
    auto v = read_document(R"("\"\\\/\b\f\n\r\t\u0041\u00e9\ud834\udd1e")");
    ASSERT_TRUE(v.has_value()) << v.error().message;
    EXPECT_EQ(v->text, "\"\\/\b\f\n\r\tA\xC3\xA9\xF0\x9D\x84\x9E");
}

TEST(JsonReader, NumbersKeepIntegersApart) {
    struct Case { const char* text; bool integer; double value; };
    // "-0" stays an integer, and "100.0" does not, although its value is whole. The last row is 2
    // to the power 64, one more than an unsigned 64-bit integer holds, so its double must come
    // from the text and not through an integer.
    const Case cases[] = {{"100", true, 100}, {"-7", true, -7}, {"-0", true, 0}, {"100.0", false, 100},
                          {"1e2", false, 100}, {"2.5E-1", false, 0.25}, {"18446744073709551616", true, 1.8446744073709552e19}};
    for (const auto& c : cases) {
        JsonReader r(c.text);
        auto n = r.number();
        ASSERT_TRUE(n.has_value()) << c.text;
        EXPECT_EQ(n->integer, c.integer) << c.text;
        EXPECT_DOUBLE_EQ(n->as_double(), c.value) << c.text;
    }
    // An integer too wide for 64 bits still reads, but has no integer value.
    JsonReader wide("18446744073709551616");
    EXPECT_FALSE(wide.number()->as_uint64().has_value());
}

TEST(JsonReader, IntegersWithinAWidth) {
    struct Case { const char* text; const char* error; };
    const Case cases[] = {
        {"255", ""},
        {"256", "invalid value: integer `256`, expected u8"},
        {"-1", "invalid value: integer `-1`, expected u8"},
        {"100.0", "invalid type: floating point `100.0`, expected u8"},
        {"1e2", "invalid type: floating point `1e2`, expected u8"},
        {"\"100\"", "invalid type: string \"100\", expected u8"},
        {"null", "invalid type: null, expected u8"},
        {"true", "invalid type: boolean `true`, expected u8"},
        {"[1]", "invalid type: sequence, expected u8"},
        {"{}", "invalid type: map, expected u8"},
    };
    for (const auto& c : cases) {
        JsonReader r(c.text);
        // 255 and 256 sit on either side of the upper bound. Numbers outside the range give
        // "invalid value", while fractions, exponents and other kinds give "invalid type".
        auto v = r.integer(0, 255, "u8");
        if (*c.error == '\0') {
            // -1 lies outside the range, so a failed read cannot pass for a good one.
            EXPECT_EQ(v.value_or(-1), 255) << c.text;
        } else {
            ASSERT_FALSE(v.has_value()) << c.text;
            EXPECT_EQ(v.error().message, c.error) << c.text;
        }
    }
}

TEST(JsonReader, WalksContainersAndSkipsValues) {
    JsonReader r(R"({"skip":{"deep":[[{}],"s",1.5]},"k":[1,2]})");
    ASSERT_TRUE(r.begin_object().has_value());
    auto key = r.next_key();
    ASSERT_EQ(key.value(), std::optional<std::string>("skip"));
    // Must stop right after the nested value, so that the next next_key() finds the comma.
    ASSERT_TRUE(r.skip().has_value());
    key = r.next_key();
    ASSERT_EQ(key.value(), std::optional<std::string>("k"));
    ASSERT_TRUE(r.begin_array().has_value());
    std::vector<std::int64_t> seen;
    while (r.next_element().value()) seen.push_back(r.integer(0, 9, "u8").value());
    EXPECT_EQ(seen, (std::vector<std::int64_t>{1, 2}));
    // Reading the array's closing bracket made the object's state current again, so this call
    // reads the closing brace and yields no key.
    EXPECT_EQ(r.next_key().value(), std::nullopt);
    EXPECT_TRUE(r.finish().has_value());
}

TEST(JsonReader, DepthIsLimitedEverywhere) {
    const auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    // Exactly 128 levels read; one more fails.
    EXPECT_TRUE(read_document(nested(JsonReader::kMaxDepth)).has_value());
    EXPECT_EQ(read_document(nested(JsonReader::kMaxDepth + 1)).error().message, "recursion limit exceeded");

    // A skipped value counts from the depth it starts at, and hostile depth cannot overflow the stack.
    for (int depth : {JsonReader::kMaxDepth, 100000}) {
        // The object takes one of the 128 levels, so 127 arrays open inside it and the 128th
        // fails. The string is named because the reader keeps only a view of it.
        const std::string text = "{\"x\":" + nested(depth) + "}";
        JsonReader r(text);
        ASSERT_TRUE(r.begin_object().has_value());
        ASSERT_TRUE(r.next_key().has_value());
        EXPECT_EQ(r.skip().error().message, "recursion limit exceeded") << depth;
    }
}

}  // namespace
}  // namespace nimbo
