// A strict pull reader of JSON text (RFC 8259, no extensions): the caller walks the document value
// by value, so record readers can check types, lengths and repeated keys as they go.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/core/result.h"

namespace nimbo {

// A number as written. Integers (no fraction, no exponent) are kept apart from other numbers, so
// a field that wants a whole number can refuse "100.0".
struct JsonNumber {
    std::string_view text;
    bool integer = false;

    // The value when it is an integer that fits; nothing otherwise.
    std::optional<std::int64_t> as_int64() const;
    std::optional<std::uint64_t> as_uint64() const;
    // The value of any number (the reader has already refused numbers beyond a double).
    double as_double() const;
    // "integer `5`" or "floating point `1.5`", for messages.
    std::string describe() const;
};

// A whole value held in memory, for the few values that can take more than one form. Numbers
// keep their text and objects keep repeated keys, so each form can apply its own rules.
struct JsonValue {
    enum class Kind { Null, Bool, Number, String, Array, Object };

    Kind kind = Kind::Null;
    bool boolean = false;
    bool integer = false;                                   // for numbers, as in JsonNumber
    std::string text;                                       // a string, or a number's text
    std::vector<JsonValue> items;                           // array elements
    std::vector<std::pair<std::string, JsonValue>> members;  // object members in document order

    JsonNumber number() const { return JsonNumber{text, integer}; }
    // The found-value text of "invalid type" messages.
    std::string describe() const;
};

// Reads one document from text that outlives the reader. Any thread; one reader per document.
// Every operation fails with a message and leaves the reader unusable after a failure.
class JsonReader {
public:
    // Containers may nest this deep, counted over the whole document (skipped values too), which
    // keeps hostile input from exhausting the stack.
    static constexpr int kMaxDepth = 128;

    enum class Next { Null, Bool, Number, String, Array, Object, End, Other };

    explicit JsonReader(std::string_view text) : text_(text) {}

    // Skips white space and tells what kind of value starts there.
    Next peek();

    // Each reads the value ahead, which must be of its kind; `expected` names what the caller
    // wanted, for the "invalid type" message.
    Result<void> null(std::string_view expected = "unit");
    Result<bool> boolean(std::string_view expected = "a boolean");
    Result<std::string> string(std::string_view expected = "a string");
    Result<JsonNumber> number(std::string_view expected = "a number");
    // An integer in [min, max]; a fraction, or a value outside, fails with `expected` (e.g. "u8").
    Result<std::int64_t> integer(std::int64_t min, std::int64_t max, std::string_view expected);

    // Arrays: begin_array, then next_element before each element; it yields false once the
    // closing bracket has been read.
    Result<void> begin_array(std::string_view expected = "a sequence");
    Result<bool> next_element();
    // Objects: begin_object, then next_key before each member; it yields the decoded key with the
    // colon read, or nothing once the closing brace has been read.
    Result<void> begin_object(std::string_view expected = "a map");
    Result<std::optional<std::string>> next_key();

    // Reads the value ahead, however nested, and throws it away.
    Result<void> skip();
    // Reads the value ahead into memory.
    Result<JsonValue> value();
    // The found-value text for an "invalid type" message about the value ahead. A scalar is read
    // to describe it; a container is described without being read.
    Result<std::string> describe_next();

    // After the document only space, tab, line feed and carriage return may follow.
    Result<void> finish();

private:
    void skip_space();
    // Steps into the container ahead.
    Result<void> enter();
    Result<std::string> read_string_token();
    Result<JsonNumber> read_number_token();
    Result<bool> literal(std::string_view word);
    Result<void> type_error(std::string_view expected);

    std::string_view text_;
    std::size_t pos_ = 0;
    // One entry per open container: true until its first element or member has been read.
    std::vector<bool> first_;
};

// The messages record readers share.
std::unexpected<Error> invalid_type(std::string_view found, std::string_view expected);
std::unexpected<Error> invalid_length(std::size_t count, std::string_view expected);
std::unexpected<Error> missing_field(std::string_view key);
std::unexpected<Error> duplicate_field(std::string_view key);

}  // namespace nimbo
