/*
 * Checks the preset menu and the preset actions behind it. The PresetMenu cases drive the menu
 * through scripted callbacks, so they prove stepping, label lookup and the save rules without
 * touching a disk. The PresetActions cases run against real folders: they write preset files, call
 * the actions, and then compare the call log of the plug-in's bank and the text gathered in sink_.
 * Both records grow through a test, so an expected text covers all that came before it unless the
 * record was cleared.
 */
#include "framework/standalone/preset_actions.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/core/files.h"
#include "framework/core/testing_env.h"
#include "framework/standalone/run.h"
#include "framework/standalone/testing_log.h"
#include "framework/standalone/testing_state_plugin.h"

namespace nimbo {
namespace {
namespace fs = std::filesystem;
using testing::LineSink;
using testing::ScopedEnv;
using testing::StatePlugin;

// The id stamped into blobs written by put(). StateBlob::decode refuses a blob whose id differs
// from the one expected, so this has to come from the same id text as the plug-in under test.
constexpr std::uint64_t kTesterId = plugin_id(StatePlugin::kIdText);

// Builds a list entry whose label has the form load_label looks for: "Drums / k1" with a category,
// plain "k1" without one. The key doubles as the name, so tests can tell entries apart by a single
// string.
PresetInfo info(std::string key, bool user = false, std::optional<std::string> category = std::nullopt) {
    PresetInfo i;
    i.name = key;
    i.label = category ? *category + " / " + key : key;
    i.key = key;
    // Moved only now, because the label above still had to read it.
    i.category = std::move(category);
    i.user = user;
    return i;
}

// A menu over a fixed list whose loads are recorded and succeed unless the key is "broken".
struct ScriptedMenu {
    // The list callback hands out a copy, so the menu sees whatever this holds at the time of the
    // call.
    std::vector<PresetInfo> entries;
    std::vector<std::string> loads;
    std::vector<PresetMeta> saves;
    int save_as_calls = 0;
    // Empty stands for a cancelled dialog; a value is the key of the preset that was saved.
    std::optional<std::string> save_as_key;
    // The callbacks are positional: list, load, save, save as. Each captures this, so a
    // ScriptedMenu must stay where it was built; a copied or moved one would still call into the
    // old object.
    PresetMenu menu{PresetMenuCallbacks{
        [this] { return entries; },
        [this](const std::string& key) {
            // Recorded before the verdict, so a refused load shows up as an attempt too.
            loads.push_back(key);
            return key != "broken";
        },
        [this](const PresetMeta& meta) -> std::optional<std::string> {
            saves.push_back(meta);
            // This key is in no list, which lets a test see that the menu adopts what the callback
            // returns.
            return "saved-key";
        },
        [this] {
            ++save_as_calls;
            return save_as_key;
        },
    }};

    explicit ScriptedMenu(std::vector<PresetInfo> list) : entries(std::move(list)) {}
};

// Each case loads a start preset, takes the steps and compares the keys asked for with the preset
// that ends up current. With a, b, c and a start at b, two steps forward ask for c and then wrap
// round to a.
TEST(PresetMenu, PreviousAndNextWrapAroundTheList) {
    struct Case {
        const char* name;
        std::vector<std::string> keys;
        std::optional<std::string> start;  // loaded by label first
        std::vector<int> steps;
        std::vector<std::string> loads;  // after the start's load
        std::optional<std::string> current;
    };
    const Case cases[] = {
        {"next twice from the second", {"a", "b", "c"}, "b", {1, 1}, {"c", "a"}, "a"},
        {"previous from the first goes to the last", {"a", "b", "c"}, "a", {-1}, {"c"}, "c"},
        {"previous with no current loads the last", {"a", "b", "c"}, std::nullopt, {-1}, {"c"}, "c"},
        {"next with no current loads the first", {"a", "b", "c"}, std::nullopt, {1}, {"a"}, "a"},
        {"a failed load keeps the current preset", {"a", "broken", "c"}, "a", {1}, {"broken"}, "a"},
        {"an empty list does nothing", {}, std::nullopt, {1, -1}, {}, std::nullopt},
        {"one entry steps onto itself", {"a"}, "a", {1, -1}, {"a", "a"}, "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<PresetInfo> list;
        // Without a category the label equals the key, so a case can name its start by key.
        for (const auto& key : c.keys) list.push_back(info(key));
        ScriptedMenu scripted(list);
        if (c.start) scripted.menu.load_label(*c.start);
        // Drops the load made for the start, leaving the steps alone to be compared.
        scripted.loads.clear();
        for (const int direction : c.steps) scripted.menu.step(direction);
        EXPECT_EQ(scripted.loads, c.loads);
        EXPECT_EQ(scripted.menu.current(), c.current);
    }
}

TEST(PresetMenu, LoadByLabelTakesTheFirstMatchAndIgnoresUnknownLabels) {
    auto first = info("k1", true, "Drums");
    auto second = info("k2", true, "Drums");
    // Only the name ends up as "other", since the next line replaces the label again. Both entries
    // then read "Drums / k1" but keep the keys k1 and k2, so the recorded key tells which one was
    // taken.
    second.name = second.label = "other";
    second.label = first.label;  // two presets that read the same in the menu
    ScriptedMenu scripted({first, second});
    scripted.menu.load_label("nothing like it");
    // An unknown label must not even reach the load callback, and must leave the menu without a
    // current preset.
    EXPECT_TRUE(scripted.loads.empty());
    EXPECT_EQ(scripted.menu.current(), std::nullopt);
    scripted.menu.load_label("Drums / k1");
    EXPECT_EQ(scripted.loads, std::vector<std::string>{"k1"});
    EXPECT_EQ(scripted.menu.current(), "k1");
}

TEST(PresetMenu, SaveOverwritesTheCurrentUserPresetOrActsAsSaveAs) {
    auto kick = info("Kick", true, "Drums");
    // The slash is there for the save label: a file name cannot hold it, so the menu shows
    // "a-b.nimbopreset" while the preset's own label stays "a/b".
    auto slashed = info("a/b", true);
    auto factory = info("Factory Kick");
    ScriptedMenu scripted({kick, slashed, factory});

    EXPECT_EQ(scripted.menu.save_label(), "Save Preset");
    EXPECT_FALSE(scripted.menu.has_current());
    scripted.menu.save();  // no current preset: Ctrl+S opens the dialog
    EXPECT_EQ(scripted.save_as_calls, 1);
    EXPECT_EQ(scripted.menu.current(), std::nullopt);  // cancelled

    // A factory preset loads like any other but does not count as something to overwrite, so
    // saving goes to the dialog again and the count rises from 1 to 2.
    scripted.menu.load_label("Factory Kick");
    EXPECT_EQ(scripted.menu.save_label(), "Save Preset");
    EXPECT_FALSE(scripted.menu.has_current());
    scripted.menu.save();
    EXPECT_EQ(scripted.save_as_calls, 2);
    EXPECT_TRUE(scripted.saves.empty());

    scripted.menu.load_label("a/b");
    EXPECT_EQ(scripted.menu.save_label(), "Save Preset (a-b.nimbopreset)");

    scripted.menu.load_label("Drums / Kick");
    EXPECT_TRUE(scripted.menu.has_current());
    EXPECT_EQ(scripted.menu.save_label(), "Save Preset (Kick.nimbopreset)");
    scripted.menu.save();
    ASSERT_EQ(scripted.saves.size(), 1u);
    // The menu knows just the name and category of its list entry. All other metadata, the uuid
    // included, is expected to reach the save callback empty.
    PresetMeta expected;
    expected.name = "Kick";
    expected.category = "Drums";
    EXPECT_EQ(scripted.saves[0], expected);
    // Still 2: a user preset is overwritten without asking.
    EXPECT_EQ(scripted.save_as_calls, 2);
    EXPECT_EQ(scripted.menu.current(), "saved-key");

    // Until now the dialog was cancelled and left the current preset alone; with a key to return,
    // save as makes that key current.
    scripted.save_as_key = "as-key";
    scripted.menu.save_as();
    EXPECT_EQ(scripted.menu.current(), "as-key");
}

// The uri serves as the key. Both presets share one uri here, and both still get an entry in the
// order given.
TEST(PresetInfo, LabelsCarryTheCategoryAndOnlyUserPresetsAreMarked) {
    Preset pack;
    pack.name = "Snare";
    pack.uri = "nimbo-preset://Bklm/Tester/1";
    pack.category = "Packs";
    pack.kind = PresetKind::Pack;
    Preset user = pack;
    user.kind = PresetKind::User;
    user.category.reset();
    const std::vector<Preset> presets{pack, user};
    const auto infos = collect_preset_infos(presets);
    ASSERT_EQ(infos.size(), 2u);
    // The fields are label, key, name, category and the user mark. A pack preset is not marked as
    // a user preset, so the menu would not overwrite it.
    EXPECT_EQ(infos[0], (PresetInfo{"Packs / Snare", pack.uri, "Snare", "Packs", false}));
    EXPECT_EQ(infos[1], (PresetInfo{"Snare", pack.uri, "Snare", std::nullopt, true}));
}

// With nothing pushed the snapshot asks the plug-in to save, which gives "saved"; once a pushed
// state exists, that one is used instead.
TEST(SnapshotPluginState, PrefersThePushedStateOverAFreshSave) {
    StatePlugin plugin;
    EXPECT_EQ(snapshot_plugin_state(plugin), "saved");
    plugin.pushed = "pushed";
    EXPECT_EQ(snapshot_plugin_state(plugin), "pushed");
}

// A user folder (APPDATA pointed into a fresh folder) and a factory folder given as --presets-dir.
class PresetActions : public ::testing::Test {
protected:
    // The process id and test name keep folders apart when several tests run at once. root_ has to
    // be declared before app_data_, because members are built in declaration order and app_data_
    // takes its path from root_.
    PresetActions()
        : root_(fs::temp_directory_path() / ("korvel-preset-actions-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name())),
          app_data_("APPDATA", (root_ / "appdata").string().c_str()) {
        fs::remove_all(root_);
        // Only the factory folder is made. The user folder stays absent so that saving has to
        // create it.
        fs::create_directories(factory());
        shared_->plugin = std::make_unique<StatePlugin>();
    }
    ~PresetActions() override {
        // Verbosity outlives the fixture, and tests that expect an empty sink would otherwise see
        // lines switched on by an earlier one.
        set_verbose(false);
        fs::remove_all(root_);
    }

    // Spells out the folder the library derives from APPDATA and the descriptor. Files put here
    // are found as user presets only while the two agree.
    fs::path user() const { return root_ / "appdata" / "nimbo" / "Bklm" / "Tester" / "presets"; }
    fs::path factory() const { return root_ / "factory"; }
    // The cast holds because the constructor always installs a StatePlugin.
    StatePlugin& plugin() { return static_cast<StatePlugin&>(*shared_->plugin); }
    // Builds a new library for each call, so a check does not lean on anything an earlier one
    // held.
    PresetLibrary library() const { return PresetLibrary::for_plugin(StatePlugin().descriptor(), factory()); }

    // Writes a complete preset file: a state blob wrapped by the metadata. The assertion returns
    // from this helper alone, so after a failed write the calling test still runs on.
    static void put(const fs::path& file, const PresetMeta& meta, std::string_view state, std::string_view extra = "",
                    std::uint64_t id = kTesterId) {
        fs::create_directories(file.parent_path());
        // These are the numbers behind "restore 1=30 7=70". Parameter 2, which the bank also has,
        // is left out on purpose of the blob.
        const StateValue values[] = {{1, 30.0}, {7, 70.0}};
        ASSERT_TRUE(write_file(file, PresetFile::encode(meta, StateBlob::encode(id, values, state, extra))));
    }
    // uuid, name and category, the rest empty.
    static PresetMeta meta(std::string name, std::string uuid = "", std::string category = "") {
        // The arguments start with the name, the struct with the uuid, hence the swap.
        return PresetMeta{std::move(uuid), std::move(name), std::move(category), "", "", {}, false};
    }
    std::shared_ptr<PresetMenu> menu(SaveDialog dialog = {}) { return PresetMenu::create(shared_, factory(), dialog, sink_.log()); }

    fs::path root_;
    ScopedEnv app_data_;
    SharedPluginPtr shared_ = std::make_shared<SharedPlugin>();
    LineSink sink_;
};

// Compares the exact order of calls. The values go in before the extra bytes and again after them,
// each time followed by a snap, and the plug-in's own state comes last. The log line appears
// because verbose is on.
TEST_F(PresetActions, ApplyingRestoresValuesAroundTheExtraStateThenLoadsThePluginState) {
    put(factory() / "Kick.nimbopreset", meta("Kick", "k-1"), "{kit}", "extra");
    set_verbose(true);
    EXPECT_TRUE(apply_preset(library(), plugin(), "Kick", sink_.log()));
    const std::vector<std::string> calls = {"restore 1=30 7=70", "extra extra", "snap", "restore 1=30 7=70", "snap",
                                            "state {kit}"};
    EXPECT_EQ(plugin().bank->calls, calls);
    EXPECT_EQ(sink_.text(), "loaded preset \"Kick\" (factory)\n");
}

TEST_F(PresetActions, AFactoryPresetWithoutAUuidLoadsFromTheFileThatWasFound) {
    // The empty state is stored with length 0 and decodes as absent, so this preset carries
    // parameter values alone and still loads successfully.
    put(factory() / "Old.nimbopreset", meta("Old"), "");
    EXPECT_TRUE(apply_preset(library(), plugin(), "Old", sink_.log()));
    EXPECT_EQ(plugin().bank->get_plain(7), 70.0);
    EXPECT_EQ(sink_.text(), "");  // not verbose, and no failure
}

TEST_F(PresetActions, FailuresLeaveThePluginAlone) {
    put(factory() / "Kick.nimbopreset", meta("Kick", "k-1"), "bad");
    // The plug-in's own refusal of its state is not the preset's failure.
    EXPECT_TRUE(apply_preset(library(), plugin(), "Kick", sink_.log()));
    EXPECT_EQ(plugin().bank->calls.back(), "state bad");
    EXPECT_EQ(sink_.text(), "");

    // Cleared so that the final check sees just the two failed lookups, neither of which may touch
    // the bank.
    plugin().bank->calls.clear();
    EXPECT_FALSE(apply_preset(library(), plugin(), "Nope", sink_.log()));
    EXPECT_FALSE(apply_launch_preset(factory(), plugin(), "Nope", sink_.log()));
    // One line from each of the two calls, in the same words whether the name came from the menu
    // side or from the launch option.
    EXPECT_EQ(sink_.text(), "no preset matching Nope\nno preset matching Nope\n");
    EXPECT_TRUE(plugin().bank->calls.empty());
}

// Factory presets come before user presets, so the order is A, B. The first step has no current
// preset and takes A, the second reaches B, and the third wraps back to A. The second step also
// shows that a factory preset keeps its place in the list although has_current() is false for it.
TEST_F(PresetActions, ThePresetsMenuLoadsAndStepsThroughTheLibrary) {
    put(factory() / "A.nimbopreset", meta("A", "a-1"), "{a}");
    put(user() / "B.nimbopreset", meta("B", "b-1"), "{b}");
    auto presets = menu();
    presets->step(1);
    EXPECT_EQ(plugin().bank->calls.back(), "state {a}");
    EXPECT_FALSE(presets->has_current());  // a factory preset
    presets->step(1);
    EXPECT_EQ(plugin().bank->calls.back(), "state {b}");
    EXPECT_EQ(presets->current(), library().find("B")->uri);
    EXPECT_EQ(presets->save_label(), "Save Preset (B.nimbopreset)");
    presets->step(1);
    EXPECT_EQ(plugin().bank->calls.back(), "state {a}");
}

TEST_F(PresetActions, SaveAsWritesAUserPresetThatSaveThenOverwritesInPlace) {
    plugin().pushed = "{pushed}";
    plugin().bank->set_plain(2, 25.0);
    std::vector<SaveDialogRequest> requests;
    // Captured by reference in the dialog below, so changing it later changes what the next dialog
    // answers.
    std::optional<fs::path> answer = user() / "Groove.nimbopreset";
    auto presets = menu([&](const SaveDialogRequest& request) {
        requests.push_back(request);
        // The dialog must not hold up the audio callback.
        EXPECT_TRUE(shared_->mutex.try_lock().has_value());
        return answer;
    });

    presets->save();  // no current preset: acts as save as
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0], (SaveDialogRequest{"Save preset for Tester", "nimbo preset", "nimbopreset",
                                              "Preset.nimbopreset", user()}));
    // Nothing in this test made the folder, so save as must have.
    EXPECT_TRUE(fs::is_directory(user()));
    EXPECT_EQ(sink_.text(), "Saved preset: " + (user() / "Groove.nimbopreset").string() + "\n");

    const auto groove = library().find("Groove");
    ASSERT_TRUE(groove);
    EXPECT_EQ(groove->kind, PresetKind::User);
    // The length of a uuid in text form. None was supplied, so saving created it.
    EXPECT_EQ(groove->uuid.size(), 36u);
    EXPECT_EQ(presets->current(), groove->uri);
    const auto state = library().load(*groove);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->plugin_state, "{pushed}");
    // Every parameter of the bank is stored, also those still at 0, and in the bank's order. That
    // puts parameter 2 at index 1, which the check after the second save relies on.
    EXPECT_EQ(state->values, (std::vector<StateValue>{{1, 0.0}, {2, 25.0}, {7, 0.0}}));

    // Save Preset now rewrites the same file with the plug-in's new values and keeps its uuid.
    plugin().bank->set_plain(2, 80.0);
    presets->save();
    // No second dialog: the saved preset became current and is a user preset.
    EXPECT_EQ(requests.size(), 1u);
    const auto again = library().find("Groove");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->uuid, groove->uuid);
    EXPECT_EQ(again->path, groove->path);
    EXPECT_EQ(library().load(*again)->values[1], (StateValue{2, 80.0}));
    EXPECT_EQ(library().scan().size(), 1u);

    // A file saved elsewhere is written but is no user preset, so the current one stays.
    answer = root_ / "elsewhere" / "Loose.nimbopreset";
    fs::create_directories(answer->parent_path());
    presets->save_as();
    EXPECT_TRUE(fs::exists(*answer));
    EXPECT_EQ(presets->current(), groove->uri);

    // Cancelled: nothing written, nothing changed.
    answer.reset();
    presets->save_as();
    EXPECT_EQ(presets->current(), groove->uri);
    EXPECT_EQ(library().scan().size(), 1u);
}

// An extension is added unless the typed name already ends in exactly .nimbopreset. The match
// respects case, and another dotted ending is part of the name: "Dotted.Kit" becomes
// "Dotted.Kit.nimbopreset", not "Dotted.nimbopreset".
TEST_F(PresetActions, SaveAsAddsTheExtensionANameLacks) {
    struct Case {
        const char* typed;
        const char* file;
        const char* name;
    };
    const Case cases[] = {
        {"My Kit", "My Kit.nimbopreset", "My Kit"},
        {"Dotted.Kit", "Dotted.Kit.nimbopreset", "Dotted.Kit"},
        {"Upper.NIMBOPRESET", "Upper.NIMBOPRESET.nimbopreset", "Upper.NIMBOPRESET"},
        {"Kept.nimbopreset", "Kept.nimbopreset", "Kept"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        auto presets = menu([&](const SaveDialogRequest&) { return std::optional(user() / c.typed); });
        presets->save_as();
        EXPECT_TRUE(sink_.has("Saved preset: " + (user() / c.file).string() + "\n"));
        const auto saved = library().find(c.name);
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->path, user() / c.file);
        EXPECT_EQ(presets->current(), saved->uri);
    }
    // The cases share one user folder, so all four files are there to be listed by now.
    std::ostringstream listing;
    print_preset_list(StatePlugin().descriptor(), factory(), listing, sink_.log());
    EXPECT_NE(listing.str().find("My Kit\n"), std::string::npos);
}

// The folder of a chosen path is not created, unlike the user preset folder, so the write fails
// with the system's message and no preset becomes current.
TEST_F(PresetActions, AFailedWriteIsReportedAndGivesNoKey) {
    auto presets = menu([&](const SaveDialogRequest&) { return std::optional(root_ / "missing" / "X.nimbopreset"); });
    presets->save_as();
    EXPECT_EQ(presets->current(), std::nullopt);
    EXPECT_EQ(sink_.text(),
              "failed to write " + (root_ / "missing" / "X.nimbopreset").string() + ": No such file or directory\n");
    EXPECT_FALSE(fs::exists(root_ / "missing"));
}

TEST_F(PresetActions, APoisonedLockStopsLoadsWithALineAndSavesSilently) {
    put(factory() / "A.nimbopreset", meta("A", "a-1"), "{a}");
    // Leaving the scope by an exception while the guard is held is what poisons the mutex; the
    // catch just lets the test go on.
    try {
        auto guard = shared_->mutex.lock();
        throw std::runtime_error("a holder died");
    } catch (const std::runtime_error&) {
    }
    ASSERT_TRUE(shared_->mutex.is_poisoned());
    bool asked = false;
    auto presets = menu([&](const SaveDialogRequest&) {
        asked = true;
        return std::optional(user() / "X.nimbopreset");
    });
    presets->step(1);
    presets->save_as();
    // Saving needs the plug-in's lock before it shows the dialog, so the user is not asked for a
    // file that could not be filled.
    EXPECT_FALSE(asked);
    EXPECT_EQ(presets->current(), std::nullopt);
    EXPECT_TRUE(plugin().bank->calls.empty());
    // A single line for two refused actions: the load reports, the save does not.
    EXPECT_EQ(sink_.text(), "could not lock plugin to load preset\n");
}

TEST_F(PresetActions, TheListingPadsByCharactersInLibraryOrder) {
    put(user() / "Kick.nimbopreset", meta("Kick", "u-1"), "");
    // The metadata names no category here, so the listing takes "Drums" from the subfolder. Kick,
    // directly in the user folder, gets "-" instead.
    put(user() / "Drums" / "Snare.nimbopreset", meta("Snare", "u-2"), "");
    put(user() / "packs" / "Pack.nimbopreset", meta("Pack", "p-1", "Überschlagzeug"), "");
    put(factory() / "Init.nimbopreset", meta("Init", "f-1", "Bäse"), "");
    std::ostringstream out;
    // The widest category, "Überschlagzeug", has 14 characters but 15 bytes in UTF-8. Padding by
    // bytes would shift the names in the rows with an umlaut against the others.
    print_preset_list(StatePlugin().descriptor(), factory(), out, sink_.log());
    EXPECT_EQ(out.str(),
              "factory  Bäse           Init\n"
              "user     -              Kick\n"
              "user     Drums          Snare\n"
              "pack     Überschlagzeug Pack\n");
    EXPECT_EQ(sink_.text(), "");
}

TEST_F(PresetActions, AnEmptyListingSaysWhereUserPresetsWouldLive) {
    std::ostringstream out;
    print_preset_list(StatePlugin().descriptor(), factory(), out, sink_.log());
    // The notice goes to the log, which keeps the listing itself empty for whoever reads it.
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(sink_.text(), "no presets for Tester\n(user presets would live in " + user().string() + ")\n");

    // With all three variables gone there is no base for a user folder, so the line naming it is
    // left out.
    ScopedEnv no_app_data("APPDATA", nullptr);
    ScopedEnv no_config("XDG_CONFIG_HOME", nullptr);
    ScopedEnv no_home("HOME", nullptr);
    LineSink bare;
    print_preset_list(StatePlugin().descriptor(), std::nullopt, out, bare.log());
    EXPECT_EQ(bare.text(), "no presets for Tester\n");
}

}  // namespace
}  // namespace nimbo
