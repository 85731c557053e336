// The kit's samples that need the user: those whose file was not found (a path, no audio) and
// those that exist only in memory (audio, no path), each list with a cheap hash that tells the
// editor when to build it again; and the middle cut that fits long names and paths into dialogs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/patch.h"

namespace korvel {

inline constexpr std::uint64_t kFnvOffsetBasis = 0xcbf29ce484222325ull;
inline constexpr std::uint64_t kFnvPrime = 0x100000001b3ull;

// A sample of the kit whose file is missing.
struct MissingSample {
    std::string name;
    std::string path;
    std::size_t sound = 0;
    std::size_t osc = 0;
    bool operator==(const MissingSample&) const = default;
};

// A sample that exists only in memory and has to be stored before the kit can refer to it.
// `from_kit`: found on an oscillator of the kit, rather than handed over by a file worker before
// it was placed; the editor lets go of such an entry once the kit no longer holds it.
struct HeldSample {
    SampleRef sample;
    std::size_t sound = 0;
    std::size_t osc = 0;
    bool from_kit = true;
};

// Both lists visit sound 0 to 5 and within each oscillator 0 to 3, and only oscillators of wave
// Wav that have a sample. Editor thread (any thread, on a kit it alone holds).
std::vector<MissingSample> missing_samples(const Patch& kit);
std::uint64_t missing_samples_hash(const Patch& kit);
std::vector<HeldSample> held_samples(const Patch& kit);
// Folds each held sample's length and first audio value only: cheap enough for every frame.
std::uint64_t held_samples_hash(const Patch& kit);

// The text cut to n characters (code points) with "..." in the middle; unchanged when n is 0 or
// the text is no longer than n; n dots for n of 1 to 3. The tail keeps the odd character.
std::string shorten_middle(std::string_view text, std::size_t n);

}  // namespace korvel
