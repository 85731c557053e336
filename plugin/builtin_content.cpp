/*
 * Lays the built-in files out as one flat index, kits at 0 to 5, WAVs at 6 and 7, the Init sound
 * at 8 and factory sounds from 9 to 88, and offsets each request into it.
 */
#include "plugin/builtin_content.h"

namespace korvel {
namespace {

constexpr std::size_t kFirstWav = kDemoKitCount;
constexpr std::size_t kInit = kFirstWav + kDemoWavCount;
constexpr std::size_t kFirstFactory = kInit + 1;

}  // namespace

// Without this bound, index 6 would return the first WAV instead of an empty view.
std::string_view demo_kit_text(std::size_t index) { return index < kDemoKitCount ? builtin_file(index) : std::string_view(); }

std::string_view demo_wav_bytes(std::size_t index) {
    return index < kDemoWavCount ? builtin_file(kFirstWav + index) : std::string_view();
}

std::string_view init_sound_text() { return builtin_file(kInit); }

std::string_view factory_sound_text(std::size_t row) {
    return row < kFactorySoundCount ? builtin_file(kFirstFactory + row) : std::string_view();
}

}  // namespace korvel
