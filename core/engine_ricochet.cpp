// Ricochet sequences: the strike from the ricochet note, the bounces the renderer fires on the
// beat clock, pressure from the sound's chosen source, and the key release.
#include <algorithm>
#include <cmath>
#include <limits>

#include "core/engine.h"
#include "framework/core/numeric.h"

namespace korvel {

namespace {

// Compared with the louder side of the voice's last output before fading, so a slot that was
// struck hard but has decayed below this level no longer counts as ringing.
constexpr float kRingingLevel = 0.02f;
// A press fires the next bounce at once only when it brings it this many beats closer;
// smaller changes wait for the bounce already scheduled.
constexpr double kMinPressureShortening = 0.09375;
// With no pressure held, a jump needs about 0.3. The requirement falls evenly as the pressure
// already held rises, and from 0.85 upward it stays at about 0.15.
constexpr float kBaseJumpThreshold = 0.3f;
constexpr float kJumpThresholdRange = 0.15f;
constexpr float kJumpPressureSpan = 0.85f;
// Taken off the threshold so that a jump of exactly the nominal size still counts after float
// rounding.
constexpr float kJumpMargin = 0.0001f;
constexpr float kPressureFloor = 0.000001f;

float larger_magnitude(const StereoSample& s) { return std::max(std::abs(s.left), std::abs(s.right)); }

// A slot still sounding clearly louder than the new bounce keeps ringing; the bounce goes there
// so it ducks instead of cutting the tail.
bool ringing(const Voice& v, float velocity) {
    // Both velocity tests must hold. The fixed gap decides below velocity 0.2 and the doubling
    // above it: a bounce at 0.1 needs a strike level over 0.3, one at 0.4 needs over 0.8.
    return v.active && v.has_sounded && !v.fading() && v.strike_level > 2.0f * velocity &&
           v.strike_level > velocity + 0.2f && larger_magnitude(v.pre_fade_out) > kRingingLevel;
}

bool has_ricochet_note(const Sound& s) { return s.note <= kHighestRicochetSound; }

}  // namespace

void Engine::start_ricochet(const Sounds& sounds, int s, std::uint8_t channel, std::uint8_t note, float velocity) {
    const Sound& sound = sounds[s];
    const float v = unit_clamp(velocity);
    // Keeps the channel number and the top bit, which marks notes played in the editor: 0x84 stays
    // 0x84. The key release compares this stored value exactly.
    const std::uint8_t ch = channel & 0x8F;
    strike_ricochet(s, sound, ch, note, v);
    Ricochet& r = ricochets_[s];
    const float e = v * v * surface_restitution(sound.surface);
    r.next_bounce = beat_clock_ + bounce_interval(e, sound.surface);
    r.energy = e;
    r.energy_at_strike = e;
    r.peak_pressure = 0.0f;
    r.strike_velocity = v;
    r.pressure = 0.0f;
    r.previous_pressure = 0.0f;
    r.note = note;
    r.channel = ch;
    r.bounce_count = 0;
    r.pressure_source = sound.pressure;
    r.active = true;
    r.held = true;
    r.changed = true;
    r.pressing = false;
    // Must come last: it reads the channel, pressure source and strike energy set above, and may
    // replace the energy and the next bounce time.
    rearm_ricochet(sounds, s);
}

// Starts the energy and timing over while the channel, note, held pressure and bounce count carry
// on from the running sequence.
void Engine::restrike_ricochet(const Sounds& sounds, int s, float velocity) {
    const Sound& sound = sounds[s];
    Ricochet& r = ricochets_[s];
    const float v = unit_clamp(velocity);
    strike_ricochet(s, sound, r.channel, r.note, v);
    const float e = v * v * surface_restitution(sound.surface);
    r.energy = e;
    r.energy_at_strike = e;
    r.peak_pressure = 0.0f;
    // The ricochet may still be pressing here. This flag makes the next bounce start from the
    // strike's energy instead of first recomputing it from the pressure.
    r.changed = true;
    r.next_bounce = beat_clock_ + bounce_interval(e, sound.surface);
    rearm_ricochet(sounds, s);
}

// Alternates between the sound's two ricochet slots so that one bounce can fade while the next
// starts. A ringing slot is preferred, then an unheard or free one, then the older of the two.
void Engine::strike_ricochet(int s, const Sound& sound, std::uint8_t channel, std::uint8_t note, float velocity) {
    Voice& a = voice(s, kRicochetSlotA);
    Voice& b = voice(s, kRicochetSlotB);
    const bool a_rings = ringing(a, velocity);
    const bool b_rings = !a_rings && ringing(b, velocity);
    int chosen = kRicochetSlotA;
    if (a_rings) {
        // Keep it: the bounce ducks the ringing voice.
    } else if (b_rings) {
        chosen = kRicochetSlotB;
    } else if (!a.active) {
        // A bounce already started in this block and not yet heard is simply restarted.
        chosen = b.active && !b.has_sounded ? kRicochetSlotB : kRicochetSlotA;
    } else if (b.active && a.has_sounded && b.has_sounded) {
        // Both slots have been heard, so the lower serial, the older strike, gives way.
        chosen = a.serial > b.serial ? kRicochetSlotB : kRicochetSlotA;
    } else {
        // If A has been heard, B is either free or not yet heard, so B can be taken without a
        // click. Otherwise A itself is still unheard and is struck again.
        chosen = a.has_sounded ? kRicochetSlotB : kRicochetSlotA;
    }

    // With no ringing tail to protect, the slot that was not chosen must get out of the way:
    // dropped outright if nobody has heard it, faded if they have. A fade already running is left
    // alone so it does not start over.
    if (!a_rings && !b_rings) {
        Voice& other = voice(s, chosen == kRicochetSlotA ? kRicochetSlotB : kRicochetSlotA);
        if (other.active && !other.has_sounded)
            silence_unheard(other);
        else if (other.active && other.has_sounded && !other.fading())
            other.steal_remaining = other.steal_length = steal_fade_samples();
    }

    Voice& v = voice(s, chosen);
    // Read before the strike, which may change it. Only a slot that was idle takes over LFO
    // states.
    const bool was_active = v.active;
    const std::uint32_t serial = ++serial_counter_;
    v.strike(note, velocity, sound, serial, sample_rate_, false);
    v.channel = channel;
    if (!was_active) inherit_lfo_states(s, chosen, sound);
}

// Has an effect only for MPE sounds whose channel has already sent pressure. Both callers reset
// the peak to zero first, so the peak restarts from the pressure held now.
void Engine::rearm_ricochet(const Sounds& sounds, int s) {
    Ricochet& r = ricochets_[s];
    const std::uint8_t c = r.channel & 0x0F;
    if (r.pressure_source != Pressure::Mpe || !zones_.pressure_seen[c]) return;
    // A member channel already pressed keeps its pressure across a new strike.
    const Sound& sound = sounds[s];
    const float p = unit_clamp(zones_.mpe_pressure(c));
    r.peak_pressure = std::max(r.peak_pressure, p);
    r.energy = pressure_energy(sound.hand, r.energy_at_strike, r.peak_pressure, p);
    r.next_bounce = beat_clock_ + bounce_interval(r.energy, sound.surface);
    r.pressing = true;
    r.changed = false;
    r.pressure = p;
    r.previous_pressure = p;
}

// Ends the sequence when note and channel both match, then clears the pressure left behind by the
// key. The voices are not touched here, so the last bounce is not cut by this call.
void Engine::end_ricochet_hold(const Sounds& sounds, int s, std::uint8_t channel, std::uint8_t note) {
    Ricochet& r = ricochets_[s];
    if (!r.active || r.note != note || r.channel != channel) return;
    // Cleared before the checks below, because the zone check takes only a zone and has no way to
    // leave this sound out.
    r.active = false;

    const auto any_other = [&](auto&& matches) {
        for (int o = 0; o < kSoundCount; ++o)
            if (o != s && ricochets_[o].active_and_held() && matches(o, ricochets_[o])) return true;
        return false;
    };
    if (!any_other([&](int, const Ricochet& o) { return o.note == note; })) {
        // Another sound may be bouncing on the same note, so its poly pressure is wiped only when
        // this was the last. A sequence number of 0 marks the note as having no pressure received.
        controls_.poly_pressure[note & 0x7F] = 0.0f;
        poly_pressure_seq_[note & 0x7F] = 0;
        if (note_channel_[note & 0x7F] == channel) note_channel_[note & 0x7F] = 255;
    }
    if (!any_other([&](int, const Ricochet& o) { return (o.channel & 0x0F) == channel; })) {
        const std::uint8_t g = channel & 0x0F;
        if (!zones_.is_master(g)) {
            zones_.clear_pressure(g);
            // A member channel's own pressure goes at once, but the master's pressure is shared by
            // the zone and stays while a held ricochet remains there.
            if (zones_.is_member(g) && !zone_has_held_ricochet(zones_.zone_of(g))) zones_.clear_pressure(zones_.master_of(g));
        } else if (!zone_has_held_ricochet(zones_.zone_of(g))) {
            zones_.clear_pressure(g);
        }
    }
    if (!any_other([&](int o, const Ricochet&) { return sounds[o].pressure == Pressure::Chan; }))
        controls_.channel_pressure = 0.0f;
}

void Engine::update_ricochet_pressure(const Sound& sound, Ricochet& r, float pressure, Pressure source) {
    const float p = unit_clamp(pressure);
    r.pressure_source = source;
    r.pressing = true;
    r.changed = false;
    r.pressure = p;
    r.peak_pressure = std::max(r.peak_pressure, p);
    if (sound.hand == Hand::Rise) {
        // The new energy takes effect at the next bounce.
        r.previous_pressure = p;
        return;
    }
    const float e = pressure_energy(Hand::Press, r.energy_at_strike, r.peak_pressure, p);
    // The reference is not simply the last value. It moves on a jump, on a drop and at each
    // bounce, so a slow rise adds up: from 0, the steps 0.1, 0.2 and 0.3 reach the threshold at
    // the third if no bounce comes between.
    const float q = r.previous_pressure;
    const float threshold =
        kBaseJumpThreshold - kJumpThresholdRange * std::min(unit_clamp(q) / kJumpPressureSpan, 1.0f) - kJumpMargin;
    // A sudden hard press damps the stick at once: the next bounce comes now, not after the
    // long interval the old energy set.
    if (p - q >= threshold &&
        bounce_interval(r.energy, sound.surface) - bounce_interval(e, sound.surface) > kMinPressureShortening) {
        r.energy = e;
        // A bounce is due once its time is not later than the clock, so this makes it due
        // immediately.
        r.next_bounce = beat_clock_;
        r.previous_pressure = p;
    } else if (p < q) {
        r.previous_pressure = p;
    }
}

void Engine::press_ricochets(const Sounds& sounds, bool from_poly, std::uint8_t note, float value) {
    for (int s = 0; s < kSoundCount; ++s) {
        Ricochet& r = ricochets_[s];
        const Sound& sound = sounds[s];
        if (!r.active_and_held() || sound.pressure == Pressure::Mpe) continue;
        // Poly pressure must match both the note that started the sequence and the sound's present
        // ricochet note, so a sound whose note was changed during the hold stops responding.
        // Channel pressure reaches every held ricochet set to it.
        const bool takes = from_poly ? sound.pressure == Pressure::Poly && has_ricochet_note(sound) &&
                                           note == r.note && note == sound.note + kRicochetNoteOffset
                                     : sound.pressure == Pressure::Chan;
        if (takes) update_ricochet_pressure(sound, r, value, sound.pressure);
    }
}

void Engine::press_mpe_ricochets(const Sounds& sounds, std::uint8_t channel, float value) {
    for (int s = 0; s < kSoundCount; ++s) {
        Ricochet& r = ricochets_[s];
        // Only the low four bits are compared, so ricochets started from the editor follow the
        // channel's pressure too.
        if (r.active_and_held() && sounds[s].pressure == Pressure::Mpe && (r.channel & 0x0F) == (channel & 0x0F))
            update_ricochet_pressure(sounds[s], r, value, Pressure::Mpe);
    }
}

// Handles a sound whose pressure source is changed while its ricochet is held, by applying the
// value the new source already has.
void Engine::follow_pressure_sources(const Sounds& sounds) {
    for (int s = 0; s < kSoundCount; ++s) {
        Ricochet& r = ricochets_[s];
        const Sound& sound = sounds[s];
        if (!r.active_and_held() || r.pressure_source == sound.pressure) continue;
        // Stored here because the poly and MPE cases may apply nothing; otherwise the change would
        // be handled again on each call.
        r.pressure_source = sound.pressure;
        const std::uint8_t c = r.channel & 0x0F;
        switch (sound.pressure) {
            case Pressure::Chan:
                update_ricochet_pressure(sound, r, controls_.channel_pressure, Pressure::Chan);
                break;
            case Pressure::Poly:
                if (has_ricochet_note(sound) && r.note == sound.note + kRicochetNoteOffset &&
                    poly_pressure_seq_[r.note & 0x7F] != 0)
                    update_ricochet_pressure(sound, r, controls_.poly_pressure[r.note & 0x7F], Pressure::Poly);
                break;
            case Pressure::Mpe:
                if (zones_.pressure_seen[c]) update_ricochet_pressure(sound, r, zones_.mpe_pressure(c), Pressure::Mpe);
                break;
        }
    }
}

float Engine::loudness_source(const Sound& sound, const Ricochet& r) const {
    switch (sound.loud_from) {
        case LoudFrom::Hand: return r.pressing ? r.pressure : 0.0f;
        case LoudFrom::Chan: return controls_.channel_pressure;
        case LoudFrom::Poly: return controls_.poly_pressure[r.note & 0x7F];
        case LoudFrom::Mpe: return zones_.mpe_pressure(r.channel & 0x0F);
        case LoudFrom::Vel: return r.strike_velocity;
    }
    return 0.0f;
}

void Engine::bounce(const Sounds& sounds, int s) {
    Ricochet& r = ricochets_[s];
    const Sound& sound = sounds[s];
    // Takes in pressure that moved since the last bounce. It is skipped after a fresh strike,
    // whose own energy counts first.
    if (r.pressing && !r.changed) r.energy = pressure_energy(sound.hand, r.energy_at_strike, r.peak_pressure, r.pressure);
    r.changed = false;
    const float loud = unit_clamp(loudness_source(sound, r));

    float u = 0.0f;
    if (sound.hand == Hand::Press && r.pressing) {
        // The velocity follows the strike energy capped by the hardest press, never below the
        // energy of a stick at rest.
        float c = std::isnan(r.energy_at_strike) ? 0.0f : std::max(r.energy_at_strike, 0.0f);
        const float peak = unit_clamp(r.peak_pressure);
        // With a strike energy of 0.64 and a peak press of 0.5 the cap is 0.25, giving a velocity
        // of 0.5. A peak of practically zero sets no cap.
        if (peak > kPressureFloor) c = std::min(c, (1.0f - peak) * (1.0f - peak));
        if (r.energy_at_strike >= kRicochetRestEnergy) c = std::max(c, kRicochetRestEnergy);
        u = std::sqrt(c);
    } else {
        u = std::sqrt(std::isnan(r.energy) ? 0.0f : std::max(r.energy, 0.0f));
    }
    switch (sound.loud) {
        case Loud::Drop: break;
        case Loud::Hard: u = std::max(u, loud); break;
        // Loudness scales the velocity down: 0.8 with a loudness of 0.25 becomes 0.6, and full
        // loudness gives 0.
        case Loud::Soft: u = u * (1.0f - loud); break;
    }
    strike_ricochet(s, sound, r.channel, r.note, unit_clamp(u));
    if (r.bounce_count < 255) ++r.bounce_count;
    if (r.pressing) {
        r.energy = pressure_energy(sound.hand, r.energy_at_strike, r.peak_pressure, r.pressure);
        r.previous_pressure = r.pressure;
    }
    // Counted from the clock, not from the time the bounce was due, so a late bounce does not
    // cause a burst of catching up. Without pressure the energy is unchanged and the interval
    // repeats.
    r.next_bounce = beat_clock_ + bounce_interval(r.energy, sound.surface);
}

bool Engine::bounce_due(int s) const {
    const Ricochet& r = ricochets_[s];
    return r.active && r.next_bounce <= beat_clock_;
}

void Engine::fire_due_bounces(const Sounds& sounds) {
    // Every bounce schedules the next at least a sixteenth of a surface interval later, so
    // this ends.
    for (;;) {
        int due = -1;
        for (int s = 0; s < kSoundCount; ++s) {
            if (!bounce_due(s)) continue;
            // The earliest due bounce goes first, so serials follow musical order. On a tie the
            // lower sound index wins.
            if (due < 0 || ricochets_[s].next_bounce < ricochets_[due].next_bounce) due = s;
        }
        if (due < 0) return;
        bounce(sounds, due);
    }
}

// Tells how far rendering may run before a bounce falls due. It returns 0 if one is due now and
// never more than the render limit.
std::size_t Engine::frames_to_next_bounce(double beats_per_sample) const {
    std::size_t best = kMaxRenderFrames;
    // Written as a negation so that a NaN tempo is caught along with a stopped one.
    if (!(beats_per_sample > 0.0)) return best;
    for (const Ricochet& r : ricochets_) {
        if (!r.active) continue;
        const double ahead = r.next_bounce - beat_clock_;
        if (!(ahead > 0.0)) return 0;
        // Rounded up so the clock has reached the bounce when the block ends: 0.01 beats at 0.004
        // per sample is 2.5, so 3 frames. The minimum of 1 guarantees progress.
        const auto frames = std::max<std::size_t>(nimbo::saturate_cast<std::size_t>(std::ceil(ahead / beats_per_sample)), 1);
        best = std::min(best, frames);
    }
    return best;
}

}  // namespace korvel
