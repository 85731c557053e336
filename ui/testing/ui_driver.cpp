/*
 * Turns scripted gestures into queued events and runs frames that consume them. The queue_ methods
 * only store input; the gesture methods queue it and call frame(), which advances the clock, hands
 * the input to the UI, draws, and keeps the output. The reading methods at the end pick shapes out
 * of that last output, so they return nothing before the first frame and change with each new one.
 */
#include "ui/testing/ui_driver.h"

#include <atomic>
#include <cmath>

#include "framework/editor-bridge/editor_window.h"
#include "framework/editor-bridge/font.h"

namespace korvel::testing {

namespace ui = nimbo::ui;

namespace {

// The monitor takes a plain function as its clock, so the frames' time lives here.
std::atomic<std::uint32_t> g_clock_ms{1000};

}  // namespace

// No frame runs here, so a test can still set the build, the kit or the modifiers before anything
// is drawn.
UiDriver::UiDriver(ui::Vec2 screen, float pixels_per_point) : monitor(&UiDriver::clock_ms) {
    nimbo::install_fonts_or_default(ui, std::nullopt);
    screen_ = {{0, 0}, screen};
    pixels_per_point_ = pixels_per_point;
}

UiDriver::~UiDriver() = default;

// One value serves every driver in the process: it holds the time of whichever driver last ran a
// frame, and 1000 before any has.
std::uint32_t UiDriver::clock_ms() { return g_clock_ms.load(std::memory_order_relaxed); }

ui::FrameOutput UiDriver::frame() {
    time_ += kFrameSeconds;
    // Rounding the running total, not adding a rounded step, avoids drift: the first frames read
    // 1017, 1033 and 1050, and sixty frames add 1000 ms, where steps of 17 would add 1020.
    g_clock_ms.store(static_cast<std::uint32_t>(std::llround(time_ * 1000.0)), std::memory_order_relaxed);
    ui::RawInput input;
    // Emptying the queue before drawing means that events queued while the frame is built wait for
    // the next one.
    input.events = std::exchange(events_, {});
    // The window reports the held modifiers after every frame's events.
    input.events.push_back(ui::ModifiersEvent{modifiers});
    input.time_seconds = time_;
    input.screen_rect = screen_;
    input.pixels_per_point = pixels_per_point_;
    // Hovered paths are copied and so reported again in each frame, while dropped paths are taken
    // out and delivered once.
    for (const std::string& p : hovered_) input.hovered_files.push_back({p});
    for (std::string& p : std::exchange(dropped_, {}))
        input.dropped_files.push_back(std::make_shared<nimbo::PathDrop>(std::move(p)));
    ui.begin_frame(std::move(input));
    // A custom build replaces the editor's frame entirely, and `kit_changed` then keeps its
    // earlier value.
    if (build) build(*this);
    else kit_changed = state.frame(ui, kit, host, monitor);
    // Stored before the callback runs, so on_frame can already use texts() and the other readers
    // on this frame.
    output_ = ui.end_frame();
    if (on_frame) on_frame(output_);
    return output_;
}

void UiDriver::wait(double seconds) {
    // Runs whole frames, so it may overshoot: 0.02 seconds takes two frames, about 0.033. Zero or
    // less runs none.
    const double until = time_ + seconds;
    while (time_ < until) frame();
}

void UiDriver::queue_move(ui::Vec2 pos) {
    pointer_ = pos;
    queue(ui::PointerMovedEvent{pos});
}

// The modifiers are captured when the event is queued, so set them first. The position is
// remembered for a later release().
void UiDriver::queue_button(ui::Vec2 pos, bool pressed, ui::PointerButton button) {
    pointer_ = pos;
    queue(ui::PointerButtonEvent{pos, button, pressed, modifiers});
}

void UiDriver::queue_key(ui::Key key, bool pressed, bool repeat) {
    queue(ui::KeyEvent{key, pressed, repeat, modifiers});
}

void UiDriver::queue_text(std::string text) { queue(ui::TextEvent{std::move(text)}); }

void UiDriver::queue_wheel(ui::Vec2 delta) { queue(ui::WheelEvent{delta, modifiers}); }

void UiDriver::move(ui::Vec2 pos) {
    queue_move(pos);
    frame();
}

// Takes two frames: one to place the pointer, then one holding both press and release.
void UiDriver::click(ui::Vec2 pos, ui::PointerButton button) {
    move(pos);
    queue_button(pos, true, button);
    queue_button(pos, false, button);
    frame();
}

// The second click follows in the very next frame with no move between, leaving one frame's time
// between the two presses.
void UiDriver::double_click(ui::Vec2 pos) {
    click(pos);
    queue_button(pos, true);
    queue_button(pos, false);
    frame();
}

void UiDriver::press(ui::Vec2 pos) {
    move(pos);
    queue_button(pos, true);
    frame();
}

// Lets go of the primary button wherever the pointer was last put, so it pairs with press() and
// not with other buttons.
void UiDriver::release() {
    queue_button(pointer_, false);
    frame();
}

void UiDriver::drag(ui::Vec2 from, ui::Vec2 to, int steps) {
    press(from);
    // At least one step, which also keeps the division below from dividing by zero. From x 100 to
    // 200 in 4 steps the pointer visits 125, 150, 175 and 200; with the press and release that
    // makes 7 frames.
    steps = std::max(steps, 1);
    for (int i = 1; i <= steps; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(steps);
        move(from + (to - from) * t);
    }
    release();
}

void UiDriver::key(ui::Key key, std::optional<std::string> text) {
    queue_key(key, true);
    // The text sits between key down and key up. It is never derived from the key, so without it
    // nothing is typed.
    if (text) queue_text(*text);
    queue_key(key, false);
    frame();
}

// Sends a single press and no repeats while the key stays down; queue_key() can add those.
void UiDriver::key_down(ui::Key key) {
    queue_key(key, true);
    frame();
}

void UiDriver::key_up(ui::Key key) {
    queue_key(key, false);
    frame();
}

void UiDriver::type(std::string text) {
    queue_text(std::move(text));
    frame();
}

void UiDriver::wheel(ui::Vec2 pos, ui::Vec2 delta) {
    // The extra frame puts the pointer over its target before the wheel turns.
    move(pos);
    queue_wheel(delta);
    frame();
}

void UiDriver::hover_files(std::vector<std::string> paths) { hovered_ = std::move(paths); }

void UiDriver::end_hover() { hovered_.clear(); }

void UiDriver::drop_files(ui::Vec2 pos, std::vector<std::string> paths) {
    // Cleared first so that the landing frame reports the files as dropped and no longer as
    // hovering. Only that one frame runs.
    hovered_.clear();
    queue_move(pos);
    dropped_ = std::move(paths);
    frame();
}

std::vector<DrawnText> UiDriver::texts() const {
    std::vector<DrawnText> out;
    // Text without a laid-out galley is skipped. The galley's rectangle is relative to the text
    // position, so both corners are shifted: position (100, 20) with a 40 by 12 box at the origin
    // gives (100, 20) to (140, 32). Clipping is not applied, so text outside its clip area is
    // listed too.
    for (const ui::ClippedShape& s : output_.shapes)
        if (auto* t = std::get_if<ui::TextShape>(&s.shape); t && t->galley)
            out.push_back({t->galley->text, {t->pos + t->galley->rect.min, t->pos + t->galley->rect.max},
                           t->galley->font, t->galley->color});
    return out;
}

std::vector<DrawnRect> UiDriver::rects() const {
    std::vector<DrawnRect> out;
    for (const ui::ClippedShape& s : output_.shapes)
        if (auto* r = std::get_if<ui::RectShape>(&s.shape)) out.push_back({r->rect, r->fill, r->stroke});
    return out;
}

// Covers path shapes only; quadratic curves are a separate shape, listed by curves().
std::vector<DrawnLine> UiDriver::lines() const {
    std::vector<DrawnLine> out;
    for (const ui::ClippedShape& s : output_.shapes)
        if (auto* p = std::get_if<ui::PathShape>(&s.shape)) out.push_back({p->points, p->closed, p->stroke, p->fill});
    return out;
}

std::vector<DrawnCurve> UiDriver::curves() const {
    std::vector<DrawnCurve> out;
    for (const ui::ClippedShape& s : output_.shapes)
        if (auto* q = std::get_if<ui::QuadraticBezierShape>(&s.shape))
            out.push_back({q->start, q->control, q->end, q->stroke, s.layer});
    return out;
}

// The whole text must match, not a part of it. The result is a copy and stays valid after later
// frames.
std::optional<DrawnText> UiDriver::find_text(std::string_view text) const {
    for (DrawnText& t : texts())
        if (t.text == text) return t;
    return std::nullopt;
}

}  // namespace korvel::testing
