// MIDI bytes to events: messages of any length and content go through the connection callback
// into the event queue, and the notes and channel releases they make are played on the factory
// kit. The first byte picks the channel filter.
#include <variant>

#include "framework/standalone/midi_events.h"
#include "fuzz/fuzz_checks.h"

using namespace korvel;

namespace {

// Only three kinds of event reach the engine. Anything else the converter yields passes through
// here without effect, so a queue full of such events still renders blocks.
void play(Engine& engine, const Patch& kit, const nimbo::Event& event) {
    if (const auto* on = event.as<nimbo::NoteOn>()) {
        // MIDI lets a note on with velocity 0 stand for a note off, so the converter must already
        // have turned it into one. What is left is 1 to 127, which the division maps to about
        // 0.008 up to 1.0.
        fuzz::check(on->velocity != 0, "a note on with velocity 0 was let through");
        engine.note_on(kit.sounds, on->channel, on->note, on->velocity / 127.0f);
    } else if (const auto* off = event.as<nimbo::NoteOff>()) {
        engine.note_off(kit.sounds, off->channel, off->note);
    } else if (const auto* cc = event.as<nimbo::ControlChange>()) {
        // Controllers 120 and 123 are MIDI's All Sound Off and All Notes Off.
        if (cc->controller == 120 || cc->controller == 123) engine.release_channel(kit.sounds, cc->channel);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    auto context = nimbo::MidiInputCallbackContext{
        std::make_shared<nimbo::MidiChannelFilterCell>(data[0] < 16 ? data[0] : nimbo::MidiChannelFilter::kOmniCell),
        std::make_shared<nimbo::EventQueue>(nimbo::kEventQueueCapacity), 0};
    // A first byte of 5 keeps channel 5 alone; 16 or more means no filter.
    const std::optional<std::uint8_t> filter = data[0] < 16 ? std::optional<std::uint8_t>(data[0]) : std::nullopt;

    std::span<const std::uint8_t> rest(data + 1, size - 1);
    std::size_t sent = 0;
    while (!rest.empty()) {
        const auto message = fuzz::next_message(rest);
        const auto direct = nimbo::midi_to_event(message);
        // Only statuses 0x80 to 0xEF carry a channel, in the low four bits. With filter 2, 0x93 is
        // dropped, while 0xF8 is not filtered.
        const bool filtered = filter && !message.empty() && message[0] >= 0x80 && message[0] <= 0xEF &&
                              (message[0] & 0x0F) != *filter;
        nimbo::midi_input_callback(context, 0.0, message);
        if (direct && !filtered) ++sent;
        // Nothing is popped during this loop, so the length grows with each accepted event and
        // then stays at the capacity.
        fuzz::check(context.events->len() == std::min(sent, nimbo::kEventQueueCapacity),
                    "the event queue holds the wrong number of events");
    }

    const Patch kit = Patch::default_kit();
    const nimbo::ScopedFlushToZero flush;
    auto engine = std::make_unique<Engine>(fuzz::kFuzzRateHz);
    int played = 0;
    while (auto event = context.events->pop()) {
        fuzz::check(event->offset == 0, "a queued event is not at the start of the block");
        play(*engine, kit, *event);
        if (++played % 8 == 0) fuzz::render_blocks(*engine, kit, 1);
    }
    fuzz::render_blocks(*engine, kit, 2);
    return 0;
}
