/*
 * Wraps D3d12Renderer in two devices: an offscreen one that passes calls straight on, and a window
 * one that adds a swap chain. For a window, setup must succeed before anything is drawn; acquire
 * then tells whether a frame can be drawn, and draw or skip submits what was recorded. Drawing and
 * resizing wait for the GPU before they go on. Each path that can notice a lost device reports it
 * through one flag shared with the caller.
 */
#include "framework/d3d12/d3d12_gpu.h"

#include "framework/d3d12/d3d12_renderer.h"

#include <array>

#include "framework/editor-bridge/log.h"

namespace nimbo::d3d12 {

namespace {

// Flip-model swap chains need at least two buffers.
constexpr UINT kBackBuffers = 2;

// Both callers ask only after init has succeeded, and only when texturing is required.
bool usable(D3d12Renderer& renderer) {
    if (renderer.samples_textures()) return true;
    log::write(log::Level::Warning, log::kRendererTarget, "the Direct3D 12 device draws no textures; not using it");
    return false;
}

void barrier(ID3D12GraphicsCommandList* list, ID3D12Resource* r, D3D12_RESOURCE_STATES before,
             D3D12_RESOURCE_STATES after) {
    const D3D12_RESOURCE_BARRIER b = transition(r, before, after);
    list->ResourceBarrier(1, &b);
}

class D3d12Offscreen : public OffscreenGpu {
public:
    explicit D3d12Offscreen(bool require_texturing) : require_texturing_(require_texturing) {}
    bool init() { return renderer_.init() && (!require_texturing_ || usable(renderer_)); }

    void update_texture(ui::TextureId id, const ui::ImageDelta& delta) override { renderer_.update_texture(id, delta); }
    void free_texture(ui::TextureId id) override { renderer_.free_texture(id); }

    std::optional<RgbaImage> render(std::uint32_t width, std::uint32_t height,
                                    const std::vector<ui::ClippedPrimitive>& primitives,
                                    std::array<float, 4> clear) override {
        return renderer_.render_offscreen(width, height, primitives, clear);
    }

private:
    bool require_texturing_;
    D3d12Renderer renderer_;
};

class D3d12Window : public GpuBackend {
public:
    explicit D3d12Window(D3d12Options options) : options_(std::move(options)) {}
    ~D3d12Window() override {
        // The swap chain and its buffers go only once the GPU is done with them.
        if (renderer_.recording()) renderer_.submit_and_wait();
    }

    bool setup(std::uintptr_t window, std::uint32_t width, std::uint32_t height, DeviceLostFlag device_lost) override {
        lost_ = std::move(device_lost);
        const HWND hwnd = reinterpret_cast<HWND>(window);
        if (window == 0 || !IsWindow(hwnd)) return false;
        // The device comes first: without one the window is left untouched for another backend.
        if (!renderer_.init() || (options_.require_texturing && !usable(renderer_))) return false;
        ComPtr<IDXGIFactory2> factory;
        if (FAILED(CreateDXGIFactory1(IID_PPV_ARGS(factory.GetAddressOf())))) return false;
        // DXGI takes a zero size to mean the window's own size; clamping to 1 keeps these fields
        // equal to the real buffer size that paint is given.
        width_ = std::max<std::uint32_t>(width, 1);
        height_ = std::max<std::uint32_t>(height, 1);
        DXGI_SWAP_CHAIN_DESC1 desc{};
        desc.Width = width_;
        desc.Height = height_;
        desc.Format = kTargetFormat;
        desc.SampleDesc.Count = 1;
        desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
        desc.BufferCount = kBackBuffers;
        desc.SwapEffect = DXGI_SWAP_EFFECT_FLIP_DISCARD;
        ComPtr<IDXGISwapChain1> chain;
        // With Direct3D 12 the swap chain is made from the command queue, not the device. The
        // newer interface is needed for GetCurrentBackBufferIndex.
        if (FAILED(factory->CreateSwapChainForHwnd(renderer_.queue(), hwnd, &desc, nullptr, nullptr,
                                                   chain.GetAddressOf())) ||
            FAILED(chain.As(&swap_chain_)))
            return false;
        // The window's own code handles its keys; DXGI must not switch to full screen on Alt+Enter.
        factory->MakeWindowAssociation(hwnd, DXGI_MWA_NO_ALT_ENTER | DXGI_MWA_NO_WINDOW_CHANGES);
        rtv_heap_ = make_rtv_heap(renderer_.device(), kBackBuffers);
        // The heap must exist first, because take_buffers writes a view into it for each buffer.
        if (!rtv_heap_ || !take_buffers()) return false;
        log::write(log::Level::Info, log::kRendererTarget, "drawing with Direct3D 12");
        return true;
    }

    std::uint32_t max_texture_size() const override { return D3D12_REQ_TEXTURE2D_U_OR_V_DIMENSION; }

    void configure(std::uint32_t width, std::uint32_t height) override {
        width_ = std::max<std::uint32_t>(width, 1);
        height_ = std::max<std::uint32_t>(height, 1);
        resize_buffers();
    }
    void reconfigure() override { resize_buffers(); }
    void update_texture(ui::TextureId id, const ui::ImageDelta& delta) override { renderer_.update_texture(id, delta); }
    void free_texture(ui::TextureId id) override { renderer_.free_texture(id); }

    // Loss is checked before the buffers, since a removed device cannot be helped by
    // reconfiguring. Empty buffers mean an earlier resize failed, and Reconfigure asks the caller
    // to try again.
    Acquire acquire() override {
        if (removed()) {
            report_lost("GPU device lost - device removed");
            return Acquire::Skip;
        }
        if (!buffers_[0]) return Acquire::Reconfigure;
        return Acquire::Ok;
    }
    void skip() override {
        // What has been recorded is still submitted, but nothing is presented. A failed submit
        // counts as a loss only if the device is really removed.
        if (!renderer_.submit_and_wait() && removed()) report_lost("GPU device lost - device removed");
    }
    void draw(const std::vector<ui::ClippedPrimitive>& primitives, float) override {
        // Each Present moves on to another buffer, so the index is read afresh for every frame.
        ID3D12Resource* target = buffers_[swap_chain_->GetCurrentBackBufferIndex() % kBackBuffers].Get();
        if (!target || !renderer_.recording()) return;
        ID3D12GraphicsCommandList* list = renderer_.list();
        const D3D12_CPU_DESCRIPTOR_HANDLE rtv = rtv_of(swap_chain_->GetCurrentBackBufferIndex() % kBackBuffers);
        // A buffer must be in the present state whenever it is presented, so this barrier and the
        // one after paint form a pair.
        barrier(list, target, D3D12_RESOURCE_STATE_PRESENT, D3D12_RESOURCE_STATE_RENDER_TARGET);
        const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        list->OMSetRenderTargets(1, &rtv, FALSE, nullptr);
        list->ClearRenderTargetView(rtv, black, 0, nullptr);
        renderer_.paint(primitives, width_, height_);
        barrier(list, target, D3D12_RESOURCE_STATE_RENDER_TARGET, D3D12_RESOURCE_STATE_PRESENT);
        // The list has to be submitted before Present, as its last barrier returns the buffer to
        // the present state.
        const bool finished = renderer_.submit_and_wait();
        // Frames come when the editor makes them; waiting for vertical sync would only add delay.
        const HRESULT hr = swap_chain_->Present(0, 0);
        if (hr == DXGI_ERROR_DEVICE_REMOVED || hr == DXGI_ERROR_DEVICE_RESET || !finished || removed())
            report_lost("GPU device lost - device removed while presenting");
        else if (FAILED(hr))
            log::write(log::Level::Error, log::kRendererTarget, "presenting the frame failed");
    }

private:
    bool removed() {
        // Marking the renderer sends a simulated removal down the same path as a real one.
        if (options_.removal && options_.removal->load()) renderer_.mark_removed();
        return renderer_.device_removed();
    }
    void report_lost(const char* why) {
        // exchange returns the old value, so only the first report is logged even when several
        // calls notice the same loss. Without a flag nothing is reported.
        if (lost_ && !lost_->exchange(true)) log::write(log::Level::Warning, log::kRendererTarget, why);
    }
    D3D12_CPU_DESCRIPTOR_HANDLE rtv_of(UINT index) const {
        D3D12_CPU_DESCRIPTOR_HANDLE h = rtv_heap_->GetCPUDescriptorHandleForHeapStart();
        // The distance between descriptors depends on the device, so it is asked for: with a step
        // of 32, index 1 lies 32 bytes after the start.
        h.ptr +=
            std::size_t{index} * renderer_.device()->GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE_RTV);
        return h;
    }
    bool take_buffers() {
        for (UINT i = 0; i < kBackBuffers; ++i) {
            if (FAILED(swap_chain_->GetBuffer(i, IID_PPV_ARGS(buffers_[i].ReleaseAndGetAddressOf())))) {
                // All buffers or none: dropping a partial set lets acquire judge by the first
                // buffer alone.
                for (auto& b : buffers_) b.Reset();
                return false;
            }
            renderer_.device()->CreateRenderTargetView(buffers_[i].Get(), nullptr, rtv_of(i));
        }
        return true;
    }
    // The buffers may only be resized once nothing refers to them any more.
    void resize_buffers() {
        if (renderer_.recording()) renderer_.submit_and_wait();
        for (auto& b : buffers_) b.Reset();
        const HRESULT hr = swap_chain_->ResizeBuffers(kBackBuffers, width_, height_, kTargetFormat, 0);
        if (hr == DXGI_ERROR_DEVICE_REMOVED || hr == DXGI_ERROR_DEVICE_RESET || removed()) {
            report_lost("GPU device lost - device removed while resizing");
            return;
        }
        // Either failure leaves the buffers empty, so the next acquire returns Reconfigure and the
        // resize is tried again with the stored size.
        if (FAILED(hr) || !take_buffers())
            log::write(log::Level::Error, log::kRendererTarget, "resizing the swap chain failed");
    }

    D3d12Options options_;
    DeviceLostFlag lost_;
    // Members are destroyed in reverse order, so the buffers, heap and swap chain below go before
    // the renderer whose device they came from.
    D3d12Renderer renderer_;
    ComPtr<IDXGISwapChain3> swap_chain_;
    ComPtr<ID3D12DescriptorHeap> rtv_heap_;
    std::array<ComPtr<ID3D12Resource>, kBackBuffers> buffers_;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
};

}  // namespace

GpuBackendFactory d3d12_window_factory(D3d12Options options) {
    // Nothing touches the GPU until setup, so this gives a backend even where no device exists;
    // the failure shows in setup's result.
    return [options] { return std::make_unique<D3d12Window>(options); };
}

OffscreenFactory d3d12_offscreen_factory(D3d12Options options) {
    return [options]() -> std::unique_ptr<OffscreenGpu> {
        auto gpu = std::make_unique<D3d12Offscreen>(options.require_texturing);
        // Unlike the window factory, this one makes the device at once, so a null result already
        // means it cannot be used.
        if (!gpu->init()) return nullptr;
        return gpu;
    };
}

}  // namespace nimbo::d3d12
