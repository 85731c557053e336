// The standalone window on Win32: a top-level window with the menu bar of the menu model and the
// editor's child window in its client area, a 15 ms frame tick on a timer, the editor's size
// limits and aspect lock kept while the frame is dragged, and per-monitor DPI. Every call here
// belongs to the thread that made the window.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "framework/standalone/standalone_window.h"
#include "framework/standalone/window_frame.h"

namespace nimbo::win32 {

class Win32StandaloneWindow {
public:
    // Builds and shows the window and opens the editor in it; created() tells whether it worked.
    explicit Win32StandaloneWindow(WindowedSetup setup);
    ~Win32StandaloneWindow();
    Win32StandaloneWindow(const Win32StandaloneWindow&) = delete;
    Win32StandaloneWindow& operator=(const Win32StandaloneWindow&) = delete;

    bool created() const { return window_ != nullptr; }
    // Runs the message loop until the window has closed.
    void run();
    HWND window() const { return window_; }
    // The native menu showing a menu of the model, or none.
    HMENU native_menu(std::size_t menu) const;
    StandaloneWindow* handler() const { return handler_.get(); }

private:
    static LRESULT CALLBACK proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    std::optional<LRESULT> message(UINT msg, WPARAM wp, LPARAM lp);
    void build_menus();
    void fill(std::size_t menu);
    std::uint32_t dpi() const;
    FrameSize frame_size(std::uint32_t dpi) const;
    void resize_client(Size size);
    void release_handler();

    std::unique_ptr<StandaloneWindow> handler_;
    HWND window_ = nullptr;
    HMENU bar_ = nullptr;
    std::vector<HMENU> menus_;  // one per menu of the model
    std::map<HMENU, std::size_t> menu_index_;
    FramePlan plan_;
    bool aspect_locked_ = false;
    bool editor_open_ = false;
    // The DPI the last DPI change gave; 0 until one came (the window's own DPI is asked then).
    std::uint32_t changed_dpi_ = 0;
};

// Opens the window, runs it until it closes and releases it. False when no window can be made.
bool run_win32_window(WindowedSetup setup);

}  // namespace nimbo::win32
