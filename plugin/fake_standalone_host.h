// A scripted standalone host for tests: device lists and handle state are plain fields, and every
// request to the host is logged as one line of text ("select_device(Speakers)"). Every member is
// behind one lock, so a watcher thread may drive it while a test reads it.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "plugin/standalone_host.h"

namespace korvel::testing {

// The audio and MIDI handles hold a reference to this object and read the script through it.
// Setters only add to the log: after select_device the current device is unchanged until a test
// edits the script, so a test decides whether and when a request takes effect. The mutex member
// makes the class impossible to copy or move, which keeps the handles' references valid.
class FakeStandaloneHost final : public StandaloneHost {
public:
    struct Script {
        bool has_audio = true;
        bool has_midi = true;
        OutputDevices devices;
        std::vector<std::uint32_t> rates;
        std::vector<std::optional<std::uint32_t>> buffers;
        std::vector<std::string> midi_ports;
        // What the handles report.
        std::optional<std::string> current_device;
        std::uint32_t current_rate = 48000;
        std::optional<std::uint32_t> current_buffer;
        std::uint64_t channel_count = 2;
        std::uint64_t left = 0;
        std::uint64_t right = 1;
        std::optional<std::string> midi_selection;
        // Requests the host has received, in order.
        std::vector<std::string> calls;
        // The device each choice list was asked for ("default" for none).
        std::vector<std::string> choice_lookups;
    };

    FakeStandaloneHost() : FakeStandaloneHost(Script{}) {}
    // The handles receive the host while it is still being built. That works because they only
    // store the reference, and the lock and script are declared before them.
    explicit FakeStandaloneHost(Script script) : script_(std::move(script)), audio_(*this), midi_(*this) {}

    // A copy of the whole script, taken under the lock.
    Script script() const {
        std::lock_guard lock(mutex_);
        return script_;
    }
    // Runs the callback on the live script with the lock held, so several fields change as one
    // step for other threads. The mutex is not recursive: the callback must not call back into the
    // host, for instance through script() or a handle.
    template <typename Edit>
    void edit(Edit edit) {
        std::lock_guard lock(mutex_);
        edit(script_);
    }
    // Empties the log as it returns it, so a second call gives only the requests made since the
    // first. The choice lookups are not cleared.
    std::vector<std::string> take_calls() {
        std::lock_guard lock(mutex_);
        return std::exchange(script_.calls, {});
    }

    // The handle object exists even when the script has no audio; only the pointer given out
    // becomes null. A pointer obtained earlier keeps working after has_audio is switched off, and
    // stays valid as long as the host.
    const AudioControl* audio() const override { return script().has_audio ? &audio_ : nullptr; }
    const MidiInputControl* midi() const override { return script().has_midi ? &midi_ : nullptr; }
    OutputDevices output_devices() const override { return script().devices; }
    // The device is recorded but does not affect the answer: every device gets the same rates.
    // Lookups go to their own list, so they don't mix with the requests a test compares.
    std::vector<std::uint32_t> sample_rate_choices(const std::optional<std::string>& device) const override {
        std::lock_guard lock(mutex_);
        script_.choice_lookups.push_back("rates:" + device.value_or("default"));
        return script_.rates;
    }
    std::vector<std::optional<std::uint32_t>> buffer_size_choices(const std::optional<std::string>& device) const override {
        std::lock_guard lock(mutex_);
        script_.choice_lookups.push_back("buffers:" + device.value_or("default"));
        return script_.buffers;
    }
    std::vector<std::string> midi_port_names() const override { return script().midi_ports; }

private:
    // A missing value appears as "none", so clearing the device is logged as
    // "select_device(none)".
    static std::string text(const std::optional<std::string>& name) { return name ? *name : "none"; }
    static std::string text(std::optional<std::uint32_t> value) { return value ? std::to_string(*value) : "none"; }

    // The caller must already hold the lock. Taking it here as well would lock the same mutex
    // twice on one thread.
    void log(std::string call) const { script_.calls.push_back(std::move(call)); }

    // Each getter takes the lock separately and copies the script, so two getters in a row may see
    // different states if an edit comes between them.
    class Audio final : public AudioControl {
    public:
        explicit Audio(const FakeStandaloneHost& host) : host_(host) {}
        std::optional<std::string> output_device() const override { return host_.script().current_device; }
        void select_device(std::optional<std::string> name) const override { record("select_device(" + text(name) + ")"); }
        std::uint32_t sample_rate() const override { return host_.script().current_rate; }
        void set_sample_rate(std::uint32_t hz) const override { record("set_sample_rate(" + std::to_string(hz) + ")"); }
        std::optional<std::uint32_t> buffer_size() const override { return host_.script().current_buffer; }
        void set_buffer_size(std::optional<std::uint32_t> frames) const override {
            record("set_buffer_size(" + text(frames) + ")");
        }
        std::uint64_t channel_count() const override { return host_.script().channel_count; }
        std::uint64_t left_channel() const override { return host_.script().left; }
        std::uint64_t right_channel() const override { return host_.script().right; }
        void set_left_channel(std::uint64_t channel) const override {
            record("set_left_channel(" + std::to_string(channel) + ")");
        }
        void set_right_channel(std::uint64_t channel) const override {
            record("set_right_channel(" + std::to_string(channel) + ")");
        }
        void set_routing(nimbo::ChannelRouting routing) const override {
            // Other kinds of routing are logged as a fixed text, since only the pair's two
            // channels are written out, as in "set_routing(2, 3)".
            if (routing.kind != nimbo::ChannelRouting::Kind::Pair) return record("set_routing(not a pair)");
            record("set_routing(" + std::to_string(routing.left) + ", " + std::to_string(routing.right) + ")");
        }

    private:
        // The text is complete before the lock is taken, so the lock covers only the append.
        void record(std::string call) const {
            std::lock_guard lock(host_.mutex_);
            host_.log(std::move(call));
        }
        const FakeStandaloneHost& host_;
    };

    class Midi final : public MidiInputControl {
    public:
        explicit Midi(const FakeStandaloneHost& host) : host_(host) {}
        void select(std::optional<std::string> name) const override { record("midi_select(" + text(name) + ")"); }
        std::optional<std::string> selection() const override { return host_.script().midi_selection; }
        void set_channel(std::optional<std::uint8_t> channel) const override {
            // The 8-bit channel is converted as a number, not a character, and logged as given: 3
            // becomes "midi_channel(3)". No channel means "omni".
            record("midi_channel(" + (channel ? std::to_string(*channel) : std::string("omni")) + ")");
        }

    private:
        void record(std::string call) const {
            std::lock_guard lock(host_.mutex_);
            host_.log(std::move(call));
        }
        const FakeStandaloneHost& host_;
    };

    // Mutable, like the script, because the interface's methods are const but still have to lock
    // and log.
    mutable std::mutex mutex_;  // guards script_
    mutable Script script_;
    Audio audio_;
    Midi midi_;
};

}  // namespace korvel::testing
