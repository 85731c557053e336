#include "ui/editor_app.h"

#include <algorithm>
#include <utility>

#include "framework/core/numeric.h"
#include "framework/editor-bridge/claimed_keys.h"
#include "plugin/kits/kit_library.h"
#include "plugin/kits/retire_list.h"
#include "plugin/lib.h"
#include "plugin/standalone_prefs.h"
#include "plugin/ui_host_bridge.h"
#include "ui/folders/file_workers.h"
#include "ui/ui_scale.h"

namespace korvel {
namespace {

// The editor's macro targets go to the engine through the bank's inbox.
class InboxMacroSink final : public MacroTargetSink {
public:
    explicit InboxMacroSink(MacroInbox& inbox) : inbox_(inbox) {}
    void post_global(const std::array<std::int32_t, kGlobalMacroCount>& values, double glide_beats) override {
        inbox_.post_global(MacroTarget{values, glide_beats});
    }
    void post_sound(std::uint8_t sound, const std::array<std::int32_t, kSoundMacroCount>& values,
                    double glide_beats) override {
        MacroTarget target{{}, glide_beats};
        std::copy(values.begin(), values.end(), target.values.begin());
        inbox_.post_sound(sound, target);
    }

private:
    MacroInbox& inbox_;
};

std::uint32_t scaled_side(std::uint32_t base, std::uint16_t percent) {
    const float side = static_cast<float>(base) * static_cast<float>(percent) / 100.0f;
    return nimbo::round_to<std::uint32_t>(side);
}

}  // namespace

nimbo::Size editor_size(std::uint16_t percent) {
    return {scaled_side(kEditorBaseSize.width, percent), scaled_side(kEditorBaseSize.height, percent)};
}

EditorApp::EditorApp(std::shared_ptr<ParamBank> bank, EditorState state, EditorAppServices services)
    : state_(std::move(state)), bank_(std::move(bank)), services_(std::move(services)) {
    if (!services_.start_prefs_watcher) services_.start_prefs_watcher = [] { PrefsWatcher::start(); };
    if (!services_.ui_scale) services_.ui_scale = [] { return initial_ui_scale(); };
}

void EditorApp::update(nimbo::ui::Ui& ui, const nimbo::EditorContext& context) {
    // Only a windowed standalone run gets here with a host handle, so a headless run never reads
    // the preferences. The watcher itself starts once per process.
    if (services_.host->audio() || services_.host->midi()) services_.start_prefs_watcher();
    if (!initialized_) {
        state_.scale_percent_requested = services_.ui_scale();
        initialized_ = true;
    }
    // What the audio thread let go of since the last frame is released here.
    retired().empty_out();
    PatchStore& store = *bank_->store();
    if (store.generation() != shown_generation_) reload(store);

    InboxMacroSink macros(bank_->macro_inbox());
    UiHostBridge host(context, *bank_, macros, *services_.host);
    if (state_.frame(ui, patch_, host, bank_->monitor())) commit(store);

    nimbo::claim_keys(ui, state_.claimed_keys());
}

void EditorApp::reload(PatchStore& store) {
    // The generation is read before the copy: the copy is then of that kit or a newer one, and a
    // newer one only brings the next frame back here.
    shown_generation_ = store.generation();
    patch_ = store.snapshot();
    if (std::optional<std::size_t> found = KitLibrary::find_current(patch_)) state_.library_kit_index = found;
    state_.reset_history();
    if (store.cached_generation() < shown_generation_) store.refresh_json();
}

void EditorApp::commit(PatchStore& store) {
    // The store keeps the kit normalised; the editor's copy must read the same as what is stored.
    Patch::normalize(patch_);
    if (!store.set_if_generation(shown_generation_, Patch::clone(patch_))) {
        // Someone else stored a kit since this one was loaded; theirs wins and the edit is dropped.
        reload(store);
        return;
    }
    // Every store raises the generation by one, so this is the edit's own generation even when
    // another writer has followed it already.
    ++shown_generation_;
    bank_->notes().rebuild(patch_);
    store.refresh_json();
}

void EditorApp::sync_from_store() {
    PatchStore& store = *bank_->store();
    if (!store.is_loaded() || store.generation() == shown_generation_) return;
    shown_generation_ = store.generation();
    patch_ = store.snapshot();
    state_.reset_history();
    bank_->notes().rebuild(patch_);
    if (const MidiInputControl* midi = services_.host->midi()) midi->set_channel(midi_channel_filter(patch_));
}

std::unique_ptr<nimbo::UiEditor> EditorApp::into_editor(std::shared_ptr<ParamBank> bank, std::uint32_t width,
                                                        std::uint32_t height, std::unique_ptr<EditorApp> app,
                                                        nimbo::EditorPlatform platform) {
    return std::make_unique<nimbo::UiEditor>(std::move(app), std::move(bank), width, height, std::move(platform));
}

std::unique_ptr<nimbo::UiEditor> create_editor(std::shared_ptr<ParamBank> bank, nimbo::EditorPlatform platform,
                                               EditorAppServices services) {
    // The factory and the first frame ask the same monitor: the one under the pointer now.
    if (!services.ui_scale) {
        services.ui_scale = [monitor = platform.monitor_under_pointer] { return initial_ui_scale(monitor); };
    }
    const std::uint16_t percent = services.ui_scale();
    EditorState state;
    state.scale_percent_requested = percent;
    state.scale_percent_applied = percent;
    const nimbo::Size size = editor_size(percent);
    auto app = std::make_unique<EditorApp>(bank, std::move(state), std::move(services));
    std::unique_ptr<nimbo::UiEditor> editor =
        EditorApp::into_editor(std::move(bank), size.width, size.height, std::move(app), std::move(platform));
    editor->set_resizable(kEditorMinSize.width, kEditorMinSize.height, kEditorMaxSize.width, kEditorMaxSize.height);
    return editor;
}

void install_editor(nimbo::EditorPlatform platform) {
    set_monitor_query(platform.monitor_under_pointer);
    set_file_dialogs(platform.file_dialogs);
    install_editor_builder([platform = std::move(platform)](const std::shared_ptr<ParamBank>& bank) {
        return std::unique_ptr<nimbo::Editor>(create_editor(bank, platform));
    });
}

}  // namespace korvel
