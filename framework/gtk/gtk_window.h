// The standalone window on GTK 3 over X11: a top-level window with the menu bar and a native
// area that parents the editor's child window, a 15 ms frame tick on the main loop, and the
// native save dialog. Every call here belongs to the main thread.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "framework/standalone/preset_actions.h"
#include "framework/standalone/standalone_window.h"
#include "framework/standalone/window_frame.h"

typedef struct _GtkWidget GtkWidget;

namespace nimbo {

// Initialises GTK on X11 once; false when no display can be opened.
bool gtk_display_ready();

class GtkStandaloneWindow {
public:
    // Builds and shows the window and opens the editor in it. Needs gtk_display_ready().
    explicit GtkStandaloneWindow(WindowedSetup setup);
    ~GtkStandaloneWindow();
    GtkStandaloneWindow(const GtkStandaloneWindow&) = delete;
    GtkStandaloneWindow& operator=(const GtkStandaloneWindow&) = delete;

    // Runs the main loop until the window has closed.
    void run();
    // Closes the window as the user would; the handler and the editor are released.
    void close();
    bool closed() const { return !handler_; }

    GtkWidget* window() const { return window_; }
    GtkWidget* menu_bar() const { return menu_bar_; }
    GtkWidget* editor_area() const { return area_; }
    // The GTK menu showing a menu of the model, or none.
    GtkWidget* gtk_menu(std::size_t menu) const;
    StandaloneWindow* handler() const { return handler_.get(); }

private:
    struct Impl;
    void build_menus();
    void fill(std::size_t menu);
    void resize_client(Size size);
    void apply_size_hints(const SizeLimits& limits, int menu_height);
    void apply_frame_functions(const FramePlan& plan);
    // The editor's area got this size in window pixels; the aspect lock may ask for another.
    void area_allocated(PixelSize size);
    void pass_area_size(PixelSize size);
    int window_pixels(std::uint32_t logical) const;
    void release_handler();
    bool key(unsigned keycode, bool down, KeyModifiers modifiers);  // true when captured

    std::unique_ptr<StandaloneWindow> handler_;
    std::unique_ptr<Impl> impl_;
    GtkWidget* window_ = nullptr;
    GtkWidget* menu_bar_ = nullptr;
    GtkWidget* area_ = nullptr;
    unsigned frame_source_ = 0;
    bool loop_running_ = false;
};

// Opens the window, runs it until it closes and releases it. False when there is no display.
bool run_gtk_window(WindowedSetup setup);

// The native save dialog; the chosen path, or none when cancelled.
std::optional<std::filesystem::path> gtk_save_dialog(const SaveDialogRequest& request);

}  // namespace nimbo
