/*
 * Runs the process-wide host against real published handles: each test first sees no handle,
 * installs one, then drives it through the host's view and checks the cells and queued commands
 * behind it. An installed handle stays for the rest of the process, so in a shared process the
 * audio test, which also expects no MIDI handle, has to run before the MIDI one.
 */
#include "plugin/standalone_host.h"

#include <gtest/gtest.h>

#include "framework/standalone/channel.h"
#include "framework/standalone/fake_midi_input.h"
#include "framework/standalone/midi_worker.h"

namespace korvel {
namespace {

using nimbo::ChannelRouting;
using nimbo::OutputCommand;

TEST(ProcessStandaloneHost, SeesTheAudioHandleOnceItIsPublished) {
    const StandaloneHost& host = process_standalone_host();
    EXPECT_EQ(host.audio(), nullptr);
    EXPECT_EQ(host.midi(), nullptr);

    auto [sender, receiver] = nimbo::make_channel<OutputCommand>();
    nimbo::HostControl control(std::move(sender));
    control.channel_count_cell->store(4);
    control.sample_rate_cell->store(44100);
    nimbo::HostControl::install(control);

    const AudioControl* audio = host.audio();
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(host.audio(), audio);  // one view for every caller
    EXPECT_EQ(audio->channel_count(), 4u);
    EXPECT_EQ(audio->sample_rate(), 44100u);

    // Channel choices land in the published handle's cells at once; device changes are requests.
    audio->set_left_channel(3);
    // Only the left channel was set, so the 1 is the right channel the handle started with.
    EXPECT_EQ(control.routing(), ChannelRouting::pair(3, 1));
    audio->set_routing(ChannelRouting::pair(2, 7));
    EXPECT_EQ(control.right_channel(), 7u);
    audio->set_buffer_size(256);
    // This is the first command in the queue, which shows that the channel and routing calls above
    // sent none.
    EXPECT_EQ(std::get<OutputCommand::SetBufferSize>(receiver.try_recv().value().command).frames, 256u);
}

TEST(ProcessStandaloneHost, SeesTheMidiHandleOnceItIsPublished) {
    const StandaloneHost& host = process_standalone_host();
    EXPECT_EQ(host.midi(), nullptr);
    EXPECT_EQ(host.midi_port_names(), std::vector<std::string>{});

    auto layer = std::make_shared<nimbo::FakeMidiInput>();
    layer->set_port_names({"Keys", "Pads"});
    auto [sender, receiver] = nimbo::make_channel<nimbo::MidiCommand>();
    nimbo::MidiControl control{std::move(sender), std::make_shared<nimbo::PortSelectionList>(1),
                               std::make_shared<nimbo::MidiChannelFilterCell>(255), 1, layer};
    // Index 0 is the host's first MIDI port, the one that selection() below reports.
    control.selections->set(0, "Pads");
    nimbo::MidiControl::install(control);

    const MidiInputControl* midi = host.midi();
    ASSERT_NE(midi, nullptr);
    EXPECT_EQ(host.midi_port_names(), (std::vector<std::string>{"Keys", "Pads"}));
    EXPECT_EQ(midi->selection(), "Pads");
    midi->set_channel(9);
    EXPECT_EQ(control.channel_filter->load(), 9);
    midi->select("*");
    const auto command = receiver.try_recv();
    ASSERT_TRUE(command);
    // The choice travels as a command for port 0, with "*" already turned into the selection of
    // all devices.
    EXPECT_EQ(command->port, 0);
    EXPECT_EQ(command->selection, nimbo::PortSelection::all());
}

}  // namespace
}  // namespace korvel
