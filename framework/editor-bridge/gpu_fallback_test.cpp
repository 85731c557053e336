/*
 * Checks the fallback order for window backends and offscreen devices. Fakes with shared records
 * show which window backend was set up and which one drew, while the offscreen fakes carry a
 * number in their image width and count how often a factory was asked.
 */
#include "framework/editor-bridge/gpu_fallback.h"

#include <gtest/gtest.h>

#include "framework/editor-bridge/testing_fakes.h"

namespace nimbo {
namespace {

std::shared_ptr<testing::GpuRecord> record(bool setup_ok) {
    auto r = std::make_shared<testing::GpuRecord>();
    r->setup_ok = setup_ok;
    return r;
}

TEST(GpuFallback, SetsUpTheFirstBackendThatWorksAndDrawsOnlyWithIt) {
    struct Case {
        const char* name;
        bool first_ok, second_ok;
        bool set_up;
        int first_setups, second_setups;
        int first_draws, second_draws;
    };
    // In the second row the first backend is tried once and fails, so both have one setup but only
    // the second draws. In the last row both are tried and neither draws.
    const Case cases[] = {
        {"the first works", true, true, true, 1, 0, 1, 0},
        {"the first fails", false, true, true, 1, 1, 0, 1},
        {"none works", false, false, false, 1, 1, 0, 0},
    };
    for (const Case& c : cases) {
        auto first = record(c.first_ok), second = record(c.second_ok);
        std::unique_ptr<GpuBackend> backend =
            first_working_backend({testing::fake_gpu(first), testing::fake_gpu(second)})();
        ASSERT_TRUE(backend) << c.name;
        auto lost = std::make_shared<std::atomic<bool>>(false);
        EXPECT_EQ(backend->setup(7, 40, 30, lost), c.set_up) << c.name;
        // Forwarded calls need a chosen backend, so they are made only after a successful setup.
        if (c.set_up) {
            backend->configure(50, 20);
            EXPECT_EQ(backend->acquire(), Acquire::Ok) << c.name;
            backend->draw({}, 1.0f);
        }
        EXPECT_EQ(first->setups, c.first_setups) << c.name;
        EXPECT_EQ(second->setups, c.second_setups) << c.name;
        EXPECT_EQ(first->draws, c.first_draws) << c.name;
        EXPECT_EQ(second->draws, c.second_draws) << c.name;
        if (c.set_up) {
            // The backend that drew must have seen the whole sequence with unchanged arguments,
            // starting with its own setup.
            const testing::GpuRecord& drawn = c.first_draws ? *first : *second;
            EXPECT_EQ(drawn.calls, (std::vector<std::string>{"setup 40x30", "configure 50x20", "draw 0"})) << c.name;
        }
    }
}

// A null factory at the front must neither throw nor end the search, so the one after it is still
// set up.
TEST(GpuFallback, AnEmptyChoiceIsPassedOver) {
    auto second = record(true);
    std::unique_ptr<GpuBackend> backend = first_working_backend({nullptr, testing::fake_gpu(second)})();
    EXPECT_TRUE(backend->setup(7, 10, 10, nullptr));
    EXPECT_EQ(second->setups, 1);
}

// Ignores the requested size and returns its mark as the image width, which tells the test which
// factory made the device.
class MarkedOffscreen : public OffscreenGpu {
public:
    explicit MarkedOffscreen(std::uint32_t mark) : mark_(mark) {}
    void update_texture(ui::TextureId, const ui::ImageDelta&) override {}
    void free_texture(ui::TextureId) override {}
    std::optional<RgbaImage> render(std::uint32_t, std::uint32_t, const std::vector<ui::ClippedPrimitive>&,
                                    std::array<float, 4>) override {
        return RgbaImage{mark_, 1, {}};
    }

private:
    std::uint32_t mark_;
};

TEST(GpuFallback, OffscreenTakesTheFirstDeviceThatCanBeHad) {
    int asked = 0;
    const OffscreenFactory none = [&]() -> std::unique_ptr<OffscreenGpu> {
        ++asked;
        return nullptr;
    };
    const auto marked = [&](std::uint32_t mark) -> OffscreenFactory {
        // The mark is captured by value because the parameter is gone by the time the factory
        // runs; the counter is shared by reference.
        return [&asked, mark]() -> std::unique_ptr<OffscreenGpu> {
            ++asked;
            return std::make_unique<MarkedOffscreen>(mark);
        };
    };
    std::unique_ptr<OffscreenGpu> gpu = first_working_offscreen({none, marked(2), marked(3)})();
    ASSERT_TRUE(gpu);
    // A 1x1 image was asked for, so a width of 2 can only come from marked(2).
    EXPECT_EQ(gpu->render(1, 1, {}, {})->width, 2u);
    // One call to the factory without a device and one to marked(2); marked(3) is never asked. The
    // count is checked before the next line, which calls the first factory again.
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(first_working_offscreen({none, nullptr})());
}

}  // namespace
}  // namespace nimbo
