// The interface the editor bridge drives: an application drawn with the UI core every frame, and
// the small shared cells (scale, size request) the bridge, its window and the host exchange.
#pragma once

#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>

#include "framework/core/editor.h"
#include "framework/ui-core/ui.h"

namespace nimbo {

// Implemented by a plug-in's user interface. Every call runs on the window thread with the app's
// mutex held.
class UiApp {
public:
    virtual ~UiApp() = default;
    // Builds one frame of the UI.
    virtual void update(ui::Ui& ui, const EditorContext& context) = 0;
    // Called as the editor opens, before its window exists.
    virtual void on_open(const EditorContext& context) = 0;
    // The host changed the plug-in's state outside the editor.
    virtual void sync_state(const EditorContext& context) = 0;
};

// The app behind its mutex, shared by the editor, its window and screenshots.
struct AppCell {
    explicit AppCell(std::unique_ptr<UiApp> a) : app(std::move(a)) {}
    std::mutex mutex;  // held for every call into `app`
    std::unique_ptr<UiApp> app;
};

// A size asked of the editor's window, width in the high 32 bits and height in the low ones; 0 is
// nothing asked. Lock-free; any thread.
class ResizeRequest {
public:
    void store(std::uint32_t width, std::uint32_t height) {
        value_.store(std::uint64_t{width} << 32 | height, std::memory_order_relaxed);
    }
    void clear() { value_.store(0, std::memory_order_relaxed); }
    std::uint64_t load() const { return value_.load(std::memory_order_relaxed); }

private:
    std::atomic<std::uint64_t> value_{0};
};

// Physical pixels per logical pixel of the editor. Lock-free; any thread.
class SharedScale {
public:
    explicit SharedScale(double initial) : value_(valid(initial) ? initial : 1.0) {}
    double get() const { return value_.load(std::memory_order_relaxed); }
    // Keeps the old value (and logs a warning) for a value that is not finite and positive.
    void set(double scale);

private:
    static bool valid(double s) { return std::isfinite(s) && s > 0.0; }
    std::atomic<double> value_;
};

// Pixels for a logical length at a scale: at least 1, rounded, within 32 bits.
std::uint32_t physical_side(std::uint32_t logical, double scale);

}  // namespace nimbo
