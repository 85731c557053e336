// For tests: sets the values an engine publishes to the editor, without an engine.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/engine_monitor.h"

namespace korvel::testing {

// Reaches the private fields through the friend declaration in EngineMonitor and writes them with
// relaxed stores, so a test reads them back through the ordinary getters. The getters check their
// indices, but these setters do not: sound must be 0 to 5, note 0 to 127, and the LFO, envelope
// and slot within their tables, or the write lands on another entry or outside the array.
struct EngineMonitorTesting {
    static void set_channel_pressure(EngineMonitor& m, float v) { EngineMonitor::store(m.channel_pressure_, v); }
    static void set_note_mpe_pressure(EngineMonitor& m, std::size_t note, float v) {
        EngineMonitor::store(m.note_mpe_pressure_[note], v);
    }
    static void set_lfo_phase(EngineMonitor& m, std::size_t sound, std::size_t lfo, float v) {
        EngineMonitor::store(m.lfo_phase_[sound][lfo], v);
    }
    static void set_lfo_value(EngineMonitor& m, std::size_t sound, std::size_t lfo, float v) {
        EngineMonitor::store(m.lfo_output_[sound][lfo], v);
    }
    static void set_lfo_rate_hz(EngineMonitor& m, std::size_t sound, std::size_t lfo, float v) {
        EngineMonitor::store(m.lfo_rate_[sound][lfo], v);
    }
    static void set_lfo_random(EngineMonitor& m, std::size_t sound, std::size_t lfo, float from, float to) {
        EngineMonitor::store(m.lfo_random_from_[sound][lfo], from);
        EngineMonitor::store(m.lfo_random_to_[sound][lfo], to);
    }
    static void set_env_level(EngineMonitor& m, std::size_t sound, std::size_t env, float v) {
        EngineMonitor::store(m.env_levels_[sound][env], v);
    }
    static void set_voice(EngineMonitor& m, std::size_t sound, std::size_t slot, float level, std::uint32_t serial) {
        // Voices of all sounds share one flat array, eleven slots to a sound: sound 1, slot 2 is
        // entry 1 * 11 + 2 = 13. A slot of 11 would write the next sound's slot 0.
        EngineMonitor::store(m.voice_levels_[sound * kMonitorSlotsPerSound + slot], level);
        EngineMonitor::store(m.voice_serials_[sound * kMonitorSlotsPerSound + slot], serial);
    }
    static void set_published_ms(EngineMonitor& m, std::uint32_t ms) { EngineMonitor::store(m.published_, ms); }
    static void set_last_hit(EngineMonitor& m, std::size_t sound, std::uint32_t ms) {
        EngineMonitor::store(m.last_hit_[sound], ms);
    }
    static void set_load(EngineMonitor& m, float load, std::uint32_t voices) {
        EngineMonitor::store(m.dsp_load_, load);
        EngineMonitor::store(m.active_voices_, voices);
    }
    static void set_clock(EngineMonitor& m, float tempo, bool midi_locked) {
        EngineMonitor::store(m.tempo_, tempo);
        // The store helpers take only float and 32-bit atomics, so the flag is written directly.
        m.midi_clock_locked_.store(midi_locked, std::memory_order_relaxed);
    }
};

}  // namespace korvel::testing
