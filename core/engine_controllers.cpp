// The engine's controller store: CCs, poly and channel pressure, pitch bend and MPE zones.
#include <algorithm>
#include <cmath>

#include "core/engine.h"
#include "framework/core/numeric.h"

namespace korvel {

namespace {

constexpr std::uint8_t kAllSoundOffCc = 120;
constexpr std::uint8_t kAllNotesOffCc = 123;

}  // namespace

void Engine::control_change(const Sounds& sounds, std::uint8_t channel, std::uint8_t cc, float value) {
    if (cc >= controls_.controllers.size()) return;
    const float v = unit_clamp(value);
    controls_.controllers[cc] = v;
    const auto byte = std::clamp<int>(nimbo::round_to<int>(v * 127.0f), 0, 255);
    const ChannelFlags changed = zones_.control_change(channel, cc, static_cast<std::uint8_t>(byte));
    for (int c = 0; c < kMidiChannelCount; ++c)
        if (changed[c]) release_channel(sounds, static_cast<std::uint8_t>(c));
    if (cc == kAllSoundOffCc || cc == kAllNotesOffCc) release_channel(sounds, channel & 0x0F);
}

void Engine::pitch_bend(float value) {
    // std::clamp would let a NaN through, so NaN is turned into a centred bend first.
    controls_.pitch_bend = std::isnan(value) ? 0.0f : std::clamp(value, -1.0f, 1.0f);
}

void Engine::poly_pressure(const Sounds& sounds, std::uint8_t note, float value) {
    const std::uint8_t n = note & 0x7F;
    const float p = unit_clamp(value);
    controls_.poly_pressure[n] = p;
    // Sequence 0 means "never pressed", so the counter skips it when it wraps.
    if (++poly_pressure_counter_ == 0) ++poly_pressure_counter_;
    // Each message gets a new stamp, so a repeated press at the same value still shows as a new
    // one.
    poly_pressure_seq_[n] = poly_pressure_counter_;
    last_pressure_note_ = n;
    press_ricochets(sounds, true, n, p);
}

void Engine::channel_pressure(const Sounds& sounds, std::uint8_t channel, float value) {
    const std::uint8_t c = channel & 0x0F;
    const float p = unit_clamp(value);
    // The zones must hold the new pressure before the cases below read it back through
    // mpe_pressure.
    zones_.set_pressure(c, p);
    switch (zones_.role(c).role) {
        case MpeRole::LowerMember:
        case MpeRole::UpperMember:
            // Reads the member's pressure back instead of passing p, because the master's floor
            // also counts.
            press_mpe_ricochets(sounds, c, zones_.mpe_pressure(c));
            break;
        // A channel outside the zones drives both paths: the shared channel pressure and the
        // ricochets of its own channel.
        case MpeRole::Unzoned:
            controls_.channel_pressure = p;
            press_ricochets(sounds, false, 0, p);
            press_mpe_ricochets(sounds, c, p);
            break;
        case MpeRole::Master: {
            controls_.channel_pressure = p;
            press_ricochets(sounds, false, 0, p);
            // The master's pressure is the floor of its members; it gets no update of its own.
            const std::uint8_t zone = zones_.zone_of(c);
            for (std::uint8_t m = 0; m < kMidiChannelCount; ++m)
                if (zones_.is_member(m) && zones_.zone_of(m) == zone) press_mpe_ricochets(sounds, m, zones_.mpe_pressure(m));
            break;
        }
    }
}

// Without the early return, a ricochet whose channel maps to kNoZone would match. The mask folds
// the editor's channels onto MIDI ones, so 131 is looked up as 3.
bool Engine::zone_has_held_ricochet(std::uint8_t zone) const {
    if (zone == kNoZone) return false;
    return std::any_of(ricochets_.begin(), ricochets_.end(), [&](const Ricochet& r) {
        return r.active_and_held() && zones_.zone_of(r.channel & 0x0F) == zone;
    });
}

}  // namespace korvel
