// The handler of the editor's child window: decides when a UI frame is due, runs the application
// with its failures contained, hands the tessellated frame to the render thread, applies size
// requests and scale changes, rebuilds the GPU side after a device loss, and turns window events
// into UI input. Window thread only.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "framework/core/editor.h"
#include "framework/editor-bridge/claimed_keys.h"
#include "framework/editor-bridge/render_thread.h"
#include "framework/editor-bridge/ui_app.h"
#include "framework/editor-bridge/window_shell.h"

namespace nimbo {

using Clock = std::chrono::steady_clock;

// Everything the editor prepares for its window before the window exists.
struct EditorWindowState {
    std::shared_ptr<EditorContext> context;
    std::shared_ptr<ui::Ui> ui;
    ui::Visuals visuals;
    std::optional<std::span<const unsigned char>> font_bytes;
    std::shared_ptr<AppCell> app;
    std::shared_ptr<SharedScale> scale;
    std::shared_ptr<ResizeRequest> resize_request;
    Size size;
    SizeConstraints limits;
    std::vector<std::uint32_t> param_ids;
    std::vector<double> param_values;
    DeviceLostFlag device_lost;
    GpuBackendFactory gpu;
    // The clock frames are scheduled by; the steady clock unless a test steps its own.
    std::function<Clock::time_point()> now;
};

// A dropped file handed to the UI by its path.
class PathDrop : public ui::DroppedFile {
public:
    explicit PathDrop(std::string path) : path_(std::move(path)) {}
    std::string path() const override { return path_; }
    Result<std::string> read() const override;
    // Debug form: PathDrop { path: "..." }
    std::string debug() const;

private:
    std::string path_;
};

// The text of a caught failure: the exception's message, or "unknown panic".
std::string panic_message(std::exception_ptr payload);

// Runs one UI frame with the app under its mutex; the first failure of the run is kept in the
// slot and the frame's output is kept as far as it got. Window thread.
ui::FrameOutput run_app_frame(ui::Ui& ui, ui::RawInput input, AppCell& app, const EditorContext& context,
                              std::exception_ptr& panic);

// A fresh UI context for an editor.
std::shared_ptr<ui::Ui> new_ui_context();

// What a window key event means to the UI: the logical key's text or name, else the physical
// key's name; none when neither names a UI key.
std::optional<ui::Key> key_from_event(const KeyboardInput& event);
// Whether the editor consumes a key press rather than passing it to the host.
bool capture_key(bool wants_keyboard, const ui::Modifiers& modifiers, std::optional<ui::Key> key,
                 const std::vector<ui::Key>& claimed, const std::vector<Shortcut>& shortcuts);
ui::Modifiers to_ui_modifiers(const WindowModifiers& m);
// The path a drop is refused for, kept in the UI context by the application.
inline const ui::Id kRefuseDropId = ui::id_of("nimbo-refuse-drop");
void set_refused_drop(ui::Ui& ui, std::optional<std::string> path);
bool refuse_drop_matches(const ui::Ui& ui, std::string_view path);

class EditorWindow : public WindowHandler {
public:
    EditorWindow(ChildWindow& window, EditorWindowState state);
    ~EditorWindow() override;

    void on_frame(ChildWindow& window) override;
    EventStatus on_event(ChildWindow& window, const WindowEvent& event) override;

    // For the host and tests.
    const std::shared_ptr<ui::Ui>& ui() const { return ui_; }
    std::optional<Clock::time_point> deadline() const { return deadline_; }
    Size size() const { return size_; }
    bool has_render_thread() const { return render_thread_ != nullptr; }
    bool renderer_ready() const { return render_thread_ && render_thread_->is_ready(); }
    const DeviceLostFlag& device_lost() const { return device_lost_; }

private:
    enum class Track { Report, Ignore };
    std::pair<Track, std::optional<ui::Key>> track_key(KeyCode code, bool pressed, bool repeat,
                                                       std::optional<ui::Key> key, bool captured);
    EventStatus on_keyboard(ChildWindow& window, const KeyboardInput& e);
    EventStatus on_drag(ui::Vec2 pos, const WindowModifiers& mods, const DragData& data, bool entered);
    EventStatus on_drop(const DragDropped& e);
    void on_resized(const WindowResized& e);
    void push_event(ui::Event e) { pending_events_.push_back(std::move(e)); }
    void spawn_render_thread(ChildWindow& window, Size physical);
    Clock::time_point now() const { return now_ ? now_() : Clock::now(); }

    std::vector<ui::Event> pending_events_;
    std::vector<ui::HoveredFile> hovered_files_;
    std::vector<std::shared_ptr<const ui::DroppedFile>> dropped_files_;
    std::vector<std::uint32_t> param_ids_;
    std::vector<double> param_values_;
    std::optional<std::string> last_panic_;
    ui::Visuals visuals_;
    Clock::time_point start_;
    std::optional<Clock::time_point> deadline_;
    std::unique_ptr<RenderThread> render_thread_;
    std::shared_ptr<AppCell> app_;
    std::shared_ptr<EditorContext> context_;
    std::shared_ptr<ui::Ui> ui_;
    std::shared_ptr<ResizeRequest> resize_request_;
    std::shared_ptr<SharedScale> scale_;
    DeviceLostFlag device_lost_;
    GpuBackendFactory gpu_;
    std::function<Clock::time_point()> now_;
    Size size_;
    ui::Vec2 pointer_;
    std::optional<std::span<const unsigned char>> font_bytes_;
    SizeConstraints limits_;
    Size reported_physical_;
    Size reported_logical_;
    bool constrain_adjusted_ = false;
    std::optional<ui::Vec2> pending_pointer_;
    float scale_used_ = 1.0f;
    ui::Modifiers modifiers_;
    // The look last given to the window, which starts with the arrow.
    ui::CursorIcon cursor_ = ui::CursorIcon::Default;
    std::map<KeyCode, ui::Key> pressed_keys_;
    bool dirty_ = true;
};

}  // namespace nimbo
