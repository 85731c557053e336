/*
 * Records texture uploads and draws into one command list, submits it and blocks on a fence until
 * the GPU is done. init() must succeed first, and it leaves the list open. Then update_texture(),
 * free_texture() and paint() record into that list, and submit_and_wait() runs it and reopens it.
 * Resources and descriptor slots that recorded commands may still use are parked in in_flight_ and
 * slots_in_flight_, and are released only once the fence is reached. The flag open_ guards all of
 * this: once a submission fails it stays false, and later recording calls return without doing
 * anything.
 */
#include "framework/d3d12/d3d12_renderer.h"

#include <d3dcompiler.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>

#include "framework/editor-bridge/log.h"

namespace nimbo::d3d12 {

namespace {

// Kept to what every HLSL compiler here takes (no ternaries, no array initialisers): the
// renderer compiles it when it starts.
constexpr const char* kShaders = R"(
cbuffer Screen : register(b0) { float2 screen; };
Texture2D tex : register(t0);
SamplerState linear_clamp : register(s0);
struct VertexIn {
    float2 pos : POSITION;
    float2 uv : TEXCOORD0;
    float4 color : COLOR0;
};
struct VertexOut {
    float4 pos : SV_Position;
    float2 uv : TEXCOORD0;
    float4 color : COLOR0;
};
VertexOut vs(VertexIn v) {
    VertexOut o;
    o.pos = float4(2.0 * v.pos.x / screen.x - 1.0, 1.0 - 2.0 * v.pos.y / screen.y, 0.0, 1.0);
    o.uv = v.uv;
    o.color = v.color;
    return o;
}
float4 ps(VertexOut v) : SV_Target {
    return v.color * tex.Sample(linear_clamp, v.uv);
}
)";

// Plenty for the editor's font atlas and images.
constexpr std::uint32_t kTextureSlots = 1024;

// How long a submission may take before the GPU counts as hung.
constexpr DWORD kGpuWaitMs = 5000;

// Builds one entry point of kShaders for the given shader model. A failure is logged with the
// compiler's own message, if there is one, and gives null, which make_pipeline() turns into a
// failed start.
ComPtr<ID3DBlob> compile(const char* entry, const char* target) {
    ComPtr<ID3DBlob> code, errors;
    const HRESULT hr = D3DCompile(kShaders, std::strlen(kShaders), "ui", nullptr, nullptr, entry, target, 0, 0,
                                  code.GetAddressOf(), errors.GetAddressOf());
    if (FAILED(hr)) {
        std::string text = "compiling the ";
        text.append(entry).append(" shader failed");
        if (errors)
            text.append(": ").append(static_cast<const char*>(errors->GetBufferPointer()), errors->GetBufferSize());
        log::write(log::Level::Error, log::kRendererTarget, text);
        return nullptr;
    }
    return code;
}

// Rounds up to a multiple of `to`, which must not be zero. With 400 and 256: (400 + 255) / 256 is
// 2, so the result is 512; 512 itself stays 512.
std::uint64_t aligned(std::uint64_t v, std::uint64_t to) { return (v + to - 1) / to * to; }

}  // namespace

D3D12_RESOURCE_BARRIER transition(ID3D12Resource* resource, D3D12_RESOURCE_STATES before, D3D12_RESOURCE_STATES after) {
    D3D12_RESOURCE_BARRIER b{};
    b.Type = D3D12_RESOURCE_BARRIER_TYPE_TRANSITION;
    b.Transition.pResource = resource;
    // Covers all subresources, so the whole resource must be in the `before` state when the
    // barrier runs.
    b.Transition.Subresource = D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES;
    b.Transition.StateBefore = before;
    b.Transition.StateAfter = after;
    return b;
}

ComPtr<ID3D12Resource> make_buffer(ID3D12Device* device, D3D12_HEAP_TYPE heap, std::uint64_t size) {
    D3D12_HEAP_PROPERTIES props{};
    props.Type = heap;
    D3D12_RESOURCE_DESC desc{};
    desc.Dimension = D3D12_RESOURCE_DIMENSION_BUFFER;
    desc.Width = size;
    desc.Height = 1;
    desc.DepthOrArraySize = 1;
    desc.MipLevels = 1;
    desc.SampleDesc.Count = 1;
    desc.Layout = D3D12_TEXTURE_LAYOUT_ROW_MAJOR;
    // Direct3D 12 fixes these states by heap kind: a readback buffer must start as a copy
    // destination, an upload buffer as generic read. Neither may leave its state, so no barriers
    // are recorded for these buffers.
    const D3D12_RESOURCE_STATES state =
        heap == D3D12_HEAP_TYPE_READBACK ? D3D12_RESOURCE_STATE_COPY_DEST : D3D12_RESOURCE_STATE_GENERIC_READ;
    ComPtr<ID3D12Resource> buffer;
    if (FAILED(device->CreateCommittedResource(&props, D3D12_HEAP_FLAG_NONE, &desc, state, nullptr,
                                               IID_PPV_ARGS(buffer.GetAddressOf()))))
        return nullptr;
    return buffer;
}

ComPtr<ID3D12DescriptorHeap> make_rtv_heap(ID3D12Device* device, UINT count) {
    D3D12_DESCRIPTOR_HEAP_DESC hd{};
    hd.Type = D3D12_DESCRIPTOR_HEAP_TYPE_RTV;
    hd.NumDescriptors = count;
    ComPtr<ID3D12DescriptorHeap> heap;
    if (FAILED(device->CreateDescriptorHeap(&hd, IID_PPV_ARGS(heap.GetAddressOf())))) return nullptr;
    return heap;
}

D3d12Renderer::~D3d12Renderer() {
    // Nothing may be freed while the GPU still reads it.
    if (open_) submit_and_wait();
    // The event is null when init() failed before creating it, or was never called.
    if (fence_event_) CloseHandle(fence_event_);
}

// Each step needs the objects made before it, and the first failure ends the start with open_
// still false. The pipeline comes before the command list because the list is created with it as
// its initial state.
bool D3d12Renderer::init() {
    if (FAILED(D3D12CreateDevice(nullptr, D3D_FEATURE_LEVEL_11_0, IID_PPV_ARGS(device_.GetAddressOf())))) return false;
    D3D12_COMMAND_QUEUE_DESC qd{};
    qd.Type = D3D12_COMMAND_LIST_TYPE_DIRECT;
    if (FAILED(device_->CreateCommandQueue(&qd, IID_PPV_ARGS(queue_.GetAddressOf())))) return false;
    if (FAILED(
            device_->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT, IID_PPV_ARGS(allocator_.GetAddressOf()))))
        return false;
    if (FAILED(device_->CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_PPV_ARGS(fence_.GetAddressOf())))) return false;
    // An auto-reset event: a wait that succeeds also clears it, so the next submission can use it
    // again without a reset.
    fence_event_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!fence_event_) return false;
    D3D12_DESCRIPTOR_HEAP_DESC hd{};
    hd.Type = D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV;
    hd.NumDescriptors = kTextureSlots;
    // Only a shader-visible heap can be bound to a command list, as paint() does before setting
    // its descriptor tables.
    hd.Flags = D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE;
    if (FAILED(device_->CreateDescriptorHeap(&hd, IID_PPV_ARGS(srv_heap_.GetAddressOf())))) return false;
    // The distance between descriptors depends on the device, so it is asked for once and used for
    // all slot arithmetic.
    srv_size_ = device_->GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
    free_slots_.clear();
    // Filled from the highest slot down, because slots are taken from the back: the first texture
    // gets slot 0, the next slot 1.
    for (std::uint32_t s = kTextureSlots; s > 0; --s) free_slots_.push_back(s - 1);
    offscreen_rtv_ = make_rtv_heap(device_.Get(), 1);
    if (!offscreen_rtv_) return false;
    if (!make_pipeline()) return false;
    if (FAILED(device_->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_DIRECT, allocator_.Get(), pipeline_.Get(),
                                          IID_PPV_ARGS(list_.GetAddressOf()))))
        return false;
    // A new command list is already recording, so it needs no reset_list() here.
    open_ = true;
    return true;
}

// Fixes the layout that paint() relies on: root parameter 0 is the screen size in pixels for the
// vertex shader, root parameter 1 the table holding the one texture for the pixel shader. The
// registers must match those declared in kShaders.
bool D3d12Renderer::make_pipeline() {
    D3D12_ROOT_PARAMETER params[2]{};
    params[0].ParameterType = D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS;
    params[0].Constants.ShaderRegister = 0;
    params[0].Constants.Num32BitValues = 2;
    params[0].ShaderVisibility = D3D12_SHADER_VISIBILITY_VERTEX;
    D3D12_DESCRIPTOR_RANGE range{};
    range.RangeType = D3D12_DESCRIPTOR_RANGE_TYPE_SRV;
    range.NumDescriptors = 1;
    range.BaseShaderRegister = 0;
    params[1].ParameterType = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
    params[1].DescriptorTable.NumDescriptorRanges = 1;
    params[1].DescriptorTable.pDescriptorRanges = &range;
    params[1].ShaderVisibility = D3D12_SHADER_VISIBILITY_PIXEL;
    D3D12_STATIC_SAMPLER_DESC sampler{};
    sampler.Filter = D3D12_FILTER_MIN_MAG_MIP_LINEAR;
    // Clamping keeps filtering at an image's edge from blending in texels of the opposite edge.
    sampler.AddressU = sampler.AddressV = sampler.AddressW = D3D12_TEXTURE_ADDRESS_MODE_CLAMP;
    sampler.MaxLOD = D3D12_FLOAT32_MAX;
    sampler.ShaderRegister = 0;
    sampler.ShaderVisibility = D3D12_SHADER_VISIBILITY_PIXEL;
    D3D12_ROOT_SIGNATURE_DESC rd{};
    rd.NumParameters = 2;
    rd.pParameters = params;
    rd.NumStaticSamplers = 1;
    rd.pStaticSamplers = &sampler;
    // Without this flag the pipeline could not use an input layout, and the vertex shader would
    // get no vertex data.
    rd.Flags = D3D12_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT;
    ComPtr<ID3DBlob> blob, errors;
    if (FAILED(
            D3D12SerializeRootSignature(&rd, D3D_ROOT_SIGNATURE_VERSION_1, blob.GetAddressOf(), errors.GetAddressOf())))
        return false;
    if (FAILED(device_->CreateRootSignature(0, blob->GetBufferPointer(), blob->GetBufferSize(),
                                            IID_PPV_ARGS(root_.GetAddressOf()))))
        return false;

    const ComPtr<ID3DBlob> vs = compile("vs", "vs_5_0");
    const ComPtr<ID3DBlob> ps = compile("ps", "ps_5_0");
    if (!vs || !ps) return false;
    // Offsets come from ui::Vertex itself, so reordered fields still match. The formats do not
    // follow it: positions and texture coordinates are read as pairs of floats, the colour as four
    // bytes that reach the shader as 0 to 1.
    const D3D12_INPUT_ELEMENT_DESC layout[] = {
        {"POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, offsetof(ui::Vertex, x),
         D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, 0},
        {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, offsetof(ui::Vertex, u),
         D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, 0},
        {"COLOR", 0, DXGI_FORMAT_R8G8B8A8_UNORM, 0, offsetof(ui::Vertex, color),
         D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, 0},
    };
    D3D12_GRAPHICS_PIPELINE_STATE_DESC pd{};
    pd.pRootSignature = root_.Get();
    pd.VS = {vs->GetBufferPointer(), vs->GetBufferSize()};
    pd.PS = {ps->GetBufferPointer(), ps->GetBufferSize()};
    pd.InputLayout = {layout, 3};
    // Vertex colours and textures are both premultiplied, so their product is too.
    D3D12_RENDER_TARGET_BLEND_DESC& blend = pd.BlendState.RenderTarget[0];
    blend.BlendEnable = TRUE;
    // Result = source + destination * (1 - source alpha). Half-transparent red, premultiplied to
    // (0.5, 0, 0, 0.5), over opaque white gives (1, 0.5, 0.5, 1).
    blend.SrcBlend = blend.SrcBlendAlpha = D3D12_BLEND_ONE;
    blend.DestBlend = blend.DestBlendAlpha = D3D12_BLEND_INV_SRC_ALPHA;
    blend.BlendOp = blend.BlendOpAlpha = D3D12_BLEND_OP_ADD;
    blend.LogicOp = D3D12_LOGIC_OP_NOOP;
    blend.RenderTargetWriteMask = D3D12_COLOR_WRITE_ENABLE_ALL;
    // A zero mask would discard every sample, and the zeroed description starts with one.
    pd.SampleMask = 0xffffffffu;
    pd.RasterizerState.FillMode = D3D12_FILL_MODE_SOLID;
    // Triangles are drawn whichever way they wind. Depth testing is left off by the zeroed
    // description, so overlaps are settled by drawing order alone.
    pd.RasterizerState.CullMode = D3D12_CULL_MODE_NONE;
    pd.RasterizerState.DepthClipEnable = TRUE;
    pd.PrimitiveTopologyType = D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE;
    pd.NumRenderTargets = 1;
    pd.RTVFormats[0] = kTargetFormat;
    pd.SampleDesc.Count = 1;
    return SUCCEEDED(device_->CreateGraphicsPipelineState(&pd, IID_PPV_ARGS(pipeline_.GetAddressOf())));
}

bool D3d12Renderer::device_removed() const {
    // A missing device counts as removed, and is tested before the call that needs one.
    return marked_removed_ || !device_ || device_->GetDeviceRemovedReason() != S_OK;
}

bool D3d12Renderer::reset_list() {
    // An allocator may be reset only when the GPU has finished the commands it holds, so this is
    // called only after the fence wait. If the allocator fails, the list is not touched and open_
    // becomes false.
    open_ = SUCCEEDED(allocator_->Reset()) && SUCCEEDED(list_->Reset(allocator_.Get(), pipeline_.Get()));
    return open_;
}

bool D3d12Renderer::submit_and_wait() {
    if (!open_) return false;
    // Cleared first, so every failing path below leaves the renderer closed; only reset_list()
    // sets it again.
    open_ = false;
    const bool closed = SUCCEEDED(list_->Close());
    if (closed) {
        ID3D12CommandList* lists[] = {list_.Get()};
        queue_->ExecuteCommandLists(1, lists);
    }
    // Each submission gets its own, larger value, so reaching it proves that this submission and
    // all earlier work on the queue is done.
    ++fence_value_;
    bool done = SUCCEEDED(queue_->Signal(fence_.Get(), fence_value_));
    // The event is skipped when the GPU has already got there. Otherwise a failed registration or
    // a wait that runs out of time counts as not finished.
    if (done && fence_->GetCompletedValue() < fence_value_) {
        done = SUCCEEDED(fence_->SetEventOnCompletion(fence_value_, fence_event_)) &&
               WaitForSingleObject(fence_event_, kGpuWaitMs) == WAIT_OBJECT_0;
    }
    // A GPU that never finished may still read what the list used: that is kept, and the list
    // stays closed, so nothing more is recorded on a device that is gone.
    if (!done) return false;
    // The GPU is past all recorded commands, so parked resources can be released and the slots of
    // freed textures handed out again.
    in_flight_.clear();
    free_slots_.insert(free_slots_.end(), slots_in_flight_.begin(), slots_in_flight_.end());
    slots_in_flight_.clear();
    // If Close failed, nothing was run and the list is not reopened. A device found to be removed
    // makes the result false even when the reset worked.
    return closed && reset_list() && !device_removed();
}

void D3d12Renderer::retire(Texture& t) {
    // Parked rather than released, since commands already recorded may use it. The descriptor slot
    // is left to the caller: a replaced texture keeps its slot, a freed one gives it up.
    if (t.resource) in_flight_.push_back(std::move(t.resource));
    t.resource.Reset();
}

// Copies the image into a staging buffer, then records a copy from there to (x, y) of the texture.
// The callers have already checked that the pixels are complete and fit inside the texture, and
// that the list is open.
void D3d12Renderer::upload(Texture& t, std::uint32_t x, std::uint32_t y, const ui::ColorImage& image) {
    const std::uint64_t row = std::uint64_t{image.width} * 4;
    // Direct3D 12 wants rows in a buffer to start at multiples of 256 bytes. An image 100 pixels
    // wide has 400 bytes a row and a pitch of 512, which is why the rows are copied one by one.
    const std::uint64_t pitch = aligned(row, D3D12_TEXTURE_DATA_PITCH_ALIGNMENT);
    ComPtr<ID3D12Resource> staging = make_buffer(device_.Get(), D3D12_HEAP_TYPE_UPLOAD, pitch * image.height);
    void* mapped = nullptr;
    if (!staging || FAILED(staging->Map(0, nullptr, &mapped))) return;
    for (std::uint32_t r = 0; r < image.height; ++r)
        std::memcpy(static_cast<std::uint8_t*>(mapped) + r * pitch, image.rgba.data() + r * row, row);
    staging->Unmap(0, nullptr);
    D3D12_TEXTURE_COPY_LOCATION src{};
    src.pResource = staging.Get();
    src.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
    src.PlacedFootprint.Footprint = {kTargetFormat, image.width, image.height, 1, static_cast<UINT>(pitch)};
    D3D12_TEXTURE_COPY_LOCATION dst{};
    dst.pResource = t.resource.Get();
    dst.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
    const D3D12_RESOURCE_BARRIER to_copy =
        transition(t.resource.Get(), D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE, D3D12_RESOURCE_STATE_COPY_DEST);
    // The texture must return to the state it was created in: drawing samples it in that state,
    // and the next upload names it as the state before.
    const D3D12_RESOURCE_BARRIER to_read =
        transition(t.resource.Get(), D3D12_RESOURCE_STATE_COPY_DEST, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
    list_->ResourceBarrier(1, &to_copy);
    list_->CopyTextureRegion(&dst, x, y, 0, &src, nullptr);
    list_->ResourceBarrier(1, &to_read);
    // The copy runs only at submission, so the staging buffer has to live until then.
    in_flight_.push_back(std::move(staging));
}

// Without a position the delta replaces the whole texture, or creates it; with one it patches part
// of an existing texture. Either way the texture's pixels change only when the list is run.
void D3d12Renderer::update_texture(ui::TextureId id, const ui::ImageDelta& delta) {
    const ui::ColorImage& img = delta.image;
    if (!open_) return;
    // upload() reads width * height * 4 bytes without checking, so a shorter array is turned away
    // here: a 3 by 2 image needs at least 24.
    if (img.width == 0 || img.height == 0 || img.rgba.size() < std::size_t{img.width} * img.height * 4) return;
    auto found = textures_.find(id);
    if (!delta.pos) {
        if (img.width > D3D12_REQ_TEXTURE2D_U_OR_V_DIMENSION || img.height > D3D12_REQ_TEXTURE2D_U_OR_V_DIMENSION)
            return;
        // Only an unknown id takes a slot. A known one keeps its slot, and the view written below
        // replaces the old one there.
        if (found == textures_.end()) {
            if (free_slots_.empty()) {
                log::write(log::Level::Error, log::kRendererTarget, "no descriptor left for another texture");
                return;
            }
            found = textures_.emplace(id, Texture{}).first;
            found->second.slot = free_slots_.back();
            free_slots_.pop_back();
        }
        Texture& t = found->second;
        retire(t);
        D3D12_HEAP_PROPERTIES props{};
        props.Type = D3D12_HEAP_TYPE_DEFAULT;
        D3D12_RESOURCE_DESC desc{};
        desc.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
        desc.Width = img.width;
        desc.Height = img.height;
        desc.DepthOrArraySize = 1;
        desc.MipLevels = 1;
        desc.Format = kTargetFormat;
        desc.SampleDesc.Count = 1;
        if (FAILED(device_->CreateCommittedResource(&props, D3D12_HEAP_FLAG_NONE, &desc,
                                                    D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE, nullptr,
                                                    IID_PPV_ARGS(t.resource.GetAddressOf())))) {
            // Drops the id along with its slot, so no entry without a resource is left for paint()
            // to find.
            free_texture(id);
            return;
        }
        // Kept for the bounds check of later patches.
        t.width = img.width;
        t.height = img.height;
        D3D12_SHADER_RESOURCE_VIEW_DESC view{};
        view.Format = kTargetFormat;
        view.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2D;
        view.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
        view.Texture2D.MipLevels = 1;
        D3D12_CPU_DESCRIPTOR_HANDLE handle = srv_heap_->GetCPUDescriptorHandleForHeapStart();
        // Descriptors lie in a row, so slot 3 starts three increments after the heap's start.
        handle.ptr += std::size_t{t.slot} * srv_size_;
        device_->CreateShaderResourceView(t.resource.Get(), &view, handle);
        upload(t, 0, 0, img);
        return;
    }
    // A patch outside the texture (or of one never made) is a mistake of the caller; it is
    // dropped rather than letting the copy write past the image.
    if (found == textures_.end()) return;
    Texture& t = found->second;
    // Summed in 64 bits, so a huge position cannot wrap round to a small one. In a texture 256
    // wide, a patch 64 wide fits at 192 but not at 200.
    if (std::uint64_t{delta.pos->first} + img.width <= t.width &&
        std::uint64_t{delta.pos->second} + img.height <= t.height)
        upload(t, delta.pos->first, delta.pos->second, img);
}

// An unknown id is ignored. The slot waits in slots_in_flight_ like the resource, because recorded
// draws read the descriptor when the GPU runs them; giving it out now could show another texture
// in its place.
void D3d12Renderer::free_texture(ui::TextureId id) {
    auto it = textures_.find(id);
    if (it == textures_.end()) return;
    retire(it->second);
    slots_in_flight_.push_back(it->second.slot);
    textures_.erase(it);
}

bool D3d12Renderer::ensure_upload(ComPtr<ID3D12Resource>& buffer, std::uint64_t& capacity, std::uint64_t size) {
    if (buffer && capacity >= size) return true;
    // Recorded draws may still read the old buffer. Its contents are not carried over, as paint()
    // refills the buffer from the start.
    if (buffer) in_flight_.push_back(std::move(buffer));
    // At least doubling keeps a slowly growing scene from replacing the buffer each frame. With a
    // capacity of 131072 and 140000 bytes needed, rounding up gives 196608 but doubling gives
    // 262144, which wins.
    const std::uint64_t grown = std::max<std::uint64_t>(aligned(size, 65536), capacity * 2);
    buffer = make_buffer(device_.Get(), D3D12_HEAP_TYPE_UPLOAD, grown);
    // A capacity of zero after a failure makes the next call try again.
    capacity = buffer ? grown : 0;
    return buffer != nullptr;
}

// Packs all meshes into one vertex and one index buffer, then records one draw per visible
// primitive. The buffers are written right away but read only at submission, so paint once per
// submission: a second call would write over the same memory.
void D3d12Renderer::paint(const std::vector<ui::ClippedPrimitive>& primitives, std::uint32_t width,
                          std::uint32_t height) {
    std::uint64_t vertex_count = 0, index_count = 0;
    for (const ui::ClippedPrimitive& p : primitives) {
        vertex_count += p.vertices.size();
        index_count += p.indices.size();
    }
    // With nothing to draw no command is recorded, and the target keeps its cleared colour.
    if (!open_ || index_count == 0 || width == 0 || height == 0) return;
    const std::uint64_t vertex_bytes = vertex_count * sizeof(ui::Vertex);
    const std::uint64_t index_bytes = index_count * sizeof(std::uint32_t);
    if (!ensure_upload(vertices_, vertex_capacity_, vertex_bytes) ||
        !ensure_upload(indices_, index_capacity_, index_bytes))
        return;
    void* vmap = nullptr;
    void* imap = nullptr;
    if (FAILED(vertices_->Map(0, nullptr, &vmap))) return;
    if (FAILED(indices_->Map(0, nullptr, &imap))) {
        vertices_->Unmap(0, nullptr);
        return;
    }
    {
        auto* v = static_cast<std::uint8_t*>(vmap);
        auto* i = static_cast<std::uint8_t*>(imap);
        // Meshes are laid end to end in the order given, skipped ones included, which the offsets
        // in the draw loop below count on.
        for (const ui::ClippedPrimitive& p : primitives) {
            if (!p.vertices.empty()) std::memcpy(v, p.vertices.data(), p.vertices.size() * sizeof(ui::Vertex));
            if (!p.indices.empty()) std::memcpy(i, p.indices.data(), p.indices.size() * sizeof(std::uint32_t));
            v += p.vertices.size() * sizeof(ui::Vertex);
            i += p.indices.size() * sizeof(std::uint32_t);
        }
    }
    vertices_->Unmap(0, nullptr);
    indices_->Unmap(0, nullptr);

    // The root signature comes first because changing it drops the root arguments, and the
    // descriptor heap must be bound before any table points into it.
    list_->SetGraphicsRootSignature(root_.Get());
    list_->SetPipelineState(pipeline_.Get());
    ID3D12DescriptorHeap* heaps[] = {srv_heap_.Get()};
    list_->SetDescriptorHeaps(1, heaps);
    const float screen[2] = {static_cast<float>(width), static_cast<float>(height)};
    list_->SetGraphicsRoot32BitConstants(0, 2, screen, 0);
    const D3D12_VIEWPORT viewport{0.0f, 0.0f, screen[0], screen[1], 0.0f, 1.0f};
    list_->RSSetViewports(1, &viewport);
    list_->IASetPrimitiveTopology(D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    const D3D12_VERTEX_BUFFER_VIEW vbv{vertices_->GetGPUVirtualAddress(), static_cast<UINT>(vertex_bytes),
                                       sizeof(ui::Vertex)};
    const D3D12_INDEX_BUFFER_VIEW ibv{indices_->GetGPUVirtualAddress(), static_cast<UINT>(index_bytes),
                                      DXGI_FORMAT_R32_UINT};
    list_->IASetVertexBuffers(0, 1, &vbv);
    list_->IASetIndexBuffer(&ibv);
    const D3D12_GPU_DESCRIPTOR_HANDLE slots = srv_heap_->GetGPUDescriptorHandleForHeapStart();
    std::uint64_t first_vertex = 0, first_index = 0;
    for (const ui::ClippedPrimitive& p : primitives) {
        // Both offsets advance before a primitive can be skipped, or all later ones would read the
        // wrong data. After a mesh of 4 vertices and 6 indices the next starts at vertex 4 and
        // index 6; its own index 0 then reads vertex 4, because `base` is added to each index.
        const std::uint64_t base = first_vertex, start = first_index;
        first_vertex += p.vertices.size();
        first_index += p.indices.size();
        auto tex = textures_.find(p.texture);
        if (tex == textures_.end() || p.indices.empty()) continue;
        // Clip rectangles are in pixels from the top, as the scissor counts.
        const float x0 = std::clamp(std::floor(p.clip.min.x), 0.0f, screen[0]);
        const float y0 = std::clamp(std::floor(p.clip.min.y), 0.0f, screen[1]);
        const float x1 = std::clamp(std::ceil(p.clip.max.x), 0.0f, screen[0]);
        const float y1 = std::clamp(std::ceil(p.clip.max.y), 0.0f, screen[1]);
        // Nothing is left of a clip that is empty or wholly outside the target.
        if (x1 <= x0 || y1 <= y0) continue;
        const D3D12_RECT scissor{static_cast<LONG>(x0), static_cast<LONG>(y0), static_cast<LONG>(x1),
                                 static_cast<LONG>(y1)};
        list_->RSSetScissorRects(1, &scissor);
        D3D12_GPU_DESCRIPTOR_HANDLE slot = slots;
        slot.ptr += std::uint64_t{tex->second.slot} * srv_size_;
        list_->SetGraphicsRootDescriptorTable(1, slot);
        list_->DrawIndexedInstanced(static_cast<UINT>(p.indices.size()), 1, static_cast<UINT>(start),
                                    static_cast<INT>(base), 0);
    }
}

// Everything that can fail to be created is made before the first command, so those early returns
// leave the open list as it was. The submission also runs whatever was recorded earlier, such as
// texture uploads.
std::optional<RgbaImage> D3d12Renderer::render_offscreen(std::uint32_t width, std::uint32_t height,
                                                         const std::vector<ui::ClippedPrimitive>& primitives,
                                                         std::array<float, 4> clear) {
    if (width == 0 || height == 0 || width > D3D12_REQ_TEXTURE2D_U_OR_V_DIMENSION ||
        height > D3D12_REQ_TEXTURE2D_U_OR_V_DIMENSION || !open_)
        return std::nullopt;
    ID3D12Device* device = device_.Get();
    D3D12_HEAP_PROPERTIES props{};
    props.Type = D3D12_HEAP_TYPE_DEFAULT;
    D3D12_RESOURCE_DESC desc{};
    desc.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
    desc.Width = width;
    desc.Height = height;
    desc.DepthOrArraySize = 1;
    desc.MipLevels = 1;
    desc.Format = kTargetFormat;
    desc.SampleDesc.Count = 1;
    desc.Flags = D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET;
    D3D12_CLEAR_VALUE clear_value{};
    clear_value.Format = kTargetFormat;
    // Matches the colour of the clear below, which lets the driver use its fast clear.
    std::memcpy(clear_value.Color, clear.data(), sizeof clear_value.Color);
    ComPtr<ID3D12Resource> target;
    if (FAILED(device->CreateCommittedResource(&props, D3D12_HEAP_FLAG_NONE, &desc, D3D12_RESOURCE_STATE_RENDER_TARGET,
                                               &clear_value, IID_PPV_ARGS(target.GetAddressOf()))))
        return std::nullopt;
    const std::size_t row = std::size_t{width} * 4;
    const std::size_t pitch = aligned(row, D3D12_TEXTURE_DATA_PITCH_ALIGNMENT);
    ComPtr<ID3D12Resource> readback = make_buffer(device, D3D12_HEAP_TYPE_READBACK, pitch * height);
    if (!readback) return std::nullopt;
    const D3D12_CPU_DESCRIPTOR_HANDLE rtv = offscreen_rtv_->GetCPUDescriptorHandleForHeapStart();
    // The heap's one descriptor is rewritten on each call. That works because render-target
    // descriptors are read while recording, not when the GPU runs the list.
    device->CreateRenderTargetView(target.Get(), nullptr, rtv);

    ID3D12GraphicsCommandList* list = list_.Get();
    list->OMSetRenderTargets(1, &rtv, FALSE, nullptr);
    list->ClearRenderTargetView(rtv, clear.data(), 0, nullptr);
    paint(primitives, width, height);
    const D3D12_RESOURCE_BARRIER to_copy =
        transition(target.Get(), D3D12_RESOURCE_STATE_RENDER_TARGET, D3D12_RESOURCE_STATE_COPY_SOURCE);
    list->ResourceBarrier(1, &to_copy);
    D3D12_TEXTURE_COPY_LOCATION src{};
    src.pResource = target.Get();
    src.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
    D3D12_TEXTURE_COPY_LOCATION dst{};
    dst.pResource = readback.Get();
    dst.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
    dst.PlacedFootprint.Footprint = {kTargetFormat, width, height, 1, static_cast<UINT>(pitch)};
    list->CopyTextureRegion(&dst, 0, 0, 0, &src, nullptr);
    if (!submit_and_wait()) {
        // The GPU may still write them: left alive rather than freed under it.
        target.Detach();
        readback.Detach();
        return std::nullopt;
    }
    void* mapped = nullptr;
    // Tells the driver which bytes the CPU is about to read.
    const D3D12_RANGE range{0, pitch * height};
    if (FAILED(readback->Map(0, &range, &mapped))) return std::nullopt;
    RgbaImage image{width, height, std::vector<std::uint8_t>(row * height)};
    // Drops the padding at the end of each row, so the returned pixels are tightly packed.
    for (std::uint32_t y = 0; y < height; ++y)
        std::memcpy(image.pixels.data() + y * row, static_cast<const std::uint8_t*>(mapped) + y * pitch, row);
    // An empty range says the CPU changed nothing, so there is nothing to write back.
    const D3D12_RANGE nothing_written{0, 0};
    readback->Unmap(0, &nothing_written);
    return image;
}

// Goes through the same upload, paint and readback as real images. It needs an open list and
// submits it; a failed rendering counts as textures not working.
bool D3d12Renderer::samples_textures() {
    // A green texture on a square over a blue clear: green shows only when the texture is read.
    constexpr ui::TextureId kProbe = ~ui::TextureId{0};
    // White leaves the texture's colour unchanged when the pixel shader multiplies the two.
    const ui::Color white = ui::rgb(255, 255, 255);
    update_texture(kProbe, {std::nullopt, ui::ColorImage{1, 1, {0, 255, 0, 255}}});
    const ui::ClippedPrimitive square{
        {{0, 0}, {4, 4}},
        kProbe,
        {{0, 0, 0, 0, white}, {4, 0, 1, 0, white}, {4, 4, 1, 1, white}, {0, 4, 0, 1, white}},
        {0, 1, 2, 0, 2, 3}};
    const std::optional<RgbaImage> image = render_offscreen(4, 4, {square}, {0, 0, 1, 1});
    free_texture(kProbe);
    // Pixel (2, 2), inside the square: (2 * 4 + 2) * 4 is byte 40 of the 64.
    const std::uint8_t* p = image ? image->pixels.data() + (std::size_t{2} * 4 + 2) * 4 : nullptr;
    return p && p[0] == 0 && p[1] == 255 && p[2] == 0;
}

}  // namespace nimbo::d3d12
