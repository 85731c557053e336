// What the engine shows the editor (display values, meters, note activity) and the two small
// rings between them: notes played in the editor towards the engine, controllers received
// from MIDI towards the editor's MIDI learn. Shared without a lock: every field has one writer.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <utility>

#include "core/curves.h"
#include "core/patch.h"

namespace korvel {

class Engine;

struct UiNote {
    bool on = false;
    std::uint8_t note = 0;
    std::uint8_t velocity = 0;
    std::uint8_t channel = 0;

    bool operator==(const UiNote&) const = default;
};

inline constexpr std::size_t kMonitorRingSize = 32;
// The editor counts as gone once its last ping is older than this.
inline constexpr std::uint32_t kUiAliveMs = 250;
inline constexpr std::uint32_t kNoFocusSound = 255;
// Eleven voice slots per sound, as the engine lays them out.
inline constexpr std::size_t kMonitorSlotsPerSound = 11;
inline constexpr std::size_t kMonitorVoiceSlots = kSoundCount * kMonitorSlotsPerSound;

// A ring with one writer thread and one reader thread. A push onto a full ring drops the new
// entry; the counts only grow.
template <typename T>
class SingleWriterRing {
public:
    // Writer thread only.
    bool push(T entry) {
        const std::uint64_t w = write_.load(std::memory_order_relaxed);
        if (w - read_.load(std::memory_order_acquire) >= kMonitorRingSize) return false;
        entries_[w & (kMonitorRingSize - 1)].store(entry, std::memory_order_relaxed);
        write_.store(w + 1, std::memory_order_release);
        return true;
    }
    // Reader thread only.
    std::optional<T> pop() {
        const std::uint64_t r = read_.load(std::memory_order_relaxed);
        if (r == write_.load(std::memory_order_acquire)) return std::nullopt;
        const T entry = entries_[r & (kMonitorRingSize - 1)].load(std::memory_order_relaxed);
        read_.store(r + 1, std::memory_order_release);
        return entry;
    }
    // Reader thread only: forgets everything pushed so far.
    void clear() { read_.store(write_.load(std::memory_order_acquire), std::memory_order_release); }

private:
    static_assert(std::atomic<T>::is_always_lock_free && std::atomic<std::uint64_t>::is_always_lock_free);
    std::array<std::atomic<T>, kMonitorRingSize> entries_{};
    std::atomic<std::uint64_t> write_{0};
    std::atomic<std::uint64_t> read_{0};
};

namespace testing {
struct EngineMonitorTesting;
}

class EngineMonitor {
public:
    using Clock = std::uint32_t (*)();

    // The clock is the monitor time source; tests hand in their own.
    explicit EngineMonitor(Clock clock = &monitor_clock_ms);

    // Readers, any thread. Values of one publish may mix with the next. An index out of range
    // reads 0.
    float lfo_phase(std::size_t sound, std::size_t lfo) const { return load(lfo_phase_, sound, lfo); }
    float lfo_value(std::size_t sound, std::size_t lfo) const { return load(lfo_output_, sound, lfo); }
    float lfo_random_from(std::size_t sound, std::size_t lfo) const { return load(lfo_random_from_, sound, lfo); }
    float lfo_random_to(std::size_t sound, std::size_t lfo) const { return load(lfo_random_to_, sound, lfo); }
    float lfo_rate_hz(std::size_t sound, std::size_t lfo) const { return load(lfo_rate_, sound, lfo); }
    float env_level(std::size_t sound, std::size_t env) const { return load(env_levels_, sound, env); }
    float voice_level(std::size_t sound, std::size_t slot) const;
    std::uint32_t voice_serial(std::size_t sound, std::size_t slot) const;
    // (0, 0) for a sound above 5.
    std::pair<float, float> sound_meter(std::size_t sound) const;
    std::pair<float, float> master_meter() const;
    // 0 for a sound above 5.
    std::uint32_t last_hit_ms(std::size_t sound) const;
    std::pair<float, std::uint32_t> note_poly_pressure(std::size_t note) const;
    float note_mpe_pressure(std::size_t note) const;
    float channel_pressure() const { return channel_pressure_.load(std::memory_order_relaxed); }
    std::uint32_t last_pressure_note() const { return last_pressure_note_.load(std::memory_order_relaxed); }
    float tempo() const { return tempo_.load(std::memory_order_relaxed); }
    float dsp_load() const { return dsp_load_.load(std::memory_order_relaxed); }
    std::uint32_t active_voices() const { return active_voices_.load(std::memory_order_relaxed); }
    bool midi_clock_locked() const { return midi_clock_locked_.load(std::memory_order_relaxed); }
    std::uint32_t published_ms() const { return published_.load(std::memory_order_relaxed); }
    // The monitor's clock, the time base of last_hit_ms and published_ms.
    std::uint32_t now_ms() const { return clock_(); }
    std::uint32_t focus_sound() const { return focus_sound_.load(std::memory_order_relaxed); }

    // Audio thread: folds one block's processing load (1.0 = real time) into the smoothed load.
    float update_dsp_load(float sample);
    // Audio thread: the editor's focus while its ping is at most 250 ms old, else (false, any).
    std::pair<bool, std::uint32_t> recent_focus_sound() const;
    // Audio thread: whether the editor pinged within the last 250 ms.
    bool ui_alive() const;
    // Audio thread: the next note the editor played, oldest first.
    std::optional<UiNote> pop_ui_note() { return decode(note_ring_.pop()); }
    // Audio thread: a controller for MIDI learn; 0 and numbers above 127 are ignored.
    void push_learned_cc(std::uint8_t cc);

    // Editor thread: the sound on screen (255 when none or above 5); also the liveness ping.
    void set_focus_sound(bool active, std::size_t sound);
    // Editor thread: a note played in the editor; dropped when 32 are already waiting.
    void push_ui_note(std::uint8_t note, bool on, std::uint8_t velocity, std::uint8_t channel);
    // Editor thread.
    std::optional<std::uint8_t> pop_learned_cc() { return learn_ring_.pop(); }
    void clear_learned_ccs() { learn_ring_.clear(); }

private:
    friend class Engine;  // Engine::publish writes the display values
    friend struct testing::EngineMonitorTesting;  // tests set what the editor reads

    template <std::size_t A, std::size_t B>
    using Table = std::array<std::array<std::atomic<float>, B>, A>;
    template <std::size_t A, std::size_t B>
    static float load(const Table<A, B>& t, std::size_t a, std::size_t b) {
        return a < A && b < B ? t[a][b].load(std::memory_order_relaxed) : 0.0f;
    }
    static std::optional<UiNote> decode(std::optional<std::uint32_t> entry);
    static void store(std::atomic<float>& a, float v) { a.store(v, std::memory_order_relaxed); }
    static void store(std::atomic<std::uint32_t>& a, std::uint32_t v) { a.store(v, std::memory_order_relaxed); }

    static_assert(std::atomic<float>::is_always_lock_free && std::atomic<std::uint32_t>::is_always_lock_free &&
                  std::atomic<bool>::is_always_lock_free);

    Clock clock_;
    std::array<std::atomic<float>, 128> poly_pressure_{};
    std::array<std::atomic<std::uint32_t>, 128> poly_pressure_seq_{};
    std::array<std::atomic<float>, 128> note_mpe_pressure_{};
    SingleWriterRing<std::uint32_t> note_ring_;
    Table<kSoundCount, kLfoCount> lfo_phase_{};
    Table<kSoundCount, kLfoCount> lfo_output_{};
    Table<kSoundCount, kLfoCount> lfo_random_from_{};
    Table<kSoundCount, kLfoCount> lfo_random_to_{};
    Table<kSoundCount, kLfoCount> lfo_rate_{};
    Table<kSoundCount, kEnvCount> env_levels_{};
    SingleWriterRing<std::uint8_t> learn_ring_;
    std::array<std::array<std::atomic<float>, 2>, kSoundCount> sound_meters_{};
    std::array<std::atomic<float>, kMonitorVoiceSlots> voice_levels_{};
    std::array<std::atomic<std::uint32_t>, kMonitorVoiceSlots> voice_serials_{};
    std::array<std::atomic<float>, 2> master_meter_{};
    std::array<std::atomic<std::uint32_t>, kSoundCount> last_hit_{};
    std::atomic<std::uint32_t> published_{0};
    std::atomic<std::uint32_t> focus_sound_{kNoFocusSound};
    std::atomic<std::uint32_t> focus_ping_{0};
    std::atomic<float> channel_pressure_{0.0f};
    std::atomic<std::uint32_t> last_pressure_note_{255};
    std::atomic<float> tempo_{120.0f};
    std::atomic<float> dsp_load_{0.0f};
    std::atomic<std::uint32_t> active_voices_{0};
    std::atomic<bool> midi_clock_locked_{false};
};

}  // namespace korvel
