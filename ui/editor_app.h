// The instrument's app inside the framework's editor: it keeps the editor's own copy of the kit in
// step with the kit store, hands every frame to the editor state and stores the kit edits the
// frame makes. Also the editor factory that sizes and builds the editor around it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "core/patch.h"
#include "framework/editor-bridge/editor.h"
#include "framework/editor-bridge/ui_app.h"
#include "plugin/bank.h"
#include "plugin/standalone_host.h"
#include "ui/editor_state.h"

namespace korvel {

// Base size of the editor in logical pixels, at 100 %.
inline constexpr nimbo::Size kEditorBaseSize{1577, 1039};
// The window may shrink to half the base size and grow to five quarters of it.
inline constexpr nimbo::Size kEditorMinSize{789, 520};
inline constexpr nimbo::Size kEditorMaxSize{1971, 1299};

// The editor's logical size at a UI scale percent, each side rounded half away from zero.
nimbo::Size editor_size(std::uint16_t percent);

// What the app reaches beyond the bank: this process's standalone host, the start of the
// preferences watcher and the start-up UI scale, by default; tests give their own.
struct EditorAppServices {
    const StandaloneHost* host = &process_standalone_host();
    std::function<void()> start_prefs_watcher;  // empty: the process's PrefsWatcher::start
    std::function<std::uint16_t()> ui_scale;    // empty: initial_ui_scale of the platform's monitor
};

// Runs on the editor's window thread with the app's mutex held, as the bridge drives it.
class EditorApp final : public nimbo::UiApp {
public:
    EditorApp(std::shared_ptr<ParamBank> bank, EditorState state, EditorAppServices services = {});

    void update(nimbo::ui::Ui& ui, const nimbo::EditorContext& context) override;
    void on_open(const nimbo::EditorContext&) override {}
    void sync_state(const nimbo::EditorContext&) override { sync_from_store(); }
    // Takes over a kit restored from a saved state that processing has not taken yet.
    void sync_from_store();

    // The bridge's editor around the app, at the given logical size.
    static std::unique_ptr<nimbo::UiEditor> into_editor(std::shared_ptr<ParamBank> bank, std::uint32_t width,
                                                        std::uint32_t height, std::unique_ptr<EditorApp> app,
                                                        nimbo::EditorPlatform platform);

    EditorState& state() { return state_; }
    const EditorState& state() const { return state_; }
    // The editor's own copy of the kit and the store generation it reflects (0: not loaded yet).
    const Patch& patch() const { return patch_; }
    std::uint64_t shown_generation() const { return shown_generation_; }
    bool initialized() const { return initialized_; }

private:
    void reload(PatchStore& store);
    void commit(PatchStore& store);

    EditorState state_;
    Patch patch_ = Patch::default_kit();
    std::uint64_t shown_generation_ = 0;
    bool initialized_ = false;
    std::shared_ptr<ParamBank> bank_;
    EditorAppServices services_;
};

// The instrument's editor for a bank: sized from the start-up UI scale, resizable between the
// editor's limits. Main thread.
std::unique_ptr<nimbo::UiEditor> create_editor(std::shared_ptr<ParamBank> bank, nimbo::EditorPlatform platform,
                                               EditorAppServices services = {});

// Makes create_editor on `platform` the instrument's editor. Main thread, at start-up.
void install_editor(nimbo::EditorPlatform platform);

}  // namespace korvel
