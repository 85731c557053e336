#include "ui/shots/editor_states.h"

#include <memory>
#include <string>

#include "core/sample.h"
#include "ui/about/about_box.h"
#include "ui/editor_state.h"
#include "ui/view/colors.h"
#include "ui/view/frame.h"
#include "ui/view/osc_rows.h"

namespace korvel {

namespace {

using testing::UiDriver;
using nimbo::ui::Rect;

SampleRef memory_sample(std::string name) {
    auto sample = std::make_shared<Sample>();
    sample->name = std::move(name);
    sample->data.assign(100, 0.25f);
    sample->rate = 1000.0f;
    return sample;
}

void missing(Patch& kit, std::size_t sound, std::size_t osc, std::string path) {
    auto sample = std::make_shared<Sample>();
    sample->name = "gone.wav";
    sample->path = std::move(path);
    kit.sounds[sound].osc[osc].wave = Wave::Wav;
    kit.sounds[sound].osc[osc].sample = std::move(sample);
}

// The question opened at a control in the middle of the editor, its first frame passed.
std::function<void(UiDriver&)> question(MenuTarget target) {
    return [target](UiDriver& d) {
        d.state.toggle_menu(target, Rect{{600, 500}, {700, 526}});
        d.frame();
    };
}

const Rect kCombo{{640, 300}, {760, 326}};

}  // namespace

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
             d.frame();
             d.type("12");
         }},
        {"bank-number-question", {1577, 1039},
         [](UiDriver& d) {
             d.state.toggle_popup(PopupId{PopupId::KitTree{}}, Rect{{300, 60}, {400, 86}});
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
             d.state.wav_load_pending = true;
             d.frame();
         }},
        {"missing-wav", {1577, 1039},
         [](UiDriver& d) {
             d.kit.sounds[2].name = ShortName::from_text("");
             missing(d.kit, 0, 0, "/home/drummer/samples/kick-room.wav");
             missing(d.kit, 2, 1, "/home/drummer/samples/snare.wav");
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
        {"dropdown-scrolled", {1577, 1039},
         [](UiDriver& d) {
             d.state.toggle_popup(PopupId{PopupId::MacroCc{MacroRef::global(0)}}, kCombo);
             d.frame();
             d.wheel({680, 400}, {0, -120});
         }},
        {"half-scale", {788.5f, 519.5f},
         [](UiDriver& d) {
             d.state.toggle_menu(MenuTarget{MenuTarget::LoadSoundFile{0}}, Rect{{300, 250}, {350, 263}});
             d.frame();
         }},
    };
    return all;
}

}  // namespace korvel
