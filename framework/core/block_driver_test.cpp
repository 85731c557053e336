/*
 * Drives the block driver with a plug-in that records what each call receives, then checks the
 * cuts, the event offsets, the transport and the floating-point mode. The rig owns the buffers,
 * events and parameters; a test fills in events, calls run once, and reads the recorded calls.
 */
#include "framework/core/block_driver.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "framework/core/flush_to_zero.h"
#include "framework/core/testing_params.h"

namespace nimbo {
namespace {

// Records every sub-block it is handed.
class RecordingPlugin : public Plugin {
public:
    struct Call {
        std::uint32_t offset;
        std::uint32_t frames;
        std::vector<std::uint32_t> event_offsets;
        TransportInfo transport;
        std::uint32_t control_word;
        double param_1;
    };
    std::vector<Call> calls;
    bool report_event = false;
    bool fail = false;
    // While null, param_1 is recorded as -1.
    Params* params_seen = nullptr;

    PluginDescriptor descriptor() const override { return {}; }
    std::unique_ptr<Plugin> create() const override { return std::make_unique<RecordingPlugin>(); }
    void reset(const ResetSetup&) override {}
    ProcessStatus process(const BufferView& buffers, const EventList& events, ProcessContext& context) override {
        // The control word and the parameter are read inside the call, as both may have changed
        // again by the time the test looks.
        Call call{buffers.offset, buffers.frames, {}, context.transport, ScopedFlushToZero::control_word(),
                  params_seen ? params_seen->get_plain(1).value_or(-1) : -1};
        for (const Event& e : events.events()) call.event_offsets.push_back(e.offset);
        EXPECT_EQ(context.frames, buffers.frames);
        // The view reaches exactly the sub-block's frames of the channel.
        EXPECT_EQ(buffers.output(0).size(), buffers.frames);
        EXPECT_EQ(buffers.output(0).data(), buffers.outputs[0].data() + buffers.offset);
        calls.push_back(call);
        // Offset 1 counts from the start of the sub-block; the driver has to turn it into a block
        // offset.
        if (report_event) context.out_events.push(Event{ParamChange{1.0, 2}, 1, 0});
        if (fail) throw std::runtime_error("broken invariant");
        return ProcessStatus::Normal;
    }
    Result<void> load_state(std::string_view) override { return {}; }
    bool save_state(std::string&) override { return true; }
    std::vector<BusLayout> bus_layouts() const override { return {}; }
    EditorFactory editor() override { return {}; }
    std::shared_ptr<Params> params() const override { return nullptr; }
    std::shared_ptr<MeterSlots> meters() const override { return nullptr; }
};

// Only parameter 1 is sample-accurate and may split a block. The buffer view points at outputs,
// which points at left, so the members must keep this order, and a copied rig would still view the
// original's buffers.
struct Rig {
    testing::TestParams params{{testing::linear_info(1, kParamAutomatable | kParamSampleAccurate),
                                testing::linear_info(2)}};
    std::vector<float> left = std::vector<float>(128);
    std::vector<std::span<float>> outputs{std::span<float>(left)};
    BufferView buffers{{}, outputs, 0, 0, 128};
    EventList events = EventList::with_capacity(256);
    EventList out = EventList::with_capacity(256);
    TransportInfo transport;
    RecordingPlugin plugin;

    void run(std::uint32_t min_frames) {
        plugin.params_seen = &params;
        BlockDriver driver(params, min_frames);
        driver.process_block(plugin, params, buffers, events, out, transport, 48000.0);
    }
    std::vector<std::pair<std::uint32_t, std::uint32_t>> sub_blocks() const {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
        for (const auto& c : plugin.calls) out.emplace_back(c.offset, c.offset + c.frames);
        return out;
    }
};

using Spans = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

TEST(BlockDriver, SplitsAtSampleAccurateChangesNoCloserThanGranularity) {
    Rig rig;
    rig.events.push(Event{ParamChange{10, 1}, 10, 0});
    rig.events.push(Event{NoteOn{}, 50, 0});
    rig.events.push(Event{ParamChange{100, 1}, 100, 0});
    rig.run(32);
    // The change at 10 is closer to the start than 32 frames and a note does not split, so the
    // only cut is at 100.
    EXPECT_EQ(rig.sub_blocks(), (Spans{{0, 100}, {100, 128}}));
    // The change at frame 10 took effect at the sub-block's first frame.
    EXPECT_EQ(rig.plugin.calls[0].param_1, 10.0);
    EXPECT_EQ(rig.plugin.calls[1].param_1, 100.0);
    EXPECT_EQ(rig.plugin.calls[0].event_offsets, (std::vector<std::uint32_t>{10, 50}));
    // The change at block frame 100 is the first frame of its sub-block, hence offset 0.
    EXPECT_EQ(rig.plugin.calls[1].event_offsets, (std::vector<std::uint32_t>{0}));
}

TEST(BlockDriver, ChangesWithoutTheFlagNeverSplit) {
    Rig rig;
    rig.events.push(Event{ParamChange{10, 2}, 40, 0});
    // No parameter has the id 77; such a change must neither split the block nor do harm.
    rig.events.push(Event{ParamChange{10, 77}, 60, 0});
    rig.run(1);
    EXPECT_EQ(rig.sub_blocks(), (Spans{{0, 128}}));
    // The change is still applied, only without a cut of its own.
    EXPECT_EQ(rig.params.get_plain(2), 10.0);
}

TEST(BlockDriver, TransportEventSplitsAndLaterSubBlocksAdvanceFromIt) {
    Rig rig;
    rig.transport.playing = true;
    rig.transport.tempo = 120;
    TransportInfo at_event = rig.transport;
    at_event.position_samples = 1000;
    at_event.position_seconds = 10.0;
    at_event.position_beats = 20.0;
    rig.events.push(Event{Transport{at_event}, 64, 0});
    rig.events.push(Event{ParamChange{5, 1}, 96, 0});
    rig.run(16);
    ASSERT_EQ(rig.sub_blocks(), (Spans{{0, 64}, {64, 96}, {96, 128}}));
    // The first sub-block ends where the event lies, so it still sees the old position.
    EXPECT_EQ(rig.plugin.calls[0].transport.position_samples, 0);
    EXPECT_EQ(rig.plugin.calls[1].transport.position_samples, 1000);
    const TransportInfo& third = rig.plugin.calls[2].transport;
    // The third sub-block starts 32 frames after the event: 1000 + 32. At tempo 120 a second holds
    // 2 beats, which gives the factor in the beat check.
    EXPECT_EQ(third.position_samples, 1032);
    EXPECT_DOUBLE_EQ(third.position_seconds, 10.0 + 32.0 / 48000.0);
    EXPECT_DOUBLE_EQ(third.position_beats, 20.0 + 32.0 / 48000.0 * 2.0);
}

TEST(BlockDriver, TransportStandsStillWhileStopped) {
    Rig rig;
    rig.events.push(Event{ParamChange{5, 1}, 64, 0});
    rig.run(1);
    ASSERT_EQ(rig.plugin.calls.size(), 2u);
    // The second sub-block starts at frame 64, yet a stopped transport is not moved on.
    EXPECT_EQ(rig.plugin.calls[1].transport.position_samples, 0);
}

TEST(BlockDriver, ReportedEventsCarryBlockOffsets) {
    Rig rig;
    rig.plugin.report_event = true;
    rig.events.push(Event{ParamChange{5, 1}, 64, 0});
    rig.run(1);
    ASSERT_EQ(rig.out.size(), 2u);
    EXPECT_EQ(rig.out[0].offset, 1u);
    EXPECT_EQ(rig.out[1].offset, 65u);
}

TEST(BlockDriver, FlushesDenormalsWhileProcessingAndRestoresAfter) {
    const std::uint32_t before = ScopedFlushToZero::control_word();
    Rig rig;
    rig.run(1);
    // A control word of 0 is taken to mean that the processor has none, so there are no flush bits
    // to check.
    if (before == 0) GTEST_SKIP() << "no floating-point control word on this processor";
    EXPECT_EQ(rig.plugin.calls[0].control_word & ScopedFlushToZero::kFlushBits, ScopedFlushToZero::kFlushBits);
    EXPECT_EQ(ScopedFlushToZero::control_word(), before);

    Rig failing;
    // The exception leaves process_block early, so only the destructor of its flush guard can
    // restore the control word.
    failing.plugin.fail = true;
    EXPECT_THROW(failing.run(1), std::runtime_error);
    EXPECT_EQ(ScopedFlushToZero::control_word(), before);
}

TEST(BlockDriver, EmptyBlockCallsNothing) {
    Rig rig;
    // With no frames the driver's loop is never entered.
    rig.buffers.frames = 0;
    rig.run(32);
    EXPECT_TRUE(rig.plugin.calls.empty());
}

}  // namespace
}  // namespace nimbo
