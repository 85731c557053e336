// The editor's way to the plug-in and, inside the standalone host, the host itself: UiHost over
// the editor's host context, the parameter bank and whatever standalone handles are installed.
// Made afresh for every editor frame; it refers to what it is given and owns nothing.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/patch.h"
#include "framework/core/editor.h"
#include "plugin/bank.h"
#include "plugin/standalone_host.h"
#include "plugin/ui_host.h"

namespace korvel {

// Where the editor's macro targets go: the engine's macro inbox, which keeps the newest target
// per slot until the next block takes it. Editor thread.
class MacroTargetSink {
public:
    virtual ~MacroTargetSink() = default;
    virtual void post_global(const std::array<std::int32_t, kGlobalMacroCount>& values, double glide_beats) = 0;
    // A sound above the last is ignored.
    virtual void post_sound(std::uint8_t sound, const std::array<std::int32_t, kSoundMacroCount>& values,
                            double glide_beats) = 0;
};

// Every operation runs on the editor's thread. Without the standalone host's audio or MIDI handle
// the device operations give fixed answers (48000 Hz, two channels routed 0 and 1, no devices
// chosen) and change nothing; the device lists need no handle.
class UiHostBridge final : public UiHost {
public:
    // Answers when no audio handle is installed.
    static constexpr std::uint32_t kSampleRateWithoutHost = 48000;
    static constexpr std::uint64_t kChannelCountWithoutHost = 2;

    UiHostBridge(const nimbo::EditorContext& context, ParamBank& bank, MacroTargetSink& macros,
                 const StandaloneHost& host = process_standalone_host())
        : context_(context), bank_(bank), macros_(macros), host_(host) {}

    double param(ParamId id) const override;
    void set_param(ParamId id, double plain) override;
    void begin_edit(ParamId id) override;
    void end_edit(ParamId id) override;
    std::int32_t sound_level(std::uint8_t sound) const override;
    void set_sound_level(std::uint8_t sound, std::int32_t level) override;
    std::int32_t sound_pan(std::uint8_t sound) const override;
    void set_sound_pan(std::uint8_t sound, std::int32_t pan) override;
    float filter_freq(std::uint8_t sound, std::uint8_t filter) const override;
    void set_filter_freq(std::uint8_t sound, std::uint8_t filter, float hz) override;
    bool params_enabled() const override { return true; }

    float host_tempo() const override;
    bool host_playing() const override;
    bool request_resize(std::uint32_t width, std::uint32_t height) override;

    bool has_midi_input() const override;
    std::vector<std::string> midi_inputs() const override;
    std::optional<std::string> midi_input_choice() const override;
    void select_midi_input(std::optional<std::string> name) override;
    // 0 lets every channel through; n listens to channel n - 1, the last channel at most.
    void set_midi_channel(std::uint8_t channel) override;

    bool has_audio() const override;
    std::vector<std::string> output_devices() const override;
    std::optional<std::string> output_device() const override;
    void select_output_device(std::optional<std::string> name) override;
    std::uint32_t sample_rate() const override;
    void set_sample_rate(std::uint32_t hz) override;
    // For the device in use; for the system's default device when that is not known.
    std::vector<std::uint32_t> sample_rate_choices() const override;
    std::optional<std::uint32_t> buffer_size() const override;
    void set_buffer_size(bool present, std::uint32_t frames) override;
    std::vector<std::optional<std::uint32_t>> buffer_size_choices() const override;
    // Channels are capped at the device's last channel, both ways.
    std::uint64_t output_channel_count() const override;
    std::uint64_t output_left() const override;
    void set_output_left(std::uint64_t channel) override;
    std::uint64_t output_right() const override;
    void set_output_right(std::uint64_t channel) override;

    void save_output_device(std::optional<std::string> name) override;
    void save_sample_rate(std::uint32_t hz) override;
    void save_buffer_size(bool present, std::uint32_t frames) override;
    void save_output_channels(std::uint64_t left, std::uint64_t right) override;
    void save_midi_input(std::optional<std::string> name) override;

    void post_global_macros(const std::array<std::int32_t, kGlobalMacroCount>& values, double glide_beats) override;
    void post_sound_macros(std::uint8_t sound, const std::array<std::int32_t, kSoundMacroCount>& values,
                           double glide_beats) override;

private:
    // The device's last channel: where channel choices are capped.
    static std::uint64_t last_channel(const AudioControl& audio);
    std::optional<std::string> current_device() const;

    const nimbo::EditorContext& context_;
    ParamBank& bank_;
    MacroTargetSink& macros_;
    const StandaloneHost& host_;
};

}  // namespace korvel
