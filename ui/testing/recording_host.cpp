/*
 * Stands in for a real host by splitting reads from writes. Level, pan and filter reads build a
 * ParamId and go through param() to the kit, while every request only appends an entry to `calls`
 * through log() and changes neither the kit nor the settable answers. A value set here is
 * therefore not read back: a test compares the log, or changes the kit itself. The log grows until
 * the test clears it.
 */
#include "ui/testing/recording_host.h"

#include <cmath>
#include <cstdio>

#include "plugin/param.h"

namespace korvel::testing {

namespace {

// Nine significant digits keep whole numbers short, so 258.0 gives "258", and are enough to tell
// any two floats apart. A widened float can show its rounding: 0.1f gives "0.100000001".
std::string number_text(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.9g", v);
    return buf;
}

// An empty choice is logged as the text "(none)", so the entry still has text and its line still
// shows that a choice was made.
std::string optional_name(const std::optional<std::string>& name) { return name ? *name : std::string("(none)"); }

}  // namespace

// Matches the whole operation name, case included. The result is a copy, so calls made afterwards
// do not appear in it.
std::vector<HostCall> RecordingHost::calls_of(std::string_view op) const {
    std::vector<HostCall> out;
    for (const HostCall& c : calls)
        if (c.op == op) out.push_back(c);
    return out;
}

std::vector<std::string> RecordingHost::call_lines() const {
    std::vector<std::string> out;
    for (const HostCall& c : calls) {
        std::string line = c.op;
        // Numbers come before text, separated by single spaces, whatever the operation.
        for (double a : c.args) line += " " + number_text(a);
        if (c.text) line += " " + *c.text;
        out.push_back(std::move(line));
    }
    return out;
}

// Reads the kit at the moment of the call, so edits made to it since construction show up. The kit
// is held by pointer and must outlive this host.
double RecordingHost::param(ParamId id) const { return read_param(*kit_, id); }
void RecordingHost::set_param(ParamId id, double plain) { log("set_param", {double(id.raw), plain}); }
void RecordingHost::begin_edit(ParamId id) { log("begin_edit", {double(id.raw)}); }
void RecordingHost::end_edit(ParamId id) { log("end_edit", {double(id.raw)}); }

std::int32_t RecordingHost::sound_level(std::uint8_t sound) const {
    // Rounds to the nearest whole number, halves away from zero: 2.5 gives 3 and -2.5 gives -3. A
    // plain cast would cut towards zero.
    return static_cast<std::int32_t>(std::lround(param(ParamId::make(ParamKind::Level, sound))));
}
void RecordingHost::set_sound_level(std::uint8_t sound, std::int32_t level) {
    log("set_sound_level", {double(sound), double(level)});
}
std::int32_t RecordingHost::sound_pan(std::uint8_t sound) const {
    return static_cast<std::int32_t>(std::lround(param(ParamId::make(ParamKind::Pan, sound))));
}
void RecordingHost::set_sound_pan(std::uint8_t sound, std::int32_t pan) {
    log("set_sound_pan", {double(sound), double(pan)});
}
float RecordingHost::filter_freq(std::uint8_t sound, std::uint8_t filter) const {
    return static_cast<float>(param(ParamId::make(ParamKind::FilterFreq, sound, filter)));
}
void RecordingHost::set_filter_freq(std::uint8_t sound, std::uint8_t filter, float hz) {
    log("set_filter_freq", {double(sound), double(filter), double(hz)});
}

bool RecordingHost::request_resize(std::uint32_t width, std::uint32_t height) {
    log("request_resize", {double(width), double(height)});
    // Every size is accepted, and the size asked for is found only in the log.
    return true;
}
void RecordingHost::select_midi_input(std::optional<std::string> name) {
    log("select_midi_input", {}, optional_name(name));
}
void RecordingHost::set_midi_channel(std::uint8_t channel) { log("set_midi_channel", {double(channel)}); }
void RecordingHost::select_output_device(std::optional<std::string> name) {
    log("select_output_device", {}, optional_name(name));
}
void RecordingHost::set_sample_rate(std::uint32_t hz) { log("set_sample_rate", {double(hz)}); }
void RecordingHost::set_buffer_size(bool present, std::uint32_t frames) {
    // `present` is logged as 1 or 0 ahead of the frame count, which is kept even when `present` is
    // false: (true, 256) reads "set_buffer_size 1 256".
    log("set_buffer_size", {double(present), double(frames)});
}
void RecordingHost::set_output_left(std::uint64_t channel) { log("set_output_left", {double(channel)}); }
void RecordingHost::set_output_right(std::uint64_t channel) { log("set_output_right", {double(channel)}); }
void RecordingHost::save_output_device(std::optional<std::string> name) {
    log("save_output_device", {}, optional_name(name));
}
void RecordingHost::save_sample_rate(std::uint32_t hz) { log("save_sample_rate", {double(hz)}); }
void RecordingHost::save_buffer_size(bool present, std::uint32_t frames) {
    log("save_buffer_size", {double(present), double(frames)});
}
void RecordingHost::save_output_channels(std::uint64_t l, std::uint64_t r) {
    log("save_output_channels", {double(l), double(r)});
}
void RecordingHost::save_midi_input(std::optional<std::string> name) { log("save_midi_input", {}, optional_name(name)); }
void RecordingHost::post_global_macros(const std::array<std::int32_t, kGlobalMacroCount>& values,
                                       double glide_beats) {
    // Parentheses pick the range constructor, which widens each integer to double without loss.
    // The glide follows as the last argument.
    std::vector<double> args(values.begin(), values.end());
    args.push_back(glide_beats);
    log("post_global_macros", std::move(args));
}
void RecordingHost::post_sound_macros(std::uint8_t sound, const std::array<std::int32_t, kSoundMacroCount>& values,
                                      double glide_beats) {
    // Braces make a list holding just the sound number; parentheses would make that many zeros.
    // The macro values thus start at index 1 and the glide is last.
    std::vector<double> args{double(sound)};
    args.insert(args.end(), values.begin(), values.end());
    args.push_back(glide_beats);
    log("post_sound_macros", std::move(args));
}

}  // namespace korvel::testing
