/*
 * Runs an editor window between a host and its UI. Window events don't draw: on_event turns them
 * into queued UI input and state such as modifiers, hovered files and a size request. on_frame
 * later decides whether a frame is due, hands the queue to the application through run_app_frame,
 * and submits the tessellated result to the render thread. dirty_ and deadline_ carry that
 * decision from one call to the next. Sizes are kept in logical points and become pixels through
 * the shared scale, and a lost device replaces the render thread, the lost flag and the UI context
 * together.
 */
#include "framework/editor-bridge/editor_window.h"

#include <cmath>
#include <filesystem>

#include "framework/core/files.h"
#include "framework/core/paths.h"
#include "framework/core/text.h"
#include "framework/editor-bridge/font.h"
#include "framework/editor-bridge/log.h"

namespace nimbo {

namespace {

// Frames without a renderer, or after a dropped draw, come back this soon.
constexpr auto kPollInterval = std::chrono::milliseconds(100);
// A repaint asked for further away than this is treated as never.
constexpr double kMaxRepaintDelaySeconds = 3600.0;
// A host value must move more than this to count as changed.
constexpr double kParamEpsilon = 1e-10;
// One wheel line in points.
constexpr float kWheelLinePoints = 20.0f;

Size physical_size(Size logical, double scale) {
    return {physical_side(std::max<std::uint32_t>(1, logical.width), scale),
            physical_side(std::max<std::uint32_t>(1, logical.height), scale)};
}

// Inverse of physical_side, but 0 stays 0 here instead of becoming 1. The negated test also sends
// NaN to 0. As a float the upper bound is 2^32, so a value that passes it fits the cast. For
// example, 1001 pixels at scale 2 give 500.5, which rounds to 501.
std::uint32_t logical_side(std::uint32_t physical, double scale) {
    const float v = std::round(static_cast<float>(physical) / static_cast<float>(scale));
    if (!(v > 0.0f)) return 0;
    if (v >= 4294967295.0f) return UINT32_MAX;
    return static_cast<std::uint32_t>(v);
}

// C0 codes, DEL and the C1 range. Keys such as Enter (0x0d) or Backspace (0x08) can carry these as
// text, and they must reach the UI as keys, not as typed characters.
bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7f && c <= 0x9f); }

// An empty list counts as no files, so a caller that gets a value may use front() without a
// further test.
std::optional<std::vector<std::string>> drop_file_list(const DragData& data) {
    if (!data.files || data.files->empty()) return std::nullopt;
    return data.files;
}

std::vector<ui::HoveredFile> collect_hovered(const std::vector<std::string>& paths) {
    std::vector<ui::HoveredFile> out;
    for (const std::string& p : paths) out.push_back({p});
    return out;
}

std::vector<std::shared_ptr<const ui::DroppedFile>> collect_dropped(const std::vector<std::string>& paths) {
    std::vector<std::shared_ptr<const ui::DroppedFile>> out;
    for (const std::string& p : paths) out.push_back(std::make_shared<PathDrop>(p));
    return out;
}

}  // namespace

// The result stays between 1 and UINT32_MAX, so a surface never gets a zero side. The negated test
// also sends NaN and negative products to 1. For example, 333 points at scale 1.5 give 499.5,
// which rounds to 500.
std::uint32_t physical_side(std::uint32_t logical, double scale) {
    const double v = std::round(static_cast<double>(logical) * scale);
    if (!(v >= 1.0)) return 1;
    if (v >= 4294967295.0) return UINT32_MAX;
    return static_cast<std::uint32_t>(v);
}

// A rejected value leaves the previous scale in place, so readers keep a usable number.
void SharedScale::set(double scale) {
    if (!valid(scale)) {
        log::write(log::Level::Warning, log::kGuiTarget, "ignoring an editor scale that is not a positive number");
        return;
    }
    // Relaxed order is enough because the number stands alone: no other data is published through
    // it.
    value_.store(scale, std::memory_order_relaxed);
}

// The file is read at the time of the call, so the UI gets the content as it is then, not as it
// was at the drop.
Result<std::string> PathDrop::read() const { return read_file(path_); }

std::string PathDrop::debug() const { return "PathDrop { path: \"" + path_ + "\" }"; }

// The payload must not be null, since rethrowing a null exception_ptr is undefined. The text is
// copied into the returned string before the exception can go away.
std::string panic_message(std::exception_ptr payload) {
    try {
        std::rethrow_exception(payload);
    } catch (const std::exception& e) {
        return e.what();
    } catch (const std::string& s) {
        return s;
    } catch (const char* s) {
        return s;
    } catch (...) {
        return "unknown panic";
    }
}

ui::FrameOutput run_app_frame(ui::Ui& ui, ui::RawInput input, AppCell& app, const EditorContext& context,
                              std::exception_ptr& panic) {
    // The exception is caught inside the callback, so ui.run can still close the frame and return
    // the shapes made before the failure. The lock is taken within each call of the callback and
    // released even when update throws.
    return ui.run(std::move(input), [&](ui::Ui& u) {
        std::lock_guard lock(app.mutex);
        try {
            app.app->update(u, context);
        } catch (...) {
            // Keeps the first failure if the callback runs more than once, as a later one may only
            // follow from it.
            if (!panic) panic = std::current_exception();
        }
    });
}

std::shared_ptr<ui::Ui> new_ui_context() { return std::make_shared<ui::Ui>(); }

// Control feeds two fields of the UI record, so a test of either one sees the same key.
ui::Modifiers to_ui_modifiers(const WindowModifiers& m) {
    return {m.alt, m.control, m.shift, false, m.control};
}

std::optional<ui::Key> key_from_event(const KeyboardInput& e) {
    if (e.key.kind != LogicalKey::Kind::Unidentified && !e.key.text.empty())
        if (std::optional<ui::Key> k = ui::key_from_name(e.key.text)) return k;
    // Also reached when the key had text that names no UI key, so a layout with other letters can
    // still match by key position.
    const std::string_view code = key_code_name(e.code);
    if (!code.empty()) return ui::key_from_name(code);
    return std::nullopt;
}

// The order matters. A focused text field takes the press even when the key is unknown; the other
// rules need a known key. A claimed key counts only without command keys, while a shortcut needs
// its exact modifiers, so claiming a plain key does not take the host's combinations with it.
bool capture_key(bool wants_keyboard, const ui::Modifiers& mods, std::optional<ui::Key> key,
                 const std::vector<ui::Key>& claimed, const std::vector<Shortcut>& shortcuts) {
    if (wants_keyboard) return true;
    if (!key) return false;
    if (mods.no_command_keys() && std::find(claimed.begin(), claimed.end(), *key) != claimed.end()) return true;
    for (const Shortcut& s : shortcuts)
        if (s.key == *key && mods.matches_exactly(s.modifiers)) return true;
    return false;
}

// No path lifts the refusal by removing the entry. At most one path is refused at a time, since a
// new one goes under the same id.
void set_refused_drop(ui::Ui& ui, std::optional<std::string> path) {
    if (path) ui.insert_data<std::string>(kRefuseDropId, std::move(*path));
    else ui.remove_data<std::string>(kRefuseDropId);
}

bool refuse_drop_matches(const ui::Ui& ui, std::string_view path) {
    const std::optional<std::string> refused = ui.data<std::string>(kRefuseDropId);
    if (!refused) return false;
    // The plain comparison settles the common case; same_path is for two spellings of one path.
    return *refused == path || same_path(*refused, path);
}

EditorWindow::EditorWindow(ChildWindow& window, EditorWindowState s)
    : param_ids_(std::move(s.param_ids)),
      param_values_(std::move(s.param_values)),
      visuals_(std::move(s.visuals)),
      app_(std::move(s.app)),
      context_(std::move(s.context)),
      ui_(std::move(s.ui)),
      resize_request_(std::move(s.resize_request)),
      scale_(std::move(s.scale)),
      device_lost_(std::move(s.device_lost)),
      gpu_(std::move(s.gpu)),
      now_(std::move(s.now)),
      size_(s.size),
      font_bytes_(s.font_bytes),
      limits_(s.limits) {
    // Frame times are counted from here, through the injected clock if there is one, so now_ must
    // already be set.
    start_ = now();
    scale_used_ = static_cast<float>(scale_->get());
    spawn_render_thread(window, physical_size(size_, scale_->get()));
    install_fonts_or_default(*ui_, font_bytes_);
}

// The thread is stopped before the members are destroyed.
EditorWindow::~EditorWindow() {
    if (render_thread_) render_thread_->stop();
}

void EditorWindow::spawn_render_thread(ChildWindow& window, Size physical) {
    // The old thread goes first, so two never draw to one window. Without a native handle
    // render_thread_ stays null, and on_frame then polls without running the UI.
    render_thread_.reset();
    if (window.native_handle() == 0) return;
    render_thread_ = RenderThread::spawn(gpu_, window.native_handle(), physical.width, physical.height, device_lost_);
}

void EditorWindow::on_frame(ChildWindow& window) {
    // 1. The render thread finished setting up.
    if (render_thread_ && render_thread_->take_ready()) {
        dirty_ = true;
        log::write(log::Level::Info, log::kEditorTarget, "GPU set-up complete; render thread ready");
    }
    // 2. A lost device (or a failed render thread) rebuilds the whole GPU side and the UI context,
    // whose textures lived on the old device.
    if (device_lost_ && device_lost_->load()) {
        if (render_thread_) render_thread_->stop();
        render_thread_.reset();
        // A new flag instead of clearing the old one: the old thread was given the old flag, so a
        // late write to it can't start a second recovery.
        device_lost_ = std::make_shared<std::atomic<bool>>(false);
        spawn_render_thread(window, physical_size(size_, scale_used_));
        ui_ = new_ui_context();
        ui_->set_visuals(visuals_);
        install_fonts_or_default(*ui_, font_bytes_);
        log::write(log::Level::Warning, log::kEditorTarget, "device-loss recovery rebuilt the GPU side");
        dirty_ = true;
        return;
    }
    // 3. Nothing is seen: nothing to draw.
    if (window.hidden()) return;
    // 4. A size asked by the host or by the window's own resize.
    const std::uint64_t request = resize_request_->load();
    // Width sits in the high 32 bits and height in the low, so one load gives a matching pair: 800
    // by 600 is stored as (800 << 32) | 600. A zero side means there is nothing to apply.
    const Size asked{static_cast<std::uint32_t>(request >> 32), static_cast<std::uint32_t>(request & 0xffffffffu)};
    if (asked.width != 0 && asked.height != 0 && asked != size_) {
        // If the window itself reported this size, its own pixel count is used, because a trip
        // through points can be off by one: 1001 pixels at scale 2 become 501 points, which would
        // come back as 1002.
        const Size physical = (reported_physical_ != Size{} && reported_logical_ == asked)
                                  ? reported_physical_
                                  : physical_size(asked, scale_->get());
        window.resize(asked.width, asked.height);
        if (render_thread_) render_thread_->resize(physical.width, physical.height);
        size_ = asked;
        dirty_ = true;
        return;
    }
    const Clock::time_point t = now();
    // 5. A dropped draw is retried soon.
    if (render_thread_ && render_thread_->take_frame_dropped()) deadline_ = t + kPollInterval;
    // 6. Values the host moved.
    bool param_changed = false;
    // The shorter list sets the count, so lists of different lengths can't be read past their end.
    const std::size_t n = std::min(param_ids_.size(), param_values_.size());
    for (std::size_t i = 0; i < n; ++i) {
        const double v = context_->get_param_normalized(param_ids_[i]);
        // The stored value moves only when a change counts, so a slow drift of tiny steps adds up
        // and is noticed in the end. A NaN compares false and is ignored.
        if (std::abs(v - param_values_[i]) > kParamEpsilon) {
            param_values_[i] = v;
            param_changed = true;
        }
    }
    // 7. Idle: nothing new and nothing due.
    const float scale_now = static_cast<float>(scale_->get());
    // Hovered files keep frames running for as long as the drag lasts, so the application can
    // react to it. A deadline that has passed is enough by itself to run a frame.
    if (!dirty_ && pending_events_.empty() && hovered_files_.empty() && dropped_files_.empty() &&
        scale_now == scale_used_ && !param_changed && !ui_->has_requested_repaint() && (!deadline_ || t < *deadline_))
        return;
    // 8, 9. The UI only runs with a renderer that is ready for it.
    if (!render_thread_ || !render_thread_->is_ready()) {
        // Queued events and dropped files are left in place for the first frame that can run.
        // Clearing dirty_ loses nothing: the deadline brings the check back, and take_ready sets
        // dirty_ again.
        dirty_ = false;
        deadline_ = t + kPollInterval;
        return;
    }
    // 10. Follow a new scale.
    if (scale_now != scale_used_) {
        // The surface size and pixels_per_point must come from the same scale, so both follow
        // scale_used_ from here on.
        scale_used_ = scale_now;
        const Size physical = physical_size(size_, scale_used_);
        render_thread_->resize(physical.width, physical.height);
    }
    // 11. The input record.
    ui::RawInput input;
    // The exchange leaves an empty queue, so input is delivered once and later events wait for the
    // next frame.
    input.events = std::exchange(pending_events_, {});
    input.events.push_back(ui::ModifiersEvent{modifiers_});
    input.time_seconds = std::chrono::duration<double>(t - start_).count();
    input.screen_rect = {{0, 0}, {static_cast<float>(size_.width), static_cast<float>(size_.height)}};
    input.pixels_per_point = scale_used_;
    input.hovered_files = hovered_files_;
    input.dropped_files = std::exchange(dropped_files_, {});
    // Goes last on purpose: a pointer-gone event queued after the drop would otherwise leave the
    // UI without a position for the dropped files.
    if (pending_pointer_) input.events.push_back(ui::PointerMovedEvent{*std::exchange(pending_pointer_, std::nullopt)});
    // 12, 13. Run.
    clear_claimed_keys(*ui_);
    std::exception_ptr panic;
    ui::FrameOutput out = run_app_frame(*ui_, std::move(input), *app_, *context_, panic);
    // 14. A failing frame is reported once per message, and the editor carries on with what it drew.
    if (panic) {
        const std::string text = panic_message(panic);
        if (last_panic_ != text) {
            log::write(log::Level::Error, log::kEditorTarget,
                       "editor UI panicked; the frame was kept and the editor is still live: " + text);
            last_panic_ = text;
        }
    } else {
        // A good frame forgets the text, so the same failure is logged again if it returns later.
        last_panic_.reset();
    }
    // 15-17. Draw and schedule.
    RenderFrame frame;
    frame.primitives = ui::tessellate(out.shapes, out.pixels_per_point, ui_->fonts());
    frame.textures = std::move(out.textures);
    frame.pixels_per_point = out.pixels_per_point;
    render_thread_->submit(std::move(frame));
    if (out.cursor != cursor_) {
        cursor_ = out.cursor;
        window.set_cursor(cursor_);
    }
    dirty_ = false;
    const std::optional<double> delay = out.repaint_delay_seconds;
    // The delay counts from t, taken before the UI ran. A delay of 0 makes the next call due at
    // once, and 3601 seconds clears the deadline. The limit also keeps a huge or infinite delay
    // out of the duration cast, which could overflow.
    if (delay && *delay <= kMaxRepaintDelaySeconds)
        deadline_ = t + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(*delay));
    else
        deadline_.reset();
}

// Pairs presses with releases. A captured press is remembered by its physical code, and its
// repeats and release report the key stored then, even if the text or the capture rules have
// changed since. A release or repeat of a press that was not captured is ignored, so the UI never
// sees half of a pair.
std::pair<EditorWindow::Track, std::optional<ui::Key>> EditorWindow::track_key(KeyCode code, bool pressed, bool repeat,
                                                                               std::optional<ui::Key> key,
                                                                               bool captured) {
    // Unidentified keys share one code and can't be told apart in the map, so each event is judged
    // by capture alone.
    if (code == kUnidentifiedKey) return {captured ? Track::Report : Track::Ignore, key};
    auto it = pressed_keys_.find(code);
    if (!pressed) {
        if (it == pressed_keys_.end()) return {Track::Ignore, std::nullopt};
        const ui::Key k = it->second;
        pressed_keys_.erase(it);
        return {Track::Report, k};
    }
    if (it != pressed_keys_.end()) return {Track::Report, it->second};
    if (repeat || !captured) return {Track::Ignore, std::nullopt};
    // Only a known key can be remembered; an unknown one is still reported (as nothing) once.
    if (key) pressed_keys_[code] = *key;
    return {Track::Report, key};
}

EventStatus EditorWindow::on_keyboard(ChildWindow&, const KeyboardInput& e) {
    // Updated before any early return, so the modifiers are right for later mouse events even when
    // this key is ignored.
    modifiers_ = to_ui_modifiers(e.modifiers);
    const bool wants = ui_->wants_keyboard_input();
    const std::vector<ui::Key> claimed = claimed_keys(*ui_);
    const std::vector<Shortcut> shortcuts = claimed_shortcuts(*ui_);
    const std::optional<ui::Key> key = key_from_event(e);
    // With a popup open, a known key without command keys belongs to the editor, even if nothing
    // claimed it.
    const bool captured = (key && modifiers_.no_command_keys() && ui_->any_popup_open()) ||
                          capture_key(wants, modifiers_, key, claimed, shortcuts);
    const auto [track, reported] = track_key(e.code, e.pressed, e.repeat, key, captured);
    if (track == Track::Ignore) return EventStatus::Ignored;
    if (!modifiers_.command && !modifiers_.mac_cmd && e.pressed && e.key.kind == LogicalKey::Kind::Character) {
        // The loop has no step of its own because decode moves pos forward. Each character becomes
        // its own text event; control codes are skipped, and malformed UTF-8 ends the loop but
        // keeps what came before it.
        for (std::size_t pos = 0; pos < e.key.text.size();) {
            const std::optional<char32_t> c = utf8::decode(e.key.text, pos);
            if (!c) break;
            if (is_control(*c)) continue;
            std::string one;
            utf8::append(one, *c);
            push_event(ui::TextEvent{std::move(one)});
        }
    }
    if (reported) push_event(ui::KeyEvent{*reported, e.pressed, e.repeat, modifiers_});
    dirty_ = true;
    return captured ? EventStatus::Captured : EventStatus::Ignored;
}

EventStatus EditorWindow::on_drag(ui::Vec2 pos, const WindowModifiers& mods, const DragData& data, bool entered) {
    // A move may come without a file list; the files from earlier in the drag then stay. With
    // neither, this is not a file drag and is left alone.
    if (std::optional<std::vector<std::string>> files = drop_file_list(data)) hovered_files_ = collect_hovered(*files);
    else if (hovered_files_.empty()) return EventStatus::Ignored;
    modifiers_ = to_ui_modifiers(mods);
    pointer_ = pos;
    push_event(ui::PointerMovedEvent{pos});
    dirty_ = true;
    // Entry is accepted without a refusal check, because the application has had no frame yet in
    // which to see these files. Later moves do check, by the first path only.
    if (entered) return EventStatus::AcceptDropCopy;
    if (!hovered_files_.empty() && !hovered_files_.front().path.empty() &&
        refuse_drop_matches(*ui_, hovered_files_.front().path))
        return EventStatus::Ignored;
    return EventStatus::AcceptDropCopy;
}

EventStatus EditorWindow::on_drop(const DragDropped& e) {
    // The hover ends whatever the outcome, even when the drop is refused below.
    hovered_files_.clear();
    std::optional<std::vector<std::string>> files = drop_file_list(e.data);
    if (!files) return EventStatus::Ignored;
    if (refuse_drop_matches(*ui_, files->front())) return EventStatus::Ignored;
    modifiers_ = to_ui_modifiers(e.modifiers);
    pointer_ = e.pos;
    push_event(ui::PointerMovedEvent{e.pos});
    dirty_ = true;
    pending_pointer_ = e.pos;
    dropped_files_ = collect_dropped(*files);
    return EventStatus::AcceptDropCopy;
}

// Only records the size; on_frame applies it. The reported pixels and points are kept together so
// that on_frame can recognise its own window's request and reuse the exact pixels.
void EditorWindow::on_resized(const WindowResized& e) {
    reported_physical_ = e.physical;
    const Size logical{logical_side(e.physical.width, e.scale), logical_side(e.physical.height, e.scale)};
    const SizeConstraints::Tracked t = limits_.constrain_tracked(constrain_adjusted_, logical.width, logical.height);
    scale_->set(e.scale);
    reported_logical_ = t.size;
    resize_request_->store(t.size.width, t.size.height);
}

EventStatus EditorWindow::on_event(ChildWindow& window, const WindowEvent& event) {
    return std::visit(
        [&](const auto& e) -> EventStatus {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, KeyboardInput>) {
                return on_keyboard(window, e);
            } else if constexpr (std::is_same_v<T, CursorMoved>) {
                // Button events carry no position here, so a click uses the one remembered from
                // the last move or drag.
                pointer_ = e.pos;
                push_event(ui::PointerMovedEvent{e.pos});
                return EventStatus::Captured;
            } else if constexpr (std::is_same_v<T, MouseButtonInput>) {
                // A click takes focus so that key events reach this window afterwards.
                if (e.pressed && !window.has_focus()) window.focus();
                std::optional<ui::PointerButton> b;
                switch (e.button) {
                    case MouseButton::Left: b = ui::PointerButton::Primary; break;
                    case MouseButton::Right: b = ui::PointerButton::Secondary; break;
                    case MouseButton::Middle: b = ui::PointerButton::Middle; break;
                    case MouseButton::Back: b = ui::PointerButton::Extra1; break;
                    case MouseButton::Forward: b = ui::PointerButton::Extra2; break;
                    case MouseButton::Other: break;
                }
                if (b) push_event(ui::PointerButtonEvent{pointer_, *b, e.pressed, modifiers_});
                return EventStatus::Captured;
            } else if constexpr (std::is_same_v<T, WheelScrolled>) {
                // Line steps become points, so 3 lines scroll 60; other deltas pass unchanged.
                push_event(ui::WheelEvent{e.lines ? e.delta * kWheelLinePoints : e.delta, modifiers_});
                return EventStatus::Captured;
            } else if constexpr (std::is_same_v<T, CursorEntered>) {
                return EventStatus::Ignored;
            } else if constexpr (std::is_same_v<T, CursorLeft>) {
                // During a file drag the pointer is still over the editor for the UI, so its
                // leaving is not reported.
                if (hovered_files_.empty()) push_event(ui::PointerGoneEvent{});
                return EventStatus::Captured;
            } else if constexpr (std::is_same_v<T, DragEntered>) {
                return on_drag(e.pos, e.modifiers, e.data, true);
            } else if constexpr (std::is_same_v<T, DragMoved>) {
                return on_drag(e.pos, e.modifiers, e.data, false);
            } else if constexpr (std::is_same_v<T, DragLeft>) {
                hovered_files_.clear();
                push_event(ui::PointerGoneEvent{});
                dirty_ = true;
                return EventStatus::Ignored;
            } else if constexpr (std::is_same_v<T, DragDropped>) {
                return on_drop(e);
            } else if constexpr (std::is_same_v<T, WindowResized>) {
                on_resized(e);
                return EventStatus::Ignored;
            } else if constexpr (std::is_same_v<T, WindowFocused>) {
                push_event(ui::FocusEvent{true});
                return EventStatus::Ignored;
            } else if constexpr (std::is_same_v<T, WindowUnfocused>) {
                // Releases may go to another window from now on. A key left in the map would count
                // as still held, and its next press would be reported without a capture check.
                pressed_keys_.clear();
                modifiers_ = {};
                push_event(ui::FocusEvent{false});
                return EventStatus::Ignored;
            } else {
                return EventStatus::Ignored;
            }
        },
        event);
}

}  // namespace nimbo
