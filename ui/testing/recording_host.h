// A UiHost for tests and screenshots: parameter reads answer from the kit it is given (as the
// bank would after a processed block), device queries give settable fixed answers, and every
// call that asks the host to do something is written down in order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/patch.h"
#include "plugin/ui_host.h"

namespace korvel::testing {

// One call the editor made on the host: its operation's name and the numbers and text it passed.
struct HostCall {
    std::string op;
    std::vector<double> args;
    std::optional<std::string> text;
    bool operator==(const HostCall&) const = default;
};

// Editor thread, like the host it stands for.
class RecordingHost final : public UiHost {
public:
    explicit RecordingHost(const Patch& kit) : kit_(&kit) {}

    std::vector<HostCall> calls;
    // The calls of one operation, in order.
    std::vector<HostCall> calls_of(std::string_view op) const;
    // Every call as one line ("set_param 258 12"), for messages and simple comparisons.
    std::vector<std::string> call_lines() const;

    // Fixed answers of the queries.
    bool enabled = true;
    float tempo = 120.0f;
    bool playing = false;
    bool midi = false;
    std::vector<std::string> midi_input_names;
    std::optional<std::string> midi_choice;
    bool audio = false;
    std::vector<std::string> device_names;
    std::optional<std::string> device;
    std::uint32_t rate = 48000;
    std::vector<std::uint32_t> rates{44100, 48000};
    std::optional<std::uint32_t> buffer;
    std::vector<std::optional<std::uint32_t>> buffers{std::nullopt, 256, 512};
    std::uint64_t channels = 2;
    std::uint64_t left = 0;
    std::uint64_t right = 1;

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
    bool params_enabled() const override { return enabled; }
    float host_tempo() const override { return tempo; }
    bool host_playing() const override { return playing; }
    bool request_resize(std::uint32_t width, std::uint32_t height) override;
    bool has_midi_input() const override { return midi; }
    std::vector<std::string> midi_inputs() const override { return midi_input_names; }
    std::optional<std::string> midi_input_choice() const override { return midi_choice; }
    void select_midi_input(std::optional<std::string> name) override;
    void set_midi_channel(std::uint8_t channel) override;
    bool has_audio() const override { return audio; }
    std::vector<std::string> output_devices() const override { return device_names; }
    std::optional<std::string> output_device() const override { return device; }
    void select_output_device(std::optional<std::string> name) override;
    std::uint32_t sample_rate() const override { return rate; }
    void set_sample_rate(std::uint32_t hz) override;
    std::vector<std::uint32_t> sample_rate_choices() const override { return rates; }
    std::optional<std::uint32_t> buffer_size() const override { return buffer; }
    void set_buffer_size(bool present, std::uint32_t frames) override;
    std::vector<std::optional<std::uint32_t>> buffer_size_choices() const override { return buffers; }
    std::uint64_t output_channel_count() const override { return channels; }
    std::uint64_t output_left() const override { return left; }
    void set_output_left(std::uint64_t channel) override;
    std::uint64_t output_right() const override { return right; }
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
    void log(std::string op, std::vector<double> args, std::optional<std::string> text = std::nullopt) {
        calls.push_back({std::move(op), std::move(args), std::move(text)});
    }
    const Patch* kit_;
};

}  // namespace korvel::testing
