// What the editor needs of a window system: a child window inside a host's window, the events it
// delivers (keys named after their physical position, pointer, wheel, file drags, resizes, focus)
// and the handler that answers them. Backends implement it; everything here runs on the window
// thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "framework/core/editor.h"
#include "framework/ui-core/geometry.h"
#include "framework/ui-core/ui.h"

namespace nimbo {

// Physical keys by their W3C UI Events `code` names; 0 is an unidentified key.
using KeyCode = std::uint8_t;
inline constexpr KeyCode kUnidentifiedKey = 0;
// "KeyA", "Digit1", "ArrowDown", ...; empty for codes without a name.
std::string_view key_code_name(KeyCode code);
// The code of a name; kUnidentifiedKey for unknown names.
KeyCode key_code_from_name(std::string_view name);
// The code name of a key by its evdev number (the Linux input layer's, which numbers the keys of
// the main block as the PC keyboard's set-1 scan codes); empty when unknown.
std::string_view evdev_code_name(unsigned evdev);
// The key value name of function key 1 to 20 ("F1" ... "F20"); empty for any other number.
std::string_view function_key_name(unsigned number);
// The code name of a set-1 scan code as Windows reports it, with its extended-key flag; empty
// when unknown.
std::string_view scan_code_name(unsigned scan, bool extended);

struct WindowModifiers {
    bool alt = false;
    bool control = false;
    bool shift = false;
    bool super = false;
};

// What the key means under the current layout and input method.
struct LogicalKey {
    enum class Kind : std::uint8_t { Character, Named, Unidentified };
    Kind kind = Kind::Unidentified;
    // The character's text for Character, the key value name ("ArrowDown", "Enter") for Named.
    std::string text;
};

struct KeyboardInput {
    LogicalKey key;
    KeyCode code = kUnidentifiedKey;
    bool pressed = true;
    bool repeat = false;
    WindowModifiers modifiers;
};

enum class MouseButton : std::uint8_t { Left, Right, Middle, Back, Forward, Other };

struct CursorMoved {
    ui::Vec2 pos;  // logical pixels
};
struct MouseButtonInput {
    MouseButton button = MouseButton::Left;
    bool pressed = true;
};
struct WheelScrolled {
    bool lines = true;  // delta in lines, else in logical pixels
    ui::Vec2 delta;
};
struct CursorEntered {};
struct CursorLeft {};
// What a drag carries: file paths, or something else (none).
struct DragData {
    std::optional<std::vector<std::string>> files;
};
struct DragEntered {
    ui::Vec2 pos;
    WindowModifiers modifiers;
    DragData data;
};
struct DragMoved {
    ui::Vec2 pos;
    WindowModifiers modifiers;
    DragData data;
};
struct DragLeft {};
struct DragDropped {
    ui::Vec2 pos;
    WindowModifiers modifiers;
    DragData data;
};
struct WindowResized {
    Size logical;
    Size physical;
    double scale = 1.0;
};
struct WindowFocused {};
struct WindowUnfocused {};
struct WindowWillClose {};

using WindowEvent = std::variant<KeyboardInput, CursorMoved, MouseButtonInput, WheelScrolled, CursorEntered,
                                 CursorLeft, DragEntered, DragMoved, DragLeft, DragDropped, WindowResized,
                                 WindowFocused, WindowUnfocused, WindowWillClose>;

enum class EventStatus : std::uint8_t { Captured, Ignored, AcceptDropCopy };

// The open child window as its handler sees it. Window thread.
class ChildWindow {
public:
    virtual ~ChildWindow() = default;
    // The native handle the GPU draws into; 0 when there is none.
    virtual std::uintptr_t native_handle() const = 0;
    virtual void resize(std::uint32_t logical_width, std::uint32_t logical_height) = 0;
    virtual bool has_focus() const = 0;
    virtual void focus() = 0;
    // Hidden, minimised or unmapped: nothing would be seen.
    virtual bool hidden() const = 0;
    // Shows the pointer in this look while it is over the window.
    virtual void set_cursor(ui::CursorIcon icon) = 0;
};

// Handles one child window's frames and events; owned by the window for its whole life. Window thread.
class WindowHandler {
public:
    virtual ~WindowHandler() = default;
    virtual void on_frame(ChildWindow& window) = 0;
    virtual EventStatus on_event(ChildWindow& window, const WindowEvent& event) = 0;
};

struct ChildWindowOptions {
    std::string title;
    double logical_width = 0;
    double logical_height = 0;
};

// A child window as its opener holds it; destroying it destroys the window and its handler.
class OpenWindow {
public:
    virtual ~OpenWindow() = default;
    // Delivers the window's pending events to its handler, then one frame. Window thread; for
    // window systems whose child windows are not driven by the host's own message loop.
    virtual void pump() = 0;
};

// Builds the handler once the window exists.
using BuildHandler = std::function<std::unique_ptr<WindowHandler>(ChildWindow& window)>;

}  // namespace nimbo
