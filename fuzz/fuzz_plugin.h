// What the fuzz targets that reach the plug-in share: an instance ready to process, blocks with
// every sound struck, and the state round trip a host makes (save, restore into a new instance,
// save again) with the bytes compared.
#pragma once

#include <cmath>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/fuzz_checks.h"
#include "plugin/lib.h"
#include "plugin/testing_block.h"

namespace korvel::fuzz {

inline std::unique_ptr<PluginInstance> ready_instance() {
    auto instance = PluginInstance::make();
    instance->reset({kFuzzRateHz, kFuzzBlockFrames, 0});
    return instance;
}

// Processes one block and checks that only finite samples come out.
inline void run_block(testing::BlockRunner& runner, std::span<const nimbo::Event> events = {}) {
    runner.run(kFuzzBlockFrames, events);
    for (std::size_t c = 0; c < 2; ++c) {
        for (float x : runner.channel(c)) check(std::isfinite(x), "the plug-in rendered a non-finite sample");
    }
}

// Strikes every sound of the instance's kit, forwards and reversed, and processes a few blocks.
inline void play_instance(PluginInstance& instance) {
    testing::BlockRunner runner(instance, 2, kFuzzRateHz);
    std::vector<nimbo::Event> notes;
    const std::uint8_t channel = instance.instrument().patch().midi_channel == 0
                                     ? 0
                                     : static_cast<std::uint8_t>((instance.instrument().patch().midi_channel - 1) & 15);
    for (const Sound& sound : instance.instrument().patch().sounds) {
        notes.push_back(testing::note_on(sound.note, 127, 0, channel));
        if (sound.note + 24 < 128) notes.push_back(testing::note_on(static_cast<std::uint8_t>(sound.note + 24), 90, 3, channel));
    }
    run_block(runner, notes);
    for (int b = 0; b < 3; ++b) run_block(runner);
}

// The saved state, restored with its parameter values into a new instance, saves the same bytes.
inline void check_state_round_trip(PluginInstance& first) {
    std::string saved;
    check(first.save_state(saved), "a loaded state cannot be saved");
    const auto [ids, values] = first.params()->collect_values();
    std::vector<std::pair<std::uint32_t, double>> pairs;
    for (std::size_t i = 0; i < ids.size(); ++i) pairs.emplace_back(ids[i], values[i]);

    auto second = ready_instance();
    second->params()->restore_values(pairs);
    check(second->load_state(saved).has_value(), "a saved state does not load");
    testing::BlockRunner runner(*second, 2, kFuzzRateHz);
    run_block(runner);
    std::string again;
    check(second->save_state(again), "a reloaded state cannot be saved");
    check(again == saved, "a state saves different bytes after a round trip");
}

}  // namespace korvel::fuzz
