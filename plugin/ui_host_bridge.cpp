/*
 * Turns the editor's calls into calls on four things it only refers to: the host context, the
 * parameter bank, the macro sink and the standalone handles. Parameter reads come straight from
 * the bank, but writes go to the context as normalized values, so a value just set need not read
 * back at once. Device operations ask for their handle anew on each call and fall back to a fixed
 * answer, or do nothing, when it is null. The savers go to the preferences and need no handle.
 */
#include "plugin/ui_host_bridge.h"

#include <algorithm>

#include "framework/core/numeric.h"
#include "plugin/standalone_prefs.h"

namespace korvel {

namespace {

// MIDI channels count from 0 here, so the sixteenth is 15.
constexpr std::uint8_t kLastMidiChannel = 15;

ParamId level_id(std::uint8_t sound) { return ParamId::make(ParamKind::Level, sound); }
ParamId pan_id(std::uint8_t sound) { return ParamId::make(ParamKind::Pan, sound); }
ParamId filter_freq_id(std::uint8_t sound, std::uint8_t filter) {
    return ParamId::make(ParamKind::FilterFreq, sound, filter);
}

}  // namespace

// ---- parameters

double UiHostBridge::param(ParamId id) const {
    // An id the bank does not hold reads as 0; set_param drops such an id without telling the
    // host.
    const nimbo::ParamEntry* entry = bank_.entry(id);
    return entry ? entry->value() : 0.0;
}

void UiHostBridge::set_param(ParamId id, double plain) {
    // The bank is set by the host, never here, so the change reaches processing and every editor
    // through the same road as the host's own changes.
    if (const nimbo::ParamEntry* entry = bank_.entry(id)) {
        // The host expects the normalized form: a level of 63.5 goes out as 0.5, and one of 200,
        // above the range, as 1.
        context_.set_param(entry->info().host_id, entry->info().range.normalize(plain));
    }
}

void UiHostBridge::begin_edit(ParamId id) { context_.begin_edit(id.host_id()); }
void UiHostBridge::end_edit(ParamId id) { context_.end_edit(id.host_id()); }

std::int32_t UiHostBridge::sound_level(std::uint8_t sound) const {
    return nimbo::round_to<std::int32_t>(param(level_id(sound)));
}
void UiHostBridge::set_sound_level(std::uint8_t sound, std::int32_t level) { set_param(level_id(sound), level); }

std::int32_t UiHostBridge::sound_pan(std::uint8_t sound) const {
    return nimbo::round_to<std::int32_t>(param(pan_id(sound)));
}
void UiHostBridge::set_sound_pan(std::uint8_t sound, std::int32_t pan) { set_param(pan_id(sound), pan); }

float UiHostBridge::filter_freq(std::uint8_t sound, std::uint8_t filter) const {
    return static_cast<float>(param(filter_freq_id(sound, filter)));
}
void UiHostBridge::set_filter_freq(std::uint8_t sound, std::uint8_t filter, float hz) {
    set_param(filter_freq_id(sound, filter), hz);
}

// ---- transport and window

float UiHostBridge::host_tempo() const {
    // Without a transport the tempo is 0, so callers must not divide by it unchecked.
    return context_.has_transport() ? static_cast<float>(context_.transport().tempo) : 0.0f;
}

bool UiHostBridge::host_playing() const { return context_.has_transport() && context_.transport().playing; }

bool UiHostBridge::request_resize(std::uint32_t width, std::uint32_t height) {
    return context_.request_resize(width, height);
}

// ---- MIDI input

bool UiHostBridge::has_midi_input() const { return host_.midi() != nullptr; }

std::vector<std::string> UiHostBridge::midi_inputs() const { return host_.midi_port_names(); }

std::optional<std::string> UiHostBridge::midi_input_choice() const {
    const MidiInputControl* midi = host_.midi();
    // No handle and no selection give the same empty answer; has_midi_input tells them apart.
    return midi ? midi->selection() : std::nullopt;
}

void UiHostBridge::select_midi_input(std::optional<std::string> name) {
    if (const MidiInputControl* midi = host_.midi()) midi->select(std::move(name));
}

void UiHostBridge::set_midi_channel(std::uint8_t channel) {
    const MidiInputControl* midi = host_.midi();
    if (!midi) return;
    // Zero has to be taken out first: 0 - 1 would convert to 255 and be capped to channel 15
    // instead of opening all channels. Otherwise 1 becomes 0, 16 becomes 15, and 200 is capped to
    // 15 as well.
    if (channel == 0) midi->set_channel(std::nullopt);
    else midi->set_channel(std::min<std::uint8_t>(channel - 1, kLastMidiChannel));
}

// ---- audio output

bool UiHostBridge::has_audio() const { return host_.audio() != nullptr; }

std::vector<std::string> UiHostBridge::output_devices() const { return host_.output_devices().names; }

std::optional<std::string> UiHostBridge::current_device() const {
    const AudioControl* audio = host_.audio();
    return audio ? audio->output_device() : std::nullopt;
}

std::optional<std::string> UiHostBridge::output_device() const { return current_device(); }

void UiHostBridge::select_output_device(std::optional<std::string> name) {
    if (const AudioControl* audio = host_.audio()) audio->select_device(std::move(name));
}

std::uint32_t UiHostBridge::sample_rate() const {
    const AudioControl* audio = host_.audio();
    return audio ? audio->sample_rate() : kSampleRateWithoutHost;
}

void UiHostBridge::set_sample_rate(std::uint32_t hz) {
    if (const AudioControl* audio = host_.audio()) audio->set_sample_rate(hz);
}

std::vector<std::uint32_t> UiHostBridge::sample_rate_choices() const {
    // The choices depend on the device, so the current one is passed along; it is empty when there
    // is no audio handle.
    return host_.sample_rate_choices(current_device());
}

std::optional<std::uint32_t> UiHostBridge::buffer_size() const {
    const AudioControl* audio = host_.audio();
    return audio ? audio->buffer_size() : std::nullopt;
}

void UiHostBridge::set_buffer_size(bool present, std::uint32_t frames) {
    if (const AudioControl* audio = host_.audio()) {
        // When present is false the frames value is ignored, and the empty optional is what the
        // handle receives.
        audio->set_buffer_size(present ? std::optional<std::uint32_t>(frames) : std::nullopt);
    }
}

std::vector<std::optional<std::uint32_t>> UiHostBridge::buffer_size_choices() const {
    return host_.buffer_size_choices(current_device());
}

std::uint64_t UiHostBridge::last_channel(const AudioControl& audio) {
    const std::uint64_t count = audio.channel_count();
    // The count is unsigned, so 0 - 1 would wrap to a huge number and the cap would let every
    // channel through.
    return count == 0 ? 0 : count - 1;
}

std::uint64_t UiHostBridge::output_channel_count() const {
    const AudioControl* audio = host_.audio();
    return audio ? audio->channel_count() : kChannelCountWithoutHost;
}

std::uint64_t UiHostBridge::output_left() const {
    const AudioControl* audio = host_.audio();
    // Capped on reading too, since the handle may hold a channel the device does not have: 7 on a
    // two-channel device reads as 1. The handle's own value is left alone.
    return audio ? std::min(audio->left_channel(), last_channel(*audio)) : 0;
}

void UiHostBridge::set_output_left(std::uint64_t channel) {
    // Each side is capped by itself, so left and right may end up on the same channel.
    if (const AudioControl* audio = host_.audio()) audio->set_left_channel(std::min(channel, last_channel(*audio)));
}

std::uint64_t UiHostBridge::output_right() const {
    const AudioControl* audio = host_.audio();
    return audio ? std::min(audio->right_channel(), last_channel(*audio)) : 1;
}

void UiHostBridge::set_output_right(std::uint64_t channel) {
    if (const AudioControl* audio = host_.audio()) audio->set_right_channel(std::min(channel, last_channel(*audio)));
}

// ---- saved choices

void UiHostBridge::save_output_device(std::optional<std::string> name) { Prefs::set_output_device(std::move(name)); }
// Does not ask the host for an audio handle, and neither do the other savers, so a choice can be
// stored while no device is installed. Applying it to the running device takes a separate call to
// the matching setter.
void UiHostBridge::save_sample_rate(std::uint32_t hz) { Prefs::set_sample_rate(hz); }
void UiHostBridge::save_buffer_size(bool present, std::uint32_t frames) { Prefs::set_buffer_size(present, frames); }
void UiHostBridge::save_output_channels(std::uint64_t left, std::uint64_t right) {
    Prefs::set_output_channels(left, right);
}
void UiHostBridge::save_midi_input(std::optional<std::string> name) { Prefs::set_midi_input(std::move(name)); }

// ---- macros

void UiHostBridge::post_global_macros(const std::array<std::int32_t, kGlobalMacroCount>& values, double glide_beats) {
    macros_.post_global(values, glide_beats);
}

void UiHostBridge::post_sound_macros(std::uint8_t sound, const std::array<std::int32_t, kSoundMacroCount>& values,
                                     double glide_beats) {
    macros_.post_sound(sound, values, glide_beats);
}

}  // namespace korvel
