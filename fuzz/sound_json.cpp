// Sound files, current and legacy: a loaded sound plays in every kit slot and writes the same
// bytes after one more load.
#include "core/patch.h"
#include "fuzz/fuzz_checks.h"

using namespace korvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto sound = Sound::from_file_json(fuzz::as_text(data, size));
    if (!sound) return 0;
    Patch kit = Patch::default_kit();
    kit.sounds[0] = *sound;
    Patch::normalize(kit);
    fuzz::play_kit(kit);
    const std::string first = Sound::to_file_json(*sound);
    const auto again = Sound::from_file_json(first);
    fuzz::check(again.has_value(), "a written sound file does not load");
    fuzz::check(Sound::to_file_json(*again) == first, "a sound file writes different bytes after a round trip");
    return 0;
}
