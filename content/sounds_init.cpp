// The Init sound: slot 1's default sound, named Init, with its first oscillator heard.
#include "content/design.h"
#include "content/sounds.h"

namespace korvel::content {

void init_sound(Sound& s) {
    s.name = ShortName::from_text("Init");
    s.mix[0].dry = 100;
}

}  // namespace korvel::content
