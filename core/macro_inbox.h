// Macro targets from the editor to the engine (latest value per slot) and the glides that
// move the kit's macros towards them along the engine's beat clock.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>

#include "core/patch.h"

namespace korvel {

// Macro values to reach and how long to take, in beats (0 or less, or not finite: at once).
// The global slot uses all 16 values, a sound slot the first 8.
struct MacroTarget {
    std::array<std::int32_t, kGlobalMacroCount> values{};
    double duration_beats = 0.0;
};

// Slots 0..5 belong to the sounds, slot 6 to the global macros.
inline constexpr int kGlobalMacroSlot = kSoundCount;
inline constexpr int kMacroSlotCount = kSoundCount + 1;

// Seven latest-value slots. Posting waits for the slot's lock and replaces what is pending;
// taking never waits, so a slot the editor is writing is left for the next block.
class MacroInbox {
public:
    // Editor thread (may wait). A sound above 5 is ignored.
    void post_sound(std::size_t sound, const MacroTarget& target);
    void post_global(const MacroTarget& target);
    // Audio thread (never waits): nothing when the slot is busy or empty, or the sound is
    // above 5.
    std::optional<MacroTarget> take_sound(std::size_t sound);
    std::optional<MacroTarget> take_global();

private:
    friend struct MacroInboxProbe;  // lets tests hold a slot's lock

    struct Slot {
        std::mutex lock;  // guards pending
        std::optional<MacroTarget> pending;
    };
    void post(Slot& slot, const MacroTarget& target);
    std::optional<MacroTarget> take(Slot& slot);

    std::array<Slot, kMacroSlotCount> slots_{};
};

// The glides of one slot's N macros. Audio thread only.
template <std::size_t N>
struct SlotGlide {
    std::array<bool, N> gliding{};
    std::array<float, N> start{};
    std::array<std::int32_t, N> target{};
    std::array<std::int32_t, N> last_written{};
    double start_beats = 0.0;
    double duration_beats = 0.0;
    bool running = false;
};

// One glide for the global macros and one per sound. A glide lets go of any macro someone
// else moves while it runs. Audio thread only.
class MacroGlides {
public:
    // Takes what the inbox holds, global slot first, then sounds 0..5.
    void take_targets(MacroInbox& inbox, Patch& patch, double beat_clock);
    // Applies one target as if it had come through the inbox (for requests made on the audio
    // thread itself, which must not wait behind the editor's lock). slot: 0..5 or
    // kGlobalMacroSlot; anything else is ignored.
    void apply_target(int slot, const MacroTarget& target, Patch& patch, double beat_clock);
    // Moves every running glide to beat_clock, writing whole-number values into the patch.
    void advance(Patch& patch, double beat_clock);

    bool running(int slot) const;

private:
    SlotGlide<kGlobalMacroCount> global_{};
    std::array<SlotGlide<kSoundMacroCount>, kSoundCount> sounds_{};
};

}  // namespace korvel
