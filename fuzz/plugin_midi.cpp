// MIDI through the whole instrument: the input's bytes are MIDI messages (a length byte, low two
// bits + 1, then the message) converted as the host's MIDI input converts them, spread over
// blocks at varying offsets and processed by the plug-in, so notes, controllers, macros, MPE
// set-up, pressure, bend, ricochets and program changes all meet the engine.
#include <vector>

#include "framework/standalone/midi_events.h"
#include "fuzz/fuzz_plugin.h"

using namespace korvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto instance = fuzz::ready_instance();
    testing::BlockRunner runner(*instance, 2, fuzz::kFuzzRateHz);
    std::span<const std::uint8_t> rest(data, size);
    std::vector<nimbo::Event> block;
    std::uint32_t offset = 0;
    while (!rest.empty()) {
        // The length byte's high bits move the event later in the block.
        offset = std::min<std::uint32_t>(offset + (rest[0] >> 5), fuzz::kFuzzBlockFrames - 1);
        const auto message = fuzz::next_message(rest);
        if (auto body = nimbo::midi_to_event(message)) block.push_back(nimbo::Event{*body, offset, 0});
        if (block.size() == 8 || rest.empty()) {
            fuzz::run_block(runner, block);
            block.clear();
            offset = 0;
        }
    }
    fuzz::run_block(runner);
    fuzz::check_state_round_trip(*instance);
    return 0;
}
