#include "core/kit_equality.h"

#include <algorithm>

namespace korvel {
namespace {

template <typename T>
bool equal_slices(std::span<const T> a, std::span<const T> b) {
    return std::ranges::equal(a, b);
}

}  // namespace

bool same_sample(const SampleRef& a, const SampleRef& b) {
    if (!a || !b) return !a && !b;
    if (a == b) {
        // One sample against itself still fails on a NaN rate or sample, as a number would.
        return a->rate == a->rate && std::ranges::all_of(a->data, [](float v) { return v == v; });
    }
    return a->rate == b->rate && a->name == b->name && a->path == b->path && std::ranges::equal(a->data, b->data);
}

bool eq_slice(std::span<const Lfo> a, std::span<const Lfo> b) { return equal_slices(a, b); }
bool eq_slice(std::span<const Adsr> a, std::span<const Adsr> b) { return equal_slices(a, b); }
bool eq_slice(std::span<const FmRow> a, std::span<const FmRow> b) { return equal_slices(a, b); }
bool eq_slice(std::span<const Filter> a, std::span<const Filter> b) { return equal_slices(a, b); }
bool eq_slice(std::span<const ModSlot> a, std::span<const ModSlot> b) { return equal_slices(a, b); }
bool eq_slice(std::span<const Macro> a, std::span<const Macro> b) { return equal_slices(a, b); }

bool eq_slice(std::span<const Osc> a, std::span<const Osc> b) {
    return std::ranges::equal(a, b, [](const Osc& x, const Osc& y) {
        return x.semitones == y.semitones && x.cents == y.cents && x.shape == y.shape && x.wave == y.wave &&
               same_sample(x.sample, y.sample);
    });
}

bool eq_slice16(std::span<const std::optional<MacroSnap<kGlobalMacroCount>>> a,
                std::span<const std::optional<MacroSnap<kGlobalMacroCount>>> b) {
    return equal_slices(a, b);
}

bool eq_slice8(std::span<const std::optional<MacroSnap<kSoundMacroCount>>> a,
               std::span<const std::optional<MacroSnap<kSoundMacroCount>>> b) {
    return equal_slices(a, b);
}

bool same_sound(const Sound& a, const Sound& b) {
    if (!eq_slice(std::span(a.osc), std::span(b.osc))) return false;
    // Everything but the samples compares field by field through the records' own equality;
    // copies with the samples taken out leave only those fields (the copies share the samples,
    // so nothing is allocated).
    Sound x = a;
    Sound y = b;
    for (Osc& osc : x.osc) osc.sample.reset();
    for (Osc& osc : y.osc) osc.sample.reset();
    return x == y;
}

bool eq_slice(std::span<const Sound> a, std::span<const Sound> b) { return std::ranges::equal(a, b, same_sound); }

}  // namespace korvel
