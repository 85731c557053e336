// The standalone host as the editor's bridge and the preferences watcher see it: the audio and MIDI
// control handles (absent outside the standalone host, or before it has set them up) and the device
// lists that need no handle. Behind an interface so both can be driven by a scripted host in tests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "framework/standalone/host_control.h"
#include "framework/standalone/midi_worker.h"
#include "framework/standalone/routing.h"

namespace korvel {

// The output side. Setters that need a new stream send a request to the output worker and return
// at once; channel setters take effect at once. Any thread.
class AudioControl {
public:
    virtual ~AudioControl() = default;

    virtual std::optional<std::string> output_device() const = 0;  // none when no name is known
    virtual void select_device(std::optional<std::string> name) const = 0;  // none: the system default
    virtual std::uint32_t sample_rate() const = 0;
    virtual void set_sample_rate(std::uint32_t hz) const = 0;
    virtual std::optional<std::uint32_t> buffer_size() const = 0;  // none: the device's default size
    virtual void set_buffer_size(std::optional<std::uint32_t> frames) const = 0;
    virtual std::uint64_t channel_count() const = 0;  // at least 1
    virtual std::uint64_t left_channel() const = 0;
    virtual std::uint64_t right_channel() const = 0;
    virtual void set_left_channel(std::uint64_t channel) const = 0;
    virtual void set_right_channel(std::uint64_t channel) const = 0;
    virtual void set_routing(nimbo::ChannelRouting routing) const = 0;
};

// The MIDI input side, for the host's first MIDI port. Any thread.
class MidiInputControl {
public:
    virtual ~MidiInputControl() = default;

    // None: no input; "*": every device; else a device name the MIDI worker matches.
    virtual void select(std::optional<std::string> name) const = 0;
    virtual std::optional<std::string> selection() const = 0;
    // None: omni; else the one channel 0..15 whose messages pass.
    virtual void set_channel(std::optional<std::uint8_t> channel) const = 0;
};

// The system's output devices as enumerated now.
struct OutputDevices {
    bool has_default = false;                 // the system names a default output device
    std::optional<std::string> default_name;  // its name, when it has one
    std::vector<std::string> names;           // every output device, in enumeration order
};

// Device enumeration runs on the calling thread and may take a while: never the audio thread.
class StandaloneHost {
public:
    virtual ~StandaloneHost() = default;

    // The installed handles, or null. Once present, a handle stays for the rest of the process.
    virtual const AudioControl* audio() const = 0;
    virtual const MidiInputControl* midi() const = 0;

    virtual OutputDevices output_devices() const = 0;
    // For a device by name; none asks about the system's default output device.
    virtual std::vector<std::uint32_t> sample_rate_choices(const std::optional<std::string>& device) const = 0;
    // The device's default size (none) first, then the fixed sizes it allows.
    virtual std::vector<std::optional<std::uint32_t>> buffer_size_choices(
        const std::optional<std::string>& device) const = 0;
    virtual std::vector<std::string> midi_port_names() const = 0;
};

// The handle audio set-up publishes, seen through AudioControl. Any thread.
class HostControlAudio final : public AudioControl {
public:
    explicit HostControlAudio(const nimbo::HostControl& control) : control_(control) {}

    std::optional<std::string> output_device() const override { return control_.output_device(); }
    void select_device(std::optional<std::string> name) const override { control_.select_device(std::move(name)); }
    std::uint32_t sample_rate() const override { return control_.sample_rate(); }
    void set_sample_rate(std::uint32_t hz) const override { control_.set_sample_rate(hz); }
    std::optional<std::uint32_t> buffer_size() const override { return control_.buffer_size(); }
    void set_buffer_size(std::optional<std::uint32_t> frames) const override { control_.set_buffer_size(frames); }
    std::uint64_t channel_count() const override { return control_.channel_count(); }
    std::uint64_t left_channel() const override { return control_.left_channel(); }
    std::uint64_t right_channel() const override { return control_.right_channel(); }
    void set_left_channel(std::uint64_t channel) const override { control_.set_left_channel(channel); }
    void set_right_channel(std::uint64_t channel) const override { control_.set_right_channel(channel); }
    void set_routing(nimbo::ChannelRouting routing) const override { control_.set_routing(routing); }

private:
    const nimbo::HostControl& control_;
};

// The handle MIDI start-up publishes, seen through MidiInputControl. Any thread.
class MidiControlInput final : public MidiInputControl {
public:
    explicit MidiControlInput(const nimbo::MidiControl& control) : control_(control) {}

    void select(std::optional<std::string> name) const override { control_.select(name); }
    std::optional<std::string> selection() const override { return control_.selection(); }
    void set_channel(std::optional<std::uint8_t> channel) const override { control_.set_channel(channel); }

private:
    const nimbo::MidiControl& control_;
};

// This process's standalone host: the published HostControl and MidiControl when there are any.
// The MIDI port names come from the published MIDI handle's device layer (none before MIDI start-up).
// The audio device lists need the host's audio device layer, which nothing publishes yet, so they
// are empty for now. Any thread.
const StandaloneHost& process_standalone_host();

}  // namespace korvel
