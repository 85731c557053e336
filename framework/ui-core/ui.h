// The immediate-mode UI context: one frame's input, ids, pointer senses resolved against the
// previous frame's areas, keyboard focus and popups, per-id typed memory, painting and texture
// changes. A context belongs to the window thread; only its memory may be read from elsewhere.
#pragma once

#include <any>
#include <map>
#include <array>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/ui-core/fonts.h"
#include "framework/ui-core/input.h"
#include "framework/ui-core/shapes.h"
#include "framework/ui-core/visuals.h"

namespace nimbo::ui {

using Id = std::uint64_t;

// Stable 64-bit id of a text (FNV-1a).
Id id_of(std::string_view text);
// The id of a child (for example a row index) under a parent id.
Id id_with(Id parent, std::uint64_t child);

struct Sense {
    bool click = false;
    bool drag = false;
    static Sense hover() { return {}; }
    static Sense clicks() { return {true, false}; }
    static Sense drags() { return {false, true}; }
    static Sense click_and_drag() { return {true, true}; }
};

struct Response {
    Id id = 0;
    Rect rect;
    bool hovered = false;
    // Press and release of the primary button on this area without a drag in between.
    bool clicked = false;
    // The second of two clicks close in time and place; the click itself is reported too.
    bool double_clicked = false;
    bool drag_started = false;
    // Pressed and moved past the click distance; false on the frame the drag stops.
    bool dragged = false;
    bool drag_stopped = false;
    Vec2 drag_delta;
    bool has_focus = false;
};

// Pointer movement a press may make and still count as a click, and the time it may take.
inline constexpr float kClickDistance = 6.0f;
inline constexpr double kMaxClickSeconds = 0.8;
// Two clicks at most this far apart in time make a double click.
inline constexpr double kDoubleClickSeconds = 0.3;

// The pointer's look a frame asks for.
enum class CursorIcon : std::uint8_t {
    Default,
    PointingHand,
    Grab,
    Grabbing,
    ResizeHorizontal,
    ResizeVertical,
    Text,
    NotAllowed,
};

struct FrameOutput {
    std::vector<ClippedShape> shapes;  // bottom layer first
    // The last request of the frame; the arrow when nothing asked.
    CursorIcon cursor = CursorIcon::Default;
    TexturesDelta textures;
    float pixels_per_point = 1.0f;
    // When the UI wants to run again without new input; none means only on input.
    std::optional<double> repaint_delay_seconds;
};

class Painter;

class Ui {
public:
    Ui();
    ~Ui();
    Ui(const Ui&) = delete;
    Ui& operator=(const Ui&) = delete;

    // One frame: begin with the input, let the application build its UI, end for the output.
    void begin_frame(RawInput input);
    FrameOutput end_frame();
    // begin_frame, the callback, end_frame.
    template <typename F>
    FrameOutput run(RawInput input, F&& build) {
        begin_frame(std::move(input));
        build(*this);
        return end_frame();
    }

    const RawInput& input() const { return input_; }
    float pixels_per_point() const { return input_.pixels_per_point; }
    Rect screen_rect() const { return input_.screen_rect; }
    Modifiers modifiers() const { return modifiers_; }
    // Whether the window has keyboard focus; a new context starts focused.
    bool window_focused() const { return window_focused_; }
    std::optional<Vec2> pointer_pos() const { return pointer_; }
    // A key press (or auto-repeat) among this frame's events.
    bool key_pressed(Key key) const;
    // A key release among this frame's events.
    bool key_released(Key key) const;
    // Where this frame's primary press or release happened (the last of them), none without one.
    std::optional<Vec2> interact_pos() const { return interact_pos_; }
    // Whether the primary button is held at the end of this frame's events.
    bool primary_down() const { return press_.has_value(); }
    // Whether a widget is being dragged at the end of this frame's events.
    bool any_drag() const { return press_ && press_->dragging; }
    // The pointer's movement during a drag in this frame's events; the movements of all frames of
    // a drag add up to its Response::drag_delta.
    Vec2 drag_motion() const { return drag_motion_; }
    // The wheel's movement in this frame, in points; a widget that scrolls takes it so that the
    // widgets around it do not scroll too.
    Vec2 wheel_delta() const { return wheel_delta_; }
    Vec2 take_wheel_delta() { return std::exchange(wheel_delta_, Vec2{}); }
    // Asks for the pointer's look; the last request of a frame wins, and each frame starts with
    // the arrow.
    void set_cursor(CursorIcon icon) { cursor_ = icon; }
    CursorIcon cursor() const { return cursor_; }
    // A release of the button in this frame that completed a click.
    bool pointer_button_clicked(PointerButton button) const;

    // Registers an area for this frame and tells what the pointer did to it. Hits are decided
    // against the areas of the previous frame: the one registered last on the highest layer wins.
    Response interact(Id id, Rect rect, Sense sense);

    // Layer and clip rectangle for areas and shapes added from now on.
    Layer layer() const { return layer_; }
    void set_layer(Layer layer) { layer_ = layer; }
    Rect clip_rect() const { return clip_; }
    void set_clip_rect(Rect clip) { clip_ = clip; }
    Painter painter();

    // Keyboard focus: a focused widget takes the keyboard.
    void request_focus(Id id) { focused_ = id; }
    void surrender_focus(Id id) {
        if (focused_ == id) focused_.reset();
    }
    // Takes the keyboard from whichever widget holds it.
    void clear_focus() { focused_.reset(); }
    bool has_focus(Id id) const { return focused_ == id; }
    bool wants_keyboard_input() const { return focused_.has_value(); }

    void open_popup(Id id) { popup_ = id; }
    void close_popup() { popup_.reset(); }
    bool is_popup_open(Id id) const { return popup_ == id; }
    bool any_popup_open() const { return popup_.has_value(); }

    // Asks for another frame at once; a frame with such a request gives a repaint delay of 0.
    void request_repaint();
    // Asks for another frame after the delay, unless something comes sooner.
    void request_repaint_after(double seconds);
    // An immediate request is waiting for the next frame.
    bool has_requested_repaint() const { return repaint_now_; }

    // Per-id temporary memory, one value per id and type. Safe from any thread.
    // Types are told apart by the address of a tag of their own, not by std::type_index: the
    // MinGW-w64 standard library orders the type_info of function-local types inconsistently,
    // which loses values of such types in an ordered map.
    template <typename T>
    static const void* data_key() {
        static constexpr char tag = 0;
        return &tag;
    }
    template <typename T>
    std::optional<T> data(Id id) const {
        std::shared_lock lock(memory_mutex_);
        auto it = memory_.find({id, data_key<T>()});
        if (it == memory_.end()) return std::nullopt;
        return std::any_cast<T>(it->second);
    }
    template <typename T>
    void insert_data(Id id, T value) {
        std::unique_lock lock(memory_mutex_);
        memory_[{id, data_key<T>()}] = std::move(value);
    }
    template <typename T>
    void remove_data(Id id) {
        std::unique_lock lock(memory_mutex_);
        memory_.erase({id, data_key<T>()});
    }
    // Runs f on the stored value (default-made when absent) under the write lock.
    template <typename T, typename F>
    void update_data(Id id, F&& f) {
        std::unique_lock lock(memory_mutex_);
        std::any& slot = memory_[{id, data_key<T>()}];
        if (!slot.has_value()) slot = T{};
        f(*std::any_cast<T>(&slot));
    }

    const Visuals& visuals() const { return visuals_; }
    void set_visuals(Visuals visuals) { visuals_ = std::move(visuals); }

    FontAtlas& fonts() { return fonts_; }
    void set_fonts(FontDefinitions definitions) { fonts_.set_definitions(std::move(definitions)); }
    // One line of text without wrapping, measured with the context's fonts.
    std::shared_ptr<const Galley> layout_text(std::string text, FontId font, Color color);

    // Textures of the application; changes reach the renderer with the next frame's output.
    TextureId load_texture(ColorImage image);
    void set_texture(TextureId id, ColorImage image);
    void update_texture(TextureId id, std::uint32_t x, std::uint32_t y, ColorImage patch);
    void free_texture(TextureId id);

    void add_shape(Shape shape);

private:
    struct Area {
        Id id;
        Rect rect;
        Sense sense;
        Layer layer;
    };
    std::optional<Id> hit(Vec2 pos, bool want_click, bool want_drag) const;
    void handle_button(const PointerButtonEvent& e);
    void handle_move(Vec2 pos);

    RawInput input_;
    Modifiers modifiers_;
    std::optional<Vec2> pointer_;
    std::optional<Vec2> interact_pos_;
    Vec2 drag_motion_;
    Vec2 wheel_delta_;
    CursorIcon cursor_ = CursorIcon::Default;
    bool window_focused_ = true;
    Layer layer_ = Layer::Middle;
    Rect clip_ = Rect::everything();
    std::vector<Area> areas_;
    std::vector<Area> previous_areas_;
    std::vector<ClippedShape> shapes_;
    TexturesDelta textures_;
    TextureId next_texture_ = kFontTexture + 1;

    // The primary button's press in progress.
    struct Press {
        Vec2 origin;
        double time = 0.0;
        std::optional<Id> click_target;
        std::optional<Id> drag_target;
        bool dragging = false;
    };
    std::optional<Press> press_;
    // This frame's results.
    std::optional<Id> clicked_, double_clicked_, drag_started_, drag_stopped_;
    std::array<bool, kPointerButtonCount> button_clicked_{};
    // The last completed click, for double clicks.
    std::optional<Id> last_click_id_;
    double last_click_time_ = -1e9;

    std::optional<Id> focused_;
    std::optional<Id> popup_;
    bool repaint_now_ = false;
    std::optional<double> repaint_after_;

    FontAtlas fonts_;
    Visuals visuals_;

    mutable std::shared_mutex memory_mutex_;  // guards memory_
    std::map<std::pair<Id, const void*>, std::any> memory_;
};

// Adds shapes on the Ui's current layer and clip rectangle.
class Painter {
public:
    Painter(Ui& ui) : ui_(&ui) {}
    void rect_filled(Rect r, float rounding, Color fill) { ui_->add_shape(RectShape{r, rounding, fill, {}}); }
    void rect_stroke(Rect r, float rounding, Stroke s) { ui_->add_shape(RectShape{r, rounding, kTransparent, s}); }
    void circle_filled(Vec2 c, float radius, Color fill) { ui_->add_shape(CircleShape{c, radius, fill, {}}); }
    void line_segment(Vec2 a, Vec2 b, Stroke s) { ui_->add_shape(PathShape{{a, b}, false, kTransparent, s}); }
    // An open polyline through the points.
    void line(std::vector<Vec2> points, Stroke s) {
        ui_->add_shape(PathShape{std::move(points), false, kTransparent, s});
    }
    // A closed convex polygon, filled and, with a stroke width, outlined.
    void convex_polygon(std::vector<Vec2> points, Color fill, Stroke s = {}) {
        ui_->add_shape(PathShape{std::move(points), true, fill, s});
    }
    void quadratic_bezier(Vec2 start, Vec2 control, Vec2 end, Stroke s) {
        ui_->add_shape(QuadraticBezierShape{start, control, end, s});
    }
    void image(TextureId tex, Rect r) { ui_->add_shape(ImageShape{tex, r}); }
    void galley(Vec2 pos, std::shared_ptr<const Galley> g) { ui_->add_shape(TextShape{pos, std::move(g)}); }
    // Lays out and paints one line; gives the painted rectangle.
    Rect text(Vec2 pos, std::string text, FontId font, Color color);

private:
    Ui* ui_;
};

}  // namespace nimbo::ui
