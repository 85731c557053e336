/*
 * Hands macro targets from a thread that may wait to one that may not, then moves a patch's macros
 * to them over a span of beats. A post overwrites the slot's pending target under its mutex;
 * take_targets empties the slots and passes each target to apply, which writes the values at once
 * or records a glide. Later advance calls work out the glide from the beat clock, so both must be
 * given the same clock.
 */
#include "core/macro_inbox.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "framework/core/numeric.h"

namespace korvel {

namespace {

// t at or past the last float below 1 counts as the end, so rounding in t never leaves a glide
// one block short of its target.
constexpr double kGlideEnd = 33554431.0 / 33554432.0;

std::int32_t macro_clamp(std::int32_t v) { return std::clamp<std::int32_t>(v, 0, 127); }

// Starts from wherever the macros stand now, so a new target replaces a running glide without a
// jump and takes back macros the old one had let go.
template <std::size_t N>
void apply(SlotGlide<N>& glide, std::span<Macro, N> macros, const MacroTarget& target, double beat_clock) {
    const double d = target.duration_beats;
    // advance_one divides by the duration, so only a finite, positive one is ever stored.
    if (!(std::isfinite(d) && d > 0.0)) {
        glide.running = false;
        for (std::size_t i = 0; i < N; ++i) macros[i].value = macro_clamp(target.values[i]);
        return;
    }
    glide.running = true;
    for (std::size_t i = 0; i < N; ++i) {
        glide.gliding[i] = true;
        glide.start[i] = static_cast<float>(macros[i].value);
        glide.last_written[i] = macros[i].value;
        glide.target[i] = macro_clamp(target.values[i]);
    }
    glide.start_beats = beat_clock;
    glide.duration_beats = d;
}

template <std::size_t N>
void advance_one(SlotGlide<N>& glide, std::span<Macro, N> macros, double beat_clock) {
    if (!glide.running) return;
    bool any = false;
    for (std::size_t i = 0; i < N; ++i) {
        // Only a value that differs from the last write counts as someone else's move.
        if (glide.gliding[i] && macros[i].value != glide.last_written[i]) glide.gliding[i] = false;
        any = any || glide.gliding[i];
    }
    if (!any) {
        glide.running = false;
        return;
    }
    const double t = (beat_clock - glide.start_beats) / glide.duration_beats;
    if (t >= kGlideEnd) {
        for (std::size_t i = 0; i < N; ++i)
            if (glide.gliding[i]) macros[i].value = glide.target[i];
        glide.running = false;
        return;
    }
    double s = std::clamp(t, 0.0, 1.0);
    // Smoothstep: a quarter of the way, s is 0.0625 * 2.5 = 0.15625, so a glide from 0 to 127
    // stands at 19.84 and writes 20.
    s = s * s * (3.0 - 2.0 * s);
    for (std::size_t i = 0; i < N; ++i) {
        if (!glide.gliding[i]) continue;
        const double from = glide.start[i];
        // Worked out from the stored start each time, so whole-number rounding doesn't build up
        // over blocks.
        const double v = from + s * (static_cast<double>(glide.target[i]) - from);
        const std::int32_t whole = macro_clamp(nimbo::round_to<std::int32_t>(v));
        macros[i].value = whole;
        // Without this the next call would take the glide's own write for a move by someone else.
        glide.last_written[i] = whole;
    }
}

}  // namespace

void MacroInbox::post(Slot& slot, const MacroTarget& target) {
    const std::lock_guard guard(slot.lock);
    slot.pending = target;
}

// A busy slot returns the same as an empty one, but its target stays pending for a later take.
std::optional<MacroTarget> MacroInbox::take(Slot& slot) {
    std::unique_lock guard(slot.lock, std::try_to_lock);
    if (!guard.owns_lock()) return std::nullopt;
    std::optional<MacroTarget> taken = slot.pending;
    slot.pending.reset();
    return taken;
}

void MacroInbox::post_sound(std::size_t sound, const MacroTarget& target) {
    // The bound also keeps sound 6 from landing in the global slot, which has that index.
    if (sound < static_cast<std::size_t>(kSoundCount)) post(slots_[sound], target);
}

void MacroInbox::post_global(const MacroTarget& target) { post(slots_[kGlobalMacroSlot], target); }

std::optional<MacroTarget> MacroInbox::take_sound(std::size_t sound) {
    if (sound >= static_cast<std::size_t>(kSoundCount)) return std::nullopt;
    return take(slots_[sound]);
}

std::optional<MacroTarget> MacroInbox::take_global() { return take(slots_[kGlobalMacroSlot]); }

void MacroGlides::take_targets(MacroInbox& inbox, Patch& patch, double beat_clock) {
    if (const auto t = inbox.take_global()) apply_target(kGlobalMacroSlot, *t, patch, beat_clock);
    for (int s = 0; s < kSoundCount; ++s)
        if (const auto t = inbox.take_sound(static_cast<std::size_t>(s))) apply_target(s, *t, patch, beat_clock);
}

void MacroGlides::apply_target(int slot, const MacroTarget& target, Patch& patch, double beat_clock) {
    if (slot == kGlobalMacroSlot)
        apply(global_, std::span<Macro, kGlobalMacroCount>(patch.macros), target, beat_clock);
    else if (slot >= 0 && slot < kSoundCount)
        apply(sounds_[slot], std::span<Macro, kSoundMacroCount>(patch.sounds[slot].macros), target, beat_clock);
}

void MacroGlides::advance(Patch& patch, double beat_clock) {
    advance_one(global_, std::span<Macro, kGlobalMacroCount>(patch.macros), beat_clock);
    for (int s = 0; s < kSoundCount; ++s)
        advance_one(sounds_[s], std::span<Macro, kSoundMacroCount>(patch.sounds[s].macros), beat_clock);
}

bool MacroGlides::running(int slot) const {
    if (slot == kGlobalMacroSlot) return global_.running;
    return slot >= 0 && slot < kSoundCount && sounds_[slot].running;
}

}  // namespace korvel
