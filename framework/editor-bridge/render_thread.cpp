/*
 * Runs a GPU backend on its own thread, fed by the window thread through one reference-counted
 * state block. Submit and resize leave the newest work there and wake the thread, which takes it
 * under the lock and draws with the lock released. Results travel back through atomics that the
 * window thread polls without blocking. Stopping sets a quit flag and waits a limited time for the
 * thread to report its exit, after which it is either joined or left to end alone.
 */
#include "framework/editor-bridge/render_thread.h"

#include <algorithm>
#include <string>

#include "framework/core/thread_name.h"
#include "framework/editor-bridge/log.h"

namespace nimbo {

// Owned jointly by the handle and the thread, so it lives until the later of the two lets go. One
// condition variable serves both directions, work for the thread and its exit for stop(), which is
// why notifications go to all waiters.
struct RenderThread::Shared {
    std::mutex lock;  // guards everything up to `exited`
    std::optional<RenderFrame> pending;
    bool resize_pending = false;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool quit = false;
    bool exited = false;
    std::condition_variable wake;

    std::atomic<std::uint64_t> last_render_ns{0};
    std::atomic<State> state{State::SettingUp};
    std::atomic<bool> frame_dropped{false};

    // Called last on both ways out of main, once the backend is destroyed, so `exited` also means
    // that the GPU teardown is over.
    void finish() {
        {
            std::lock_guard l(lock);
            exited = true;
        }
        wake.notify_all();
    }
};

namespace {

// Call only from inside a catch block: the bare throw rethrows the current exception to find its
// type, and with none active it would end the program.
std::string exception_text() {
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown panic";
    }
}

}  // namespace

std::unique_ptr<RenderThread> RenderThread::spawn(GpuBackendFactory factory, std::uintptr_t window,
                                                  std::uint32_t width, std::uint32_t height,
                                                  DeviceLostFlag device_lost) {
    std::unique_ptr<RenderThread> rt(new RenderThread());
    rt->shared_ = std::make_shared<Shared>();
    try {
        rt->thread_ = std::thread(&RenderThread::main, rt->shared_, std::move(factory), window, width, height,
                                  std::move(device_lost));
    } catch (const std::system_error& e) {
        // The handle destroyed on return runs stop(), which returns at once because no thread was
        // started.
        log::write(log::Level::Error, log::kRenderThreadTarget, std::string("render thread failed to spawn: ") + e.what());
        return nullptr;
    }
    return rt;
}

RenderThread::~RenderThread() { stop(); }

void RenderThread::main(std::shared_ptr<Shared> shared, GpuBackendFactory factory, std::uintptr_t window,
                        std::uint32_t width, std::uint32_t height, DeviceLostFlag device_lost) {
    set_current_thread_name("nimbo-render");
    // Everything this thread touches is its own or reference-counted, so it may outlive its handle.
    std::unique_ptr<GpuBackend> backend;
    bool ok = false;
    try {
        backend = factory ? factory() : nullptr;
        ok = backend && backend->setup(window, width, height, device_lost);
    } catch (...) {
        ok = false;
    }
    if (!ok) {
        shared->state = State::Failed;
        log::write(log::Level::Error, log::kRenderThreadTarget, "GPU set-up failed; the editor stays blank");
        // Destroyed before the exit is reported, so a slow teardown counts against the limited
        // wait in stop() and not against its unlimited join.
        backend.reset();
        shared->finish();
        return;
    }
    shared->state = State::Ready;
    try {
        for (;;) {
            std::unique_lock l(shared->lock);
            // The condition is tested before sleeping, so work posted during set-up is picked up
            // although its notification came too early.
            shared->wake.wait(l, [&] { return shared->quit || shared->resize_pending || shared->pending; });
            // Quit comes first: a frame or resize still pending at that point is discarded.
            if (shared->quit) {
                l.unlock();
                break;
            }
            // Work is moved out under the lock and carried out after unlocking, so submit and
            // resize never wait for the driver.
            const bool resize = std::exchange(shared->resize_pending, false);
            const std::uint32_t w = shared->width, h = shared->height;
            std::optional<RenderFrame> frame = std::exchange(shared->pending, std::nullopt);
            l.unlock();

            // A size with a zero side is consumed without configuring, leaving the surface as it
            // was. Other sides are cut to the device's limit, so 20000x300 with a limit of 8192
            // becomes 8192x300.
            if (resize && w != 0 && h != 0) {
                const std::uint32_t limit = backend->max_texture_size();
                backend->configure(std::min(w, limit), std::min(h, limit));
            }
            if (frame) {
                const auto t0 = std::chrono::steady_clock::now();
                const bool drawn = render_frame(*backend, *frame);
                const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0);
                // Stored for dropped frames too, so the time does not imply that something was
                // drawn.
                shared->last_render_ns = static_cast<std::uint64_t>(std::max<std::int64_t>(0, ns.count()));
                if (!drawn) shared->frame_dropped = true;
            }
        }
    } catch (...) {
        // Unlike a failed set-up, a failure here raises the device loss flag, as the device had
        // been working.
        if (device_lost) *device_lost = true;
        shared->state = State::Failed;
        log::write(log::Level::Error, log::kRenderThreadTarget,
                   "render thread panicked; device loss flagged for a rebuild: " + exception_text());
    }
    backend.reset();
    shared->finish();
}

bool render_frame(GpuBackend& backend, RenderFrame& frame) {
    // Uploads come before the acquire so that a dropped frame still delivers its texture changes;
    // later patches may build on them.
    for (const auto& [id, updates] : frame.textures.set)
        for (const ui::ImageDelta& d : updates) backend.update_texture(id, d);
    const Acquire acquired = backend.acquire();
    if (acquired == Acquire::Skip || acquired == Acquire::Reconfigure) {
        if (acquired == Acquire::Reconfigure) backend.reconfigure();
        backend.skip();
        for (ui::TextureId id : frame.textures.free) backend.free_texture(id);
        return false;
    }
    backend.draw(frame.primitives, frame.pixels_per_point);
    // Frees wait until after the draw, since this frame's primitives may still use those textures.
    for (ui::TextureId id : frame.textures.free) backend.free_texture(id);
    if (acquired == Acquire::Suboptimal) backend.reconfigure();
    return true;
}

void RenderThread::resize(std::uint32_t width, std::uint32_t height) {
    {
        std::lock_guard l(shared_->lock);
        shared_->resize_pending = true;
        shared_->width = width;
        shared_->height = height;
    }
    shared_->wake.notify_all();
}

void RenderThread::submit(RenderFrame frame) {
    {
        std::lock_guard l(shared_->lock);
        // Primitives are a complete picture, so the newer ones replace the old together with their
        // scale. Texture changes are increments, so they are appended: dropping the older ones
        // would lose uploads.
        if (shared_->pending) {
            shared_->pending->primitives = std::move(frame.primitives);
            shared_->pending->pixels_per_point = frame.pixels_per_point;
            shared_->pending->textures.append(std::move(frame.textures));
        } else {
            shared_->pending = std::move(frame);
        }
    }
    shared_->wake.notify_all();
}

bool RenderThread::take_ready() {
    // If drawing fails before the first call, the state has left Ready for good and this never
    // returns true.
    if (ready_reported_ || !is_ready()) return false;
    ready_reported_ = true;
    return true;
}

bool RenderThread::is_ready() const { return shared_->state == State::Ready; }

RenderThread::State RenderThread::state() const { return shared_->state; }

bool RenderThread::take_frame_dropped() { return shared_->frame_dropped.exchange(false); }

std::chrono::nanoseconds RenderThread::last_render_time() const {
    return std::chrono::nanoseconds(static_cast<std::int64_t>(
        std::min<std::uint64_t>(shared_->last_render_ns, std::numeric_limits<std::int64_t>::max())));
}

void RenderThread::stop() {
    // After a join or a detach the thread is no longer joinable, which makes repeated calls and
    // the destructor's call harmless.
    if (!thread_.joinable()) return;
    bool exited = false;
    {
        std::unique_lock l(shared_->lock);
        shared_->quit = true;
        shared_->wake.notify_all();
        // The wait releases the lock, which the thread needs both to see quit and to set `exited`.
        exited = shared_->wake.wait_for(l, kRenderStopWait, [&] { return shared_->exited; });
    }
    if (!exited) {
        log::write(log::Level::Warning, log::kRenderThreadTarget,
                   "render thread did not exit within 1 second (driver stall suspected); detaching it");
        thread_.detach();
    } else {
        // Reporting the exit is the last thing main does, so this join is short.
        thread_.join();
    }
}

}  // namespace nimbo
