/*
 * Turns the list of missing WAV files into ready-to-draw rows of text and colour, and words the
 * message about an unsaved sample. The functions only read their arguments and return new values.
 */
#include "ui/sound/missing_sample_rows.h"

#include "ui/view/colors.h"
#include "ui/view/osc_rows.h"
#include "ui/view/ui_context.h"

namespace korvel {

nimbo::ui::Color sound_color(const Patch& kit, std::size_t sound) {
    // Checked before the array is read, so an entry with an index past the last sound still gets a
    // colour.
    if (sound >= kSoundCount) return kTextColor;
    const Rgb c = kit.sounds[sound].color;
    return nimbo::ui::rgba_premultiplied(c.r, c.g, c.b, 255);
}

std::vector<MissingSampleRow> missing_sample_rows(const std::vector<MissingSample>& entries, const Patch& kit) {
    std::vector<MissingSampleRow> rows;
    rows.reserve(entries.size());
    for (const MissingSample& e : entries) {
        MissingSampleRow row;
        // The dialog shows a sound's name as its tab does: its first 10 characters.
        const std::string name = e.sound < kSoundCount ? std::string(kit.sounds[e.sound].name.label()) : "";
        // Indices count from 0 and the text from 1, so a nameless sound at index 3 reads "sound
        // 4". An index out of range takes the same path.
        row.sound = name.empty() ? "sound " + std::to_string(e.sound + 1) : name;
        row.osc = osc_label(e.osc);
        row.path = e.path;
        row.sound_color = sound_color(kit, e.sound);
        row.osc_color = osc_color(e.osc);
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string unsaved_sample_message(std::string_view name) {
    // The comparison is case-sensitive, so "Wave" is kept as a real name.
    const std::string who = name.empty() || name == "wave" ? "This file" : std::string(name);
    return who + " has to be saved somewhere before it can be recalled.";
}

}  // namespace korvel
