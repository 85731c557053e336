/*
 * Reads JSON text in one forward pass: peek() picks the kind of the next value from its first
 * character, and the token readers then consume and check it. pos_ is the one cursor they all
 * move, and first_ is the stack of open containers that decides whether a comma is due. skip() and
 * value() recurse through the same enter(), next_element() and next_key() that callers walk with,
 * so depth and comma rules hold alike on either route. Failures travel up as Result errors, and
 * nothing rewinds the cursor.
 */
#include "framework/core/json_reader.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

#include "framework/core/text.h"

namespace nimbo {

namespace {

// Compares plain ranges because std::isdigit is undefined for a negative char, which a byte of
// 0x80 or more can be.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Gives 0 to 15, or -1 for a character that is no hex digit, so test the sign before using the
// result.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Gives a value only if the whole token is used and the result is finite; "1e400" gives nothing.
std::optional<double> parse_double(std::string_view text) {
    double value = 0.0;
#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 200000
    // libc++ before 20 (the fuzz builds) has no floating-point from_chars. The token has already
    // passed the JSON number grammar, which strtod reads alike in the "C" locale we run in.
    const std::string token(text);
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so a stale ERANGE would
    // refuse a good number.
    errno = 0;
    value = std::strtod(token.c_str(), &end);
    if (errno == ERANGE || end != token.c_str() + token.size() || !std::isfinite(value)) return std::nullopt;
#else
    // from_chars ignores the locale and needs no terminating zero, which a string_view does not
    // promise.
    const auto res = std::from_chars(text.data(), text.data() + text.size(), value);
    if (res.ec != std::errc{} || res.ptr != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
#endif
    return value;
}

}  // namespace

std::unexpected<Error> invalid_type(std::string_view found, std::string_view expected) {
    return fail("invalid type: " + std::string(found) + ", expected " + std::string(expected));
}

std::unexpected<Error> invalid_length(std::size_t count, std::string_view expected) {
    return fail("invalid length " + std::to_string(count) + ", expected " + std::string(expected));
}

std::unexpected<Error> missing_field(std::string_view key) {
    return fail("missing field `" + std::string(key) + "`");
}

std::unexpected<Error> duplicate_field(std::string_view key) {
    return fail("duplicate field `" + std::string(key) + "`");
}

// ---- JsonNumber

std::optional<std::int64_t> JsonNumber::as_int64() const {
    std::int64_t value = 0;
    const auto res = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check refuses a partial parse: "1.5" stops at the point with value 1. A number too
    // wide for 64 bits is refused through res.ec.
    if (!integer || res.ec != std::errc{} || res.ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<std::uint64_t> JsonNumber::as_uint64() const {
    // For an unsigned type from_chars accepts no minus sign, so "-1" and even "-0" give nothing.
    std::uint64_t value = 0;
    const auto res = std::from_chars(text.data(), text.data() + text.size(), value);
    if (!integer || res.ec != std::errc{} || res.ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

// Numbers from the reader do not meet the 0.0 fallback, since read_number_token() has already run
// the same parse on them. It covers a JsonNumber filled in by hand.
double JsonNumber::as_double() const { return parse_double(text).value_or(0.0); }

std::string JsonNumber::describe() const {
    return (integer ? "integer `" : "floating point `") + std::string(text) + "`";
}

std::string JsonValue::describe() const {
    switch (kind) {
        case Kind::Null: return "null";
        case Kind::Bool: return boolean ? "boolean `true`" : "boolean `false`";
        case Kind::Number: return number().describe();
        case Kind::String: return "string \"" + text + "\"";
        case Kind::Array: return "sequence";
        case Kind::Object: return "map";
    }
    return "value";
}

// ---- JsonReader

void JsonReader::skip_space() {
    while (pos_ < text_.size()) {
        const char c = text_[pos_];
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
        ++pos_;
    }
}

// Consumes only white space, so peeking twice gives the same answer. The first character settles
// the kind, not that the value is well formed: "trve" counts as Bool here and fails later in
// literal().
JsonReader::Next JsonReader::peek() {
    skip_space();
    if (pos_ >= text_.size()) return Next::End;
    const char c = text_[pos_];
    switch (c) {
        case 'n': return Next::Null;
        case 't':
        case 'f': return Next::Bool;
        case '"': return Next::String;
        case '[': return Next::Array;
        case '{': return Next::Object;
        default: return c == '-' || is_digit(c) ? Next::Number : Next::Other;
    }
}

// Always returns a failure, so callers take error() without testing. A malformed value ahead
// reports its own syntax error instead: where a number is wanted, "trve" gives "expected ident".
Result<void> JsonReader::type_error(std::string_view expected) {
    auto found = describe_next();
    if (!found) return std::unexpected(found.error());
    return invalid_type(*found, expected);
}

Result<bool> JsonReader::literal(std::string_view word) {
    const std::string_view rest = text_.substr(pos_);
    if (rest.starts_with(word)) {
        pos_ += word.size();
        return true;
    }
    // The text ended inside the word, as "nul" does, so it is cut short rather than misspelt;
    // "nulx" falls through to the next failure.
    if (word.starts_with(rest)) return fail("EOF while parsing a value");
    return fail("expected ident");
}

Result<std::string> JsonReader::describe_next() {
    switch (peek()) {
        case Next::End: return fail("EOF while parsing a value");
        case Next::Other: return fail("expected value");
        case Next::Null: {
            auto ok = literal("null");
            if (!ok) return std::unexpected(ok.error());
            return std::string("null");
        }
        case Next::Bool: {
            // boolean() can call back here through type_error(), but only when the value ahead is
            // not a Bool. peek() has just ruled that out, so the calls cannot loop.
            auto b = boolean();
            if (!b) return std::unexpected(b.error());
            return std::string(*b ? "boolean `true`" : "boolean `false`");
        }
        case Next::Number: {
            auto n = read_number_token();
            if (!n) return std::unexpected(n.error());
            return n->describe();
        }
        case Next::String: {
            auto s = read_string_token();
            if (!s) return std::unexpected(s.error());
            return "string \"" + *s + "\"";
        }
        case Next::Array: return std::string("sequence");
        case Next::Object: return std::string("map");
    }
    return fail("expected value");
}

Result<void> JsonReader::null(std::string_view expected) {
    if (peek() != Next::Null) return type_error(expected);
    auto ok = literal("null");
    if (!ok) return std::unexpected(ok.error());
    return {};
}

Result<bool> JsonReader::boolean(std::string_view expected) {
    if (peek() != Next::Bool) {
        auto err = type_error(expected);
        return std::unexpected(err.error());
    }
    const bool is_true = text_[pos_] == 't';
    auto ok = literal(is_true ? "true" : "false");
    if (!ok) return std::unexpected(ok.error());
    return is_true;
}

Result<std::string> JsonReader::string(std::string_view expected) {
    if (peek() != Next::String) {
        auto err = type_error(expected);
        return std::unexpected(err.error());
    }
    return read_string_token();
}

// The returned text is a view into the document, valid only as long as the document is.
Result<JsonNumber> JsonReader::number(std::string_view expected) {
    if (peek() != Next::Number) {
        auto err = type_error(expected);
        return std::unexpected(err.error());
    }
    return read_number_token();
}

Result<std::int64_t> JsonReader::integer(std::int64_t min, std::int64_t max, std::string_view expected) {
    auto n = number(expected);
    if (!n) return std::unexpected(n.error());
    // Tested before the range, so "100.0" is reported as a wrong type, while 256 for a range of 0
    // to 255, or a number too wide for 64 bits, is a wrong value.
    if (!n->integer) return invalid_type(n->describe(), expected);
    const auto value = n->as_int64();
    if (!value || *value < min || *value > max) return fail("invalid value: " + n->describe() + ", expected " + std::string(expected));
    return *value;
}

// Follows the grammar in order: optional minus, whole part, optional fraction, optional exponent.
// Either of the last two clears the integer flag, so "1e2" is no integer although its value is
// 100. pos_ must be on the first character, where peek() leaves it.
Result<JsonNumber> JsonReader::read_number_token() {
    const std::size_t start = pos_;
    // Past the end this gives a zero byte, which matches none of the characters tested below, so
    // those tests need no bounds check.
    const auto at = [&](std::size_t i) { return i < text_.size() ? text_[i] : '\0'; };
    // Takes one or more digits, and tells input that is cut off ("1.") from a wrong character
    // ("1.x").
    const auto digits = [&] {
        if (pos_ >= text_.size()) return Result<void>(fail("EOF while parsing a value"));
        if (!is_digit(text_[pos_])) return Result<void>(fail("invalid number"));
        while (is_digit(at(pos_))) ++pos_;
        return Result<void>();
    };
    if (at(pos_) == '-') ++pos_;
    // A leading zero stands alone. Of "01" the token is "0", and the 1 is left for the next step,
    // such as finish(), to refuse.
    if (at(pos_) == '0') {
        ++pos_;
    } else if (auto ok = digits(); !ok) {
        return std::unexpected(ok.error());
    }
    bool integer = true;
    if (at(pos_) == '.') {
        ++pos_;
        integer = false;
        if (auto ok = digits(); !ok) return std::unexpected(ok.error());
    }
    if (at(pos_) == 'e' || at(pos_) == 'E') {
        ++pos_;
        integer = false;
        if (at(pos_) == '+' || at(pos_) == '-') ++pos_;
        if (auto ok = digits(); !ok) return std::unexpected(ok.error());
    }
    const JsonNumber n{text_.substr(start, pos_ - start), integer};
    // Numbers beyond a double (or so small they vanish) are refused here, so every number that
    // is handed out has a value.
    if (!parse_double(n.text)) return fail("number out of range");
    return n;
}

Result<std::string> JsonReader::read_string_token() {
    ++pos_;  // the opening quote
    std::string out;
    // Moves pos_ only when all four digits are good.
    const auto read_hex4 = [&]() -> std::optional<char32_t> {
        if (pos_ + 4 > text_.size()) return std::nullopt;
        char32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            const int h = hex_value(text_[pos_ + i]);
            if (h < 0) return std::nullopt;
            v = v * 16 + static_cast<char32_t>(h);
        }
        pos_ += 4;
        return v;
    };
    while (true) {
        if (pos_ >= text_.size()) return fail("EOF while parsing a string");
        const char c = text_[pos_++];
        if (c == '"') break;
        // Without the cast, bytes of 0x80 and up would be negative where char is signed, and UTF-8
        // text would be refused as control characters.
        if (static_cast<unsigned char>(c) < 0x20) return fail("control character (\\u0000-\\u001F) found while parsing a string");
        if (c != '\\') {
            out.push_back(c);
            continue;
        }
        if (pos_ >= text_.size()) return fail("EOF while parsing a string");
        switch (text_[pos_++]) {
            case '"': out.push_back('"'); break;
            case '\\': out.push_back('\\'); break;
            case '/': out.push_back('/'); break;
            case 'b': out.push_back('\b'); break;
            case 'f': out.push_back('\f'); break;
            case 'n': out.push_back('\n'); break;
            case 'r': out.push_back('\r'); break;
            case 't': out.push_back('\t'); break;
            case 'u': {
                auto cp = read_hex4();
                if (!cp) return fail("invalid escape");
                // A low half is valid only straight after a high half, and the branch below reads
                // that pair together.
                if (*cp >= 0xDC00 && *cp <= 0xDFFF) return fail("lone trailing surrogate in hex escape");
                if (*cp >= 0xD800 && *cp <= 0xDBFF) {
                    if (text_.substr(pos_, 2) != "\\u") return fail("lone leading surrogate in hex escape");
                    pos_ += 2;
                    auto low = read_hex4();
                    if (!low || *low < 0xDC00 || *low > 0xDFFF) return fail("lone leading surrogate in hex escape");
                    // Each half carries 10 bits. For D834 DD1E, 0x34 shifted left by 10 is 0xD000;
                    // adding 0x11E and 0x10000 gives 0x1D11E.
                    cp = 0x10000 + ((*cp - 0xD800) << 10) + (*low - 0xDC00);
                }
                utf8::append(out, *cp);
                break;
            }
            default: return fail("invalid escape");
        }
    }
    // Escapes always decode to whole characters, so checking the result checks the raw bytes.
    if (!utf8::is_valid(out)) return fail("invalid unicode code point");
    return out;
}

// Steps over the opening bracket unchecked, so the caller must have peeked it. The depth test
// precedes the push: the 128th container opens and the 129th fails. skip() and value() recurse
// only after this call succeeds, which bounds their stack use.
Result<void> JsonReader::enter() {
    if (first_.size() >= static_cast<std::size_t>(kMaxDepth)) return fail("recursion limit exceeded");
    ++pos_;
    first_.push_back(true);
    return {};
}

Result<void> JsonReader::begin_array(std::string_view expected) {
    if (peek() != Next::Array) return type_error(expected);
    return enter();
}

Result<void> JsonReader::begin_object(std::string_view expected) {
    if (peek() != Next::Object) return type_error(expected);
    return enter();
}

// Leaves pos_ before the element, which the caller must read before calling again. An array must
// be open, since first_.back() is undefined on an empty stack.
Result<bool> JsonReader::next_element() {
    skip_space();
    if (pos_ >= text_.size()) return fail("EOF while parsing a list");
    const char c = text_[pos_];
    const bool first = first_.back();
    first_.back() = false;
    if (c == ']') {
        ++pos_;
        // Makes the enclosing container's flag current again, so an outer walk carries on after a
        // nested one.
        first_.pop_back();
        return false;
    }
    // No comma is due before the first element. "[,1]" passes here, and the element's own reader
    // then fails on the comma.
    if (first) return true;
    if (c != ',') return fail("expected `,` or `]`");
    ++pos_;
    skip_space();
    // Without this, "[1,]" would still fail, but with a less exact message from the element's
    // reader.
    if (pos_ < text_.size() && text_[pos_] == ']') return fail("trailing comma");
    return true;
}

// The Result carries a failure, the inner optional the end of the object. Repeated keys are handed
// out like others, so a caller that minds them must check.
Result<std::optional<std::string>> JsonReader::next_key() {
    skip_space();
    if (pos_ >= text_.size()) return fail("EOF while parsing an object");
    const bool first = first_.back();
    first_.back() = false;
    if (text_[pos_] == '}') {
        ++pos_;
        first_.pop_back();
        return std::optional<std::string>{};
    }
    if (!first) {
        if (text_[pos_] != ',') return fail("expected `,` or `}`");
        ++pos_;
        skip_space();
        if (pos_ < text_.size() && text_[pos_] == '}') return fail("trailing comma");
    }
    // Tested again because the comma may have been the last character, as in {"a":1, and the next
    // line would then read past the end.
    if (pos_ >= text_.size()) return fail("EOF while parsing an object");
    if (text_[pos_] != '"') return fail("key must be a string");
    auto key = read_string_token();
    if (!key) return std::unexpected(key.error());
    skip_space();
    if (pos_ >= text_.size()) return fail("EOF while parsing an object");
    if (text_[pos_] != ':') return fail("expected `:`");
    ++pos_;
    return std::optional<std::string>(std::move(*key));
}

// Thrown-away values are still checked in full: strings, numbers, commas and depth go through the
// same code as values that are kept.
Result<void> JsonReader::skip() {
    switch (peek()) {
        case Next::Array: {
            if (auto ok = enter(); !ok) return ok;
            while (true) {
                auto more = next_element();
                if (!more) return std::unexpected(more.error());
                if (!*more) return {};
                if (auto ok = skip(); !ok) return ok;
            }
        }
        case Next::Object: {
            if (auto ok = enter(); !ok) return ok;
            while (true) {
                auto key = next_key();
                if (!key) return std::unexpected(key.error());
                if (!*key) return {};
                if (auto ok = skip(); !ok) return ok;
            }
        }
        default: {
            // Describing a scalar also reads it, so the text itself is dropped. End of input and
            // stray characters fail here.
            auto found = describe_next();
            if (!found) return std::unexpected(found.error());
            return {};
        }
    }
}

Result<JsonValue> JsonReader::value() {
    JsonValue v;
    switch (peek()) {
        case Next::End: return fail("EOF while parsing a value");
        case Next::Other: return fail("expected value");
        case Next::Null: {
            if (auto ok = null(); !ok) return std::unexpected(ok.error());
            v.kind = JsonValue::Kind::Null;
            return v;
        }
        case Next::Bool: {
            auto b = boolean();
            if (!b) return std::unexpected(b.error());
            v.kind = JsonValue::Kind::Bool;
            v.boolean = *b;
            return v;
        }
        case Next::Number: {
            auto n = read_number_token();
            if (!n) return std::unexpected(n.error());
            v.kind = JsonValue::Kind::Number;
            // Copied, since the token is a view into the document and the tree may outlive it.
            v.text = std::string(n->text);
            v.integer = n->integer;
            return v;
        }
        case Next::String: {
            auto s = read_string_token();
            if (!s) return std::unexpected(s.error());
            v.kind = JsonValue::Kind::String;
            v.text = std::move(*s);
            return v;
        }
        case Next::Array: {
            if (auto ok = enter(); !ok) return std::unexpected(ok.error());
            v.kind = JsonValue::Kind::Array;
            while (true) {
                auto more = next_element();
                if (!more) return std::unexpected(more.error());
                if (!*more) return v;
                auto item = value();
                if (!item) return item;
                v.items.push_back(std::move(*item));
            }
        }
        case Next::Object: {
            if (auto ok = enter(); !ok) return std::unexpected(ok.error());
            v.kind = JsonValue::Kind::Object;
            while (true) {
                auto key = next_key();
                if (!key) return std::unexpected(key.error());
                if (!*key) return v;
                auto item = value();
                if (!item) return item;
                // The first star opens the Result, the second the optional, which the test above
                // has shown to be filled.
                v.members.emplace_back(std::move(**key), std::move(*item));
            }
        }
    }
    return fail("expected value");
}

// Call it after the top-level value has been read to its end; for "[1] x" the cursor stops at the
// x and this fails.
Result<void> JsonReader::finish() {
    skip_space();
    if (pos_ != text_.size()) return fail("trailing characters");
    return {};
}

}  // namespace nimbo
