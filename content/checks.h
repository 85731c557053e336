// The checks every generated sound must pass, measured on renders through the engine: levels,
// clean start and end, decay and spectral centroid per category, the Decay macro, the orderings
// inside each basics kit, and that no two sounds sound alike.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/patch.h"

namespace korvel::content {

struct Measures {
    double peak_db = 0, first_db = 0, start_db = 0, tail_db = 0, early_db = 0, mean_db = 0;
    double decay_s = 0, centroid_hz = 0;
    double decay_at_0_s = 0, decay_at_127_s = 0;
    bool finite = true, ended = true;
};

struct SoundCheck {
    std::string label;  // the file, and the slot for a kit's sound
    int category = -1;  // -1: no category ranges (the Init sound)
    int row = -1;       // preset row, -1 for others
    bool swells = false;
    bool has_decay_macro = true;
    // Taken as given (the factory kit's sounds and the Init sound): failures are reported, not
    // counted.
    bool given = false;
    Sound sound;
    Measures measures;
    std::vector<std::string> failures;
};

// Reads every generated sound from the files under root with the normal readers (demo samples
// loaded from assets/demo), renders and measures it, and runs every check. Main thread.
std::vector<SoundCheck> check_content(const std::filesystem::path& root, std::vector<std::string>& kit_failures);

// One line per sound: the measures and what failed.
std::string report_line(const SoundCheck& check);

}  // namespace korvel::content
