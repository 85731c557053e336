// The fixed-size name of sounds and macros: at most 32 bytes of UTF-8 in a 32-byte buffer.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace korvel {

class ShortName {
public:
    static constexpr std::size_t kCapacity = 32;
    // Names made from text hold at most this many characters.
    static constexpr std::size_t kTextLimit = 10;

    // The empty name.
    static ShortName empty() { return ShortName{}; }

    // The first `limit` characters of text, cut back to whole characters within 32 bytes.
    static ShortName from_text(std::string_view text, std::size_t limit = kTextLimit);

    // The older object form {buf, len}: the first 32 bytes of buf (zeros past its end) and len
    // capped at 32, taken as they are, without a UTF-8 check or the character limit.
    static ShortName from_raw(std::string_view buf, std::size_t len);

    // A sound name entered by the user: trimmed, "Sound {slot + 1}" when blank, then from_text.
    static ShortName sound_or_default(std::string_view text, int slot);

    // The name's text, or the empty text when its bytes are not valid UTF-8.
    std::string_view as_str() const;

    // The text cut to its first 10 characters, not trimmed.
    std::string_view label() const;

    // The stored bytes, valid UTF-8 or not.
    std::string_view bytes() const { return {reinterpret_cast<const char*>(buf_.data()), len_}; }
    std::uint8_t length() const { return len_; }
    const std::array<std::uint8_t, kCapacity>& buffer() const { return buf_; }

    bool operator==(const ShortName&) const = default;

private:
    std::array<std::uint8_t, kCapacity> buf_{};
    std::uint8_t len_ = 0;
};

}  // namespace korvel
