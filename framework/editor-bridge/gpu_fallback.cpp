/*
 * Picks a working GPU implementation at the time one is needed, not when the list of choices is
 * given. For a window, the wrapper tries the choices inside setup, keeps the first that succeeds
 * and forwards later calls to it. Setup must therefore have returned true before any other call,
 * as the forwarding methods rely on the kept backend. The offscreen variant needs no wrapper: its
 * factory runs the search itself.
 */
#include "framework/editor-bridge/gpu_fallback.h"

namespace nimbo {

namespace {

class FirstWorking : public GpuBackend {
public:
    explicit FirstWorking(std::vector<GpuBackendFactory> choices) : choices_(std::move(choices)) {}

    bool setup(std::uintptr_t window, std::uint32_t width, std::uint32_t height, DeviceLostFlag device_lost) override {
        for (const GpuBackendFactory& make : choices_) {
            // Calling an empty std::function throws, so an empty choice becomes null and is passed
            // over like a factory that gives nothing.
            std::unique_ptr<GpuBackend> backend = make ? make() : nullptr;
            // A backend that failed is gone before the next one touches the window.
            if (backend && backend->setup(window, width, height, device_lost)) {
                chosen_ = std::move(backend);
                return true;
            }
        }
        return false;
    }
    std::uint32_t max_texture_size() const override { return chosen_->max_texture_size(); }
    void configure(std::uint32_t width, std::uint32_t height) override { chosen_->configure(width, height); }
    void reconfigure() override { chosen_->reconfigure(); }
    void update_texture(ui::TextureId id, const ui::ImageDelta& delta) override { chosen_->update_texture(id, delta); }
    void free_texture(ui::TextureId id) override { chosen_->free_texture(id); }
    Acquire acquire() override { return chosen_->acquire(); }
    void skip() override { chosen_->skip(); }
    void draw(const std::vector<ui::ClippedPrimitive>& primitives, float pixels_per_point) override {
        chosen_->draw(primitives, pixels_per_point);
    }

private:
    std::vector<GpuBackendFactory> choices_;
    std::unique_ptr<GpuBackend> chosen_;
};

}  // namespace

GpuBackendFactory first_working_backend(std::vector<GpuBackendFactory> choices) {
    // Each backend gets its own copy of the list, so the factory can be called repeatedly.
    return [choices = std::move(choices)] { return std::make_unique<FirstWorking>(choices); };
}

OffscreenFactory first_working_offscreen(std::vector<OffscreenFactory> choices) {
    return [choices = std::move(choices)]() -> std::unique_ptr<OffscreenGpu> {
        for (const OffscreenFactory& make : choices)
            if (std::unique_ptr<OffscreenGpu> gpu = make ? make() : nullptr) return gpu;
        return nullptr;
    };
}

}  // namespace nimbo
