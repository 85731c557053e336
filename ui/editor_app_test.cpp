/*
 * Checks the editor app and its factory over a real parameter bank, with the standalone host, the
 * child window, the GPU and the clock replaced by fakes. The fixture runs the app through the
 * bridge's frame function. A test decides what happens inside a frame by installing a header_bar
 * callback, which edits the app's kit copy, sets the changed flag or posts macros. It then
 * compares the store's generation and kit with the app's copy, and reads kit_generation to see how
 * often the history was reset. No kit is loaded until the first frame, so most tests run one
 * before they take their starting values.
 */
#include "ui/editor_app.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/testing_params.h"
#include "framework/editor-bridge/claimed_keys.h"
#include "framework/editor-bridge/editor_window.h"
#include "framework/editor-bridge/testing_fakes.h"
#include "plugin/fake_standalone_host.h"
#include "plugin/kits/kit_library.h"
#include "plugin/temp_settings_dir.h"
#include "plugin/lib.h"

namespace korvel {
namespace {

using nimbo::ui::Key;
using testing::FakeStandaloneHost;

// Differs from the default kit only in the name of the first sound, which is enough to tell whose
// kit arrived.
Patch kit_named(std::string_view name) {
    Patch kit = Patch::default_kit();
    kit.sounds[0].name = ShortName::from_text(name);
    return kit;
}

// Without either handle the app neither starts the preferences watcher nor sends a MIDI channel,
// so a test sees only the calls it asks for.
FakeStandaloneHost::Script no_handles() {
    FakeStandaloneHost::Script script;
    script.has_audio = false;
    script.has_midi = false;
    return script;
}

// A platform whose child windows and GPU are fakes, with a clock the test steps.
struct FakePlatform {
    std::shared_ptr<nimbo::testing::GpuRecord> gpu = std::make_shared<nimbo::testing::GpuRecord>();
    // Shared, so the time function handed to the platform keeps reading the time the test
    // advances, even after the platform has been moved into an editor.
    std::shared_ptr<nimbo::Clock::time_point> clock =
        std::make_shared<nimbo::Clock::time_point>(nimbo::Clock::now());

    nimbo::EditorPlatform platform() const {
        nimbo::EditorPlatform p;
        p.dpi_scale = [](nimbo::ParentWindow) { return 1.0; };
        p.now = [c = clock] { return *c; };
        p.window_gpu = nimbo::testing::fake_gpu(gpu);
        p.open_child = [](nimbo::ParentWindow, const nimbo::ChildWindowOptions&, nimbo::BuildHandler build) {
            // The window has to exist before its handler, because the build function takes a
            // reference to it.
            auto w = std::make_unique<nimbo::testing::FakeWindow>();
            w->handler = build(*w);
            return w;
        };
        return p;
    }
};

// An app over a fresh bank, driven one frame at a time through the bridge's frame callback.
class EditorAppTest : public ::testing::Test {
protected:
    void make_app(FakeStandaloneHost::Script script = no_handles(), std::uint16_t startup_percent = 90) {
        host = std::make_unique<FakeStandaloneHost>(std::move(script));
        EditorAppServices services;
        services.host = host.get();
        services.start_prefs_watcher = [this] { ++watcher_starts; };
        services.ui_scale = [startup_percent] { return startup_percent; };
        auto owned = std::make_unique<EditorApp>(bank, EditorState{}, std::move(services));
        // Taken before ownership moves into the cell; it stays valid until the next make_app
        // replaces that cell.
        app = owned.get();
        cell = std::make_unique<nimbo::AppCell>(std::move(owned));
    }
    void frame() {
        std::exception_ptr failure;
        nimbo::run_app_frame(ui, {}, *cell, context, failure);
        // The frame function hands back an exception through the pointer; throwing it again makes
        // the test fail rather than pass over it.
        if (failure) std::rethrow_exception(failure);
    }
    PatchStore& store() { return *bank->store(); }

    // Declared before the context, whose initialiser uses it.
    std::shared_ptr<ParamBank> bank = std::make_shared<ParamBank>();
    nimbo::EditorContext context = nimbo::EditorContext::detached(bank);
    nimbo::ui::Ui ui;
    // Declared before the cell and so destroyed after it: the app keeps a bare pointer to this
    // host.
    std::unique_ptr<FakeStandaloneHost> host;
    std::unique_ptr<nimbo::AppCell> cell;
    EditorApp* app = nullptr;
    // Counts calls, and the app calls on every frame that has a handle, so tests compare it with
    // zero rather than one.
    int watcher_starts = 0;
};

TEST(EditorSize, FollowsTheUiScalePercent) {
    struct Row {
        const char* name;
        std::uint16_t percent;
        nimbo::Size size;
    };
    // 90 % of 1577 × 1039 is 1419.3 × 935.1, which rounds down on both sides. 125 % is 1971.25 ×
    // 1298.75, where the height rounds up. 50 % and 150 % land on exact halves, such as 788.5 to
    // 789 and 2365.5 to 2366.
    const Row rows[] = {
        {"default", 90, {1419, 935}},       {"base", 100, {1577, 1039}},  {"largest", 125, {1971, 1299}},
        {"smallest", 50, {789, 520}},       {"zero", 0, {0, 0}},          {"halves round up", 150, {2366, 1559}},
    };
    for (const Row& row : rows) EXPECT_EQ(editor_size(row.percent), row.size) << row.name;
}

TEST(EditorFactory, OpensAtTheStartupScaleWithinTheEditorLimits) {
    // 125 % opens the editor exactly at its maximum size. The limits are the same for both scales,
    // since they come from constants and not from the percent.
    for (const std::uint16_t percent : {std::uint16_t{90}, std::uint16_t{125}}) {
        SCOPED_TRACE(percent);
        FakePlatform fake;
        FakeStandaloneHost host(no_handles());
        EditorAppServices services;
        services.host = &host;
        services.ui_scale = [percent] { return percent; };
        const auto editor = create_editor(std::make_shared<ParamBank>(), fake.platform(), services);
        EXPECT_EQ(editor->size(), editor_size(percent));
        EXPECT_TRUE(editor->resizable());
        EXPECT_EQ(editor->min_size(), (nimbo::Size{789, 520}));
        EXPECT_EQ(editor->max_size(), (nimbo::Size{1971, 1299}));
        EXPECT_FALSE(editor->maximizable());
        EXPECT_FALSE(editor->aspect_ratio().has_value());
        EXPECT_FALSE(editor->spare_none().has_value());
        EXPECT_FALSE(editor->is_open());
    }
}

TEST(EditorFactory, ThePluginGivesTheInstalledEditorAndNoneWithout) {
    const std::unique_ptr<PluginInstance> plugin = PluginInstance::make();
    // Needs a process in which no editor builder is installed, which is why the test takes its own
    // away again at the end.
    EXPECT_EQ(plugin->editor()(plugin->bank()), nullptr);

    FakePlatform fake;
    install_editor(fake.platform());
    std::unique_ptr<nimbo::Editor> editor = plugin->editor()(plugin->bank());
    ASSERT_NE(editor, nullptr);
    // The plugin path passes no services, so the size comes from the default start-up scale: here
    // the 90 % size.
    EXPECT_EQ(editor->size(), (nimbo::Size{1419, 935}));
    EXPECT_EQ(editor->max_size(), (nimbo::Size{1971, 1299}));
    // Parameters that are not the instrument's bank get no editor.
    EXPECT_EQ(plugin->editor()(std::make_shared<nimbo::testing::TestParams>(std::vector<nimbo::ParamInfo>{})), nullptr);

    // Opened, its first frame takes the store's kit: the stale cached text is brought up to date.
    PatchStore& store = *plugin->bank()->store();
    store.set(kit_named("Rimshot"));
    // Makes sure the cached text really is behind; otherwise the wait below would end at once and
    // prove nothing.
    ASSERT_LT(store.cached_generation(), store.generation());
    // The window number is arbitrary, as the fake platform ignores the parent it is given.
    editor->open({nimbo::ParentWindow::Kind::Xlib, 7}, std::make_shared<nimbo::EditorContext>(
                                                           nimbo::EditorContext::detached(plugin->bank())));
    // A real-time limit, so that an editor that never draws fails the check after the loop instead
    // of hanging the test.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (store.cached_generation() != store.generation() && std::chrono::steady_clock::now() < until) {
        *fake.clock += std::chrono::milliseconds(15);
        // The editor takes its time from the platform's clock, so that clock is moved on by the
        // same 15 ms before each tick.
        editor->tick(std::chrono::milliseconds(15));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(store.cached_generation(), store.generation());
    editor.reset();
    // The builder is global to the process; an empty one brings back the state without an editor.
    install_editor_builder({});
    EXPECT_EQ(plugin->editor()(plugin->bank()), nullptr);
}

TEST_F(EditorAppTest, FirstFrameTakesTheStoresKitAndTheStartupScale) {
    store().set(kit_named("Rimshot"));
    make_app(no_handles(), 110);
    // Generation 0 stands for nothing loaded, so it differs from the store's and makes the first
    // frame reload.
    ASSERT_EQ(app->shown_generation(), 0u);
    ASSERT_FALSE(app->initialized());

    frame();
    EXPECT_TRUE(app->initialized());
    // The app was made with a default state, so the 110 can only have come from the scale service
    // on the first frame.
    EXPECT_EQ(app->state().scale_percent_requested, 110);
    EXPECT_EQ(app->patch(), store().snapshot());
    EXPECT_EQ(app->shown_generation(), store().generation());
    // One reload has reset the history once.
    EXPECT_EQ(app->state().kit_generation, 1u);
    EXPECT_EQ(store().cached_generation(), store().generation());

    // Nothing moved: the history stays.
    frame();
    EXPECT_EQ(app->state().kit_generation, 1u);

    // A kit stored elsewhere, a program change say, shows on the next frame.
    store().set(kit_named("Cowbell"));
    frame();
    EXPECT_EQ(app->patch().sounds[0].name.as_str(), "Cowbell");
    EXPECT_EQ(app->shown_generation(), store().generation());
    // The stored generation no longer matched the shown one, so the frame reloaded and reset the
    // history a second time.
    EXPECT_EQ(app->state().kit_generation, 2u);
}

TEST_F(EditorAppTest, AKitEditIsStoredWithItsNoteNames) {
    make_app();
    frame();
    const std::uint64_t before = store().generation();
    const std::uint64_t history = app->state().kit_generation;
    const std::uint64_t names = bank->notes().generation();
    // The callback runs inside the state's frame and gets the app's own kit copy, just as a page
    // would.
    app->state().pages.header_bar = [](nimbo::ui::Ui&, EditorState&, Patch& kit, UiHost&,
                                                  EngineMonitor&, nimbo::ui::Vec2, bool& kit_changed) {
        kit.sounds[2].name = ShortName::from_text("Rimshot");
        // This flag makes the frame report a change, and only then does the app commit its copy to
        // the store.
        kit_changed = true;
    };
    frame();

    // Exactly one store for the edit. The app counts its shown generation up by one to match, so
    // the next frame does not take the edit for a foreign kit.
    EXPECT_EQ(store().generation(), before + 1);
    EXPECT_EQ(store().snapshot().sounds[2].name.as_str(), "Rimshot");
    EXPECT_EQ(app->shown_generation(), store().generation());
    EXPECT_EQ(store().cached_generation(), store().generation());
    EXPECT_GT(bank->notes().generation(), names);
    bool named = false;
    // Searches every note name, because which note the sound belongs to does not matter here.
    for (std::size_t i = 0; i < bank->notes().count(); ++i)
        named = named || bank->notes().name(i).find("Rimshot") != std::string::npos;
    EXPECT_TRUE(named);
    // The editor's own edit is not a foreign kit: its history stays.
    EXPECT_EQ(app->state().kit_generation, history);

    // A frame that reports no kit change stores nothing, whatever it did to its copy.
    app->state().pages.header_bar = [](nimbo::ui::Ui&, EditorState&, Patch& kit, UiHost&,
                                                  EngineMonitor&, nimbo::ui::Vec2, bool&) {
        // Changes the copy without raising the flag, so the store's generation must stay where the
        // first edit left it.
        kit.sounds[3].level = 1;
    };
    frame();
    EXPECT_EQ(store().generation(), before + 1);
}

TEST_F(EditorAppTest, AnEditThatLosesTheRaceGivesWayToTheStoredKit) {
    make_app();
    frame();
    const std::uint64_t history = app->state().kit_generation;
    // The audio side loads another kit while the frame edits the old one.
    app->state().pages.header_bar = [this](nimbo::ui::Ui&, EditorState&, Patch& kit, UiHost&,
                                                  EngineMonitor&, nimbo::ui::Vec2, bool& kit_changed) {
        // Stored from inside the frame: after the app compared generations at its start and before
        // it commits. The commit therefore offers an outdated generation, is refused, and reloads.
        store().set_loaded(kit_named("Loaded"));
        kit.sounds[0].name = ShortName::from_text("Edited");
        kit_changed = true;
    };
    frame();

    EXPECT_EQ(store().snapshot().sounds[0].name.as_str(), "Loaded");
    EXPECT_EQ(app->patch().sounds[0].name.as_str(), "Loaded");
    EXPECT_EQ(app->shown_generation(), store().generation());
    // The reload resets the history, since undo steps of the dropped edit do not belong to the
    // loaded kit.
    EXPECT_EQ(app->state().kit_generation, history + 1);
    EXPECT_EQ(store().cached_generation(), store().generation());
}

TEST_F(EditorAppTest, TheEditorsCopyIsKeptAsNormalisedAsTheStoredKit) {
    make_app();
    frame();
    app->state().pages.header_bar = [](nimbo::ui::Ui&, EditorState&, Patch& kit, UiHost&,
                                                  EngineMonitor&, nimbo::ui::Vec2, bool& kit_changed) {
        // Far out of range, so normalising has to change it. Were only the stored kit normalised,
        // the two would differ while their generations matched, and no later frame would reload to
        // bring them together.
        kit.sounds[1].level = 1000;
        kit_changed = true;
    };
    frame();
    EXPECT_EQ(app->patch(), store().snapshot());
    EXPECT_EQ(app->shown_generation(), store().generation());
}

TEST_F(EditorAppTest, SyncTakesOnlyAKitRestoredFromSavedState) {
    struct Row {
        const char* name;
        bool loaded;
        bool moved;
        bool midi;
        bool takes;
        // What the host must have been told: the kit's channel 3 arrives as filter value 2.
        std::vector<std::string> host_calls;
    };
    // A sync takes the kit only if it was restored from saved state and its generation is not the
    // one shown. The last two rows each break one of these conditions.
    const Row rows[] = {
        {"restored kit, MIDI host", true, true, true, true, {"midi_channel(2)"}},
        {"restored kit, no MIDI host", true, true, false, true, {}},
        {"kit stored by an edit", false, true, true, false, {}},
        {"restored kit already shown", true, false, true, false, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        bank = std::make_shared<ParamBank>();
        FakeStandaloneHost::Script script = no_handles();
        script.has_midi = row.midi;
        make_app(script);
        app->sync_from_store();  // before the first frame, with nothing restored: nothing to take
        EXPECT_EQ(app->shown_generation(), 0u);
        frame();
        // Drops whatever the first frame called, so that the final check sees only the calls of
        // the sync.
        host->take_calls();
        const std::uint64_t history = app->state().kit_generation;
        const std::uint64_t names = bank->notes().generation();

        Patch kit = kit_named("Restored");
        kit.midi_channel = 3;
        if (row.moved) {
            // Both calls raise the generation; they differ in whether the store then counts as
            // loaded, which is what the sync asks first.
            if (row.loaded) store().set_loaded(kit);
            else store().set(kit);
        } else {
            store().set_loaded(kit);
            // After this frame the shown generation equals the store's, so the sync has nothing
            // left to take.
            frame();  // the frame shows it before the host's sync comes
            host->take_calls();
        }
        // Read after the optional extra frame, so that any change from here on is the sync's
        // doing.
        const std::uint64_t shown = app->shown_generation();
        app->sync_state(context);

        if (row.takes) {
            EXPECT_EQ(app->patch().sounds[0].name.as_str(), "Restored");
            EXPECT_EQ(app->shown_generation(), store().generation());
            // Taking the kit resets the history once, as a reload in a frame does.
            EXPECT_EQ(app->state().kit_generation, history + 1);
            EXPECT_GT(bank->notes().generation(), names);
        } else {
            EXPECT_EQ(app->shown_generation(), shown);
        }
        EXPECT_EQ(host->take_calls(), row.host_calls);
    }
}

TEST_F(EditorAppTest, ThePreferencesWatcherStartsOnlyInsideTheStandaloneHost) {
    struct Row {
        const char* name;
        bool audio;
        bool midi;
        bool starts;
    };
    const Row rows[] = {
        {"headless or another host", false, false, false},
        {"audio set up", true, false, true},
        {"MIDI set up", false, true, true},
        {"both", true, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FakeStandaloneHost::Script script = no_handles();
        script.has_audio = row.audio;
        script.has_midi = row.midi;
        // The fixture is shared by all rows, so the count starts again for each.
        watcher_starts = 0;
        make_app(script);
        frame();
        // Either handle alone is enough. The call is repeated on each frame, so only whether it
        // happened is checked.
        EXPECT_EQ(watcher_starts > 0, row.starts);
    }
}

TEST_F(EditorAppTest, TheFramesKeysAndMacroTargetsReachTheBridgeAndTheEngine) {
    make_app();
    app->state().pages.header_bar = [](nimbo::ui::Ui&, EditorState& state, Patch&, UiHost& host,
                                                  EngineMonitor&, nimbo::ui::Vec2, bool&) {
        // A text field being edited claims only the keys that end the entry.
        state.active_text_id = 7;
        std::array<std::int32_t, kSoundMacroCount> values{};
        values[7] = 99;
        // The values pass through the host bridge and the app's macro sink into the bank's inbox,
        // under sound 4. The glide of 0.5 beats comes out as the target's duration.
        host.post_sound_macros(4, values, 0.5);
    };
    frame();
    // Keys are claimed after the state's frame, so the text id set inside this frame already
    // counts.
    EXPECT_EQ(nimbo::claimed_keys(ui), (std::vector<Key>{Key::Escape, Key::Enter}));
    const std::optional<MacroTarget> target = bank->macro_inbox().take_sound(4);
    ASSERT_TRUE(target.has_value());
    EXPECT_EQ(target->values[7], 99);
    EXPECT_EQ(target->duration_beats, 0.5);

    // Once the entry ends the state claims what the keyboard settings and the view ask for.
    app->state().pages.header_bar = [](nimbo::ui::Ui&, EditorState& state, Patch&, UiHost&,
                                                  EngineMonitor&, nimbo::ui::Vec2, bool&) {
        state.active_text_id = 0;
        state.view = View::Mixer;
    };
    // Clears the first frame's claims, so the keys checked next can only come from the second.
    nimbo::clear_claimed_keys(ui);
    frame();
    EXPECT_EQ(nimbo::claimed_keys(ui),
              (std::vector<Key>{Key::Num1, Key::Num2, Key::Num3, Key::Num4, Key::Num5, Key::Num6}));
}

// The editor and another writer store kits at the same time, as the audio side's program changes
// and loaded states do. Once the other writer stops, the editor's next edit lands on the writer's
// last kit: the editor never takes a generation for its own whose kit it did not see, so it
// cannot store an edit of a stale kit over a newer one.
class EditorAppThreads : public EditorAppTest {};

TEST_F(EditorAppThreads, EditsRacingAnotherWriterNeverOverwriteItsKit) {
    make_app();
    app->state().pages.header_bar = [](nimbo::ui::Ui&, EditorState&, Patch& kit, UiHost&,
                                                  EngineMonitor&, nimbo::ui::Vec2, bool& kit_changed) {
        // Only the level changes, wrapping from 99 to 0. The first sound's name stays as loaded
        // and so shows which of the writer's kits the edit was built on.
        kit.sounds[1].level = (kit.sounds[1].level + 1) % 100;
        kit_changed = true;
    };
    std::atomic<bool> stop{false};
    std::atomic<int> last{-1};
    std::thread writer([&] {
        for (int i = 0; !stop.load(); ++i) {
            std::string name = "W";
            name += std::to_string(i);
            store().set(kit_named(name));
            // Updated after the store, so once the thread is joined it holds the number of the
            // last kit the writer stored.
            last = i;
        }
    });
    // A frame may lose its commit to the writer; it then drops the edit and reloads, so these
    // frames need not all succeed.
    for (int i = 0; i < 100; ++i) frame();
    stop = true;
    writer.join();

    // With the writer gone, this frame first reloads if the store has moved on and then commits
    // its edit without a rival. The stored kit must therefore carry the writer's last name
    // together with the editor's level.
    frame();
    const Patch stored = store().snapshot();
    EXPECT_EQ(stored.sounds[0].name.as_str(), "W" + std::to_string(last.load()));
    EXPECT_EQ(app->shown_generation(), store().generation());
    EXPECT_EQ(app->patch(), stored);
}

TEST_F(EditorAppTest, AReloadRecordsWhereTheKitSitsInTheLibrary) {
    // Created before the library is built and kept to the end of the test, so the build and the
    // app's own lookup both run with it in place.
    const testing::TempSettingsDir settings("editor-app-library");
    const std::shared_ptr<const KitLibrary> library = KitLibrary::build(true);
    make_app();
    frame();
    // The default kit is not found in the library. A reload writes the index only when it finds
    // the kit, so starting from none shows that the 15 below came from the second reload.
    EXPECT_EQ(app->state().library_kit_index, std::nullopt);
    // Demo kit 6 sits after the ten basics kits and five demo kits.
    Patch kit = kit_named("Playing");
    load_kit(kit, library->kits[15]);
    // Raises the generation, which makes the next frame reload and look the kit up in the library.
    store().set(kit);
    frame();
    EXPECT_EQ(app->state().library_kit_index, std::optional<std::size_t>{15});
}

}  // namespace
}  // namespace korvel
