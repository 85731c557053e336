// What processing hands the engine beyond notes and audio: controllers, pressure and bend, the
// editor's notes and focus, macro targets and glides, and what the engine publishes back for the
// editor. The engine's controller, ricochet, monitor and macro-inbox pieces are still being
// written; until they land these calls are inert, so processing already calls each one at its
// place and only their bodies change. Audio thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/engine.h"
#include "core/patch.h"

namespace korvel {

class ParamBank;

namespace engine_links {

inline void control_change(Engine&, const Sounds&, std::uint8_t /*channel*/, std::uint8_t /*controller*/,
                           float /*value*/) {}
inline void poly_pressure(Engine&, const Sounds&, std::uint8_t /*note*/, float /*pressure*/) {}
inline void channel_pressure(Engine&, const Sounds&, std::uint8_t /*channel*/, float /*pressure*/) {}
inline void pitch_bend(Engine&, float /*bend*/) {}
// Ends every ricochet sequence at once, without release.
inline void stop_ricochets(Engine&) {}

// The editor's focus ping, its played notes and, once it has stopped answering, the release of
// the notes it held.
inline void take_editor_input(Engine&, const Patch&, ParamBank&) {}
inline void take_macro_targets(Engine&, ParamBank&) {}
inline void advance_macro_glides(Engine&, const Patch&) {}

// A controller seen on MIDI, for the editor's MIDI learn.
inline void push_learned_cc(ParamBank&, std::uint8_t /*controller*/) {}
// Macro targets the engine glides to over the given beats (0: at once).
inline void post_global(ParamBank&, const std::array<std::int32_t, kGlobalMacroCount>& /*values*/,
                        double /*beats*/) {}
inline void post_sound(ParamBank&, std::size_t /*sound*/, const std::array<std::int32_t, kSoundMacroCount>& /*values*/,
                       double /*beats*/) {}

inline void publish(const Engine&, ParamBank&, const Patch&) {}
inline void update_dsp_load(ParamBank&, double /*load*/) {}

}  // namespace engine_links
}  // namespace korvel
