// The generator: designs every sound, runs the level pass, renders the demo kicks and writes the
// texts and WAVs in their final form.
#pragma once

#include <string>
#include <vector>

#include "core/patch.h"

namespace korvel::content {

struct ContentFile {
    std::string path;  // relative to the repository
    std::string bytes;
};

// Every file, in a fixed order: Init, the 80 presets, the demo kits, the demo WAVs.
std::vector<ContentFile> generate_content();

// A sound file text with the envelope's version 2.
std::string sound_file_v2(const Sound& sound);

// Sets `level` so the sound's peak, alone in slot 1 of the default kit, lies near -6 dBFS.
void level_pass(Sound& sound);

}  // namespace korvel::content
