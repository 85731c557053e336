#include "framework/wgl/wgl_gpu.h"

#include <windows.h>

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/wglext.h>

#include <algorithm>
#include <vector>

#include "framework/editor-bridge/log.h"
#include "framework/gl/gl_renderer.h"
#include "framework/wgl/gl_functions.h"

namespace nimbo::wgl {

namespace {

// Gives the window's device context a double-buffered 32-bit RGBA format, once per window (a
// window's pixel format cannot change afterwards).
bool choose_pixel_format(HDC dc) {
    if (GetPixelFormat(dc) != 0) return true;
    PIXELFORMATDESCRIPTOR pfd{};
    pfd.nSize = sizeof pfd;
    pfd.nVersion = 1;
    pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    pfd.iPixelType = PFD_TYPE_RGBA;
    pfd.cColorBits = 32;
    pfd.cAlphaBits = 8;
    pfd.iLayerType = PFD_MAIN_PLANE;
    const int format = ChoosePixelFormat(dc, &pfd);
    return format != 0 && SetPixelFormat(dc, format, &pfd);
}

// A 3.3 core context on the device context, made through a legacy context that only serves to
// find the function that makes it; the context is current when this gives it.
HGLRC make_core_context(HDC dc) {
    HGLRC legacy = wglCreateContext(dc);
    if (!legacy || !wglMakeCurrent(dc, legacy)) {
        if (legacy) wglDeleteContext(legacy);
        return nullptr;
    }
    const auto create = reinterpret_cast<PFNWGLCREATECONTEXTATTRIBSARBPROC>(
        reinterpret_cast<void*>(wglGetProcAddress("wglCreateContextAttribsARB")));
    HGLRC core = nullptr;
    if (create) {
        // A context that reports a GPU reset lets the editor notice a lost device; drivers
        // without that get an ordinary one.
        const int robust[] = {WGL_CONTEXT_MAJOR_VERSION_ARB, 3, WGL_CONTEXT_MINOR_VERSION_ARB, 3,
                              WGL_CONTEXT_PROFILE_MASK_ARB, WGL_CONTEXT_CORE_PROFILE_BIT_ARB,
                              WGL_CONTEXT_FLAGS_ARB, WGL_CONTEXT_ROBUST_ACCESS_BIT_ARB,
                              WGL_CONTEXT_RESET_NOTIFICATION_STRATEGY_ARB, WGL_LOSE_CONTEXT_ON_RESET_ARB, 0};
        const int plain[] = {WGL_CONTEXT_MAJOR_VERSION_ARB, 3, WGL_CONTEXT_MINOR_VERSION_ARB, 3,
                             WGL_CONTEXT_PROFILE_MASK_ARB, WGL_CONTEXT_CORE_PROFILE_BIT_ARB, 0};
        core = create(dc, nullptr, robust);
        if (!core) core = create(dc, nullptr, plain);
    }
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(legacy);
    if (!core) return nullptr;
    if (!wglMakeCurrent(dc, core) || !load_gl_functions()) {
        wglMakeCurrent(nullptr, nullptr);
        wglDeleteContext(core);
        return nullptr;
    }
    return core;
}

// Wine's own export, which no Windows has.
bool runs_under_wine() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// A lost context shows as a reset status, where the driver offers it.
bool reset_reported() {
    static const auto status = reinterpret_cast<PFNGLGETGRAPHICSRESETSTATUSPROC>(
        reinterpret_cast<void*>(wglGetProcAddress("glGetGraphicsResetStatus")));
    return status && status() != GL_NO_ERROR;
}

constexpr wchar_t kOffscreenClass[] = L"nimbo-offscreen-gl";

// The hidden window whose device context the offscreen context is made on.
HWND make_hidden_window() {
    static const ATOM registered = [] {
        WNDCLASSW wc{};
        wc.style = CS_OWNDC;
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = kOffscreenClass;
        return RegisterClassW(&wc);
    }();
    if (!registered) return nullptr;
    return CreateWindowExW(0, kOffscreenClass, L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, GetModuleHandleW(nullptr),
                           nullptr);
}

class WglWindow : public gl::GlWindowBackend {
public:
    ~WglWindow() override {
        if (context_) {
            wglMakeCurrent(gl_dc_, context_);
            target_.release();
            renderer_.destroy();
            wglMakeCurrent(nullptr, nullptr);
            wglDeleteContext(context_);
        }
        if (gl_dc_) ReleaseDC(hidden_ ? hidden_ : window_, gl_dc_);
        if (copy_dc_) ReleaseDC(window_, copy_dc_);
        if (hidden_) DestroyWindow(hidden_);
    }

    bool setup(std::uintptr_t window, std::uint32_t width, std::uint32_t height, DeviceLostFlag device_lost) override {
        lost_ = std::move(device_lost);
        window_ = reinterpret_cast<HWND>(window);
        if (!window_ || !IsWindow(window_)) return false;
        // Wine shows GL drawn into a child window nowhere (the GL surface it lays over the child
        // stays black), so there the frame is drawn offscreen, on a hidden window of this
        // thread's own, and copied into the child with GDI.
        if (GetAncestor(window_, GA_PARENT) != GetDesktopWindow() && runs_under_wine()) {
            hidden_ = make_hidden_window();
            copy_dc_ = GetDC(window_);
            if (!hidden_ || !copy_dc_) return false;
        }
        gl_dc_ = GetDC(hidden_ ? hidden_ : window_);
        if (!gl_dc_ || !choose_pixel_format(gl_dc_)) return false;
        context_ = make_core_context(gl_dc_);
        if (!context_) return false;
        // Frames come when the editor makes them; waiting for vertical sync would only add delay.
        if (const auto interval = reinterpret_cast<PFNWGLSWAPINTERVALEXTPROC>(
                reinterpret_cast<void*>(wglGetProcAddress("wglSwapIntervalEXT"))))
            interval(0);
        width_ = width;
        height_ = height;
        return renderer_.init();
    }

    void draw(const std::vector<ui::ClippedPrimitive>& primitives, float) override {
        if (!hidden_) {
            renderer_.paint_window(primitives, width_, height_);
            if (!SwapBuffers(gl_dc_))
                log::write(log::Level::Error, log::kRendererTarget, "presenting the frame failed");
            return;
        }
        if (width_ == 0 || height_ == 0) return;
        if (!target_.bind(width_, height_)) {
            log::write(log::Level::Error, log::kRendererTarget, "the offscreen frame cannot be made");
            return;
        }
        renderer_.paint_window(primitives, width_, height_, target_.framebuffer());
        copy_to_window();
    }

private:
    bool context_lost() const override { return reset_reported(); }

    // GL rows run bottom up, as in a bottom-up device-independent bitmap, so they go over as read.
    void copy_to_window() {
        pixels_.resize(std::size_t{width_} * height_);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(0, 0, static_cast<GLsizei>(width_), static_cast<GLsizei>(height_), GL_BGRA, GL_UNSIGNED_BYTE,
                     pixels_.data());
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = static_cast<LONG>(width_);
        info.bmiHeader.biHeight = static_cast<LONG>(height_);
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        if (!SetDIBitsToDevice(copy_dc_, 0, 0, width_, height_, 0, 0, 0, height_, pixels_.data(), &info,
                               DIB_RGB_COLORS))
            log::write(log::Level::Error, log::kRendererTarget, "presenting the frame failed");
        GdiFlush();
    }

    HWND window_ = nullptr;
    HWND hidden_ = nullptr;  // the copying path's own window, which holds the context
    HDC gl_dc_ = nullptr;
    HDC copy_dc_ = nullptr;
    HGLRC context_ = nullptr;
    gl::OffscreenTarget target_;  // the copying path's frame
    std::vector<std::uint32_t> pixels_;
};

class WglOffscreen : public gl::GlOffscreenBackend {
public:
    ~WglOffscreen() override {
        if (context_) {
            wglMakeCurrent(dc_, context_);
            renderer_.destroy();
            wglMakeCurrent(nullptr, nullptr);
            wglDeleteContext(context_);
        }
        if (dc_) ReleaseDC(window_, dc_);
        if (window_) DestroyWindow(window_);
    }

    bool init() {
        window_ = make_hidden_window();
        if (!window_) return false;
        dc_ = GetDC(window_);
        if (!dc_ || !choose_pixel_format(dc_)) return false;
        context_ = make_core_context(dc_);
        return context_ && renderer_.init();
    }

private:
    HWND window_ = nullptr;
    HDC dc_ = nullptr;
    HGLRC context_ = nullptr;
};

}  // namespace

GpuBackendFactory wgl_window_factory() {
    return [] { return std::make_unique<WglWindow>(); };
}

OffscreenFactory wgl_offscreen_factory() {
    return []() -> std::unique_ptr<OffscreenGpu> {
        auto gpu = std::make_unique<WglOffscreen>();
        if (!gpu->init()) return nullptr;
        return gpu;
    };
}

}  // namespace nimbo::wgl
