/*
 * Builds a kit with one nameless and one long-named sound and checks the rows and the message made
 * from them.
 */
#include "ui/sound/missing_sample_rows.h"

#include <gtest/gtest.h>

#include "ui/view/colors.h"

namespace korvel {
namespace {

TEST(MissingSampleRows, ShowTheFirstTenCharactersOfALongNameAndKeepTheListsOrder) {
    Patch kit = Patch::default_kit();
    kit.sounds[3].name = ShortName::empty();
    kit.sounds[3].color = {10, 20, 30};
    kit.sounds[0].name = ShortName::from_text("Fourteen chars", 32);
    // The last two numbers are the sound and the oscillator, both counted from 0: 3 and 1 become
    // "sound 4" and "OSC 2". Sound 3 is listed before sound 0 to show that rows are not sorted.
    const std::vector<MissingSample> missing = {{"kick", "/s/kick.wav", 3, 1}, {"snare", "/s/snare.wav", 0, 3}};
    const std::vector<MissingSampleRow> rows = missing_sample_rows(missing, kit);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (MissingSampleRow{"sound 4", "OSC 2", "/s/kick.wav", nimbo::ui::rgb(10, 20, 30),
                                         argb(0xFF3CB1FF)}));
    EXPECT_EQ(rows[1].sound, "Fourteen c");
    EXPECT_EQ(rows[1].osc_color, argb(0xFFE5FF3C));
    EXPECT_EQ(unsaved_sample_message("Wave"), "Wave has to be saved somewhere before it can be recalled.")
        << "only the decoder's own lower-case name means no name";
}

}  // namespace
}  // namespace korvel
