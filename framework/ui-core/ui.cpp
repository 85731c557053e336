/*
 * Runs the frame cycle of the UI context and turns raw events into clicks, drags and focus.
 * begin_frame keeps the last frame's areas, clears the per-frame results and replays the events,
 * settling targets before a widget is built. interact then registers an area for the next frame
 * and reads the results by id, while shapes and texture changes pile up until end_frame hands them
 * over. The pointer, the press in progress, the focus and the last click outlive a frame, so a
 * gesture can span several.
 */
#include "framework/ui-core/ui.h"

#include <algorithm>

namespace nimbo::ui {

Id id_of(std::string_view text) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    return h;
}

// Continues the hash from the parent over the child's eight bytes, lowest first. Shifting rather
// than reading memory keeps ids the same whatever the machine's byte order.
Id id_with(Id parent, std::uint64_t child) {
    std::uint64_t h = parent;
    for (int i = 0; i < 8; ++i) {
        h ^= (child >> (i * 8)) & 0xff;
        h *= 0x100000001b3ull;
    }
    return h;
}

Ui::Ui() = default;
Ui::~Ui() = default;

void Ui::begin_frame(RawInput input) {
    input_ = std::move(input);
    // The floor matches the one in layout_text, where the scale is a divisor; a scale of 0 is
    // treated as 0.05.
    fonts_.set_pixels_per_point(std::max(input_.pixels_per_point, 0.05f));
    // Must happen before the events are replayed, because hit looks only at previous_areas_. A
    // widget therefore needs one frame on screen before it can be pressed.
    previous_areas_ = std::move(areas_);
    areas_.clear();
    shapes_.clear();
    layer_ = Layer::Middle;
    clip_ = Rect::everything();
    clicked_.reset();
    double_clicked_.reset();
    drag_started_.reset();
    drag_stopped_.reset();
    button_clicked_ = {};
    interact_pos_.reset();
    drag_motion_ = {};
    wheel_delta_ = {};
    cursor_ = CursorIcon::Default;
    repaint_now_ = false;
    repaint_after_.reset();

    // Events are taken in order, so a press and its release within one frame still make a click.
    for (const Event& event : input_.events) {
        if (auto* e = std::get_if<PointerMovedEvent>(&event)) {
            handle_move(e->pos);
        } else if (auto* e = std::get_if<PointerButtonEvent>(&event)) {
            modifiers_ = e->modifiers;
            // The button's position counts as a move first: a release far from the press ends a
            // drag instead of clicking, and the last stretch enters drag_motion_.
            handle_move(e->pos);
            handle_button(*e);
        } else if (auto* e = std::get_if<WheelEvent>(&event)) {
            modifiers_ = e->modifiers;
            wheel_delta_ = wheel_delta_ + e->delta;
        } else if (std::holds_alternative<PointerGoneEvent>(event)) {
            pointer_.reset();
        } else if (auto* e = std::get_if<KeyEvent>(&event)) {
            modifiers_ = e->modifiers;
        } else if (auto* e = std::get_if<ModifiersEvent>(&event)) {
            modifiers_ = e->modifiers;
        } else if (auto* e = std::get_if<FocusEvent>(&event)) {
            window_focused_ = e->focused;
            // Keys let go while another window has the focus may go unreported, so held modifiers
            // are dropped.
            if (!e->focused) modifiers_ = {};
        }
    }
}

// Finds the topmost interactive area first and only then asks whether it has the wanted sense. A
// click-only area thus blocks a draggable one beneath it, while hover-only areas let the pointer
// through.
std::optional<Id> Ui::hit(Vec2 pos, bool want_click, bool want_drag) const {
    const Area* best = nullptr;
    // Later areas on the same layer were painted over earlier ones, so they take the pointer.
    for (const Area& a : previous_areas_) {
        if (!(a.sense.click || a.sense.drag) || !a.rect.contains(pos)) continue;
        if (!best || a.layer >= best->layer) best = &a;
    }
    if (!best) return std::nullopt;
    if ((want_click && best->sense.click) || (want_drag && best->sense.drag)) return best->id;
    return std::nullopt;
}

void Ui::handle_move(Vec2 pos) {
    const std::optional<Vec2> before = pointer_;
    pointer_ = pos;
    if (!press_) return;
    if (press_->dragging) {
        if (before) drag_motion_ = drag_motion_ + (pos - *before);
        return;
    }
    // Squares are compared to spare a root: a move of (3, 2) gives 13, within 36, while (20, 0)
    // gives 400. Once past, the click target is gone even if the pointer comes back.
    if ((pos - press_->origin).length_sq() > kClickDistance * kClickDistance) {
        press_->click_target.reset();
        if (press_->drag_target) {
            press_->dragging = true;
            drag_started_ = press_->drag_target;
            // Counted from the press, so that a drag's motions add up to its whole movement.
            drag_motion_ = drag_motion_ + (pos - press_->origin);
        }
    }
}

void Ui::handle_button(const PointerButtonEvent& e) {
    const double now = input_.time_seconds;
    if (e.button != PointerButton::Primary) {
        // Other buttons only report clicks, without targets.
        if (!e.pressed) button_clicked_[static_cast<std::size_t>(e.button)] = true;
        return;
    }
    interact_pos_ = e.pos;
    if (e.pressed) {
        // Both targets come from the same topmost area, so when both are set they are equal.
        press_ = Press{e.pos, now, hit(e.pos, true, false), hit(e.pos, false, true), false};
        const std::optional<Id> target = press_->click_target ? press_->click_target : press_->drag_target;
        // A press off the focused widget, or on nothing, takes its focus before that widget is
        // built again.
        if (focused_ && target != focused_) focused_.reset();
        return;
    }
    // A release whose press was never seen is ignored.
    if (!press_) return;
    if (press_->dragging) {
        drag_stopped_ = press_->drag_target;
    } else if (now - press_->time <= kMaxClickSeconds) {
        // Set even when the press hit no widget, so a click on empty space can be noticed too.
        button_clicked_[0] = true;
        if (press_->click_target) {
            const Id id = *press_->click_target;
            clicked_ = id;
            // Clicks on one id at 1.0 and 1.2 s are 0.2 s apart, within 0.3, and make a double
            // click; at 1.0 and 2.0 they stay single.
            if (last_click_id_ == id && now - last_click_time_ <= kDoubleClickSeconds) {
                double_clicked_ = id;
                // A third click starts counting afresh rather than making a second double click.
                last_click_id_.reset();
            } else {
                last_click_id_ = id;
                last_click_time_ = now;
            }
        }
    }
    press_.reset();
}

Response Ui::interact(Id id, Rect rect, Sense sense) {
    // The clipped rectangle is what gets registered, so a part outside the clip takes no pointer,
    // while the response still carries the full one.
    const Rect clipped = rect.intersect(clip_);
    areas_.push_back({id, clipped, sense, layer_});
    Response r;
    r.id = id;
    r.rect = rect;
    if (pointer_ && clipped.contains(*pointer_)) {
        // Hovered unless an interactive area above it in the last frame covers the pointer.
        const Area* top = nullptr;
        // The widget's own area competes even when it only hovers. With no area found, as for a
        // widget new in this frame, it counts as hovered.
        for (const Area& a : previous_areas_)
            if ((a.sense.click || a.sense.drag || a.id == id) && a.rect.contains(*pointer_) &&
                (!top || a.layer >= top->layer))
                top = &a;
        r.hovered = !top || top->id == id;
    }
    r.clicked = sense.click && clicked_ == id;
    r.double_clicked = r.clicked && double_clicked_ == id;
    r.drag_started = sense.drag && drag_started_ == id;
    r.dragged = sense.drag && press_ && press_->dragging && press_->drag_target == id;
    r.drag_stopped = sense.drag && drag_stopped_ == id;
    // Measured from the press, not from the last frame; drag_motion_ holds the per-frame share.
    if (r.dragged && pointer_) r.drag_delta = *pointer_ - press_->origin;
    r.has_focus = has_focus(id);
    return r;
}

bool Ui::key_pressed(Key key) const {
    for (const Event& event : input_.events)
        if (auto* e = std::get_if<KeyEvent>(&event); e && e->pressed && e->key == key) return true;
    return false;
}

bool Ui::key_released(Key key) const {
    for (const Event& event : input_.events)
        if (auto* e = std::get_if<KeyEvent>(&event); e && !e->pressed && e->key == key) return true;
    return false;
}

bool Ui::pointer_button_clicked(PointerButton button) const {
    return button_clicked_[static_cast<std::size_t>(button)];
}

Painter Ui::painter() { return Painter(*this); }

void Ui::request_repaint() { repaint_now_ = true; }

void Ui::request_repaint_after(double seconds) {
    // The shortest delay wins: 5, then 2, then 3 leaves 2. Negative delays become 0.
    if (!repaint_after_ || seconds < *repaint_after_) repaint_after_ = std::max(0.0, seconds);
}

// Clip and layer are taken at this moment; later changes to them leave the shape as it is.
void Ui::add_shape(Shape shape) { shapes_.push_back({clip_, layer_, std::move(shape)}); }

std::shared_ptr<const Galley> Ui::layout_text(std::string text, FontId font, Color color) {
    const float ppp = std::max(input_.pixels_per_point, 0.05f);
    // Measured at the physical size and scaled back to points: size 14 at scale 2 is measured at
    // 28, and a width of 60 pixels becomes 30 points.
    const Vec2 px = fonts_.measure(font.family, font.size * ppp, text);
    auto g = std::make_shared<Galley>();
    g->rect = {{0, 0}, px * (1.0f / ppp)};
    g->text = std::move(text);
    g->font = std::move(font);
    g->color = color;
    return g;
}

TextureId Ui::load_texture(ColorImage image) {
    // Ids only count up, so a freed id is not handed out again.
    const TextureId id = next_texture_++;
    set_texture(id, std::move(image));
    return id;
}

void Ui::set_texture(TextureId id, ColorImage image) { textures_.add(id, {std::nullopt, std::move(image)}); }

void Ui::update_texture(TextureId id, std::uint32_t x, std::uint32_t y, ColorImage patch) {
    textures_.add(id, {std::make_pair(x, y), std::move(patch)});
}

void Ui::free_texture(TextureId id) { textures_.free.push_back(id); }

FrameOutput Ui::end_frame() {
    FrameOutput out;
    if (std::optional<ColorImage> atlas = fonts_.take_image_if_changed()) {
        // The atlas goes first so that this frame's text finds its new glyphs.
        TexturesDelta d;
        d.add(kFontTexture, {std::nullopt, std::move(*atlas)});
        d.append(std::move(textures_));
        textures_ = std::move(d);
    }
    // Stable, because within a layer the order of adding is the order of painting.
    std::stable_sort(shapes_.begin(), shapes_.end(),
                     [](const ClippedShape& a, const ClippedShape& b) { return a.layer < b.layer; });
    out.shapes = std::move(shapes_);
    shapes_.clear();
    out.textures = std::move(textures_);
    textures_ = {};
    out.pixels_per_point = input_.pixels_per_point;
    out.cursor = cursor_;
    // An immediate request outranks any delay.
    if (repaint_now_) out.repaint_delay_seconds = 0.0;
    else out.repaint_delay_seconds = repaint_after_;
    input_.dropped_files.clear();
    return out;
}

Rect Painter::text(Vec2 pos, std::string text, FontId font, Color color) {
    auto g = ui_->layout_text(std::move(text), std::move(font), color);
    // Copied before the galley is moved into the shape list.
    const Rect r = g->rect;
    galley(pos, std::move(g));
    return {pos + r.min, pos + r.max};
}

}  // namespace nimbo::ui
