#include "plugin/standalone_host.h"

#include <memory>

#include "framework/standalone/once_cell.h"

namespace korvel {

namespace {

class ProcessHost final : public StandaloneHost {
public:
    const AudioControl* audio() const override {
        const nimbo::HostControl* control = nimbo::HostControl::get();
        if (!control) return nullptr;
        // The published handle never goes away, so one view of it serves every later caller.
        if (!audio_.get()) audio_.set(HostControlAudio(*control));
        return audio_.get();
    }
    const MidiInputControl* midi() const override {
        const nimbo::MidiControl* control = nimbo::MidiControl::get();
        if (!control) return nullptr;
        if (!midi_.get()) midi_.set(MidiControlInput(*control));
        return midi_.get();
    }

    OutputDevices output_devices() const override { return {}; }
    std::vector<std::uint32_t> sample_rate_choices(const std::optional<std::string>&) const override { return {}; }
    std::vector<std::optional<std::uint32_t>> buffer_size_choices(const std::optional<std::string>&) const override {
        return {};
    }
    std::vector<std::string> midi_port_names() const override {
        const nimbo::MidiControl* control = nimbo::MidiControl::get();
        return control ? control->port_names() : std::vector<std::string>{};
    }

private:
    mutable nimbo::OnceCell<HostControlAudio> audio_;
    mutable nimbo::OnceCell<MidiControlInput> midi_;
};

}  // namespace

const StandaloneHost& process_standalone_host() {
    // Never destroyed: the preferences watcher may still be using it while the process exits.
    static const ProcessHost* const host = new ProcessHost;
    return *host;
}

}  // namespace korvel
