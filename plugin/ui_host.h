// What the instrument's editor calls to reach the plug-in and, inside the standalone host, the
// host itself: parameter values and edit gestures, tempo and play state, window size, the audio
// and MIDI devices and their saved choices, and macro targets for the engine. Every operation
// runs on the editor's thread, inside an editor frame. Operations in their fixed slot order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/patch.h"
#include "plugin/param.h"

namespace korvel {

class UiHost {
public:
    virtual ~UiHost() = default;

    // Parameters, in their own units. Setters hand a normalized value to the host, which sets the
    // bank; the editor sees it on a later frame.
    virtual double param(ParamId id) const = 0;                                    // 0
    virtual void set_param(ParamId id, double plain) = 0;                          // 1
    virtual void begin_edit(ParamId id) = 0;                                       // 2
    virtual void end_edit(ParamId id) = 0;                                         // 3
    virtual std::int32_t sound_level(std::uint8_t sound) const = 0;                // 4
    virtual void set_sound_level(std::uint8_t sound, std::int32_t level) = 0;      // 5
    virtual std::int32_t sound_pan(std::uint8_t sound) const = 0;                  // 6
    virtual void set_sound_pan(std::uint8_t sound, std::int32_t pan) = 0;          // 7
    virtual float filter_freq(std::uint8_t sound, std::uint8_t filter) const = 0;  // 8
    virtual void set_filter_freq(std::uint8_t sound, std::uint8_t filter, float hz) = 0;  // 9
    virtual bool params_enabled() const = 0;                                       // 10

    // The host's transport and window.
    virtual float host_tempo() const = 0;                                          // 11
    virtual bool host_playing() const = 0;                                         // 12
    virtual bool request_resize(std::uint32_t width, std::uint32_t height) = 0;    // 13

    // MIDI input of the standalone host; fixed answers without it.
    virtual bool has_midi_input() const = 0;                                       // 14
    virtual std::vector<std::string> midi_inputs() const = 0;                      // 15
    virtual std::optional<std::string> midi_input_choice() const = 0;              // 16
    virtual void select_midi_input(std::optional<std::string> name) = 0;           // 17
    virtual void set_midi_channel(std::uint8_t channel) = 0;                       // 18

    // Audio output of the standalone host; fixed answers without it.
    virtual bool has_audio() const = 0;                                            // 19
    virtual std::vector<std::string> output_devices() const = 0;                   // 20
    virtual std::optional<std::string> output_device() const = 0;                  // 21
    virtual void select_output_device(std::optional<std::string> name) = 0;        // 22
    virtual std::uint32_t sample_rate() const = 0;                                 // 23
    virtual void set_sample_rate(std::uint32_t hz) = 0;                            // 24
    virtual std::vector<std::uint32_t> sample_rate_choices() const = 0;            // 25
    virtual std::optional<std::uint32_t> buffer_size() const = 0;                  // 26
    virtual void set_buffer_size(bool present, std::uint32_t frames) = 0;          // 27
    virtual std::vector<std::optional<std::uint32_t>> buffer_size_choices() const = 0;  // 28
    virtual std::uint64_t output_channel_count() const = 0;                        // 29
    virtual std::uint64_t output_left() const = 0;                                 // 30
    virtual void set_output_left(std::uint64_t channel) = 0;                       // 31
    virtual std::uint64_t output_right() const = 0;                                // 32
    virtual void set_output_right(std::uint64_t channel) = 0;                      // 33

    // The standalone preferences; each saver reports its own failure.
    virtual void save_output_device(std::optional<std::string> name) = 0;          // 34
    virtual void save_sample_rate(std::uint32_t hz) = 0;                           // 35
    virtual void save_buffer_size(bool present, std::uint32_t frames) = 0;         // 36
    virtual void save_output_channels(std::uint64_t left, std::uint64_t right) = 0;  // 37
    virtual void save_midi_input(std::optional<std::string> name) = 0;             // 38

    // Macro targets for the engine; a glide is in beats, 0 or less meaning at once.
    virtual void post_global_macros(const std::array<std::int32_t, kGlobalMacroCount>& values,
                                    double glide_beats) = 0;                       // 39
    virtual void post_sound_macros(std::uint8_t sound, const std::array<std::int32_t, kSoundMacroCount>& values,
                                   double glide_beats) = 0;                        // 40
};

}  // namespace korvel
