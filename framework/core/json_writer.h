// Writes JSON text into a growing byte buffer, compact (kit and sound files, plug-in state) or
// pretty with a two-space indent and a final line feed (settings files).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nimbo {

// Any thread; one writer per document. Callers keep the nesting balanced and give every object
// member a key; the writer itself never fails.
class JsonWriter {
public:
    enum class Style { Compact, Pretty };

    explicit JsonWriter(Style style = Style::Compact);

    void begin_object();
    void end_object();
    void begin_array();
    void end_array();
    // The key of the next object member.
    void key(std::string_view name);

    void null();
    void boolean(bool value);
    void integer(std::int64_t value);
    void unsigned_integer(std::uint64_t value);
    // The shortest text that reads back as the same 32-bit float, always with a fraction part or
    // an exponent ("18400.0"). JSON has no form for NaN or infinity: they are written as null.
    void float32(float value);
    // Bytes that are not valid UTF-8 are written as U+FFFD, so the document stays readable.
    void string(std::string_view text);

    // The finished document; a pretty one ends with a line feed.
    std::string take();

private:
    void before_value();
    void close(char bracket);
    void new_line();

    Style style_;
    std::string out_;
    // One entry per open container: whether it already holds a member or element.
    std::vector<bool> filled_;
    bool after_key_ = false;
};

}  // namespace nimbo
