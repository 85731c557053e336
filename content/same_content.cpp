/*
 * Compares a committed file with a generated one, choosing by the path's ending between exact
 * equality and a sample-by-sample tolerance.
 */
#include "content/same_content.h"

#include <cstdint>
#include <cstdlib>

namespace korvel::content {

namespace {

constexpr std::size_t kWavHeaderBytes = 44;

// Joins two little-endian bytes and reads them as signed: FF FF becomes -1, not 65535, so it lies
// one step from 0. The caller keeps i + 1 in range.
int sample_at(std::string_view bytes, std::size_t i) {
    const auto lo = static_cast<std::uint8_t>(bytes[i]);
    const auto hi = static_cast<std::uint8_t>(bytes[i + 1]);
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | (hi << 8)));
}

}  // namespace

bool same_content(std::string_view path, std::string_view committed, std::string_view generated) {
    if (!path.ends_with(".wav")) return committed == generated;
    if (committed.size() != generated.size() || committed.size() < kWavHeaderBytes) return false;
    if (committed.substr(0, kWavHeaderBytes) != generated.substr(0, kWavHeaderBytes)) return false;
    for (std::size_t i = kWavHeaderBytes; i + 1 < committed.size(); i += 2) {
        if (std::abs(sample_at(committed, i) - sample_at(generated, i)) > 1) return false;
    }
    return true;
}

}  // namespace korvel::content
