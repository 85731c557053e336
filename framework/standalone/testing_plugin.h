// A plug-in for the standalone host's tests: fixed output levels per channel (or its inputs passed
// through), and a record of every reset, state and processed block.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/core/plugin.h"
#include "framework/core/testing_params.h"

namespace nimbo::testing {

inline Bus custom_bus(std::uint32_t channels) { return Bus{BusKind::Custom, channels, "main", false}; }

// A layout of one bus each way; 0 channels means no bus.
inline BusLayout layout(std::uint32_t inputs, std::uint32_t outputs) {
    BusLayout l;
    if (inputs > 0) l.inputs.push_back(custom_bus(inputs));
    if (outputs > 0) l.outputs.push_back(custom_bus(outputs));
    return l;
}

struct ProcessedBlock {
    std::uint32_t frames = 0;
    std::size_t events = 0;
    std::int64_t transport_samples = 0;
    std::vector<float> first_inputs;  // the first sample of each input
};

// What the instance saw; shared with the test so it survives the instance.
struct TestPluginLog {
    mutable std::mutex mutex;
    std::vector<ResetSetup> resets;
    std::vector<std::string> states;
    std::vector<ProcessedBlock> blocks;
};

class TestPlugin final : public Plugin {
public:
    struct Options {
        std::vector<BusLayout> layouts{layout(0, 2)};
        std::uint32_t granularity = 32;
        bool pass_inputs = false;  // output o carries input o instead of its fixed level
        std::vector<ParamInfo> params;
    };

    explicit TestPlugin(Options options, std::shared_ptr<TestPluginLog> log = std::make_shared<TestPluginLog>())
        : options_(std::move(options)), log_(std::move(log)), params_(std::make_shared<TestParams>(options_.params)) {}

    // Output channel o plays this level on every frame.
    static float level(std::size_t output) { return 0.125f * static_cast<float>(output + 1); }

    const std::shared_ptr<TestPluginLog>& log() const { return log_; }
    const std::shared_ptr<TestParams>& test_params() const { return params_; }

    PluginDescriptor descriptor() const override {
        PluginDescriptor d;
        d.name = "Tester";
        d.audio_hint = options_.granularity;
        d.midi_inputs = 1;
        d.category = PluginCategory::Instrument;
        return d;
    }
    std::unique_ptr<Plugin> create() const override { return std::make_unique<TestPlugin>(options_, log_); }
    void reset(const ResetSetup& setup) override {
        std::lock_guard lock(log_->mutex);
        log_->resets.push_back(setup);
    }
    ProcessStatus process(const BufferView& buffers, const EventList& events, ProcessContext& context) override {
        ProcessedBlock block{buffers.frames, events.size(), context.transport.position_samples, {}};
        for (std::size_t i = 0; i < buffers.inputs.size(); ++i) {
            const auto in = buffers.input(i);
            block.first_inputs.push_back(in.empty() ? 0.0f : in[0]);
        }
        for (std::size_t o = 0; o < buffers.outputs.size(); ++o) {
            const auto out = buffers.output(o);
            for (std::size_t k = 0; k < out.size(); ++k) {
                out[k] = options_.pass_inputs && o < buffers.inputs.size() ? buffers.input(o)[k] : level(o);
            }
        }
        std::lock_guard lock(log_->mutex);
        log_->blocks.push_back(std::move(block));
        return ProcessStatus::Normal;
    }
    Result<void> load_state(std::string_view bytes) override {
        if (bytes == "bad") return fail("not a state of mine");
        std::lock_guard lock(log_->mutex);
        log_->states.emplace_back(bytes);
        return {};
    }
    bool save_state(std::string& out) override {
        out += "state";
        return true;
    }
    std::vector<BusLayout> bus_layouts() const override { return options_.layouts; }
    EditorFactory editor() override {
        return [](std::shared_ptr<Params>) { return std::unique_ptr<Editor>(); };
    }
    std::shared_ptr<Params> params() const override { return params_; }
    std::shared_ptr<MeterSlots> meters() const override { return nullptr; }

private:
    Options options_;
    std::shared_ptr<TestPluginLog> log_;
    std::shared_ptr<TestParams> params_;
};

}  // namespace nimbo::testing
