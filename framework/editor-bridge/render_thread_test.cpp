/*
 * Runs real render threads against a fake GPU that records its calls as text, and compares the
 * record with the expected order. Since the work happens on another thread, the tests wait for a
 * recorded call or a flag with a time limit. Where a result is written after the last recorded
 * call, they stop the thread first and read it afterwards.
 */
#include "framework/editor-bridge/render_thread.h"

#include <gtest/gtest.h>

#include "framework/editor-bridge/testing_fakes.h"

namespace nimbo {
namespace {

using testing::GpuRecord;

// The primitives are default-made; only their number matters, as it shows up in the record as
// "draw 7".
RenderFrame frame_with(std::size_t primitives, ui::TexturesDelta textures = {}) {
    RenderFrame f;
    f.primitives.resize(primitives);
    f.textures = std::move(textures);
    return f;
}

// With a position the delta is recorded as a patch, without one as a full image. The width tells
// the images apart.
ui::ImageDelta image(std::uint32_t width, bool patch = false) {
    ui::ImageDelta d;
    d.image.width = width;
    d.image.height = 1;
    if (patch) d.pos = std::make_pair(0u, 0u);
    return d;
}

// The thread handle is declared last and so destroyed first, which stops the thread before the
// test gives up its record and flag.
struct Started {
    std::shared_ptr<GpuRecord> gpu = std::make_shared<GpuRecord>();
    DeviceLostFlag lost = std::make_shared<std::atomic<bool>>(false);
    std::unique_ptr<RenderThread> rt;

    explicit Started(bool hold_setup = false) {
        // Must be set before the spawn, because the thread may reach setup immediately.
        gpu->hold_setup = hold_setup;
        rt = RenderThread::spawn(testing::fake_gpu(gpu), 1, 300, 200, lost);
    }
    bool wait_ready() {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (!rt->is_ready() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return rt->is_ready();
    }
};

TEST(RenderThreadThreads, ReportsReadyExactlyOnce) {
    Started s;
    ASSERT_TRUE(s.wait_ready());
    EXPECT_TRUE(s.rt->take_ready());
    EXPECT_FALSE(s.rt->take_ready());
    EXPECT_EQ(s.gpu->snapshot().front(), "setup 300x200");
}

TEST(RenderThreadThreads, MergedFramesDrawTheNewestShapesAndKeepEveryTextureChange) {
    // Holding set-up keeps the thread from taking the first frame before the second is posted, so
    // the merge is certain to happen.
    Started s(/*hold_setup=*/true);
    ui::TexturesDelta first;
    first.add(5, image(4));
    first.add(0, image(64));
    ui::TexturesDelta second;
    second.add(5, image(2, true));
    second.free.push_back(5);
    s.rt->submit(frame_with(3, std::move(first)));
    s.rt->submit(frame_with(7, std::move(second)));
    s.gpu->release();
    ASSERT_TRUE(s.gpu->wait_for([](GpuRecord& r) { return r.draws == 1 && r.calls.back() == "free 5"; }));
    // Only the 7 newer shapes are drawn. Texture 5 gets its full image before its patch, ahead of
    // texture 0 since updates are grouped by texture, and is freed only after the draw.
    const std::vector<std::string> want = {"setup 300x200", "texture 5 full 4", "texture 5 patch 2",
                                           "texture 0 full 64", "draw 7", "free 5"};
    EXPECT_EQ(s.gpu->snapshot(), want);
}

TEST(RenderThreadThreads, ResizesSkipZeroSidesAndClampToTheTextureLimit) {
    Started s;
    ASSERT_TRUE(s.wait_ready());
    // Leaves no configure in the record, whether the thread takes it alone or together with the
    // frame.
    s.rt->resize(0, 300);
    s.rt->submit(frame_with(1));
    ASSERT_TRUE(s.gpu->wait_for([](GpuRecord& r) { return r.draws == 1; }));
    s.rt->resize(20000, 300);
    ASSERT_TRUE(s.gpu->wait_for([](GpuRecord& r) { return r.calls.back().starts_with("configure"); }));
    const std::vector<std::string> want = {"setup 300x200", "draw 1", "configure 8192x300"};
    EXPECT_EQ(s.gpu->snapshot(), want);
}

TEST(RenderThreadThreads, AnUnacquirableSurfaceDropsTheFrameButStillFreesTextures) {
    struct Case {
        Acquire acquire;
        std::vector<std::string> calls;
        bool dropped;
    };
    // The calls expected after set-up. A suboptimal surface still draws and is reconfigured last,
    // so it does not count as a dropped frame.
    const Case cases[] = {
        {Acquire::Skip, {"skip", "free 9"}, true},
        {Acquire::Reconfigure, {"reconfigure", "skip", "free 9"}, true},
        {Acquire::Suboptimal, {"draw 1", "free 9", "reconfigure"}, false},
    };
    for (const Case& c : cases) {
        Started s;
        ASSERT_TRUE(s.wait_ready());
        {
            std::lock_guard l(s.gpu->mutex);
            s.gpu->next_acquire = c.acquire;
        }
        ui::TexturesDelta t;
        t.free.push_back(9);
        s.rt->submit(frame_with(1, std::move(t)));
        // One more for the setup call, so the skip case waits for 3 calls and the reconfigure case
        // for 4.
        const std::size_t want_calls = 1 + c.calls.size();
        ASSERT_TRUE(s.gpu->wait_for([&](GpuRecord& r) { return r.calls.size() == want_calls; }));
        // The dropped flag is set only after the last recorded call, so the thread has to end
        // before the flag is read.
        s.rt->stop();
        std::vector<std::string> calls = s.gpu->snapshot();
        calls.erase(calls.begin());
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(s.rt->take_frame_dropped(), c.dropped);
        EXPECT_FALSE(s.rt->take_frame_dropped());
    }
}

TEST(RenderThreadThreads, AFailedSetUpLeavesTheEditorBlankWithoutFlaggingDeviceLoss) {
    testing::LogCapture log;
    auto gpu = std::make_shared<GpuRecord>();
    gpu->setup_ok = false;
    auto lost = std::make_shared<std::atomic<bool>>(false);
    auto rt = RenderThread::spawn(testing::fake_gpu(gpu), 1, 10, 10, lost);
    // Quit is not looked at until set-up is over, so even an immediate stop lets the failure be
    // recorded and logged.
    rt->stop();
    EXPECT_EQ(rt->state(), RenderThread::State::Failed);
    EXPECT_FALSE(rt->take_ready());
    EXPECT_FALSE(lost->load());
    EXPECT_EQ(log.count(log::Level::Error, "GPU set-up failed"), 1);
}

TEST(RenderThreadThreads, AFailureWhileDrawingFlagsDeviceLoss) {
    testing::LogCapture log;
    Started s;
    ASSERT_TRUE(s.wait_ready());
    {
        std::lock_guard l(s.gpu->mutex);
        s.gpu->throw_in_draw = true;
    }
    s.rt->submit(frame_with(1));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!s.lost->load() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(s.lost->load());
    // The loss flag is raised before the state and the log message are written; stopping waits for
    // both.
    s.rt->stop();
    EXPECT_EQ(s.rt->state(), RenderThread::State::Failed);
    EXPECT_EQ(log.count(log::Level::Error, "driver fell over"), 1);
}

TEST(RenderThreadThreads, StopLeavesAStalledThreadBehindWithinASecondAndIsIdempotent) {
    testing::LogCapture log;
    auto gpu = std::make_shared<GpuRecord>();
    auto lost = std::make_shared<std::atomic<bool>>(false);
    {
        auto rt = RenderThread::spawn(testing::fake_gpu(gpu), 1, 10, 10, lost);
        {
            std::lock_guard l(gpu->mutex);
            // Set before the frame is posted, so the draw cannot slip through unheld.
            gpu->hold_draw = true;
        }
        rt->submit(frame_with(1));
        ASSERT_TRUE(gpu->wait_for([](GpuRecord& r) { return r.setups == 1; }));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // let it enter the draw
        const auto t0 = std::chrono::steady_clock::now();
        rt->stop();
        const auto waited = std::chrono::steady_clock::now() - t0;
        // The bounds bracket the 1000 ms of kRenderStopWait, with room above for scheduling.
        EXPECT_GE(waited, std::chrono::milliseconds(900));
        EXPECT_LT(waited, std::chrono::milliseconds(1500));
        rt->stop();  // already detached: returns at once
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1600));
    }
    // The handle's destructor has run by now as well, so one warning covers three calls to stop().
    EXPECT_EQ(log.count(log::Level::Warning, "did not exit within 1 second"), 1);
    // The detached thread finishes on its own once the driver lets go, touching only shared state.
    gpu->release();
    ASSERT_TRUE(gpu->wait_for([](GpuRecord& r) { return r.draws == 1; }));
    // Gives the detached thread time to see quit and tear down its backend before the test ends.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

}  // namespace
}  // namespace nimbo
