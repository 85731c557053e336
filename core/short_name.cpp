/*
 * Builds names from text or from stored bytes and reads them back as text. Text is cut to whole
 * characters on the way in, while raw bytes are checked only on the way out. Both copy into a
 * zeroed buffer, so bytes not copied stay zero, which matters because names compare by the whole
 * buffer.
 */
#include "core/short_name.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "framework/core/text.h"

namespace korvel {

namespace utf8 = nimbo::utf8;

ShortName ShortName::from_text(std::string_view text, std::size_t limit) {
    std::string_view chars = utf8::first_chars(text, limit);
    // Two letters and eight 4-byte characters make 34 bytes: capped at 32, then shortened to 30,
    // where the seventh ends.
    std::size_t len = std::min(chars.size(), kCapacity);
    // A character cut by the byte limit is dropped whole.
    while (len > 0 && !utf8::is_valid(chars.substr(0, len))) --len;
    ShortName name;
    std::memcpy(name.buf_.data(), chars.data(), len);
    name.len_ = static_cast<std::uint8_t>(len);
    return name;
}

ShortName ShortName::from_raw(std::string_view buf, std::size_t len) {
    ShortName name;
    std::memcpy(name.buf_.data(), buf.data(), std::min(buf.size(), kCapacity));
    name.len_ = static_cast<std::uint8_t>(std::min(len, kCapacity));
    return name;
}

ShortName ShortName::sound_or_default(std::string_view text, int slot) {
    // Text that is not valid UTF-8 counts as blank and gets the default name.
    const std::string_view trimmed = utf8::is_valid(text) ? utf8::trim(text) : std::string_view{};
    if (trimmed.empty()) return from_text("Sound " + std::to_string(slot + 1));
    return from_text(trimmed);
}

std::string_view ShortName::as_str() const {
    const std::string_view b = bytes();
    return utf8::is_valid(b) ? b : std::string_view{};
}

std::string_view ShortName::label() const { return utf8::first_chars(as_str(), kTextLimit); }

}  // namespace korvel
