/*
 * Checks the exact text the writer produces: layout in both styles, number forms and string
 * escapes. Each check drives a fresh writer and compares what take() returns, so separators and
 * the final line feed count as well.
 */
#include "framework/core/json_writer.h"

#include <gtest/gtest.h>

#include <limits>

namespace nimbo {
namespace {

// {"a":[1,true,null],"b":{},"c":[]}
void write_sample(JsonWriter& w) {
    // One filled array, one empty object and one empty array, so that commas, nesting and the
    // unbroken form of empty containers all show up in one document.
    w.begin_object();
    w.key("a");
    w.begin_array();
    w.integer(1);
    w.boolean(true);
    w.null();
    w.end_array();
    w.key("b");
    w.begin_object();
    w.end_object();
    w.key("c");
    w.begin_array();
    w.end_array();
    w.end_object();
}

TEST(JsonWriter, CompactAndPrettyLayout) {
    JsonWriter compact;
    write_sample(compact);
    EXPECT_EQ(compact.take(), R"({"a":[1,true,null],"b":{},"c":[]})");

    JsonWriter pretty(JsonWriter::Style::Pretty);
    write_sample(pretty);
    // Indentation grows by two spaces per open container: members of the outer object get two, the
    // elements of "a" get four.
    EXPECT_EQ(pretty.take(), "{\n  \"a\": [\n    1,\n    true,\n    null\n  ],\n  \"b\": {},\n  \"c\": []\n}\n");
}

TEST(JsonWriter, FloatsAreShortestWithAFraction) {
    struct Case { float value; const char* text; };
    const Case cases[] = {
        {18400.0f, "18400.0"}, {6541.6875f, "6541.6875"}, {497.7371f, "497.7371"},
        {20.0f, "20.0"},       {10000.0f, "10000.0"},     {20000.0f, "20000.0"},
        {0.1f, "0.1"},             {-3.0f, "-3.0"},
        {1e20f, "1e+20"},      {std::numeric_limits<float>::quiet_NaN(), "null"},
        {std::numeric_limits<float>::infinity(), "null"},
    };
    for (const auto& c : cases) {
        JsonWriter w;
        // A lone float at the top level is a whole document, so no separator mixes with the
        // digits.
        w.float32(c.value);
        EXPECT_EQ(w.take(), c.text) << c.text;
    }
}

TEST(JsonWriter, StringEscapes) {
    struct Case { std::string text; const char* json; };
    const Case cases[] = {
        {"plain", R"("plain")"},
        {"q\"b\\s/", R"("q\"b\\s/")"},
        {"\n\r\t\b\f", R"("\n\r\t\b\f")"},
        {std::string("\x01\x1f", 2), R"("\u0001\u001f")"},
        {"\xC3\xA9", "\"\xC3\xA9\""},
        {"a\xFF" "b", "\"a\xEF\xBF\xBD" "b\""},  // a stray byte becomes U+FFFD
    };
    for (const auto& c : cases) {
        JsonWriter w;
        w.string(c.text);
        EXPECT_EQ(w.take(), c.json) << c.json;
    }
}

}  // namespace
}  // namespace nimbo
