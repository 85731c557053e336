// For the plug-in's own tests: runs blocks through an instance the way a host does, with output
// buffers, event lists and a transport of its own. Header only, not part of the library.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "framework/core/buffer.h"
#include "framework/core/events.h"
#include "plugin/lib.h"

namespace korvel::testing {

class BlockRunner {
public:
    explicit BlockRunner(PluginInstance& instance, std::size_t channels = 2, double sample_rate = 48000.0)
        : instance_(instance), sample_rate_(sample_rate), samples_(channels) {}

    // Processes one block of `frames` with the given events (offsets within the block) and
    // keeps what the plug-in reported in out_events().
    void run(std::uint32_t frames, std::span<const nimbo::Event> events = {}, std::uint8_t process_mode = 0) {
        nimbo::EventList list;
        for (const nimbo::Event& e : events) list.push(e);
        views_.clear();
        for (auto& channel : samples_) {
            channel.assign(frames, 0.0f);
            views_.emplace_back(channel);
        }
        out_.clear();
        nimbo::BufferView view{{}, views_, 0, 0, frames};
        nimbo::ProcessContext context{transport, out_, sample_rate_, frames, process_mode, {}, {}};
        instance_.process(view, list, context);
    }

    const std::vector<float>& channel(std::size_t n) const { return samples_[n]; }
    const nimbo::EventList& out_events() const { return out_; }

    nimbo::TransportInfo transport{};

private:
    PluginInstance& instance_;
    double sample_rate_;
    std::vector<std::vector<float>> samples_;
    std::vector<std::span<float>> views_;
    nimbo::EventList out_;
};

// Sends every sound's first oscillator past the filters as well, so each note is heard whatever
// the filters do. Takes effect with the next block.
inline void make_audible(PluginInstance& instance) {
    for (int s = 0; s < kSoundCount; ++s) {
        instance.bank()->find(ParamId::make(ParamKind::MixDry, s, 0))->store(100.0);
    }
}

inline nimbo::Event note_on(std::uint8_t note, std::uint8_t velocity, std::uint32_t offset = 0, std::uint8_t channel = 0) {
    return nimbo::Event{nimbo::NoteOn{0, channel, note, velocity}, offset, 0};
}
inline nimbo::Event note_off(std::uint8_t note, std::uint32_t offset = 0, std::uint8_t channel = 0) {
    return nimbo::Event{nimbo::NoteOff{0, channel, note, 0}, offset, 0};
}
inline nimbo::Event control(std::uint8_t controller, std::uint8_t value, std::uint32_t offset = 0,
                            std::uint8_t channel = 0) {
    return nimbo::Event{nimbo::ControlChange{0, channel, controller, value}, offset, 0};
}
inline nimbo::Event program(std::uint8_t number, std::uint32_t offset = 0) {
    return nimbo::Event{nimbo::ProgramChange{0, 0, number}, offset, 0};
}

}  // namespace korvel::testing
