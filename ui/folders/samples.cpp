/*
 * Finds the WAV oscillators of a kit that have either a path without audio or audio without a
 * path, and hashes those findings. Each hash walks the list built by its own finder, so list and
 * hash share one test and one order. A kit with nothing to report hashes to the bare offset basis.
 */
#include "ui/folders/samples.h"

#include <bit>

#include "framework/core/text.h"

namespace korvel {
namespace {

bool holds_missing(const Osc& osc) {
    return osc.wave == Wave::Wav && osc.sample && osc.sample->data.empty() && !osc.sample->path.empty();
}

bool holds_held(const Osc& osc) {
    return osc.wave == Wave::Wav && osc.sample && osc.sample->path.empty() && !osc.sample->data.empty();
}

// Takes a whole 64-bit value per step rather than a byte; the multiplication wraps. Order matters,
// so swapping two values changes the result.
std::uint64_t fold(std::uint64_t h, std::uint64_t value) { return (h ^ value) * kFnvPrime; }

}  // namespace

std::vector<MissingSample> missing_samples(const Patch& kit) {
    std::vector<MissingSample> found;
    for (std::size_t s = 0; s < kit.sounds.size(); ++s) {
        for (std::size_t o = 0; o < kit.sounds[s].osc.size(); ++o) {
            const Osc& osc = kit.sounds[s].osc[o];
            if (holds_missing(osc)) found.push_back({osc.sample->name, osc.sample->path, s, o});
        }
    }
    return found;
}

std::uint64_t missing_samples_hash(const Patch& kit) {
    std::uint64_t h = kFnvOffsetBasis;
    for (const MissingSample& m : missing_samples(kit)) {
        h = fold(fold(h, m.sound), m.osc);
        for (unsigned char b : m.path) h = fold(h, b);
    }
    return h;
}

std::vector<HeldSample> held_samples(const Patch& kit) {
    std::vector<HeldSample> found;
    for (std::size_t s = 0; s < kit.sounds.size(); ++s) {
        for (std::size_t o = 0; o < kit.sounds[s].osc.size(); ++o) {
            const Osc& osc = kit.sounds[s].osc[o];
            if (holds_held(osc)) found.push_back({osc.sample, s, o, true});
        }
    }
    return found;
}

std::uint64_t held_samples_hash(const Patch& kit) {
    std::uint64_t h = kFnvOffsetBasis;
    for (const HeldSample& held : held_samples(kit)) {
        h = fold(fold(h, held.sound), held.osc);
        h = fold(h, held.sample->data.size());
        // front() is valid because holds_held admits no empty audio. The float's bits are folded,
        // so no rounding hides a change.
        h = fold(h, std::bit_cast<std::uint32_t>(held.sample->data.front()));
    }
    return h;
}

std::string shorten_middle(std::string_view text, std::size_t n) {
    const std::size_t count = nimbo::utf8::count_chars(text);
    if (n == 0 || count <= n) return std::string(text);
    if (n <= 3) return std::string(n, '.');
    // For n = 8, five characters remain beside the dots: head 2, tail 3, so "abcdefghij" becomes
    // "ab...hij".
    const std::size_t head = (n - 3) / 2;
    const std::size_t tail = n - 3 - head;
    std::string out(nimbo::utf8::first_chars(text, head));
    out += "...";
    // The byte length of the first count - tail characters is where the tail starts, so no
    // multi-byte character is split.
    out += text.substr(nimbo::utf8::first_chars(text, count - tail).size());
    return out;
}

}  // namespace korvel
