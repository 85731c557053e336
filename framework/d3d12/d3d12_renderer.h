// Draws the UI core's meshes with Direct3D 12, as the OpenGL renderer does: one upload path for
// whole images and patches, vertex and index buffers refilled each frame, one scissor per clip
// rectangle, premultiplied blending. It owns the device, its queue and one command list, and
// waits for the GPU after every submission, so nothing it records outlives a frame.
#pragma once

#include <windows.h>

#include <d3d12.h>
#include <dxgi1_4.h>
#include <wrl/client.h>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "framework/core/editor.h"
#include "framework/ui-core/tessellator.h"

namespace nimbo::d3d12 {

using Microsoft::WRL::ComPtr;

// Every render target here, the window's and the offscreen one, holds 8-bit RGBA.
inline constexpr DXGI_FORMAT kTargetFormat = DXGI_FORMAT_R8G8B8A8_UNORM;

// A transition barrier of the whole resource.
D3D12_RESOURCE_BARRIER transition(ID3D12Resource* resource, D3D12_RESOURCE_STATES before, D3D12_RESOURCE_STATES after);

// A committed buffer on a heap of the given kind, in the state that kind needs.
ComPtr<ID3D12Resource> make_buffer(ID3D12Device* device, D3D12_HEAP_TYPE heap, std::uint64_t size);

// A descriptor heap of render-target views.
ComPtr<ID3D12DescriptorHeap> make_rtv_heap(ID3D12Device* device, UINT count);

class D3d12Renderer {
public:
    D3d12Renderer() = default;
    ~D3d12Renderer();
    D3d12Renderer(const D3d12Renderer&) = delete;
    D3d12Renderer& operator=(const D3d12Renderer&) = delete;

    // Device, queue, pipeline and an open command list on the default adapter. False when there
    // is no Direct3D 12 device or the shaders do not build.
    bool init();

    ID3D12Device* device() const { return device_.Get(); }
    ID3D12CommandQueue* queue() const { return queue_.Get(); }
    // The open command list that texture uploads and the next frame are recorded into.
    ID3D12GraphicsCommandList* list() const { return list_.Get(); }
    // False after a submission the GPU never finished: nothing more can be recorded.
    bool recording() const { return open_; }
    // Whether the device is gone (driver reset, removal, hang) or was marked so by mark_removed().
    bool device_removed() const;
    // Makes device_removed() true as a driver reset would.
    void mark_removed() { marked_removed_ = true; }

    // Recorded into the open list; applied when it is submitted.
    void update_texture(ui::TextureId id, const ui::ImageDelta& delta);
    // The texture stays alive until the next submission has finished.
    void free_texture(ui::TextureId id);
    // Records the primitives into the bound render target of the given size in pixels, which
    // must already be cleared.
    void paint(const std::vector<ui::ClippedPrimitive>& primitives, std::uint32_t width, std::uint32_t height);
    // Closes and runs the open list, waits for the GPU and opens the list again. False when the
    // GPU did not finish (a lost device).
    bool submit_and_wait();
    // Clears a target of its own to the colour (straight RGBA, 0 to 1), draws, submits and reads
    // the pixels back: rows top to bottom. None for a size no target can have or a lost device.
    std::optional<RgbaImage> render_offscreen(std::uint32_t width, std::uint32_t height,
                                              const std::vector<ui::ClippedPrimitive>& primitives,
                                              std::array<float, 4> clear);
    // Whether a textured square drawn here shows its texture. Some drivers take the pipeline and
    // draw, yet never bind the texture's descriptors, so every frame would come out empty.
    bool samples_textures();

private:
    struct Texture {
        ComPtr<ID3D12Resource> resource;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        std::uint32_t slot = 0;  // its shader-resource descriptor
    };
    bool make_pipeline();
    bool reset_list();
    void upload(Texture& t, std::uint32_t x, std::uint32_t y, const ui::ColorImage& image);
    void retire(Texture& t);
    // A buffer on the upload heap at least `size` bytes large, grown (and replaced) when too small.
    bool ensure_upload(ComPtr<ID3D12Resource>& buffer, std::uint64_t& capacity, std::uint64_t size);

    ComPtr<ID3D12Device> device_;
    ComPtr<ID3D12CommandQueue> queue_;
    ComPtr<ID3D12CommandAllocator> allocator_;
    ComPtr<ID3D12GraphicsCommandList> list_;
    ComPtr<ID3D12Fence> fence_;
    HANDLE fence_event_ = nullptr;
    std::uint64_t fence_value_ = 0;
    ComPtr<ID3D12RootSignature> root_;
    ComPtr<ID3D12PipelineState> pipeline_;
    ComPtr<ID3D12DescriptorHeap> srv_heap_;
    ComPtr<ID3D12DescriptorHeap> offscreen_rtv_;
    std::uint32_t srv_size_ = 0;
    std::vector<std::uint32_t> free_slots_;
    std::map<ui::TextureId, Texture> textures_;
    // Staging buffers and freed textures that the recorded commands still use.
    std::vector<ComPtr<ID3D12Resource>> in_flight_;
    std::vector<std::uint32_t> slots_in_flight_;
    ComPtr<ID3D12Resource> vertices_;
    std::uint64_t vertex_capacity_ = 0;
    ComPtr<ID3D12Resource> indices_;
    std::uint64_t index_capacity_ = 0;
    bool marked_removed_ = false;
    bool open_ = false;  // whether the list takes commands
};

}  // namespace nimbo::d3d12
