// Stand-ins for the window system and the GPU, for tests of the editor bridge without a display.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "framework/editor-bridge/editor.h"
#include "framework/editor-bridge/log.h"

namespace nimbo::testing {

// What a fake GPU was asked to do, shared with the test across threads.
struct GpuRecord {
    std::mutex mutex;  // guards everything below
    std::condition_variable changed;
    // One line per recorded call, in order, such as "setup 800x600", "texture 3 patch 16" or "draw
    // 2".
    std::vector<std::string> calls;
    int setups = 0;
    int draws = 0;
    std::vector<std::size_t> drawn_primitive_counts;
    bool setup_ok = true;
    bool hold_setup = false;  // setup waits while set
    bool hold_draw = false;   // draw waits while set: a driver stall
    bool throw_in_draw = false;
    // Good for one acquire only: the fake hands it out and puts Ok back.
    Acquire next_acquire = Acquire::Ok;
    std::uint32_t max_texture = 8192;

    void add(std::string call) {
        std::lock_guard l(mutex);
        calls.push_back(std::move(call));
        changed.notify_all();
    }
    // Ends both holds at once and wakes a backend blocked in setup or draw; the other switches
    // keep their values.
    void release() {
        std::lock_guard l(mutex);
        hold_setup = hold_draw = false;
        changed.notify_all();
    }
    // Waits up to two seconds for a condition on the record.
    template <typename F>
    bool wait_for(F f) {
        std::unique_lock l(mutex);
        // The condition runs with the mutex held, so it must read the fields directly: calling
        // add, release or snapshot from it would lock the same mutex twice. A condition still
        // unmet at the timeout gives false.
        return changed.wait_for(l, std::chrono::seconds(2), [&] { return f(*this); });
    }
    std::vector<std::string> snapshot() {
        std::lock_guard l(mutex);
        return calls;
    }
};

class FakeGpu : public GpuBackend {
public:
    explicit FakeGpu(std::shared_ptr<GpuRecord> r) : r_(std::move(r)) {}
    bool setup(std::uintptr_t, std::uint32_t w, std::uint32_t h, DeviceLostFlag lost) override {
        std::unique_lock l(r_->mutex);
        // Counted before the hold, while the "setup" line is added after it, so a test can tell a
        // setup that is stuck from one that has finished.
        ++r_->setups;
        lost_ = std::move(lost);
        // Waiting lets go of the mutex, which is what allows the test to call release meanwhile.
        r_->changed.wait(l, [&] { return !r_->hold_setup; });
        r_->calls.push_back("setup " + std::to_string(w) + "x" + std::to_string(h));
        r_->changed.notify_all();
        return r_->setup_ok;
    }
    std::uint32_t max_texture_size() const override { return r_->max_texture; }
    void configure(std::uint32_t w, std::uint32_t h) override {
        r_->add("configure " + std::to_string(w) + "x" + std::to_string(h));
    }
    void reconfigure() override { r_->add("reconfigure"); }
    void update_texture(ui::TextureId id, const ui::ImageDelta& d) override {
        // A delta with a position changes part of a texture and reads "patch"; one without
        // replaces it and reads "full". The number at the end is the image's width.
        r_->add("texture " + std::to_string(id) + (d.pos ? " patch " : " full ") + std::to_string(d.image.width));
    }
    void free_texture(ui::TextureId id) override { r_->add("free " + std::to_string(id)); }
    Acquire acquire() override {
        std::lock_guard l(r_->mutex);
        return std::exchange(r_->next_acquire, Acquire::Ok);
    }
    void skip() override { r_->add("skip"); }
    void draw(const std::vector<ui::ClippedPrimitive>& prims, float) override {
        std::unique_lock l(r_->mutex);
        // Checked before the hold and the counters, so a draw that throws leaves no trace in the
        // record, and setting the flag during a hold does not affect the draw already waiting.
        if (r_->throw_in_draw) throw std::runtime_error("driver fell over");
        r_->changed.wait(l, [&] { return !r_->hold_draw; });
        ++r_->draws;
        r_->drawn_primitive_counts.push_back(prims.size());
        r_->calls.push_back("draw " + std::to_string(prims.size()));
        r_->changed.notify_all();
    }

private:
    std::shared_ptr<GpuRecord> r_;
    DeviceLostFlag lost_;
};

inline GpuBackendFactory fake_gpu(std::shared_ptr<GpuRecord> r) {
    // Each backend made here shares the one record, which the captured pointer keeps alive after a
    // backend is gone.
    return [r] { return std::make_unique<FakeGpu>(r); };
}

// A child window that only records what the handler asks of it.
class FakeWindow : public ChildWindow, public OpenWindow {
public:
    // Non-zero, since 0 means a window without a native handle.
    std::uintptr_t handle = 0x1234;
    bool focused = false;
    bool is_hidden = false;
    int focus_requests = 0;
    std::vector<Size> resizes;
    std::vector<ui::CursorIcon> cursors;
    // Must be set before send is used; pump does nothing without it.
    std::unique_ptr<WindowHandler> handler;

    std::uintptr_t native_handle() const override { return handle; }
    // Only notes the size. No WindowResized follows, so a test that wants one has to send it.
    void resize(std::uint32_t w, std::uint32_t h) override { resizes.push_back({w, h}); }
    bool has_focus() const override { return focused; }
    void focus() override {
        ++focus_requests;
        focused = true;
    }
    bool hidden() const override { return is_hidden; }
    void set_cursor(ui::CursorIcon icon) override { cursors.push_back(icon); }
    void pump() override {
        if (handler) handler->on_frame(*this);
    }
    EventStatus send(const WindowEvent& e) { return handler->on_event(*this, e); }
};

// Collects log messages while alive.
class LogCapture {
public:
    struct Entry {
        log::Level level;
        std::string target;
        std::string message;
    };
    LogCapture() {
        // The sink holds a pointer to this object, so the destructor has to take it out before the
        // entries go. It leaves an empty sink, not the one that was set earlier.
        log::set_sink([this](log::Level l, std::string_view t, std::string_view m) {
            std::lock_guard lock(mutex_);
            // Copies the text, as the views need not outlive the call.
            entries_.push_back({l, std::string(t), std::string(m)});
        });
    }
    ~LogCapture() { log::set_sink({}); }
    // Counts entries at exactly this level whose message contains the text; the target is not
    // compared.
    int count(log::Level level, std::string_view contains) {
        std::lock_guard lock(mutex_);
        int n = 0;
        for (const Entry& e : entries_)
            if (e.level == level && e.message.find(contains) != std::string::npos) ++n;
        return n;
    }

private:
    std::mutex mutex_;
    std::vector<Entry> entries_;
};

}  // namespace nimbo::testing
