// What the sample dialogs show: the rows of the missing-file list, and the question for a sample
// that lives only in memory. Editor thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/patch.h"
#include "framework/ui-core/geometry.h"
#include "ui/folders/samples.h"

namespace korvel {

struct MissingSampleRow {
    std::string sound_label;
    std::string osc_label;
    std::string path;
    nimbo::ui::Color sound_color = 0;
    nimbo::ui::Color osc_color = 0;
    bool operator==(const MissingSampleRow&) const = default;
};

// One row per missing sample, in the list's order, appended to `rows`. A sound without a name
// (or an index past the kit) is called "sound N"; indices past the kit are drawn in the text
// colour.
void missing_sample_rows(const std::vector<MissingSample>& missing, const Patch& kit,
                         std::vector<MissingSampleRow>& rows);

// "kick has to be saved somewhere before it can be recalled."; a sample with no name of its
// own ("" or the decoder's "wave") is called "This file".
std::string unsaved_sample_message(std::string_view name);

}  // namespace korvel
