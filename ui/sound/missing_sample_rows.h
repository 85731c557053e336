// What the missing-WAV dialog shows of each missing file, and the store dialog's message.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/patch.h"
#include "framework/ui-core/geometry.h"
#include "ui/folders/samples.h"

namespace korvel {

struct MissingSampleRow {
    std::string sound;  // the sound's name, or "sound 3" when it has none
    std::string osc;    // "OSC 2"
    std::string path;
    nimbo::ui::Color sound_color = 0;
    nimbo::ui::Color osc_color = 0;
    bool operator==(const MissingSampleRow&) const = default;
};

// One row per entry, in order. Any thread.
std::vector<MissingSampleRow> missing_sample_rows(const std::vector<MissingSample>& entries, const Patch& kit);

// "{name} has to be saved somewhere before it can be recalled.", or the same about "This file"
// for an empty name or "wave". Any thread.
std::string unsaved_sample_message(std::string_view name);

// The sound's colour, opaque; light grey for an index past the six sounds. Any thread.
nimbo::ui::Color sound_color(const Patch& kit, std::size_t sound);

}  // namespace korvel
