// One frame's raw input as the window side hands it to the UI: events in arrival order, the time,
// the screen, the scale and the files being dragged or dropped.
#pragma once

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "framework/core/result.h"
#include "framework/ui-core/geometry.h"
#include "framework/ui-core/key.h"

namespace nimbo::ui {

enum class PointerButton : std::uint8_t { Primary, Secondary, Middle, Extra1, Extra2 };
inline constexpr int kPointerButtonCount = 5;

struct TextEvent {
    std::string text;
};
struct KeyEvent {
    Key key;
    bool pressed = true;
    bool repeat = false;
    Modifiers modifiers;
};
struct PointerMovedEvent {
    Vec2 pos;
};
struct PointerButtonEvent {
    Vec2 pos;
    PointerButton button = PointerButton::Primary;
    bool pressed = true;
    Modifiers modifiers;
};
struct PointerGoneEvent {};
// Wheel movement in points.
struct WheelEvent {
    Vec2 delta;
    Modifiers modifiers;
};
struct FocusEvent {
    bool focused = true;
};
// The modifier keys as they are now, sent once at the end of every frame's events.
struct ModifiersEvent {
    Modifiers modifiers;
};

using Event = std::variant<TextEvent, KeyEvent, PointerMovedEvent, PointerButtonEvent, PointerGoneEvent,
                           WheelEvent, FocusEvent, ModifiersEvent>;

// A file being dragged over the window: only its path is known before the drop.
struct HoveredFile {
    std::string path;
};

// A file dropped onto the window, shared with whoever takes it in the UI.
class DroppedFile {
public:
    virtual ~DroppedFile() = default;
    virtual std::string path() const = 0;
    // The whole file, or the error's text.
    virtual Result<std::string> read() const = 0;
};

struct RawInput {
    std::vector<Event> events;
    double time_seconds = 0.0;
    Rect screen_rect{{0, 0}, {0, 0}};
    // Physical pixels per point (logical pixel).
    float pixels_per_point = 1.0f;
    std::vector<HoveredFile> hovered_files;
    std::vector<std::shared_ptr<const DroppedFile>> dropped_files;
};

}  // namespace nimbo::ui
