/*
 * Carries display state from the audio thread to the editor, and the editor's focus and notes back
 * to the engine. The editor's calls leave a focus, a ping time and packed notes, which the engine
 * picks up in take_editor_input, while publish copies voices, meters, envelopes, LFOs and
 * pressures the other way after the last render of a block. The getters read separate relaxed
 * atomics, so values read together may come from different blocks. One clock times both the pings
 * and the published state.
 */
#include "core/engine_monitor.h"

#include <algorithm>
#include <cmath>

#include "core/engine.h"
#include "core/ricochet.h"

namespace korvel {

namespace {

// Share of the distance to the new sample covered by each update: a load going from 0 to a steady
// 1 reads 0.2, 0.36, then 0.488.
constexpr float kDspLoadSmoothing = 0.2f;
// Sits just above the seven bits of the note number in a packed entry.
constexpr std::uint32_t kNoteOnBit = 0x80;

// Infinities become 0 as well, not the nearest limit, so a broken value shows as rest.
float signed_unit(float v) { return std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f; }
float positive_or_zero(float v) { return std::isfinite(v) && v > 0.0f ? v : 0.0f; }

}  // namespace

EngineMonitor::EngineMonitor(Clock clock) : clock_(clock != nullptr ? clock : &monitor_clock_ms) {}

// The flat index must match the engine's index_of, which publish writes with: at eleven slots per
// sound, slot 3 of sound 2 is 25. The slot is checked by itself because a too large one would land
// in the next sound's range.
float EngineMonitor::voice_level(std::size_t sound, std::size_t slot) const {
    if (sound >= kSoundCount || slot >= kMonitorSlotsPerSound) return 0.0f;
    return voice_levels_[sound * kMonitorSlotsPerSound + slot].load(std::memory_order_relaxed);
}

// 0 stands for an idle slot as well as for an index out of range.
std::uint32_t EngineMonitor::voice_serial(std::size_t sound, std::size_t slot) const {
    if (sound >= kSoundCount || slot >= kMonitorSlotsPerSound) return 0;
    return voice_serials_[sound * kMonitorSlotsPerSound + slot].load(std::memory_order_relaxed);
}

std::pair<float, float> EngineMonitor::sound_meter(std::size_t sound) const {
    if (sound >= kSoundCount) return {0.0f, 0.0f};
    return {sound_meters_[sound][0].load(std::memory_order_relaxed),
            sound_meters_[sound][1].load(std::memory_order_relaxed)};
}

std::pair<float, float> EngineMonitor::master_meter() const {
    return {master_meter_[0].load(std::memory_order_relaxed), master_meter_[1].load(std::memory_order_relaxed)};
}

std::uint32_t EngineMonitor::last_hit_ms(std::size_t sound) const {
    return sound < kSoundCount ? last_hit_[sound].load(std::memory_order_relaxed) : 0;
}

// The second value is the press stamp, where 0 means the note was never pressed.
std::pair<float, std::uint32_t> EngineMonitor::note_poly_pressure(std::size_t note) const {
    if (note >= poly_pressure_.size()) return {0.0f, 0};
    return {poly_pressure_[note].load(std::memory_order_relaxed),
            poly_pressure_seq_[note].load(std::memory_order_relaxed)};
}

float EngineMonitor::note_mpe_pressure(std::size_t note) const {
    return note < note_mpe_pressure_.size() ? note_mpe_pressure_[note].load(std::memory_order_relaxed) : 0.0f;
}

// The load and the store are separate steps, so only one thread may call this; two callers at once
// could lose an update.
float EngineMonitor::update_dsp_load(float sample) {
    const float load = dsp_load_.load(std::memory_order_relaxed);
    const float next = load + (sample - load) * kDspLoadSmoothing;
    dsp_load_.store(next, std::memory_order_relaxed);
    return next;
}

// A ping of 0 counts as no ping at all. With a ping at 0xFFFFFFF0 and the clock at 0x10, the
// difference is 32 ms.
bool EngineMonitor::ui_alive() const {
    const std::uint32_t ping = focus_ping_.load(std::memory_order_relaxed);
    // Unsigned difference, so the check survives the clock wrapping.
    return ping != 0 && static_cast<std::uint32_t>(clock_() - ping) <= kUiAliveMs;
}

// Check the flag before using the index, which may be kNoFocusSound.
std::pair<bool, std::uint32_t> EngineMonitor::recent_focus_sound() const {
    if (!ui_alive()) return {false, kNoFocusSound};
    const std::uint32_t sound = focus_sound_.load(std::memory_order_relaxed);
    return {sound < static_cast<std::uint32_t>(kSoundCount), sound};
}

// Every call renews the ping, even one that clears the focus, so an editor with nothing focused
// still counts as alive.
void EngineMonitor::set_focus_sound(bool active, std::size_t sound) {
    const bool valid = active && sound < static_cast<std::size_t>(kSoundCount);
    focus_sound_.store(valid ? static_cast<std::uint32_t>(sound) : kNoFocusSound, std::memory_order_relaxed);
    focus_ping_.store(clock_(), std::memory_order_relaxed);
}

// Packs a note into one word: note in bits 0 to 6, on flag in bit 7, velocity from bit 8, channel
// from bit 16. Note 60 on at velocity 100 and channel 2 gives 0x000264BC. decode must use the same
// layout.
void EngineMonitor::push_ui_note(std::uint8_t note, bool on, std::uint8_t velocity, std::uint8_t channel) {
    const std::uint32_t entry = (note & 0x7Fu) | (on ? kNoteOnBit : 0u) | (static_cast<std::uint32_t>(velocity & 0x7F) << 8) |
                                (static_cast<std::uint32_t>(channel & 0x0F) << 16);
    (void)note_ring_.push(entry);
}

std::optional<UiNote> EngineMonitor::decode(std::optional<std::uint32_t> entry) {
    if (!entry) return std::nullopt;
    const std::uint32_t e = *entry;
    return UiNote{(e & kNoteOnBit) != 0, static_cast<std::uint8_t>(e & 0x7F), static_cast<std::uint8_t>((e >> 8) & 0x7F),
                  static_cast<std::uint8_t>((e >> 16) & 0x0F)};
}

void EngineMonitor::push_learned_cc(std::uint8_t cc) {
    // Controller 0 is refused too, so it can't be learned.
    if (cc == 0 || cc > 127) return;
    (void)learn_ring_.push(cc);
}

void Engine::take_editor_input(EngineMonitor& monitor, const Sounds& sounds) {
    const auto [focused, sound] = monitor.recent_focus_sound();
    set_focus_sound(focused, sound);
    // Editor notes carry bit 7 in their channel byte so MIDI channel messages never touch them.
    // At most one ring's worth a block: an editor that keeps pushing cannot hold the block up.
    for (std::size_t i = 0; i < kMonitorRingSize; ++i) {
        const auto n = monitor.pop_ui_note();
        if (!n) break;
        // decode limits the channel to 0..15, so the sum is 128..143 and fits the byte.
        const auto channel = static_cast<std::uint8_t>(n->channel + 128);
        if (n->on)
            note_on(sounds, channel, n->note, static_cast<float>(n->velocity) / 127.0f);
        else
            note_off(sounds, channel, n->note);
    }
    // Runs after the ring is drained, so a note on left behind by an editor that has stopped is
    // started and released in the same call instead of hanging.
    if (!monitor.ui_alive()) release_ui_notes(sounds);
}

// The snapshot wins over the preview, which counts only for the sound being previewed. With
// neither, the display keeps its last values.
void Engine::update_lfo_display(int g, const Sound& settings) {
    const LfoState* states = nullptr;
    const LfoModulation* mods = nullptr;
    if (snapshot_valid_) {
        states = snapshot_lfos_.data();
        mods = snapshot_mod_.data();
    } else if (preview_ == g) {
        states = preview_lfos_.data();
        mods = preview_mod_.data();
    } else {
        return;
    }
    for (int l = 0; l < kLfoCount; ++l) {
        LfoDisplay& d = lfo_display_[g][l];
        d.phase = states[l].phase;
        d.output = lfo_output(states[l]);
        d.random_from = states[l].previous_random;
        d.random_to = states[l].random_target;
        d.rate_hz = lfo_rate_hz(settings.lfo[l], mods[l].rate, tempo_in_use_);
    }
}

// Changes nothing in the engine. Values are limited on the way out, so the editor need not guard
// against them again.
void Engine::publish(EngineMonitor& m) const {
    using M = EngineMonitor;
    for (int s = 0; s < kSoundCount; ++s) {
        for (int l = 0; l < kLfoCount; ++l) {
            const LfoDisplay& d = lfo_display_[s][l];
            M::store(m.lfo_phase_[s][l], d.phase);
            M::store(m.lfo_output_[s][l], std::clamp(d.output, -1.0f, 1.0f));
            M::store(m.lfo_random_from_[s][l], signed_unit(d.random_from));
            M::store(m.lfo_random_to_[s][l], signed_unit(d.random_to));
            M::store(m.lfo_rate_[s][l], positive_or_zero(d.rate_hz));
        }
        bool any_active = false;
        for (int k = 0; k < kSlotsPerSound; ++k) {
            const Voice& v = voice(s, k);
            const std::size_t i = index_of(s, k);
            any_active = any_active || v.active;
            // An idle voice may still hold its last level and serial, so both are published as 0.
            M::store(m.voice_levels_[i], v.active ? v.amp().level : 0.0f);
            M::store(m.voice_serials_[i], v.active ? v.serial : 0u);
        }
        // any_active is complete only after the slot loop. It drops the envelope levels to 0 once
        // the sound has no active voice, whatever env_display_ still holds.
        for (int e = 0; e < kEnvCount; ++e)
            M::store(m.env_levels_[s][e], any_active ? unit_clamp(env_display_[s][e]) : 0.0f);
        M::store(m.sound_meters_[s][0], sound_meters_[s].left);
        M::store(m.sound_meters_[s][1], sound_meters_[s].right);
        M::store(m.last_hit_[s], last_hit_[s]);
    }
    M::store(m.master_meter_[0], master_meter_.left);
    M::store(m.master_meter_[1], master_meter_.right);

    M::store(m.channel_pressure_, unit_clamp(controls_.channel_pressure));
    M::store(m.last_pressure_note_, last_pressure_note_);
    for (std::size_t n = 0; n < controls_.poly_pressure.size(); ++n) {
        M::store(m.poly_pressure_[n], unit_clamp(controls_.poly_pressure[n]));
        M::store(m.poly_pressure_seq_[n], poly_pressure_seq_[n]);
        const std::uint8_t ch = note_channel_[n];
        // Channels from 16 up, such as the editor's 128..143, belong to no MIDI channel and get 0
        // instead of a zone lookup.
        M::store(m.note_mpe_pressure_[n], ch < kMidiChannelCount ? unit_clamp(zones_.mpe_pressure(ch)) : 0.0f);
    }
    M::store(m.tempo_, tempo_in_use_);
    m.midi_clock_locked_.store(false, std::memory_order_relaxed);
    M::store(m.active_voices_, static_cast<std::uint32_t>(active_voice_count()));
    // Stamped with the clock that ui_alive uses, so the age of the state is a plain difference.
    M::store(m.published_, m.clock_());
}

}  // namespace korvel
