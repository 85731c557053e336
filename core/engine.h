// The instrument's sound generator: 66 voice slots (eleven per sound), note on and off with
// voice allocation and stealing, and block rendering in sub-blocks with tempo, beat clock,
// meters, master gain and soft clip.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "core/engine_monitor.h"
#include "core/lfo.h"
#include "core/macro_inbox.h"
#include "core/modulation.h"
#include "core/mpe.h"
#include "core/patch.h"
#include "core/ricochet.h"
#include "core/voice.h"

namespace korvel {

using Sounds = std::array<Sound, kSoundCount>;

// The largest magnitude among the samples, NaNs left out; 0 when it is not finite. Audio thread.
float peak_of(std::span<const float> samples);

inline constexpr int kSlotsPerSound = 11;
inline constexpr int kVoiceCount = kSoundCount * kSlotsPerSound;
static_assert(kVoiceCount == static_cast<int>(kMonitorVoiceSlots));
inline constexpr int kRicochetSlotA = 8;
inline constexpr int kRicochetSlotB = 10;
// Regular slots in the order they are searched; 8 and 10 belong to the ricochet.
inline constexpr std::array<int, 9> kRegularSlots = {0, 1, 2, 3, 4, 5, 6, 7, 9};
inline constexpr int kMaxRenderFrames = 64;
// Rates below this leave no room between the engine's frequency clamps.
inline constexpr float kMinSampleRateHz = 1000.0f;
inline constexpr float kStealFadeSeconds = 0.001f;
inline constexpr std::uint32_t kMaxStealFadeSamples = 4000;

using VoicePool = std::array<Voice, kVoiceCount>;

// Every operation runs on the audio thread, except construction, which may allocate (build it
// before audio starts). Nothing after construction allocates, locks or blocks.
class Engine {
public:
    // Non-finite rates fall back to 48 kHz.
    explicit Engine(float sample_rate);

    void note_on(const Sounds& sounds, std::uint8_t channel, std::uint8_t note, float velocity);
    void note_off(const Sounds& sounds, std::uint8_t channel, std::uint8_t note);
    // Releases every held voice of one MIDI channel (all-notes-off and all-sound-off).
    void release_channel(const Sounds& sounds, std::uint8_t channel);
    // Releases the notes played in the editor once it has stopped answering.
    void release_ui_notes(const Sounds& sounds);
    // Re-sizes the voices only when the rate really changes; a non-finite rate is refused.
    void set_sample_rate(float rate);
    void set_focus_sound(bool active, std::size_t sound);

    // Clock inputs, set before each block. A BPM outside 20..400 and a host tempo that is not
    // finite or not above 1 are ignored.
    void set_clock_override(bool on) { clock_override_ = on; }
    void set_clock_bpm(float bpm);
    void set_host_tempo(float bpm);

    // Renders min(left, right) frames, overwriting both buffers.
    void render(const Patch& patch, std::span<float> left, std::span<float> right);

    // Steps of note on, also used by the ricochet strike.
    void start_voice(const Sounds& sounds, int sound, std::uint8_t channel, std::uint8_t note, float velocity,
                     bool reversed);
    int count_voices(int sound) const;
    void fade_excess_voices(int sound, int limit, int chosen_slot, bool adds);
    void inherit_lfo_states(int sound, int slot, const Sounds& sounds) { inherit_lfo_states(sound, slot, sounds[sound]); }
    void inherit_lfo_states(int sound, int slot, const Sound& settings);

    // Works every sound's plan out again at its next block, as if its settings had changed.
    void forget_plans() { plans_ = {}; }

    // Clears every voice's and every ricochet's active flag (plug-in reset and
    // processing-mode changes).
    void stop_all_voices();

    // Controllers, pressure and pitch bend (engine_controllers.cpp). Values arrive as 0..1
    // (pitch bend -1..1); controller numbers above 127 are ignored.
    void control_change(const Sounds& sounds, std::uint8_t channel, std::uint8_t cc, float value);
    void pitch_bend(float value);
    void poly_pressure(const Sounds& sounds, std::uint8_t note, float value);
    void channel_pressure(const Sounds& sounds, std::uint8_t channel, float value);
    // Whether an active, held ricochet sits on a channel of the zone (kLowerZone, kUpperZone).
    bool zone_has_held_ricochet(std::uint8_t zone) const;

    // Ricochet sequences (engine_ricochet.cpp).
    void strike_ricochet(int sound, const Sound& settings, std::uint8_t channel, std::uint8_t note, float velocity);
    void rearm_ricochet(const Sounds& sounds, int sound);
    void end_ricochet_hold(const Sounds& sounds, int sound, std::uint8_t channel, std::uint8_t note);
    void press_ricochets(const Sounds& sounds, bool from_poly, std::uint8_t note, float value);
    void press_mpe_ricochets(const Sounds& sounds, std::uint8_t channel, float value);

    // The editor's side of a block (engine_publish.cpp): follows its focus, plays the notes
    // it sent, and releases its notes once it has stopped pinging.
    void take_editor_input(EngineMonitor& monitor, const Sounds& sounds);
    // Copies the display state into the monitor, once per block after the last render.
    void publish(EngineMonitor& monitor) const;

    // Macro glides, once per block before the block's events.
    void take_macro_targets(MacroInbox& inbox, Patch& patch) { macro_glides_.take_targets(inbox, patch, beat_clock_); }
    void advance_macro_glides(Patch& patch) { macro_glides_.advance(patch, beat_clock_); }
    // A macro request made on the audio thread itself, handed to the glides without the inbox.
    void apply_macro_target(int slot, const MacroTarget& target, Patch& patch) {
        macro_glides_.apply_target(slot, target, patch, beat_clock_);
    }
    const MacroGlides& macro_glides() const { return macro_glides_; }

    const Ricochet& ricochet(int sound) const { return ricochets_[static_cast<std::size_t>(sound)]; }
    const MpeZones& zones() const { return zones_; }
    const ControlSnapshot& controls() const { return controls_; }
    std::uint32_t poly_pressure_sequence(std::uint8_t note) const { return poly_pressure_seq_[note & 0x7F]; }
    std::uint8_t note_channel(std::uint8_t note) const { return note_channel_[note & 0x7F]; }

    const Voice& voice(int sound, int slot) const { return voices_[index_of(sound, slot)]; }
    Voice& voice(int sound, int slot) { return voices_[index_of(sound, slot)]; }
    float sample_rate() const { return sample_rate_; }
    double beat_clock() const { return beat_clock_; }
    float tempo_in_use() const { return tempo_in_use_; }
    StereoSample sound_meter(int sound) const { return sound_meters_[static_cast<std::size_t>(sound)]; }
    StereoSample master_meter() const { return master_meter_; }
    std::uint32_t last_hit(int sound) const { return last_hit_[static_cast<std::size_t>(sound)]; }
    int active_voice_count() const;
    // Levels of envelopes 0..3 of the sound's newest voice, as last rendered.
    const std::array<float, kEnvCount>& env_display(int sound) const {
        return env_display_[static_cast<std::size_t>(sound)];
    }

private:
    static constexpr std::size_t index_of(int sound, int slot) {
        return static_cast<std::size_t>(sound * kSlotsPerSound + slot);
    }
    // The sound's active voice with the largest serial (equal serials: the later slot).
    std::optional<int> newest_slot(int sound, std::optional<int> except = std::nullopt) const;
    float tempo() const;
    // Length of the 1 ms fade of a stolen voice.
    std::uint32_t steal_fade_samples() const;
    // Silences a voice that has not been heard yet: no fade is needed.
    static void silence_unheard(Voice& v);
    void update_lfo_snapshot(int sound, const Sound& settings, std::size_t frames);
    void tick_preview(const Sound& settings);

    void start_ricochet(const Sounds& sounds, int sound, std::uint8_t channel, std::uint8_t note, float velocity);
    void restrike_ricochet(const Sounds& sounds, int sound, float velocity);
    void follow_pressure_sources(const Sounds& sounds);
    void fire_due_bounces(const Sounds& sounds);
    // Whether the sound's ricochet has a bounce to fire now.
    bool bounce_due(int sound) const;
    void bounce(const Sounds& sounds, int sound);
    // Frames until the earliest bounce is due; kMaxRenderFrames when none is near.
    std::size_t frames_to_next_bounce(double beats_per_sample) const;
    void update_ricochet_pressure(const Sound& settings, Ricochet& r, float pressure, Pressure source);
    float loudness_source(const Sound& settings, const Ricochet& r) const;
    void update_lfo_display(int sound, const Sound& settings);

    VoicePool voices_{};
    std::optional<int> focus_;
    std::optional<int> preview_;
    std::array<LfoState, kLfoCount> preview_lfos_{};
    std::array<LfoModulation, kLfoCount> preview_mod_{};
    std::array<LfoState, kLfoCount> snapshot_lfos_{};
    std::array<LfoModulation, kLfoCount> snapshot_mod_{};
    bool snapshot_valid_ = false;
    int snapshot_slot_ = 0;
    float preview_accumulator_ = 0.0f;  // samples towards the next preview tick

    ControlSnapshot controls_{};
    ControlSnapshot snapshot_{};
    std::array<float, kMidiChannelCount> mpe_pressure_{};
    std::array<std::uint8_t, 128> note_channel_{};
    MpeZones zones_{};
    std::array<std::uint32_t, 128> poly_pressure_seq_{};
    std::uint32_t poly_pressure_counter_ = 0;
    std::uint8_t last_pressure_note_ = 255;
    std::array<Ricochet, kSoundCount> ricochets_{};
    MacroGlides macro_glides_{};

    struct LfoDisplay {
        float phase = 0.0f;
        float output = 0.0f;
        float random_from = 0.0f;
        float random_to = 0.0f;
        float rate_hz = 0.0f;
    };
    std::array<std::array<LfoDisplay, kLfoCount>, kSoundCount> lfo_display_{};

    std::array<StereoSample, kSoundCount> sound_meters_{};
    StereoSample master_meter_{};
    std::array<std::array<float, kEnvCount>, kSoundCount> env_display_{};
    std::array<std::uint32_t, kSoundCount> last_hit_{};
    double beat_clock_ = 0.0;
    std::uint32_t serial_counter_ = 1;
    float sample_rate_ = 48000.0f;
    float smooth_coef_ = 0.0f;
    float tempo_in_use_ = 120.0f;
    float clock_bpm_ = 120.0f;
    float host_tempo_ = 0.0f;
    bool clock_override_ = false;

    std::array<KeptVoicePlan, kSoundCount> plans_{};  // per sound, kept between blocks
    std::array<float, kMaxRenderFrames> sum_left_{};
    std::array<float, kMaxRenderFrames> sum_right_{};
};

}  // namespace korvel
