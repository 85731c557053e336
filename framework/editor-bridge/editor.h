// The framework's editor for plug-ins whose user interface is drawn with the UI core: it opens the
// child window, hands it the prepared frame driver, answers the host's size questions and renders
// offscreen screenshots. Every operation runs on the host's window thread.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "framework/core/editor.h"
#include "framework/editor-bridge/editor_window.h"
#include "framework/editor-bridge/screenshot.h"

namespace nimbo {

// The monitor under the mouse pointer: its size and the size of its work area (what panels and
// docks leave free; 0 where the system gives none), in logical pixels.
struct MonitorArea {
    float width = 0;
    float height = 0;
    float work_width = 0;
    float work_height = 0;

    bool operator==(const MonitorArea&) const = default;
};

// What a native file dialog asks for. `filter_name` and `extension` (without the dot) make its one
// filter, which matches the extension in any case; the folder dialog has none.
struct FileDialogRequest {
    std::string title;
    std::string filter_name;
    std::string extension;
    std::filesystem::path start_folder;  // empty: the dialog's own choice
    std::string file_name;               // the name offered (save) or selected (open); may be empty

    bool operator==(const FileDialogRequest&) const = default;
};

// The three native dialogs. Each blocks its caller until the user has answered and gives the
// chosen path, or none when the user cancelled or no dialog could be shown. Any thread but the
// window system's main loop, which shows the dialog (called from there, they give none at once).
struct FileDialogs {
    std::function<std::optional<std::filesystem::path>(const FileDialogRequest& request)> open_file;
    // Asks before a file is overwritten; a name typed without the extension gets it.
    std::function<std::optional<std::filesystem::path>(const FileDialogRequest& request)> save_file;
    std::function<std::optional<std::filesystem::path>(const FileDialogRequest& request)> pick_folder;
};

// The window system and GPU an editor runs on; a part left empty is simply not there (no window,
// a blank editor, no screenshots).
struct EditorPlatform {
    std::function<std::unique_ptr<OpenWindow>(ParentWindow parent, const ChildWindowOptions& options,
                                              BuildHandler build)>
        open_child;
    // Scale (DPI / 96) of a window; 1.0 when unknown.
    std::function<double(ParentWindow parent)> dpi_scale;
    GpuBackendFactory window_gpu;
    OffscreenFactory offscreen_gpu;
    // The clock frames are scheduled by; the steady clock when empty.
    std::function<Clock::time_point()> now;
    // Empty parts: no dialogs (every request gives none).
    FileDialogs file_dialogs;
    // The monitor under the pointer; none when it cannot be known. Any thread.
    std::function<std::optional<MonitorArea>()> monitor_under_pointer;
};

// The standard dark look with the bridge's colours.
ui::Visuals dark_visuals();

inline constexpr std::string_view kEditorTitle = "nimbo view";

class UiEditor : public Editor {
public:
    UiEditor(std::unique_ptr<UiApp> app, std::shared_ptr<Params> params, std::uint32_t width, std::uint32_t height,
             EditorPlatform platform);
    ~UiEditor() override;

    Size size() const override { return {width_, height_}; }
    void open(ParentWindow parent, std::shared_ptr<EditorContext> context) override;
    void close() override;
    // Drives a window that the host's own loop does not: its events, then a frame.
    void tick(std::chrono::steady_clock::duration elapsed) override;
    std::uintptr_t spare_zero() const override { return 0; }
    bool set_size(std::uint32_t width, std::uint32_t height) override;
    bool resizable() const override { return resizable_; }
    bool maximizable() const override { return maximizable_; }
    Size min_size() const override { return {min_width_, min_height_}; }
    Size max_size() const override { return {max_width_, max_height_}; }
    std::optional<std::uintptr_t> spare_none() const override { return std::nullopt; }
    std::optional<Size> aspect_ratio() const override { return aspect_; }
    bool spare_flag() const override { return spare_flag_; }
    void set_scale_factor(double scale) override { scale_->set(scale); }
    void set_hosted(bool) override {}
    void sync_state() override;
    // An empty image (0 × 0) when no GPU can be had.
    RgbaImage screenshot() override;

    // Set-up by the plug-in before the host sees the editor.
    void set_resizable(std::uint32_t min_width, std::uint32_t min_height, std::uint32_t max_width,
                       std::uint32_t max_height);
    void set_aspect_ratio(std::optional<Size> aspect) { aspect_ = aspect; }
    void set_visuals(ui::Visuals visuals) { visuals_ = std::move(visuals); }
    void set_font_bytes(std::span<const unsigned char> bytes) { font_bytes_ = bytes; }

    bool is_open() const { return window_ != nullptr; }
    const std::shared_ptr<ResizeRequest>& resize_request() const { return resize_request_; }
    const std::shared_ptr<SharedScale>& scale() const { return scale_; }
    // The limits the window was last opened with.
    const SizeConstraints& window_limits() const { return window_limits_; }
    // The frame driver of the open window; nullptr while closed.
    EditorWindow* window_handler() const { return handler_; }

private:
    EditorPlatform platform_;
    std::unique_ptr<OpenWindow> window_;
    EditorWindow* handler_ = nullptr;  // owned by window_
    std::optional<ui::Visuals> visuals_;
    std::shared_ptr<Params> params_;
    std::shared_ptr<ResizeRequest> resize_request_ = std::make_shared<ResizeRequest>();
    std::shared_ptr<AppCell> app_;
    std::shared_ptr<SharedScale> scale_;
    std::uint32_t width_;
    std::uint32_t height_;
    std::optional<std::span<const unsigned char>> font_bytes_;
    std::uint32_t min_width_ = 1, min_height_ = 1;
    std::uint32_t max_width_ = UINT32_MAX, max_height_ = UINT32_MAX;
    std::shared_ptr<EditorContext> context_;
    std::optional<Size> aspect_;
    bool resizable_ = false;
    bool maximizable_ = false;
    bool spare_flag_ = false;
    SizeConstraints window_limits_;
};

}  // namespace nimbo
