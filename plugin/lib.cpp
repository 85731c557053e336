/*
 * Connects the synth engine to the plug-in framework. For each block PluginInstance::process puts
 * parameter changes into the bank, then Instrument::process brings its own kit, patch_, up to date
 * with the store and the bank, plays the events between stretches of rendering, and writes macro
 * values back to the bank and the host. The store's generation tells sync_kit when a kit came from
 * elsewhere. A separate change counter tells PluginInstance when the cached state is out of date,
 * so code that replaces the kit must keep both in step.
 */
#include "plugin/lib.h"

#include "framework/standalone/midi_worker.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <cmath>
#include <span>
#include <utility>

#include "core/curves.h"
#include "framework/core/flush_to_zero.h"
#include "framework/core/standalone_flag.h"
#include "framework/core/task_pool.h"
#include "plugin/kits/builtin_kits.h"
#include "plugin/kits/retire_list.h"

namespace korvel {
namespace {

// Written once at start-up and read when a host opens an editor, both on the main thread; the
// lock keeps a late install from tearing a concurrent read.
std::mutex editor_builder_lock;
EditorBuilder editor_builder;  // guarded by editor_builder_lock

using nimbo::Event;
using nimbo::EventKind;
using nimbo::EventList;

// How far a parameter must move within one block before sync_kit writes it into the kit. All three
// limits lie below 1, so a move by a whole unit always passes.
constexpr double kStepThreshold = 0.25;
constexpr double kFilterFreqThreshold = 0.5;
constexpr double kDefaultThreshold = 0.49;
constexpr double kScale7Bit = 1.0 / 127.0;
// Divides by 2 to the power of 32, so the largest input, 4294967295, falls just short of 1 as a
// double and becomes exactly 1 when rounded to float.
constexpr double kScale32Bit = 1.0 / 4294967296.0;
constexpr int kPitchBendCentre = 8192;
// The top 7 bits of a 32-bit controller value, as a 7-bit bank number.
constexpr int kControl32BankShift = 25;
constexpr int kLastMidiChannel = 15;

// Sets the standalone host's MIDI channel filter from the kit, so the MIDI callback drops other
// channels before they reach the queue. Other hosts have no filter of ours to set. Lock-free:
// the handle is a set-once cell and the filter an atomic byte.
void publish_midi_channel(const Patch& kit) {
    if (const nimbo::MidiControl* midi = nimbo::MidiControl::get()) midi->set_channel(midi_channel_filter(kit));
}

Event param_change_event(double value, std::uint32_t host_id, std::uint32_t offset) {
    return Event{nimbo::ParamChange{value, host_id}, offset, 0};
}

// The MIDI channel of a channel event; none for events that carry no channel.
std::optional<std::uint8_t> channel_of(const Event& event) {
    switch (event.kind()) {
        case EventKind::NoteOn: return event.as<nimbo::NoteOn>()->channel;
        case EventKind::NoteOff: return event.as<nimbo::NoteOff>()->channel;
        case EventKind::PolyPressure: return event.as<nimbo::PolyPressure>()->channel;
        case EventKind::ChannelPressure: return event.as<nimbo::ChannelPressure>()->channel;
        case EventKind::ControlChange: return event.as<nimbo::ControlChange>()->channel;
        case EventKind::PitchBend: return event.as<nimbo::PitchBend>()->channel;
        case EventKind::ProgramChange: return event.as<nimbo::ProgramChange>()->channel;
        case EventKind::PolyPressure32: return event.as<nimbo::PolyPressure32>()->channel;
        case EventKind::ControlChange32: return event.as<nimbo::ControlChange32>()->channel;
        case EventKind::ChannelPressure32: return event.as<nimbo::ChannelPressure32>()->channel;
        case EventKind::ProgramChangeBank: return event.as<nimbo::ProgramChangeBank>()->channel;
        // An event without a channel passes the kit's channel filter in Instrument::process, which
        // drops an event only when its channel is known and differs.
        default: return std::nullopt;
    }
}

}  // namespace

std::optional<std::uint8_t> midi_channel_filter(const Patch& kit) {
    if (kit.midi_channel == 0) return std::nullopt;
    // The kit counts channels from 1 and keeps 0 for "all", while MIDI events count from 0: 1
    // becomes 0, 16 becomes 15, and a larger number is held at 15.
    return static_cast<std::uint8_t>(std::min(kit.midi_channel - 1, kLastMidiChannel));
}

// sync_kit compares with "greater than", so a move of exactly the threshold is not written:
// FilterFreq ignores a step of 0.5 and takes one of 0.51.
double write_threshold(ParamKind kind) {
    switch (kind) {
        case ParamKind::OscWave:
        case ParamKind::FmSource:
        case ParamKind::FmTz:
        case ParamKind::FilterKind:
        case ParamKind::FilterChain:
        case ParamKind::LfoShape: return kStepThreshold;
        case ParamKind::FilterFreq: return kFilterFreqThreshold;
        default: return kDefaultThreshold;
    }
}

double macro_glide_beats(MacroGlide glide) {
    // An instant glide is answered first, so its length is never asked for.
    if (glide.is_instant()) return 0.0;
    return static_cast<double>(division_beats(glide.length()));
}

nimbo::PluginDescriptor plugin_descriptor() {
    nimbo::PluginDescriptor d;
    d.name = "korVel";
    d.vendor = "Brisk Loom";
    d.info_text = "";
    d.version = "1.0.0";
    d.slug = "korvel";
    d.bundle_id = "bklm.korvel";
    // The id inside a saved state is derived from this text by nimbo::plugin_id, so a different
    // text would no longer match the states already saved.
    d.id_text = "bklm.korvel";
    d.category_text = "Synth";
    d.plugin_code = nimbo::FourCC::make("Kvl1");
    d.au_type = nimbo::FourCC::make("aumu");
    d.maker_code = nimbo::FourCC::make("Bklm");
    d.audio_hint = 32;
    d.midi_inputs = 1;
    d.midi_outputs = 0;
    d.category = nimbo::PluginCategory::Instrument;
    d.flag_a = true;
    return d;
}

std::vector<nimbo::BusLayout> plugin_bus_layouts() {
    return {nimbo::BusLayout{}.with_output("Main", nimbo::BusKind::Stereo)};
}

// ---- Instrument ----

Instrument::Instrument(ParamBank& bank, const std::optional<nimbo::SharedHandles>& /*shared_handles*/,
                       const std::shared_ptr<StateCache>& cache)
    : store_(bank.store()) {
    // Attached before the store is changed below, so the cache is already listening at that point.
    if (cache) set_listener(*store_, cache);
    Patch kit = store_->snapshot();
    // The standalone application has no host tempo worth following, so its kit plays at its own
    // clock from the start.
    if (nimbo::is_standalone()) {
        kit.clock_override = true;
        // The store gets the changed kit as well; otherwise the next snapshot taken from it would
        // bring back a kit without the override.
        store_->set(Patch::clone(kit));
    }
    bank.notes().rebuild(kit);
    KitLibrary::warm_up();
    kit_library_ = KitLibrary::try_shared();
    // The shared library may not be available yet. The empty one stands in until process() finds
    // the real one and swaps it in.
    if (!kit_library_) kit_library_ = KitLibrary::empty();
    // Read after the set() above, so the first block does not take the constructor's own change
    // for a new kit.
    const std::uint64_t generation = store_->generation();
    engine_ = std::make_unique<Engine>(kCreationSampleRateHz);
    replace_last_values(bank);
    // Sized once here, so render() can work through blocks of any length without allocating on the
    // audio thread.
    left_buffer_.assign(kRenderBufferFrames, 0.0f);
    right_buffer_.assign(kRenderBufferFrames, 0.0f);
    patch_ = std::move(kit);
    seen_generation_ = generation;
    counted_generation_ = generation;
}

void Instrument::replace_last_values(const ParamBank& bank) {
    const auto entries = bank.entries();
    // Allocates only when the number of parameters grows; with an unchanged count this is a plain
    // overwrite.
    last_values_.resize(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) last_values_[i] = entries[i].value();
}

// Counts a change of kit once, however many generations lie in between: going from 4 to 7 between
// two calls adds one to the counter. That is enough, since the counter is only compared for being
// different.
void Instrument::count_generation() {
    if (seen_generation_ == counted_generation_) return;
    change_counter_.fetch_add(1, std::memory_order_acq_rel);
    counted_generation_ = seen_generation_;
}

nimbo::Result<void> Instrument::apply_state(std::string_view bytes) {
    // An empty state counts as success and leaves the current kit in place.
    if (bytes.empty()) return {};
    // A kit restored earlier that no block has taken yet wins: the host restores the bank's
    // extra state and the plug-in state one after the other, and both carry the same kit.
    if (store_->is_loaded()) return {};
    std::optional<Patch> kit = Patch::from_json(bytes);
    // Nothing has been changed up to here, so a text that does not parse leaves both patch_ and
    // the store as they were.
    if (!kit) return nimbo::fail("korvel patch");
    // A saved state has no folder of its own, so only absolute sample paths resolve. Sample files
    // are opened only when they are regular files of sane size, so a state naming a device or a
    // pipe cannot hang the thread loading it.
    Patch::load_samples(*kit, std::nullopt);
    attach_demo_samples(*kit);
    patch_ = Patch::clone(*kit);
    store_->set_loaded(std::move(*kit));
    store_->refresh_json();
    // Marks the new kit as seen because patch_ already holds it. The next sync_kit therefore takes
    // no snapshot; the store's loaded flag alone makes it write the bank's values over the kit.
    seen_generation_ = store_->generation();
    // Brought level by hand together with the increment below, so count_generation() does not
    // count the same kit a second time.
    counted_generation_ = seen_generation_;
    change_counter_.fetch_add(1, std::memory_order_acq_rel);
    return {};
}

void Instrument::publish_patch(ParamBank& bank) {
    // With nothing newer in the store, patch_ is the better source: sync_kit writes parameter
    // moves into patch_ only, and a snapshot would miss them. With a newer generation patch_ is
    // the outdated one until the next block.
    if (store_->generation() == seen_generation_) {
        bank.notes().rebuild(patch_);
        publish_midi_channel(patch_);
        return;
    }
    const Patch kit = store_->snapshot();
    bank.notes().rebuild(kit);
    publish_midi_channel(kit);
}

void Instrument::write_state(std::string& out) const {
    // Prefers the store's ready JSON text. Failing that, it follows the same rule as
    // publish_patch: patch_ while its generation is current, else a snapshot of the store.
    if (store_->try_copy_json(out)) return;
    if (store_->generation() == seen_generation_) {
        out += Patch::to_json(patch_);
    } else {
        out += Patch::to_json(store_->snapshot());
    }
}

void install_editor_builder(EditorBuilder builder) {
    std::lock_guard lock(editor_builder_lock);
    editor_builder = std::move(builder);
}

std::unique_ptr<nimbo::Editor> Instrument::create_editor(const std::shared_ptr<nimbo::Params>& params) {
    std::shared_ptr<ParamBank> bank = std::dynamic_pointer_cast<ParamBank>(params);
    EditorBuilder builder;
    {
        // Copies the builder under the lock and calls it after the lock is released, so building
        // an editor never holds up install_editor_builder().
        std::lock_guard lock(editor_builder_lock);
        builder = editor_builder;
    }
    // There is no editor for parameters that are not a ParamBank, or before a builder has been
    // installed.
    if (!bank || !builder) return nullptr;
    return builder(bank);
}

void Instrument::silence() {
    engine_->stop_all_voices();
    for (int s = 0; s < kSoundCount; ++s) {
        for (int slot = 0; slot < kSlotsPerSound; ++slot) engine_->voice(s, slot).gate_open = false;
    }
}

void Instrument::sync_kit(ParamBank& bank) {
    // Read before the snapshot is taken. A change that lands in between leaves the store ahead of
    // this number, so the next block takes the kit again instead of missing it.
    const std::uint64_t generation = store_->generation();
    // Asking also clears the flag, so a restored kit gets the bank's values written over it once.
    const bool loaded = store_->take_loaded();
    const auto entries = bank.entries();
    if (generation == seen_generation_ && !loaded) {
        // Without a matching set of earlier values there is nothing to compare with, so this block
        // only records them.
        if (last_values_.size() != entries.size()) {
            replace_last_values(bank);
            return;
        }
        bool wrote = false;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const double value = entries[i].value();
            const ParamId id{entries[i].id};
            // Always compared with the previous block's value, so a slow sweep that never moves
            // a whole threshold in one block leaves the kit alone.
            if (std::abs(value - last_values_[i]) > write_threshold(id.kind())) {
                write_param(patch_, id, value);
                wrote = true;
            }
            // Updated even when nothing was written. With a threshold of 0.49, moving from 10 to
            // 10.4 and then to 10.8 over two blocks writes nothing, while 10 to 10.8 in one block
            // does.
            last_values_[i] = value;
        }
        if (wrote) Patch::normalize(patch_);
        return;
    }
    if (generation != seen_generation_) {
        patch_ = store_->snapshot();
        seen_generation_ = generation;
        bank.notes().rebuild(patch_);
        publish_midi_channel(patch_);
    }
    // For everything that is a parameter the bank overrules the kit that came in. This lets values
    // the host has restored survive a kit arriving after them.
    for (const nimbo::ParamEntry& entry : entries) write_param(patch_, ParamId{entry.id}, entry.value());
    Patch::normalize(patch_);
    // Records the values just written, so the next block does not see them as moves.
    replace_last_values(bank);
}

void Instrument::process(ParamBank& bank, const nimbo::BufferView& buffers, const EventList& events,
                         nimbo::ProcessContext& context) {
    const auto started = std::chrono::steady_clock::now();
    // Comes first, because everything below, from the clock to the channel filter, reads patch_.
    sync_kit(bank);
    count_generation();
    if (auto library = KitLibrary::try_shared(); library && library != kit_library_) {
        // The replaced library may be the last reference to it: the retire list releases it
        // off the audio thread.
        std::shared_ptr<const void> replaced = std::exchange(kit_library_, std::move(library));
        retired().retire(replaced);
    }

    // Editor notes bypass the kit's channel filter: they carry the editor bit, not a MIDI channel.
    engine_->take_editor_input(bank.monitor(), patch_.sounds);

    engine_->set_clock_override(patch_.clock_override);
    // A clock outside 20 to 400 is skipped, and the engine goes on with the tempo it had.
    if (patch_.clock_bpm >= 20 && patch_.clock_bpm <= 400) engine_->set_clock_bpm(static_cast<float>(patch_.clock_bpm));
    const auto host_tempo = static_cast<float>(context.transport.tempo);
    // Hosts may report no usable tempo; zero, NaN and anything up to 1 leave the last good value
    // in force.
    if (std::isfinite(host_tempo) && host_tempo > 1.0f) engine_->set_host_tempo(host_tempo);

    engine_->set_sample_rate(static_cast<float>(context.sample_rate));
    // Taken before the glides advance, so a target posted by the editor already starts to move in
    // this block.
    engine_->take_macro_targets(bank.macro_inbox(), patch_);
    engine_->advance_macro_glides(patch_);

    const bool mode_two = context.process_mode == 2;
    // Voices are cut when the mode changes in either direction, so no note sounds on from one mode
    // into the other.
    if (mode_two != in_mode_two_) {
        silence();
        in_mode_two_ = mode_two;
    }

    const std::uint32_t frames = context.frames;
    if (frames > 0) {
        std::uint32_t position = 0;
        bool walked_to_end = false;
        // Renders up to each event before playing it, which makes events take effect at their own
        // frame. In a block of 64 frames with events at 0, 16, 16 and 40, it renders 0 to 16,
        // plays both events at 16, renders 16 to 40, plays the last one and renders 40 to 64. This
        // relies on the events being in order of offset.
        for (const Event& event : events.events()) {
            if (event.offset > position) {
                const std::uint32_t to = std::min(event.offset, frames);
                render(buffers, position, to);
                position = to;
                // An offset at or past the end of the block has just caused the rest to be
                // rendered, so the walk ends and the final render below must be skipped.
                if (position >= frames) {
                    walked_to_end = true;
                    break;
                }
            }
            if (patch_.midi_channel != 0) {
                const auto channel = channel_of(event);
                // A kit set to channel 3 lets through events that carry channel 2, and those that
                // carry none.
                if (channel && *channel != patch_.midi_channel - 1) continue;
            }
            dispatch(bank, event, context.out_events);
        }
        if (!walked_to_end) render(buffers, position, frames);
    }

    // Runs after the events, so that macro values changed by this block's controllers or glides
    // reach the bank and the host in the same block.
    write_macros_back(bank, context.out_events);
    engine_->publish(bank.monitor());

    const double block_seconds =
        static_cast<double>(frames) / std::max(static_cast<double>(static_cast<float>(context.sample_rate)), 1.0);
    // A block without frames lasts no time and would divide by zero. Otherwise 480 frames at 48000
    // Hz last 0.01 s, and 0.002 s of work gives a load of 0.2.
    if (block_seconds > 0.0) {
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
        bank.monitor().update_dsp_load(static_cast<float>(elapsed.count() / block_seconds));
    }
}

void Instrument::render(const nimbo::BufferView& buffers, std::uint32_t from, std::uint32_t to) {
    std::uint32_t p = from;
    while (p < to) {
        // Ranges longer than the preallocated buffers are rendered in several pieces.
        const std::uint32_t n = std::min<std::uint32_t>(to - p, kRenderBufferFrames);
        const std::span<float> left(left_buffer_.data(), n);
        const std::span<float> right(right_buffer_.data(), n);
        engine_->render(patch_, left, right);
        const std::size_t channels = buffers.outputs.size();
        auto span_at = [&](std::size_t channel) {
            const std::span<float> out = buffers.output(channel);
            // Clamping the start and then the length keeps the span inside the host's buffer: a
            // channel that ends early gets fewer samples, or none, while the engine still renders
            // all `n` frames and stays in time.
            const std::size_t first = std::min<std::size_t>(p, out.size());
            return out.subspan(first, std::min<std::size_t>(n, out.size() - first));
        };
        if (channels >= 2) {
            const std::span<float> out_left = span_at(0);
            const std::span<float> out_right = span_at(1);
            std::copy_n(left.begin(), out_left.size(), out_left.begin());
            std::copy_n(right.begin(), out_right.size(), out_right.begin());
        } else if (channels == 1) {
            const std::span<float> out = span_at(0);
            // A single output gets the mean of both sides, so it cannot exceed the louder one: 0.8
            // and 0.4 give 0.6.
            for (std::size_t i = 0; i < out.size(); ++i) out[i] = (left[i] + right[i]) * 0.5f;
        }
        p += n;
    }
}

void Instrument::dispatch(ParamBank& bank, const Event& event, EventList& out_events) {
    const Sounds& sounds = patch_.sounds;
    switch (event.kind()) {
        case EventKind::NoteOn: {
            const auto& e = *event.as<nimbo::NoteOn>();
            // MIDI lets a note-on with velocity 0 stand for a note-off.
            if (e.velocity == 0) {
                engine_->note_off(sounds, e.channel, e.note);
            } else {
                engine_->note_on(sounds, e.channel, e.note, static_cast<float>(e.velocity * kScale7Bit));
            }
            break;
        }
        case EventKind::NoteOff: {
            const auto& e = *event.as<nimbo::NoteOff>();
            engine_->note_off(sounds, e.channel, e.note);
            break;
        }
        case EventKind::PolyPressure: {
            const auto& e = *event.as<nimbo::PolyPressure>();
            engine_->poly_pressure(sounds, e.note, static_cast<float>(e.pressure * kScale7Bit));
            break;
        }
        case EventKind::ChannelPressure: {
            const auto& e = *event.as<nimbo::ChannelPressure>();
            engine_->channel_pressure(sounds, e.channel, static_cast<float>(e.pressure * kScale7Bit));
            break;
        }
        case EventKind::ControlChange: {
            const auto& e = *event.as<nimbo::ControlChange>();
            // Bank select is only remembered, and takes effect with the next program change. It
            // goes neither to the engine nor to the macros, and the one number is shared by all
            // channels.
            if (e.controller == 0) {
                midi_bank_ = e.value;
            } else {
                control_change(bank, e.channel, e.controller, e.value, event.offset, out_events);
            }
            break;
        }
        case EventKind::PitchBend: {
            const auto& e = *event.as<nimbo::PitchBend>();
            // Maps the 14-bit value to the range from -1 to just under 1: 0 gives -1, 8192 gives 0
            // and 16383 gives about 0.9999.
            engine_->pitch_bend(
                static_cast<float>((e.value - kPitchBendCentre) / static_cast<double>(kPitchBendCentre)));
            break;
        }
        case EventKind::ProgramChange:
            program_change(bank, out_events, event.offset, midi_bank_, event.as<nimbo::ProgramChange>()->program);
            break;
        case EventKind::PolyPressure32: {
            const auto& e = *event.as<nimbo::PolyPressure32>();
            engine_->poly_pressure(sounds, e.note, static_cast<float>(e.value * kScale32Bit));
            break;
        }
        case EventKind::ControlChange32: {
            const auto& e = *event.as<nimbo::ControlChange32>();
            // Keeps the top 7 bits, which makes the result comparable with the 7-bit controller:
            // 0x06000000 becomes bank 3.
            if (e.controller == 0) midi_bank_ = static_cast<std::uint8_t>(e.value >> kControl32BankShift);
            break;
        }
        case EventKind::ChannelPressure32: {
            const auto& e = *event.as<nimbo::ChannelPressure32>();
            engine_->channel_pressure(sounds, e.channel, static_cast<float>(e.value * kScale32Bit));
            break;
        }
        case EventKind::ProgramChangeBank: {
            const auto& e = *event.as<nimbo::ProgramChangeBank>();
            // The bank-select MSB, as controller 0 would have set it.
            if (e.bank_valid()) midi_bank_ = e.bank_msb;
            // When the event carries no valid bank, the one selected last still applies.
            program_change(bank, out_events, event.offset, midi_bank_, e.program);
            break;
        }
        default: break;
    }
}

void Instrument::control_change(ParamBank& bank, std::uint8_t channel, std::uint8_t controller, std::uint8_t value,
                                std::uint32_t offset, EventList& out_events) {
    engine_->control_change(patch_.sounds, channel, controller, static_cast<float>(value * kScale7Bit));
    bank.monitor().push_learned_cc(controller);

    // Sets a bound macro in three places at once: the kit, the bank and, through an event, the
    // host. With kit and bank in agreement, write_macros_back finds no difference to report again.
    // The controller's 0 to 127 is used as it is, without scaling.
    auto bind = [&](Macro& macro, ParamId id) {
        if (macro.cc != controller) return;
        macro.value = value;
        if (nimbo::ParamEntry* entry = bank.find(id)) {
            entry->store(entry->clamp(value));
            out_events.push(param_change_event(value, entry->info().host_id, offset));
        }
    };
    // All macros are checked without stopping at a match, because one controller may be bound to
    // several.
    for (int m = 0; m < kGlobalMacroCount; ++m) bind(patch_.macros[m], ParamId::make(ParamKind::GlobalMacro, m));
    for (int s = 0; s < kSoundCount; ++s) {
        for (int m = 0; m < kSoundMacroCount; ++m) {
            bind(patch_.sounds[s].macros[m], ParamId::make(ParamKind::SoundMacro, s, m));
        }
    }

    // Recalling a snapshot on a controller's release would undo the recall made on its press.
    if (value == 0) return;
    const double kit_glide = macro_glide_beats(patch_.macro_glide);
    for (std::size_t i = 0; i < patch_.macro_snap_cc.size(); ++i) {
        // A controller can be bound to a snapshot that was never stored; the second test skips it.
        if (patch_.macro_snap_cc[i] == controller && patch_.macro_snaps[i]) {
            recall_macros(kGlobalMacroSlot, *patch_.macro_snaps[i], kit_glide);
        }
    }
    for (std::size_t s = 0; s < patch_.sounds.size(); ++s) {
        const Sound& sound = patch_.sounds[s];
        const double glide = macro_glide_beats(sound.macro_glide);
        for (std::size_t i = 0; i < sound.macro_snap_cc.size(); ++i) {
            if (sound.macro_snap_cc[i] == controller && sound.macro_snaps[i]) {
                recall_macros(static_cast<int>(s), *sound.macro_snaps[i], glide);
            }
        }
        // Comes after the sound's snapshots, so when one controller is bound to both, the zeros
        // are applied last.
        if (sound.macro_zero_cc == controller) {
            recall_macros(static_cast<int>(s), std::array<std::int32_t, kSoundMacroCount>{}, glide);
        }
    }
    if (patch_.macro_zero_cc == controller) {
        recall_macros(kGlobalMacroSlot, std::array<std::int32_t, kGlobalMacroCount>{}, kit_glide);
    }
}

template <std::size_t N>
void Instrument::recall_macros(int slot, const std::array<std::int32_t, N>& values, double beats) {
    // Straight to the engine's glides rather than through the editor's inbox, whose posting may
    // wait for the editor: the audio thread must not.
    MacroTarget target;
    // The target must have room for the larger of the two macro counts; with the smaller count its
    // remaining entries keep their defaults.
    std::copy(values.begin(), values.end(), target.values.begin());
    target.duration_beats = beats;
    engine_->apply_macro_target(slot, target, patch_);
}

void Instrument::program_change(ParamBank& bank, EventList& out_events, std::uint32_t offset,
                                std::uint8_t bank_number, std::uint8_t program) {
    if (bank_number >= KitLibrary::kBankCount || !kit_library_) return;
    const std::vector<KitEntry>& entries = kit_library_->banks[bank_number];
    // A program past the end of the bank changes nothing, and neither does any program in an empty
    // bank.
    if (program >= entries.size()) return;
    // The replaced kit's samples are held here until the store has let go of its copy too, then
    // handed to the retire list, so a sample whose last reference this was is released off the
    // audio thread.
    std::array<std::shared_ptr<const void>, kSoundCount * kOscCount> replaced_samples;
    std::size_t replaced = 0;
    for (const Sound& sound : patch_.sounds) {
        for (const Osc& osc : sound.osc) {
            // Empty references are skipped, so the filled part of the array has no gaps and
            // `replaced` is its length.
            if (osc.sample) replaced_samples[replaced++] = osc.sample;
        }
    }
    load_kit(patch_, entries[program]);
    // The store receives its own copy, since patch_ goes on being used and changed by the audio
    // thread.
    store_->set(Patch::clone(patch_));
    retired().retire(std::span(replaced_samples.data(), replaced));
    // Marks the change as seen because patch_ already holds this kit; the next sync_kit would
    // otherwise snapshot it again as if it had come from elsewhere.
    seen_generation_ = store_->generation();
    // Counted right away, so PluginInstance::process notices the new kit at the end of this same
    // block and refreshes the cached state.
    count_generation();

    ParamIdIter ids;
    // Carries the kit's values into the bank. Otherwise the bank would still hold the previous
    // kit's values, and a later sync_kit could write them over the new kit.
    for (ParamId id = ids.next(); !id.is_end(); id = ids.next()) {
        const double value = read_param(patch_, id);
        nimbo::ParamEntry* entry = bank.find(id);
        if (!entry) continue;
        if (std::isfinite(value)) entry->store(entry->clamp(value));
        out_events.push(param_change_event(value, entry->info().host_id, offset));
    }
    // Makes the new values the baseline, so the jump from the old kit to the new one does not
    // count as parameter moves in the next block.
    replace_last_values(bank);
    bank.notes().rebuild(patch_);
    publish_midi_channel(patch_);
}

void Instrument::write_macros_back(ParamBank& bank, EventList& out_events) {
    const auto entries = bank.entries();
    if (last_values_.size() != entries.size()) return;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        nimbo::ParamEntry& entry = entries[i];
        const ParamId id{entry.id};
        const Macro* macro = nullptr;
        // For a global macro the id's sound() part holds the macro's index, as
        // ParamId::make(ParamKind::GlobalMacro, m) put it there.
        if (id.kind() == ParamKind::GlobalMacro && id.sound() < kGlobalMacroCount) {
            macro = &patch_.macros[id.sound()];
        } else if (id.kind() == ParamKind::SoundMacro && id.sound() < kSoundCount && id.slot() < kSoundMacroCount) {
            macro = &patch_.sounds[id.sound()].macros[id.slot()];
        }
        if (!macro) continue;
        const auto value = static_cast<double>(static_cast<float>(macro->value));
        if (std::abs(value - entry.value()) > kMacroWriteBackThreshold) {
            entry.store(entry.clamp(value));
            out_events.push(param_change_event(value, entry.info().host_id, 0));
        }
        // Recorded for every macro, written or not, so the next sync_kit does not mistake the
        // engine's own movement for a change by the host.
        last_values_[i] = value;
    }
}

// ---- PluginInstance ----

std::unique_ptr<PluginInstance> PluginInstance::make() {
    return std::make_unique<PluginInstance>(std::make_shared<ParamBank>(), nimbo::shared_handles_from_list({}));
}

PluginInstance::PluginInstance(std::shared_ptr<ParamBank> bank, std::optional<nimbo::SharedHandles> shared_handles)
    : bank_(std::move(bank)),
      meters_(std::make_shared<nimbo::MeterSlots>()),
      state_cache_(StateCache::create(kStateCacheBytes)),
      shared_handles_(std::move(shared_handles)) {
    if (shared_handles_) nimbo::TaskPool::ensure_started();
    // Needs the bank and the state cache, so it is built in the body after the members. The
    // refresh that follows tries to have a state cached before the first block.
    instrument_ = std::make_unique<Instrument>(*bank_, shared_handles_, state_cache_);
    refresh_cache();
}

std::optional<std::uint64_t> PluginInstance::cached_count() const {
    const std::uint64_t count = cached_count_.load(std::memory_order_acquire);
    // Zero stands for "nothing cached" and is the value load_state() stores.
    if (count == 0) return std::nullopt;
    return count;
}

void PluginInstance::refresh_cache() {
    bool save_failed = false;
    // When no refresh took place the count stays as it was, so process() still sees a difference
    // and tries again in the next block.
    if (!state_cache_->refresh(*this, save_failed)) return;
    if (!save_failed) {
        // Stored only after a successful save, so the count never vouches for a state that failed
        // to reach the cache.
        cached_count_.store(instrument_->change_counter(), std::memory_order_release);
    } else if (!state_cache_->has_state()) {
        // Gives up only when the cache holds no state at all, which spares each later block
        // another failing attempt. load_state() switches caching on again; while an older state is
        // present, process() keeps trying.
        cache_enabled_ = false;
    }
}

void PluginInstance::reset(const nimbo::ResetSetup& setup) {
    retired().empty_out();
    sample_rate_ = setup.sample_rate;
    bank_->set_sample_rate(setup.sample_rate);
    bank_->snap_smoothers();
    instrument_->engine().set_sample_rate(static_cast<float>(setup.sample_rate));
    instrument_->silence();
    // Set directly, because the voices are already silent here and the first block should not
    // detect a change of mode and cut them again.
    instrument_->set_in_mode_two(setup.process_mode == 2);
}

nimbo::ProcessStatus PluginInstance::process(const nimbo::BufferView& buffers, const EventList& events,
                                             nimbo::ProcessContext& context) {
    for (const Event& event : events.events()) {
        // Parameter changes go into the bank before the instrument runs, so they hold for the
        // whole block whatever their offset. sync_kit finds them by comparing values, and
        // dispatch() ignores the events themselves.
        if (const auto* change = event.as<nimbo::ParamChange>()) bank_->set_plain(change->host_id, change->value);
    }
    // The length is taken from the buffers that will be filled, not from the host's context.
    nimbo::ProcessContext inner{context.transport, context.out_events, context.sample_rate, buffers.frames,
                                context.process_mode, context.host_value_a, context.host_value_b};
    {
        // Very small numbers in decaying sounds can slow floating-point work badly. The mode lasts
        // only for this scope, so the host's thread gets its own setting back.
        const nimbo::ScopedFlushToZero flush_to_zero;
        instrument_->process(*bank_, buffers, events, inner);
    }
    if (cache_enabled_ && cached_count_.load(std::memory_order_acquire) != instrument_->change_counter()) {
        refresh_cache();
    }
    return nimbo::ProcessStatus::Normal;
}

nimbo::Result<void> PluginInstance::load_state(std::string_view bytes) {
    retired().empty_out();
    nimbo::Result<void> applied = instrument_->apply_state(bytes);
    // Republished whatever the outcome, and the cache re-armed, as after any state request.
    instrument_->publish_patch(*bank_);
    // Discards the old count, so a cached state from before the load is no longer reported as
    // current.
    cached_count_.store(0, std::memory_order_release);
    cache_enabled_ = true;
    return applied;
}

bool PluginInstance::save_state(std::string& out) {
    instrument_->write_state(out);
    return true;
}

nimbo::EditorFactory PluginInstance::editor() {
    // Captures nothing, so the factory does not depend on this instance staying alive.
    return [](std::shared_ptr<nimbo::Params> params) { return Instrument::create_editor(params); };
}

}  // namespace korvel
