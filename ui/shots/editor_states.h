// Editor states for the screenshot tool, each drawn by the editor's own frame: the script sets
// the state up and runs the frames it needs; the tool then draws one more.
#pragma once

#include <functional>
#include <vector>

#include "framework/ui-core/geometry.h"
#include "ui/testing/ui_driver.h"

namespace korvel {

struct EditorShot {
    const char* name;
    nimbo::ui::Vec2 size;
    std::function<void(testing::UiDriver&)> script;
    // What a frame draws instead of the editor's frame; empty: the frame itself.
    testing::UiDriver::Build draw = {};
};

const std::vector<EditorShot>& editor_states();

}  // namespace korvel
