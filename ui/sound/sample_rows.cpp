/*
 * Turns the records of missing samples into labels and colours looked up in the kit, and words the
 * question about an unsaved sample.
 */
#include "ui/sound/sample_rows.h"

#include "ui/view/colors.h"
#include "ui/view/osc_rows.h"

namespace korvel {

void missing_sample_rows(const std::vector<MissingSample>& missing, const Patch& kit,
                         std::vector<MissingSampleRow>& rows) {
    for (const MissingSample& m : missing) {
        MissingSampleRow row;
        // Guards both lookups into the kit below; an index of 6 past its end still gets the label
        // "sound 7".
        const bool in_kit = m.sound < kit.sounds.size();
        const std::string label = in_kit ? std::string(kit.sounds[m.sound].name.label()) : std::string();
        row.sound_label = label.empty() ? "sound " + std::to_string(m.sound + 1) : label;
        row.osc_label = "OSC " + std::to_string(m.osc + 1);
        row.path = m.path;
        if (in_kit) {
            const Rgb c = kit.sounds[m.sound].color;
            row.sound_color = nimbo::ui::rgb(c.r, c.g, c.b);
        } else {
            row.sound_color = kTextColor;
        }
        row.osc_color = osc_color(m.osc);
        rows.push_back(std::move(row));
    }
}

std::string unsaved_sample_message(std::string_view name) {
    // The match is exact, case included, so a sample called "Wave" keeps its name.
    const std::string subject = name.empty() || name == "wave" ? std::string("This file") : std::string(name);
    return subject + " has to be saved somewhere before it can be recalled.";
}

}  // namespace korvel
