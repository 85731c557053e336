// The instrument as a plug-in of the framework: its descriptor, the instance a host creates,
// resets, processes and saves, and the instrument inside it that keeps the engine, the working
// kit and the bank in step block by block.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/engine.h"
#include "core/macro_inbox.h"
#include "core/patch.h"
#include "core/patch_store.h"
#include "framework/core/editor.h"
#include "framework/core/plugin.h"
#include "framework/core/shared_handles.h"
#include "plugin/bank.h"
#include "plugin/kits/kit_library.h"
#include "plugin/param.h"
#include "plugin/state_cache.h"

namespace korvel {

inline constexpr std::size_t kRenderBufferFrames = 8192;
inline constexpr std::size_t kStateCacheBytes = 65536;
inline constexpr float kCreationSampleRateHz = 48000.0f;
// A macro moved on the audio side reaches the bank only when it differs by a whole step.
inline constexpr double kMacroWriteBackThreshold = 0.49;

// How far a bank value must move in one block before processing writes it into the kit: stepped
// kinds react to a quarter step, filter frequencies to half a hertz, the rest to just under half a
// unit. Any thread.
double write_threshold(ParamKind kind);

// A macro glide's length in beats: 0 for Instant, else the division's length as a 32-bit float.
double macro_glide_beats(MacroGlide glide);

// The MIDI channel the host should let through for the kit, zero-based; none lets every channel
// through.
std::optional<std::uint8_t> midi_channel_filter(const Patch& kit);

// The plug-in's identity and its one layout (no inputs, a stereo "Main" output), made afresh from
// constants. Any thread.
nimbo::PluginDescriptor plugin_descriptor();
std::vector<nimbo::BusLayout> plugin_bus_layouts();

// Builds the instrument's editor around a bank. The editor layer installs one at start-up; a
// program that installs none has no editor and its host runs without a window.
using EditorBuilder = std::function<std::unique_ptr<nimbo::Editor>(const std::shared_ptr<ParamBank>& bank)>;
// Replaces the installed builder (an empty one removes it). Main thread, before editors are asked
// for.
void install_editor_builder(EditorBuilder builder);

// The instrument's own state: the engine, the working kit processing renders from, and the
// shared stores. Lives inside a PluginInstance; every operation runs under the host's plug-in
// lock.
class Instrument {
public:
    // Listens to the store through the cache, takes the store's kit, and builds the engine and
    // the render buffers. Main thread (allocates).
    Instrument(ParamBank& bank, const std::optional<nimbo::SharedHandles>& shared_handles,
               const std::shared_ptr<StateCache>& cache);

    // Applies saved state bytes as a kit restored from a saved state, which the next block
    // takes over. Empty bytes, or a restored kit not yet taken, change nothing.
    nimbo::Result<void> apply_state(std::string_view bytes);
    // Republishes the note names and the host's MIDI channel filter for the kit in force.
    void publish_patch(ParamBank& bank);
    // Appends the state bytes: the store's cached JSON when it is current and free, else a fresh
    // one. Never fails.
    void write_state(std::string& out) const;

    // One (sub-)block. Audio thread.
    void process(ParamBank& bank, const nimbo::BufferView& buffers, const nimbo::EventList& events,
                 nimbo::ProcessContext& context);
    // Loads entry `program` of MIDI bank `bank_number` into the working kit and reports every
    // parameter to the host at `offset`; programs outside the library are ignored. Audio thread:
    // the entry is copied without allocating, and the replaced kit's samples go to the retire
    // list, so a sample whose last reference this was is released on another thread.
    void program_change(ParamBank& bank, nimbo::EventList& out_events, std::uint32_t offset,
                        std::uint8_t bank_number, std::uint8_t program);
    // Every voice and ricochet stops at once, without release. Audio thread or under the lock.
    void silence();

    // The body of the editor factory: the installed editor around the bank; none without a
    // builder or for parameters that are not the instrument's bank. Main thread, outside the
    // plug-in lock.
    static std::unique_ptr<nimbo::Editor> create_editor(const std::shared_ptr<nimbo::Params>& params);

    const Patch& patch() const { return patch_; }
    Engine& engine() { return *engine_; }
    const Engine& engine() const { return *engine_; }
    std::uint64_t change_counter() const { return change_counter_.load(std::memory_order_acquire); }
    std::uint8_t midi_bank() const { return midi_bank_; }
    bool in_mode_two() const { return in_mode_two_; }
    void set_in_mode_two(bool on) { in_mode_two_ = on; }

private:
    void count_generation();
    void replace_last_values(const ParamBank& bank);
    void sync_kit(ParamBank& bank);
    void dispatch(ParamBank& bank, const nimbo::Event& event, nimbo::EventList& out_events);
    void control_change(ParamBank& bank, std::uint8_t channel, std::uint8_t controller, std::uint8_t value,
                        std::uint32_t offset, nimbo::EventList& out_events);
    // Starts the glide of one slot's macros (a sound, or kGlobalMacroSlot) to a snapshot.
    template <std::size_t N>
    void recall_macros(int slot, const std::array<std::int32_t, N>& values, double beats);
    void render(const nimbo::BufferView& buffers, std::uint32_t from, std::uint32_t to);
    void write_macros_back(ParamBank& bank, nimbo::EventList& out_events);

    std::unique_ptr<Engine> engine_;
    std::vector<double> last_values_;  // each bank value as processing last saw it, in bank order
    std::vector<float> left_buffer_;
    std::vector<float> right_buffer_;
    Patch patch_;
    std::shared_ptr<PatchStore> store_;
    std::shared_ptr<const KitLibrary> kit_library_;
    std::uint64_t seen_generation_ = 0;  // the store generation patch_ reflects
    // Read by the instance's cache rule, raised whenever the kit's generation moves on.
    std::atomic<std::uint64_t> change_counter_{1};
    std::uint64_t counted_generation_ = 0;
    bool in_mode_two_ = false;
    std::uint8_t midi_bank_ = 0;
};

// The framework-facing instance the host owns behind its plug-in lock.
class PluginInstance final : public nimbo::Plugin {
public:
    // A fresh instance with a bank of its own. Main thread.
    static std::unique_ptr<PluginInstance> make();
    PluginInstance(std::shared_ptr<ParamBank> bank, std::optional<nimbo::SharedHandles> shared_handles);

    nimbo::PluginDescriptor descriptor() const override { return plugin_descriptor(); }
    std::unique_ptr<nimbo::Plugin> create() const override { return make(); }
    void reset(const nimbo::ResetSetup& setup) override;
    nimbo::ProcessStatus process(const nimbo::BufferView& buffers, const nimbo::EventList& events,
                                 nimbo::ProcessContext& context) override;
    nimbo::Result<void> load_state(std::string_view bytes) override;
    bool save_state(std::string& out) override;
    std::vector<nimbo::BusLayout> bus_layouts() const override { return plugin_bus_layouts(); }
    nimbo::EditorFactory editor() override;

    std::shared_ptr<nimbo::Params> params() const override { return bank_; }
    std::shared_ptr<nimbo::MeterSlots> meters() const override { return meters_; }
    std::optional<std::string> pushed_state() const override { return state_cache_->pushed_state(); }

    // What the host shares with the instance. Any thread.
    const std::shared_ptr<ParamBank>& bank() const { return bank_; }
    const std::shared_ptr<StateCache>& state_cache() const { return state_cache_; }
    const std::optional<nimbo::SharedHandles>& shared_handles() const { return shared_handles_; }

    Instrument& instrument() { return *instrument_; }
    const Instrument& instrument() const { return *instrument_; }
    double sample_rate() const { return sample_rate_; }
    bool cache_enabled() const { return cache_enabled_; }
    // The change counter the cache last holds a state for; none before the first refresh.
    std::optional<std::uint64_t> cached_count() const;

private:
    void refresh_cache();

    std::shared_ptr<ParamBank> bank_;
    std::shared_ptr<nimbo::MeterSlots> meters_;
    std::shared_ptr<StateCache> state_cache_;
    double sample_rate_ = 44100.0;
    std::optional<nimbo::SharedHandles> shared_handles_;
    bool cache_enabled_ = true;
    // 0 stands for none: the change counter starts at 1. Atomic because the host may ask from
    // its own thread.
    std::atomic<std::uint64_t> cached_count_{0};
    // Declared last so it is released first, before the shared references.
    std::unique_ptr<Instrument> instrument_;
};

}  // namespace korvel
