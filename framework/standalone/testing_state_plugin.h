// A plug-in for tests of saving and restoring states: three parameters (host ids 1, 2 and 7), and
// a log of every restore, extra state, smoother snap and state load in the order they came.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "framework/core/plugin.h"
#include "framework/core/testing_params.h"

namespace nimbo::testing {

// Values really go into the base class's storage, so a test can check them as well as the order of
// the calls. The overrides add one line of text per call to a single list, which lets a test
// compare a whole restore at once.
class RecordingParams final : public TestParams {
public:
    RecordingParams() : TestParams({linear_info(1), linear_info(2), linear_info(7)}) {}

    // No lock guards the list: read it on the thread that makes the calls, or once that thread has
    // finished.
    std::vector<std::string> calls;

    std::pair<std::vector<std::uint32_t>, std::vector<double>> collect_values() const override {
        std::pair<std::vector<std::uint32_t>, std::vector<double>> out;
        for (const ParamInfo& info : param_infos()) {
            out.first.push_back(info.host_id);
            // The dereference relies on get_plain knowing each id that param_infos lists; ids and
            // values pair up by index.
            out.second.push_back(*get_plain(info.host_id));
        }
        return out;
    }
    void restore_values(std::span<const std::pair<std::uint32_t, double>> values) override {
        std::string call = "restore";
        for (const auto& [id, value] : values) {
            // The text drops the fraction while the parameter gets the full value: id 2 with 3.75
            // logs " 2=3" and stores 3.75. An empty span logs just "restore".
            call += " " + std::to_string(id) + "=" + std::to_string(static_cast<int>(value));
            set_plain(id, value);
        }
        calls.push_back(call);
    }
    void load_extra_state(std::string_view bytes) override { calls.push_back("extra " + std::string(bytes)); }
    void snap_smoothers() override { calls.push_back("snap"); }
};

class StatePlugin final : public Plugin {
public:
    static constexpr const char* kIdText = "bklm.tester";

    // load_state writes to this bank's list too, so state loads and parameter restores share one
    // order. Each instance has its own bank, and one made by create() starts with an empty list.
    std::shared_ptr<RecordingParams> bank = std::make_shared<RecordingParams>();
    std::optional<std::string> pushed;  // what pushed_state gives
    std::string saved = "saved";        // what save_state appends

    PluginDescriptor descriptor() const override {
        PluginDescriptor d;
        d.name = "Tester";
        d.vendor = "Bklm";
        d.id_text = kIdText;
        return d;
    }
    std::unique_ptr<Plugin> create() const override { return std::make_unique<StatePlugin>(); }
    void reset(const ResetSetup&) override {}
    ProcessStatus process(const BufferView&, const EventList&, ProcessContext&) override { return ProcessStatus::Normal; }
    // "bad" is refused, as a plug-in refuses bytes that are not its state.
    Result<void> load_state(std::string_view bytes) override {
        // Logged before the check, so a refused load also leaves its place in the order.
        bank->calls.push_back("state " + std::string(bytes));
        if (bytes == "bad") return fail("not a state of mine");
        return {};
    }
    bool save_state(std::string& out) override {
        out += saved;
        return true;
    }
    std::vector<BusLayout> bus_layouts() const override { return {}; }
    EditorFactory editor() override {
        return [](std::shared_ptr<Params>) { return std::unique_ptr<Editor>(); };
    }
    std::shared_ptr<Params> params() const override { return bank; }
    std::shared_ptr<MeterSlots> meters() const override { return nullptr; }
    std::optional<std::string> pushed_state() const override { return pushed; }
};

}  // namespace nimbo::testing
