// For tests: sets the values an engine publishes to the editor, without an engine.
#pragma once

#include <cstddef>

#include "core/engine_monitor.h"

namespace korvel::testing {

struct EngineMonitorTesting {
    static void set_channel_pressure(EngineMonitor& m, float v) { EngineMonitor::store(m.channel_pressure_, v); }
    static void set_note_mpe_pressure(EngineMonitor& m, std::size_t note, float v) {
        EngineMonitor::store(m.note_mpe_pressure_[note], v);
    }
    static void set_lfo_phase(EngineMonitor& m, std::size_t sound, std::size_t lfo, float v) {
        EngineMonitor::store(m.lfo_phase_[sound][lfo], v);
    }
};

}  // namespace korvel::testing
