// The kit and preset trees' rows chosen through whole editor frames: loading a library kit, the
// folder rows' questions and bank numbers, and adding folders through the folder picker.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "framework/core/files.h"
#include "plugin/kits/kit_library.h"
#include "plugin/kits/kit_store.h"
#include "plugin/kits/kit_tree.h"
#include "plugin/temp_settings_dir.h"
#include "ui/editor_state.h"
#include "ui/folders/file_workers.h"
#include "ui/folders/preset_folders.h"
#include "ui/folders/preset_tree.h"
#include "ui/testing/ui_driver.h"
#include "ui/view/scale.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;
using nimbo::ui::Key;
using nimbo::ui::Rect;
using nimbo::ui::Vec2;
using testing::centre_of;
using testing::UiDriver;

constexpr std::size_t kNone = ~std::size_t{0};
constexpr std::string_view kRemoveRow = "[remove folder from list]";
constexpr std::string_view kAssignRow = "[assign bank number]";

// The bank of the one user folder, 255 for none (a plain number, which the optimiser does not
// take for an uninitialised read the way it may take an optional's).
int bank_of_live() { return Store::folder_bank(0).value_or(255); }

// A kit told apart from the default one by its first sound's name.
Patch named_kit(const std::string& name) {
    Patch kit = Patch::default_kit();
    kit.sounds[0].name = ShortName::from_text(name);
    kit.midi_channel = 9;
    return kit;
}

class FrameTrees : public ::testing::Test {
protected:
    const testing::TempSettingsDir settings{"frame-trees"};
    UiDriver d;
    // Near the right edge and the bottom, where the header's tree buttons are.
    const Rect anchor{{1380, 991}, {1450, 1009}};

    void TearDown() override {
        set_file_dialogs({});
        set_ui_scale(1.0f);
    }

    // A user kit folder "live" holding the kits "alpha" and "beta", listed in the kit folders.
    fs::path live_folder() {
        const fs::path folder = settings.root() / "user" / "live";
        fs::create_directories(folder);
        nimbo::write_file(folder / "alpha.json", Patch::to_json(named_kit("alpha"))).value();
        nimbo::write_file(folder / "beta-zvk.json", Patch::to_json(named_kit("beta"))).value();
        Store::add_folder(folder);
        return folder;
    }

    void open(PopupId tree) {
        d.state.toggle_popup(std::move(tree), anchor);
        d.frame();
    }
    Vec2 at(std::string_view text) const {
        const std::optional<testing::DrawnText> found = d.find_text(text);
        EXPECT_TRUE(found.has_value()) << text;
        return found ? centre_of(found->rect) : Vec2{-100, -100};
    }
    // Hovers the folder row, which opens its column.
    void open_folder(std::string_view name) { d.move(at(name)); }

    // Whether the text is drawn within the rectangle.
    bool drawn_in(std::string_view text, const Rect& r) const {
        for (const testing::DrawnText& t : d.texts())
            if (t.text == text && r.contains(centre_of(t.rect))) return true;
        return false;
    }
};

// Frames until the running folder picker has posted its answer, and one more that takes it in.
void frames_until_picked(UiDriver& f) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (FILE_DIALOG_BUSY.load() && std::chrono::steady_clock::now() < end) {
        f.frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    f.frame();
}

TEST_F(FrameTrees, AChosenLibraryKitIsLoadedSentToTheHostAndClosesTheTree) {
    live_folder();
    struct Row {
        const char* folder;
        std::size_t child;  // the kit's row in the folder's column
    };
    // The user folder's kits come after its two action rows.
    for (const Row& row : {Row{"basics", 3}, Row{"demo", 0}, Row{"live", 3}}) {
        SCOPED_TRACE(row.folder);
        d.state.close_popup();
        d.frame();
        open(PopupId{PopupId::KitTree{}});
        open_folder(row.folder);
        const std::vector<KitNode> tree = kit_tree(false);
        const auto folder = std::find_if(tree.begin(), tree.end(), [&](const KitNode& n) { return n.name == row.folder; });
        ASSERT_NE(folder, tree.end());
        ASSERT_GT(folder->children.size(), row.child);
        const std::string kit_name = folder->children[row.child].name;
        const std::uint64_t generation = d.state.kit_generation;
        d.host.calls.clear();
        d.click(at(kit_name));

        EXPECT_FALSE(d.state.popup.has_value());
        ASSERT_TRUE(d.state.library_kit_index.has_value());
        const std::shared_ptr<const KitLibrary> library = KitLibrary::try_shared();
        ASSERT_TRUE(library);
        EXPECT_EQ(KitLibrary::find_kit(*library, d.kit).value_or(kNone), *d.state.library_kit_index);
        EXPECT_EQ(d.state.kit_generation, generation + 1);
        EXPECT_TRUE(d.kit_changed);
        EXPECT_FALSE(d.host.calls_of("set_param").empty()) << "the host hears the whole kit";
        const bool sounds_only = library->kits[*d.state.library_kit_index].sounds_only;
        EXPECT_EQ(d.host.calls_of("set_midi_channel").size(), sounds_only ? 0u : 1u);
        if (std::string(row.folder) == "live") {
            EXPECT_EQ(d.kit.sounds[0].name.as_str(), "beta");
            EXPECT_EQ(d.host.calls_of("set_midi_channel"), (std::vector<std::string>{"set_midi_channel 9"}));
        }
    }
}

TEST_F(FrameTrees, AKitFolderIsRemovedOnlyOnceItsQuestionIsAnswered) {
    live_folder();
    for (const char* answer : {"[cancel]", "[remove]"}) {
        SCOPED_TRACE(answer);
        open(PopupId{PopupId::KitTree{}});
        open_folder("live");
        const Rect row = d.find_text(kRemoveRow)->rect;
        d.click(centre_of(row));
        ASSERT_TRUE(d.state.menu_target.has_value());
        EXPECT_EQ(*d.state.menu_target, (MenuTarget{MenuTarget::RemoveKitFolder{"live", 0}}));
        EXPECT_TRUE(d.state.menu_anchor.contains(centre_of(row))) << "the question is placed at the row";
        EXPECT_FALSE(d.state.popup.has_value());
        d.frame();
        ASSERT_TRUE(d.has_text("Remove 'live' from presets menu?"));
        d.click(at(answer));
        EXPECT_FALSE(d.state.menu_target.has_value());
    }
    EXPECT_TRUE(Store::load().folders.empty());
    open(PopupId{PopupId::KitTree{}});
    EXPECT_FALSE(d.has_text("live"));
    EXPECT_TRUE(d.has_text("basics"));
}

TEST_F(FrameTrees, AFoldersBankNumberIsTypedInThePopupAtItsRowAndAskedAboutWhenTaken) {
    enum class Answer { None, Reassign, Cancel };
    struct Row {
        const char* typed;
        const char* question;  // empty: assigned at once
        Answer answer;
        std::uint8_t bank_after;
        bool editing_after;
    };
    // "basics" holds bank 0 and "demo" bank 1; the new folder takes 2.
    const Row rows[] = {
        {"9", "", Answer::None, 9, false},
        {"0", "0 already used for basics, reassign?", Answer::Reassign, 0, false},
        {"1", "1 already used for demo, reassign?", Answer::Cancel, 2, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed);
        const testing::TempSettingsDir own{"frame-trees-bank"};
        live_folder();
        ASSERT_EQ(bank_of_live(), 2);
        open(PopupId{PopupId::KitTree{}});
        open_folder("live");
        const Rect assign = d.find_text(kAssignRow)->rect;
        d.click(centre_of(assign));
        ASSERT_TRUE(d.state.bank_editor.open());
        EXPECT_EQ(d.state.bank_editor.folder, 0u);
        EXPECT_TRUE(d.state.bank_editor.anchor.contains(centre_of(assign)));
        EXPECT_TRUE(d.state.popup.has_value()) << "the tree stays open under the popup";
        const Rect near{{assign.min.x - 100, assign.min.y - 100}, {assign.max.x + 100, assign.max.y + 100}};
        EXPECT_TRUE(drawn_in("2", near)) << "the field starts with the folder's bank";

        // The field has the keyboard: the typed digits replace nothing else, Enter commits.
        d.key(Key::Backspace);
        d.type(row.typed);
        d.key(Key::Enter);
        if (std::string_view(row.question).empty()) {
            EXPECT_FALSE(d.state.bank_editor.open());
        } else {
            d.frame();
            ASSERT_TRUE(d.has_text(row.question));
            d.click(at(row.answer == Answer::Reassign ? "[reassign]" : "[cancel]"));
        }
        EXPECT_EQ(bank_of_live(), row.bank_after);
        EXPECT_EQ(d.state.bank_editor.open(), row.editing_after);
        EXPECT_EQ(d.state.bank_editor.state == BankEditor::State::Editing, row.editing_after);
        if (row.answer == Answer::Reassign) {
            EXPECT_EQ(Store::load().banks.at(std::string(kBasicsKey)), 2) << "basics moves to the lowest free bank";
        }
        EXPECT_FALSE(d.state.library_kit_index.has_value()) << "no click reached a kit row under the popups";
        EXPECT_FALSE(d.state.menu_target.has_value());
        d.state.close_popup();
        d.frame();
    }
}

TEST_F(FrameTrees, AddingAFolderPicksItAndReopensTheTreeOnItsRow) {
    struct Row {
        const char* name;
        bool kits;
        bool picked;
    };
    const Row rows[] = {
        {"kit tree, a folder picked", true, true},
        {"kit tree, the picker cancelled", true, false},
        {"preset tree, a folder picked", false, true},
        {"preset tree, the picker cancelled", false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const testing::TempSettingsDir own{"frame-trees-add"};
        UiDriver f;
        const fs::path folder = own.root() / "picked";
        fs::create_directories(folder);
        std::optional<fs::path> answer;
        if (row.picked) answer = folder;
        nimbo::FileDialogs dialogs;
        dialogs.pick_folder = [answer](const nimbo::FileDialogRequest&) { return answer; };
        set_file_dialogs(std::move(dialogs));
        const PopupId tree = row.kits ? PopupId{PopupId::KitTree{}} : PopupId{PopupId::PresetTree{}};
        f.state.toggle_popup(tree, anchor);
        f.frame();
        f.click(centre_of(f.find_text(kAddFolderRow)->rect));
        EXPECT_FALSE(f.state.popup.has_value());
        EXPECT_EQ(row.kits ? f.state.kit_tree_anchor : f.state.preset_tree_anchor, anchor);

        // The pointer went to the picker's window, away from the tree; the picker's answer
        // arrives from its thread, and the tree opens again where it was.
        f.move({20, 1030});
        frames_until_picked(f);
        f.frame();
        EXPECT_EQ(f.state.popup.has_value(), row.picked);
        const std::size_t listed = row.kits ? Store::load().folders.size() : PresetFolderStore::load().size();
        EXPECT_EQ(listed, row.picked ? 1u : 0u);
        if (!row.picked) continue;
        EXPECT_EQ(*f.state.popup, tree);
        // Where the tree last opened: on the sound page the header's "[presets]" button keeps it.
        EXPECT_EQ(f.state.popup_anchor, row.kits ? f.state.kit_tree_anchor : f.state.preset_tree_anchor);
        EXPECT_NE(f.state.popup_anchor, Rect{});
        // Its row is shown current and open, without the pointer over it.
        ASSERT_TRUE(f.has_text("picked"));
        EXPECT_TRUE(f.has_text(kRemoveRow));
        EXPECT_TRUE(row.kits ? f.state.kit_tree_row.has_value() : f.state.preset_tree_row.has_value());
    }
}

TEST_F(FrameTrees, AClickOnTheBankNumberPopupOrItsQuestionIsNotTheTreesBelow) {
    struct Row {
        const char* name;
        bool question;
    };
    for (const Row& row : {Row{"the number popup", false}, Row{"its question", true}}) {
        SCOPED_TRACE(row.name);
        const testing::TempSettingsDir own{"frame-trees-over"};
        live_folder();
        open(PopupId{PopupId::KitTree{}});
        open_folder("live");
        d.click(at(kAssignRow));
        ASSERT_TRUE(d.state.bank_editor.open());
        if (row.question) {
            d.key(Key::Backspace);
            d.type("0");
            d.key(Key::Enter);
            ASSERT_EQ(d.state.bank_editor.state, BankEditor::State::Reassign);
            d.frame();
        }
        const BankEditor::State before = d.state.bank_editor.state;
        // Both panels end 4 pixels above the row they opened from, over the folder's remove row.
        const Rect a = d.state.bank_editor.anchor;
        const Vec2 padding{a.min.x + 8, a.min.y - 8};
        ASSERT_TRUE(d.find_text(kRemoveRow)->rect.min.y < padding.y);
        d.click(padding);
        EXPECT_EQ(d.state.bank_editor.state, before);
        EXPECT_FALSE(d.state.menu_target.has_value()) << "the remove row below took the click";
        EXPECT_TRUE(d.state.popup.has_value());
        EXPECT_EQ(bank_of_live(), 2);
        d.state.close_popup();
        d.frame();
    }
}

}  // namespace
}  // namespace korvel
