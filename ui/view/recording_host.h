// For tests: a UiHost that answers parameter reads from a kit of its own and logs every call
// that changes something, in order, as a short line ("set_param 0x00000102 64").
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "core/patch.h"
#include "plugin/param.h"
#include "plugin/ui_host.h"

namespace korvel::testing {

// The public fields are the answers the host gives, and a test sets them directly without leaving
// a line in the log. The setters append to `calls` but, apart from the two output channels, do not
// change what the getters answer: after set_sample_rate, sample_rate() still returns `rate`.
class RecordingHost final : public UiHost {
public:
    // Separate from the kit under edit: param() reads from here, and set_param does not write to
    // it.
    Patch kit = Patch::default_kit();
    // Grows until a test clears it. Comparing the whole vector checks the order of calls as well
    // as their content.
    std::vector<std::string> calls;
    // When false, a sound-page choice still edits the kit but sends no parameters.
    bool enabled = true;
    // Whether the host has audio devices and MIDI inputs of its own (a standalone host does).
    bool audio = true;
    bool midi = true;
    std::vector<std::string> devices{"Speakers", "Headphones"};
    // Empty stands for the system default device.
    std::optional<std::string> device;
    std::vector<std::string> inputs{"Keys", "Pads"};
    // "*" means all inputs and empty means none; otherwise it is the name of a port.
    std::optional<std::string> input_choice = std::string("*");
    std::uint32_t rate = 48000;
    std::vector<std::uint32_t> rates{44100, 48000, 96000};
    // Empty means the default size, which is the first entry of `buffers`.
    std::optional<std::uint32_t> buffer;
    std::vector<std::optional<std::uint32_t>> buffers{std::nullopt, 256, 512};
    // The output setters hold a channel to channels - 1, so a test that sets an output needs at
    // least 1 here.
    std::uint64_t channels = 2;
    // Channels count from 0, so 0 and 1 are the rows labelled "1" and "2".
    std::uint64_t left = 0;
    std::uint64_t right = 1;
    float tempo = 120.0f;

    // The calls whose line starts with the prefix.
    std::vector<std::string> calls_of(const std::string& prefix) const {
        std::vector<std::string> found;
        for (const std::string& c : calls) {
            // With position 0, rfind can match only at the start of the line, which makes this a
            // prefix test. An empty prefix matches every call.
            if (c.rfind(prefix, 0) == 0) found.push_back(c);
        }
        return found;
    }
    // Builds the line set_param logs, so tests can form the expected text in the same way. The id
    // is padded to eight hex digits. %g keeps six significant digits and drops trailing zeros:
    // 64.0 is written as 64, and values that differ only beyond the sixth digit look alike.
    static std::string param_line(ParamId id, double value) {
        char line[64];
        std::snprintf(line, sizeof line, "set_param 0x%08x %g", id.raw, value);
        return line;
    }

    double param(ParamId id) const override { return read_param(kit, id); }
    void set_param(ParamId id, double plain) override { calls.push_back(param_line(id, plain)); }
    // The id is left out, so the log shows when an edit began but not for which parameter.
    void begin_edit(ParamId) override { calls.push_back("begin_edit"); }
    void end_edit(ParamId) override { calls.push_back("end_edit"); }
    // An index past the last sound gives 0 and does not touch the array.
    std::int32_t sound_level(std::uint8_t sound) const override {
        return sound < kSoundCount ? kit.sounds[sound].level : 0;
    }
    void set_sound_level(std::uint8_t sound, std::int32_t level) override {
        calls.push_back("set_sound_level " + std::to_string(sound) + " " + std::to_string(level));
    }
    std::int32_t sound_pan(std::uint8_t sound) const override { return sound < kSoundCount ? kit.sounds[sound].pan : 0; }
    void set_sound_pan(std::uint8_t sound, std::int32_t pan) override {
        calls.push_back("set_sound_pan " + std::to_string(sound) + " " + std::to_string(pan));
    }
    // Both indexes are used directly, so they must lie within the kit's arrays.
    float filter_freq(std::uint8_t sound, std::uint8_t filter) const override {
        return kit.sounds[sound].filters[filter].freq_hz;
    }
    void set_filter_freq(std::uint8_t sound, std::uint8_t filter, float hz) override {
        char line[64];
        // The braces widen the bytes to unsigned, the type %u expects; left alone they would be
        // promoted to int.
        std::snprintf(line, sizeof line, "set_filter_freq %u %u %g", unsigned{sound}, unsigned{filter}, hz);
        calls.push_back(line);
    }
    bool params_enabled() const override { return enabled; }
    float host_tempo() const override { return tempo; }
    bool host_playing() const override { return false; }
    // Agrees to any size, so a refused resize cannot be tried with this host.
    bool request_resize(std::uint32_t w, std::uint32_t h) override {
        calls.push_back("request_resize " + std::to_string(w) + " " + std::to_string(h));
        return true;
    }
    bool has_midi_input() const override { return midi; }
    std::vector<std::string> midi_inputs() const override { return inputs; }
    std::optional<std::string> midi_input_choice() const override { return input_choice; }
    void select_midi_input(std::optional<std::string> name) override {
        calls.push_back("select_midi_input " + name.value_or("(none)"));
    }
    void set_midi_channel(std::uint8_t channel) override {
        calls.push_back("set_midi_channel " + std::to_string(channel));
    }
    bool has_audio() const override { return audio; }
    std::vector<std::string> output_devices() const override { return devices; }
    std::optional<std::string> output_device() const override { return device; }
    void select_output_device(std::optional<std::string> name) override {
        calls.push_back("select_output_device " + name.value_or("(default)"));
    }
    std::uint32_t sample_rate() const override { return rate; }
    void set_sample_rate(std::uint32_t hz) override { calls.push_back("set_sample_rate " + std::to_string(hz)); }
    std::vector<std::uint32_t> sample_rate_choices() const override { return rates; }
    std::optional<std::uint32_t> buffer_size() const override { return buffer; }
    void set_buffer_size(bool present, std::uint32_t frames) override {
        // `frames` matters only when `present` is true. The inner parentheses are needed because +
        // binds tighter than ?:.
        calls.push_back("set_buffer_size " + (present ? std::to_string(frames) : std::string("(default)")));
    }
    std::vector<std::optional<std::uint32_t>> buffer_size_choices() const override { return buffers; }
    std::uint64_t output_channel_count() const override { return channels; }
    std::uint64_t output_left() const override { return left; }
    // Stores the channel held to the device but logs the one asked for: with 2 channels, asking
    // for 7 stores 1 and logs 7. Reading the output back then shows the held value.
    void set_output_left(std::uint64_t channel) override {
        left = std::min(channel, channels - 1);
        calls.push_back("set_output_left " + std::to_string(channel));
    }
    std::uint64_t output_right() const override { return right; }
    void set_output_right(std::uint64_t channel) override {
        right = std::min(channel, channels - 1);
        calls.push_back("set_output_right " + std::to_string(channel));
    }
    void save_output_device(std::optional<std::string> name) override {
        calls.push_back("save_output_device " + name.value_or("(default)"));
    }
    void save_sample_rate(std::uint32_t hz) override { calls.push_back("save_sample_rate " + std::to_string(hz)); }
    void save_buffer_size(bool present, std::uint32_t frames) override {
        calls.push_back("save_buffer_size " + (present ? std::to_string(frames) : std::string("(default)")));
    }
    void save_output_channels(std::uint64_t l, std::uint64_t r) override {
        calls.push_back("save_output_channels " + std::to_string(l) + " " + std::to_string(r));
    }
    void save_midi_input(std::optional<std::string> name) override {
        calls.push_back("save_midi_input " + name.value_or("(none)"));
    }
    // "post_global_macros 1 2 .. 16 beats=0.25", the beats with every digit a double holds.
    template <std::size_t N>
    static std::string macros_line(std::string head, const std::array<std::int32_t, N>& values, double beats) {
        for (std::int32_t v : values) {
            head += ' ';
            head += std::to_string(v);
        }
        char tail[48];
        // Seventeen significant digits are enough to restore the same double, so beats that differ
        // give different lines. 0.25 stays short, while 0.1 is written as 0.10000000000000001.
        std::snprintf(tail, sizeof tail, " beats=%.17g", beats);
        return head + tail;
    }
    void post_global_macros(const std::array<std::int32_t, kGlobalMacroCount>& values, double beats) override {
        calls.push_back(macros_line("post_global_macros", values, beats));
    }
    void post_sound_macros(std::uint8_t sound, const std::array<std::int32_t, kSoundMacroCount>& values,
                           double beats) override {
        std::string head = "post_sound_macros ";
        // to_string writes the byte as a number; appending the byte itself would add one character
        // with that code.
        head += std::to_string(sound);
        calls.push_back(macros_line(std::move(head), values, beats));
    }
};

}  // namespace korvel::testing
