/*
 * Builds the table of editor states that the picture tool turns into one PNG each. An entry pairs
 * a name and a picture size with a script that brings a fresh driver into the state, and some
 * entries add a build that replaces the editor's own frame. A script works on the driver's state,
 * kit or host, usually runs a frame so the new state is laid out, and may then move the pointer,
 * scroll or type. The caller runs one frame before the script and one after it, and only that last
 * one is kept. The sample, tree and kit helpers make up the content in memory.
 */
#include "ui/shots/editor_states.h"

#include <memory>
#include <string>

#include "core/sample.h"
#include "ui/about/about_box.h"
#include "ui/dialogs/dropdown.h"
#include "ui/dialogs/tree_popup.h"
#include "ui/editor_state.h"
#include "ui/kits/kit_row_labels.h"
#include "ui/view/colors.h"
#include "ui/view/frame.h"
#include "ui/view/osc_rows.h"
#include "ui/view/ui_context.h"

namespace korvel {

namespace {

using testing::UiDriver;
using nimbo::ui::Rect;

// 100 equal values at a rate of 1000 make a tenth of a second of sound. No path is set, so the
// sample has only its name to show.
SampleRef memory_sample(std::string name) {
    auto sample = std::make_shared<Sample>();
    sample->name = std::move(name);
    sample->data.assign(100, 0.25f);
    sample->rate = 1000.0f;
    return sample;
}

// Gives the oscillator a sample that has a name and a path but was never given data. The wave is
// switched to Wav as well, so that the oscillator is one that plays a sample.
void missing(Patch& kit, std::size_t sound, std::size_t osc, std::string path) {
    auto sample = std::make_shared<Sample>();
    sample->name = "gone.wav";
    sample->path = std::move(path);
    kit.sounds[sound].osc[osc].wave = Wave::Wav;
    kit.sounds[sound].osc[osc].sample = std::move(sample);
}

TreeRow tree_row(std::string name, std::vector<TreeRow> children = {}, std::string badge = {}) {
    TreeRow row;
    row.name = std::move(name);
    row.children = std::move(children);
    row.badge = std::move(badge);
    return row;
}

// A preset library with a user folder three levels deep, the current sound's category marked.
std::vector<TreeRow> preset_library() {
    std::vector<TreeRow> roots{tree_row("Init")};
    for (const char* category : {"Kicks", "Snares", "Toms", "Hats", "Cymbals", "Percussion"}) {
        std::vector<TreeRow> sounds;
        for (int i = 1; i <= 6; ++i) sounds.push_back(tree_row(std::string(category) + " " + std::to_string(i)));
        roots.push_back(tree_row(category, std::move(sounds)));
    }
    // Init takes index 0, so index 2 is Snares.
    roots[2].current = 1;
    TreeRow remove = tree_row("[remove folder from list]");
    remove.grey = true;
    std::vector<TreeRow> takes{tree_row("take 1"), tree_row("take 2"), tree_row("take 3 with brushes")};
    std::vector<TreeRow> studio{tree_row("room"), tree_row("close", std::move(takes)), tree_row("overheads")};
    // This folder lands at index 7, after Init and the six categories, and "studio" is its child
    // 1. The trail set for the preset-tree picture counts on these positions, so a row added
    // before them has to be matched there.
    roots.push_back(tree_row("my sounds", {remove, tree_row("studio", std::move(studio)), tree_row("808 kick")}));
    TreeRow add = tree_row("[add custom folder]");
    add.grey = true;
    roots.push_back(add);
    return roots;
}

KitNode kit_node(std::string name, KitBadge badge, std::vector<KitNode> children = {}) {
    KitNode node;
    node.name = std::move(name);
    node.badge = badge;
    node.children = std::move(children);
    return node;
}

// The hidden badge keeps a command row from carrying a bank or program number.
KitNode kit_action(std::string name) {
    KitNode node = kit_node(std::move(name), KitBadge::hidden());
    node.action = true;
    return node;
}

// A kit library with two user folders after the built-in ones, labelled as the kit tree labels
// them: bank numbers on the folders, program numbers on the kits, right-aligned per column.
std::vector<TreeRow> kit_library() {
    // Program numbers count the names only, not the rows put in front by `first`. In "live kits"
    // the two action rows come first, so "club" is row 2 but still gets program 0.
    const auto kits = [](std::initializer_list<const char*> names, std::vector<KitNode> first = {}) {
        std::vector<KitNode> rows = std::move(first);
        std::uint8_t program = 0;
        for (const char* name : names) rows.push_back(kit_node(name, KitBadge::of(program++)));
        return rows;
    };
    const std::vector<KitNode> actions{kit_action("[remove folder from list]"), kit_action("[assign bank number]")};
    std::vector<KitNode> nodes{
        kit_node("basics", KitBadge::of(0), kits({"acoustic", "electronic", "brushes", "hand drums"})),
        kit_node("demo", KitBadge::of(1), kits({"demo 1", "demo 2"})),
        kit_node("live kits", KitBadge::of(3),
                 kits({"club", "jazz brushes", "rock", "latin", "march", "dub", "funk", "trap", "lo-fi", "metal",
                       "world"},
                      actions)),
        kit_node("studio kits", KitBadge::of(12), kits({"tight"}, actions)),
        kit_action("[add custom folder]"),
    };
    return kit_row_labels(nodes, 2);
}

// Shared by both tree pictures; their pointer positions are chosen against it, so moving it means
// moving those too.
constexpr Rect kTreeAnchor{{300, 40}, {420, 66}};

// A tree drawn over the editor's background with the given folders open and no click.
UiDriver::Build tree_shot(std::vector<TreeRow> (*rows)(), nimbo::ui::Color current) {
    // The rows are built anew in every frame, so nothing stored in them lasts. Which folders are
    // open has to come from the trail that the script sets on the ui.
    return [rows, current](UiDriver& d) {
        d.ui.painter().rect_filled(d.ui.screen_rect(), 0.0f, argb(kEditorBackground));
        const std::vector<TreeRow> roots = rows();
        tree_popup(d.ui, kTreeAnchor, roots, current, false, 10, true, 14, true, false);
    };
}

// The question opened at a control in the middle of the editor, its first frame passed.
std::function<void(UiDriver&)> question(MenuTarget target) {
    // The target is captured by value because the script runs long after this call has returned.
    // The toggle opens the menu since each picture starts with a driver of its own.
    return [target](UiDriver& d) {
        d.state.toggle_menu(target, Rect{{600, 500}, {700, 526}});
        d.frame();
    };
}

// Shared by the dropdown pictures, whose pointer and wheel positions lie below its bottom edge at
// y 326.
const Rect kCombo{{640, 300}, {760, 326}};

}  // namespace

// The fields are name, size, script and then the optional build. The list is made on the first
// call and lives until the program ends, so the returned reference stays valid. Each name becomes
// a file name, so it must differ from the others here and from those in the tool's own list, or
// one picture overwrites another.
const std::vector<EditorShot>& editor_states() {
    static const std::vector<EditorShot> all = {
        {"editor", {1577, 1039}, [](UiDriver&) {}},
        {"about", {1577, 1039},
         [](UiDriver& d) {
             d.state.about_anchor = Rect{{700, 20}, {800, 50}};
             d.state.toggle_about();
             d.frame();
         }},
        {"about-no-picture", {1577, 1039}, [](UiDriver&) {},
         [](UiDriver& d) {
             // A build of its own replaces the editor's frame, so it has to paint the background
             // itself.
             d.ui.painter().rect_filled(d.ui.screen_rect(), 0.0f, argb(kEditorBackground));
             about_box(d.ui, Rect{{700, 20}, {800, 50}}, false, false, std::nullopt);
         }},
        {"scale-warning", {1577, 1039},
         [](UiDriver& d) {
             d.state.scale_warning_open = true;
             d.frame();
         }},
        {"store-wav-long-name", {1577, 1039},
         [](UiDriver& d) {
             // 160 letters and a 40 character ending make a name of 200 characters.
             d.state.hold_sample(2, 0, memory_sample(std::string(160, 'x') + "-a-rather-long-take-from-the-session.wav"),
                                 false);
             d.frame();
             d.move({790, 540});
         }},
        {"wav-warning", {1577, 1039},
         [](UiDriver& d) {
             d.state.unsupported_rect = osc_row_rect({0, 0}, 1);
             d.frame();
         }},
        {"confirm-load-sound", {1577, 1039}, question(MenuTarget{MenuTarget::LoadSoundFile{0}})},
        {"confirm-long-wav", {1577, 1039}, question(MenuTarget{MenuTarget::LongWav{0, 1, 7.25f}})},
        {"confirm-remove-preset-folder", {1577, 1039},
         question(MenuTarget{MenuTarget::RemovePresetFolder{"My drums", 0}})},
        {"confirm-remove-kit-folder", {1577, 1039}, question(MenuTarget{MenuTarget::RemoveKitFolder{"Live kits", 0}})},
        {"learn-reassign", {1577, 1039},
         question(MenuTarget{MenuTarget::LearnReassign{MacroLearnTarget::of_macro(MacroRef::global(3)), 74}})},
        {"bank-number", {1577, 1039},
         [](UiDriver& d) {
             d.state.toggle_popup(PopupId{PopupId::KitTree{}}, Rect{{300, 60}, {400, 86}});
             d.state.bank_editor.state = BankEditor::State::Editing;
             d.state.bank_editor.anchor = Rect{{420, 200}, {450, 218}};
             d.state.bank_editor.just_opened = true;
             // The number box gets a frame before the digits are typed, so that it is there to
             // receive them.
             d.frame();
             d.type("12");
         }},
        {"bank-number-question", {1577, 1039},
         [](UiDriver& d) {
             d.state.toggle_popup(PopupId{PopupId::KitTree{}}, Rect{{300, 60}, {400, 86}});
             // Starts directly at the question, so the owner and the bank number that typing would
             // have led to are filled in by hand.
             d.state.bank_editor.state = BankEditor::State::Reassign;
             d.state.bank_editor.anchor = Rect{{420, 200}, {450, 218}};
             d.state.bank_editor.reassign_owner = "Live kits";
             d.state.bank_editor.reassign_bank = 12;
             d.state.bank_editor.just_opened = true;
             d.frame();
         }},
        {"loading", {1577, 1039},
         [](UiDriver& d) {
             d.state.toggle_menu(MenuTarget{MenuTarget::LongWav{0, 1, 7.25f}}, Rect{{600, 500}, {700, 526}});
             // The same long-file question as in confirm-long-wav, now with its load under way.
             d.state.wav_load_pending = true;
             d.frame();
         }},
        {"missing-wav", {1577, 1039},
         [](UiDriver& d) {
             d.kit.sounds[2].name = ShortName::from_text("");
             missing(d.kit, 0, 0, "/home/drummer/samples/kick-room.wav");
             missing(d.kit, 2, 1, "/home/drummer/samples/snare.wav");
             // The adjacent literals join into one very long path, next to two short ones for
             // comparison.
             missing(d.kit, 4, 3,
                     "/media/archive/recordings/2019/sessions/the-long-weekend/overheads/room-mics/far/"
                     "left-channel/take-seven-with-brushes-and-the-old-ride-cymbal-that-cracked-during-the-second-set/"
                     "bounced-again-after-the-engineer-moved-the-microphones-closer.wav");
             d.frame();
             d.move({1000, 520});
         }},
        {"dropdown-checked", {1577, 1039},
         [](UiDriver& d) {
             d.state.toggle_popup(PopupId{PopupId::SampleRate{}}, kCombo);
             d.frame();
             d.move({680, 345});
         }},
        {"dropdown-waves", {1577, 1039}, [](UiDriver& d) { d.move({680, 400}); },
         [](UiDriver& d) {
             // The oscillator's wave list as the sound page will hand it over: icons, saw checked.
             const char* waves[] = {"sine", "square", "saw", "triangle", "white", "pink", "wav", "phy", "phx"};
             std::vector<PopupItem> items;
             // The index doubles as the icon number, so the names must stay in the order of the
             // wave icons, and the bound of 9 must match their count. Index 2 checks "saw".
             for (std::uint8_t i = 0; i < 9; ++i) items.push_back({waves[i], kIconSetWaves, i, true, i == 2});
             d.ui.painter().rect_filled(d.ui.screen_rect(), 0.0f, argb(kEditorBackground));
             dropdown_menu(d.ui, kCombo, items, argb(0xFFFF465F), false, 12, false, 20);
         }},
        {"dropdown-scrolled", {1577, 1039},
         [](UiDriver& d) {
             d.state.toggle_popup(PopupId{PopupId::MacroCc{MacroRef::global(0)}}, kCombo);
             d.frame();
             // The wheel turns only after a frame has laid out the list under the pointer.
             d.wheel({680, 400}, {0, -120});
         }},
        {"preset-tree", {1577, 1039},
         [](UiDriver& d) {
             // Opens one folder per level: root 7 is "my sounds", its child 1 is "studio", and
             // child 1 of that is "close", which shows the three takes.
             set_preset_trail(d.ui, {7, 1, 1});
             d.frame();
             d.move({560, 230});
         },
         tree_shot(&preset_library, argb(0xFFFF465F))},
        {"kit-tree", {1577, 1039},
         [](UiDriver& d) {
             // Root 2 is "live kits", which opens to two action rows and eleven kits.
             set_preset_trail(d.ui, {2});
             d.frame();
             d.move({330, 80});
         },
         tree_shot(&kit_library, kTextColor)},
        {"settings-standalone", {1577, 1039},
         [](UiDriver& d) {
             d.state.view = View::Settings;
             d.frame();
         }},
        {"settings-in-a-host", {1577, 1039},
         [](UiDriver& d) {
             // Both flags are cleared before the page is first drawn; the standalone picture
             // leaves them as the driver sets them.
             d.host.audio = false;
             d.host.midi = false;
             d.state.view = View::Settings;
             d.frame();
         }},
        {"half-scale", {788.5f, 519.5f},
         [](UiDriver& d) {
             // The size and this anchor are half of the full editor's: 1577 x 1039 becomes 788.5 x
             // 519.5, and the anchor at 600, 500 used by the other questions becomes 300, 250. The
             // tool drops the fraction, so the PNG is 788 x 519.
             d.state.toggle_menu(MenuTarget{MenuTarget::LoadSoundFile{0}}, Rect{{300, 250}, {350, 263}});
             d.frame();
         }},
    };
    return all;
}

}  // namespace korvel
