/*
 * Builds a JSON document front to back in a single string. Each value, opening bracket and key
 * first goes through before_value, which writes the comma and, in pretty style, the line break its
 * position calls for. It decides this from a stack with one flag per open container and from a
 * mark that a key leaves for the value after it. Misordered calls are not detected, so the text is
 * only as well formed as the sequence of calls.
 */
#include "framework/core/json_writer.h"

#include <charconv>
#include <cmath>

#include "framework/core/text.h"

namespace nimbo {

namespace {

constexpr std::size_t kInitialBytes = 128;

void append_escaped(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.push_back('"');
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        const auto cp = utf8::decode(text, pos);
        // A failed decode costs one byte and scanning resumes right behind it, so "a", 0xFF, "b"
        // keeps its b.
        if (!cp) {
            utf8::append(out, U'\uFFFD');
            ++pos;
            continue;
        }
        switch (*cp) {
            case U'"': out += "\\\""; break;
            case U'\\': out += "\\\\"; break;
            case U'\b': out += "\\b"; break;
            case U'\f': out += "\\f"; break;
            case U'\n': out += "\\n"; break;
            case U'\r': out += "\\r"; break;
            case U'\t': out += "\\t"; break;
            default:
                if (*cp < 0x20) {
                    out += "\\u00";
                    out.push_back(kHex[*cp >> 4]);
                    out.push_back(kHex[*cp & 0xF]);
                } else {
                    out.append(text.substr(start, pos - start));
                }
        }
    }
    out.push_back('"');
}

}  // namespace

JsonWriter::JsonWriter(Style style) : style_(style) { out_.reserve(kInitialBytes); }

void JsonWriter::new_line() {
    out_.push_back('\n');
    out_.append(2 * filled_.size(), ' ');
}

void JsonWriter::before_value() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (filled_.empty()) return;
    // For [1,true] the 1 finds false and gets no comma, then sets the flag; true finds it set and
    // gets one.
    if (filled_.back()) out_.push_back(',');
    filled_.back() = true;
    if (style_ == Style::Pretty) new_line();
}

void JsonWriter::begin_object() {
    before_value();
    out_.push_back('{');
    filled_.push_back(false);
}

void JsonWriter::begin_array() {
    before_value();
    out_.push_back('[');
    filled_.push_back(false);
}

void JsonWriter::close(char bracket) {
    // The flag must be read before the pop, and the pop must precede new_line so that the bracket
    // gets the parent's indent. An empty container skips the break and stays {} or [].
    const bool filled = !filled_.empty() && filled_.back();
    if (!filled_.empty()) filled_.pop_back();
    if (filled && style_ == Style::Pretty) new_line();
    out_.push_back(bracket);
}

void JsonWriter::end_object() { close('}'); }
void JsonWriter::end_array() { close(']'); }

void JsonWriter::key(std::string_view name) {
    before_value();
    append_escaped(out_, name);
    out_ += style_ == Style::Pretty ? ": " : ":";
    after_key_ = true;
}

void JsonWriter::null() {
    before_value();
    out_ += "null";
}

void JsonWriter::boolean(bool value) {
    before_value();
    out_ += value ? "true" : "false";
}

void JsonWriter::integer(std::int64_t value) {
    before_value();
    // The longest value, -9223372036854775808, takes 20 characters, so the conversion cannot run
    // out of room.
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    out_.append(buf, res.ptr);
}

void JsonWriter::unsigned_integer(std::uint64_t value) {
    before_value();
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    out_.append(buf, res.ptr);
}

void JsonWriter::float32(float value) {
    // This test comes before before_value because null() calls it too; running it twice would
    // write a second comma.
    if (!std::isfinite(value)) {
        null();
        return;
    }
    before_value();
    char buf[32];
    // The float overload gives the shortest text for the 32-bit value itself; widening to double
    // first would print digits the float does not have.
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    const std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));
    out_.append(text);
    // 18400 converts to "18400" and gains ".0", while "1e+20" already has its exponent.
    if (text.find_first_of(".e") == std::string_view::npos) out_ += ".0";
}

void JsonWriter::string(std::string_view text) {
    before_value();
    append_escaped(out_, text);
}

std::string JsonWriter::take() {
    if (style_ == Style::Pretty) out_.push_back('\n');
    std::string done = std::move(out_);
    // A moved-from string has unspecified content, so it is cleared before the writer starts
    // another document.
    out_.clear();
    filled_.clear();
    after_key_ = false;
    return done;
}

}  // namespace nimbo
