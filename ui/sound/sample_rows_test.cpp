/*
 * Compares whole rows, so a wrong label, path or colour fails the list test, and checks the
 * question's wording for named and unnamed samples.
 */
#include "ui/sound/sample_rows.h"

#include <gtest/gtest.h>

#include "ui/view/colors.h"

namespace korvel {
namespace {

namespace ui = nimbo::ui;

TEST(MissingSampleRows, LabelsColoursAndPathsInTheListsOrder) {
    Patch kit = Patch::default_kit();
    kit.sounds[3].name = ShortName::empty();
    kit.sounds[3].color = {10, 20, 30};
    // The expected row shows "Fourteen c": the name reaches the label cut to ten characters.
    kit.sounds[0].name = ShortName::from_text("Fourteen chars", 32);
    kit.sounds[0].color = {200, 100, 50};
    // The last two numbers are the sound and the oscillator, both from 0: 3 and 1 become "sound 4"
    // and "OSC 2".
    const std::vector<MissingSample> missing = {
        {"kick", "/s/kick.wav", 3, 1},
        {"snare", "/s/snare.wav", 0, 3},
        {"odd", "/s/odd.wav", 6, 4},
    };
    // A row already present must survive, since rows are appended.
    std::vector<MissingSampleRow> rows{{"kept", "", "", 0, 0}};
    missing_sample_rows(missing, kit, rows);
    const std::vector<MissingSampleRow> expected = {
        {"kept", "", "", 0, 0},
        {"sound 4", "OSC 2", "/s/kick.wav", ui::rgb(10, 20, 30), argb(0xFF3CB1FF)},
        {"Fourteen c", "OSC 4", "/s/snare.wav", ui::rgb(200, 100, 50), argb(0xFFE5FF3C)},
        {"sound 7", "OSC 5", "/s/odd.wav", kTextColor, kTextColor},
    };
    EXPECT_EQ(rows, expected);
}

TEST(UnsavedSampleMessage, NamesTheSampleUnlessItHasNoNameOfItsOwn) {
    EXPECT_EQ(unsaved_sample_message("kick"), "kick has to be saved somewhere before it can be recalled.");
    for (const char* anonymous : {"", "wave"})
        EXPECT_EQ(unsaved_sample_message(anonymous), "This file has to be saved somewhere before it can be recalled.")
            << '"' << anonymous << '"';
    // Capitalised, the word counts as a real name.
    EXPECT_EQ(unsaved_sample_message("Wave"), "Wave has to be saved somewhere before it can be recalled.");
}

}  // namespace
}  // namespace korvel
