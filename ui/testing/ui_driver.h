// Runs editor frames without a window: a UI context with the editor's fonts, a kit, an editor
// state, a recording host and an engine monitor on a clock that only moves when a frame is run,
// fed by scripted input. Hits are decided against the previous frame's areas, as in the window,
// so every scripted press first runs a frame with the pointer in place. What the frames drew is
// kept as texts, rectangles and lines in logical pixels. Shared by the tests and the screenshot
// tool; one thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/engine_monitor.h"
#include "core/patch.h"
#include "framework/ui-core/ui.h"
#include "ui/editor_state.h"
#include "ui/view/recording_host.h"

namespace korvel::testing {

struct DrawnText {
    std::string text;
    nimbo::ui::Rect rect;  // where the laid-out line lies
    nimbo::ui::FontId font;
    nimbo::ui::Color color = 0;
};
struct DrawnRect {
    nimbo::ui::Rect rect;
    nimbo::ui::Color fill = 0;
    nimbo::ui::Stroke stroke;
};
// A stroked path, open or closed: a line segment has two points.
struct DrawnLine {
    std::vector<nimbo::ui::Vec2> points;
    bool closed = false;
    nimbo::ui::Stroke stroke;
    nimbo::ui::Color fill = 0;  // closed paths only
};
// A stroked quadratic curve with its three points.
struct DrawnCurve {
    nimbo::ui::Vec2 start;
    nimbo::ui::Vec2 control;
    nimbo::ui::Vec2 end;
    nimbo::ui::Stroke stroke;
    nimbo::ui::Layer layer = nimbo::ui::Layer::Middle;
};

// The middle of a rectangle: where a scripted click lands on a drawn text or button.
inline nimbo::ui::Vec2 centre_of(const nimbo::ui::Rect& r) {
    return {(r.min.x + r.max.x) / 2.0f, (r.min.y + r.max.y) / 2.0f};
}

class UiDriver {
public:
    using Build = std::function<void(UiDriver&)>;
    static constexpr double kFrameSeconds = 1.0 / 60.0;

    explicit UiDriver(nimbo::ui::Vec2 screen = {1577, 1039}, float pixels_per_point = 1.0f);
    ~UiDriver();
    UiDriver(const UiDriver&) = delete;
    UiDriver& operator=(const UiDriver&) = delete;

    nimbo::ui::Ui ui;
    // The host answers parameter reads from the kit the frames edit.
    RecordingHost host;
    Patch& kit = host.kit;
    EditorState state;
    EngineMonitor monitor;
    // What a frame draws; empty: the editor state's own frame on the kit.
    Build build;
    // Sees every frame's output as it is made (the screenshot tool hands its textures on).
    std::function<void(const nimbo::ui::FrameOutput&)> on_frame;
    // The editor state's frame result of the last frame run without a build of its own.
    bool kit_changed = false;

    // Runs one frame with the queued input, after the clock moved by one frame.
    nimbo::ui::FrameOutput frame();
    // Runs frames until the clock moved by at least the seconds.
    void wait(double seconds);
    double now() const { return time_; }
    // The monitor's clock in milliseconds, moving with the frames.
    static std::uint32_t clock_ms();

    // Input for the next frame. Modifiers stay held until changed.
    nimbo::ui::Modifiers modifiers;
    void queue(nimbo::ui::Event event) { events_.push_back(std::move(event)); }
    void queue_move(nimbo::ui::Vec2 pos);
    void queue_button(nimbo::ui::Vec2 pos, bool pressed,
                      nimbo::ui::PointerButton button = nimbo::ui::PointerButton::Primary);
    void queue_key(nimbo::ui::Key key, bool pressed, bool repeat = false);
    void queue_text(std::string text);
    void queue_wheel(nimbo::ui::Vec2 delta);

    // Whole gestures, each running the frames it needs, the first with the pointer moved there.
    void move(nimbo::ui::Vec2 pos);
    void click(nimbo::ui::Vec2 pos, nimbo::ui::PointerButton button = nimbo::ui::PointerButton::Primary);
    void double_click(nimbo::ui::Vec2 pos);
    // Press at `from`, move in `steps` frames to `to`, release there in a frame of its own.
    void drag(nimbo::ui::Vec2 from, nimbo::ui::Vec2 to, int steps = 4);
    void press(nimbo::ui::Vec2 pos);
    void release();
    // A key pressed and released in one frame; `text` is typed with it when given.
    void key(nimbo::ui::Key key, std::optional<std::string> text = std::nullopt);
    void key_down(nimbo::ui::Key key);
    void key_up(nimbo::ui::Key key);
    void type(std::string text);
    void wheel(nimbo::ui::Vec2 pos, nimbo::ui::Vec2 delta);
    // Files dragged over the window from the next frame on, until hover ends or they drop.
    void hover_files(std::vector<std::string> paths);
    void end_hover();
    // The files land at the position in the next frame; the hover ends with them.
    void drop_files(nimbo::ui::Vec2 pos, std::vector<std::string> paths);

    // What the last frame drew and asked for.
    const nimbo::ui::FrameOutput& output() const { return output_; }
    std::vector<DrawnText> texts() const;
    std::vector<DrawnRect> rects() const;
    std::vector<DrawnLine> lines() const;
    std::vector<DrawnCurve> curves() const;
    nimbo::ui::CursorIcon cursor() const { return output_.cursor; }
    // The first drawn text equal to `text`.
    std::optional<DrawnText> find_text(std::string_view text) const;
    bool has_text(std::string_view text) const { return find_text(text).has_value(); }

private:
    nimbo::ui::Rect screen_;
    float pixels_per_point_ = 1.0f;
    nimbo::ui::Vec2 pointer_;
    std::vector<nimbo::ui::Event> events_;
    std::vector<std::string> hovered_;
    std::vector<std::string> dropped_;
    double time_ = 1.0;
    nimbo::ui::FrameOutput output_;
};

}  // namespace korvel::testing
