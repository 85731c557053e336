// The factory kit's sound files, built into the program: kick, snare, perc, tom, hat and ride.
#pragma once

#include <cstddef>
#include <string_view>

namespace korvel {

// The text of factory sound file `slot` (0..5, in kit slot order); the empty text for any other
// slot. The bytes are constant data, so any thread may call this.
std::string_view factory_sound_file(std::size_t slot);

}  // namespace korvel
