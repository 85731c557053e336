// For tests: the sound page of one sound drawn every frame at the origin, with what its cells
// drew there.
#pragma once

#include <string_view>

#include "ui/sound/sound_page.h"
#include "ui/testing/ui_driver.h"

namespace korvel::testing {

inline nimbo::ui::Vec2 centre(const nimbo::ui::Rect& r) { return (r.min + r.max) * 0.5f; }

struct PageRig {
    UiDriver d;
    bool changed = false;
    explicit PageRig(std::size_t sound) {
        d.state.selected_sound = sound;
        d.build = [this](UiDriver& drv) {
            sound_page(drv.ui, drv.state, drv.kit, drv.host, drv.monitor, {0, 0}, changed);
        };
    }
    Sound& s() { return d.kit.sounds[d.state.selected_sound]; }
    // A fresh gesture: the double-click clock, the changed flag and the host's log start over.
    void settle() {
        d.wait(1.0);
        changed = false;
        d.host.calls.clear();
    }
    // The text was drawn with its centre inside the rectangle.
    bool drawn_in(std::string_view text, const nimbo::ui::Rect& r) const {
        for (const DrawnText& t : d.texts())
            if (t.text == text && r.min.x <= centre(t.rect).x && centre(t.rect).x <= r.max.x &&
                r.min.y <= centre(t.rect).y && centre(t.rect).y <= r.max.y)
                return true;
        return false;
    }
};

}  // namespace korvel::testing
