/*
 * Provides OpenGL through EGL in two forms: an offscreen device for screenshots, which needs no
 * window, and a backend that presents into an X11 window. Both get a display from platform_display
 * and a 3.3 core context from make_context, make it current on the calling thread and then start
 * the shared renderer. Setup may stop at any step, and the destructors release just what was
 * created. Each window backend opens its own X connection and registers it, so that one
 * process-wide error handler can tell its errors from those of other connections.
 */
#include "framework/gl/egl_gpu.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
// Has to stand before the GL headers, as it makes glext.h declare the functions themselves and not
// just their pointer types.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <X11/Xlib.h>

#include <mutex>
#include <set>

#include "framework/editor-bridge/log.h"
#include "framework/gl/gl_renderer.h"

namespace nimbo::gl {

namespace {

EGLDisplay platform_display(EGLenum platform, void* native) {
    // An extension function, so it is looked up at run time; if the lookup fails, callers see the
    // same EGL_NO_DISPLAY as for a platform that is not supported.
    auto get = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!get) return EGL_NO_DISPLAY;
    return get(platform, native, nullptr);
}

// A GL 3.3 core context on the display, with a config for the surface kind asked for.
bool make_context(EGLDisplay dpy, EGLint surface_type, EGLConfig& config, EGLContext& context) {
    // EGL keeps the chosen API per thread and starts with OpenGL ES, so without this the context
    // would not be a desktop GL one.
    if (!eglBindAPI(EGL_OPENGL_API)) return false;
    // The surface type is a mask of required bits: EGL_WINDOW_BIT demands a config that can back a
    // window, and 0 demands nothing.
    const EGLint attribs[] = {EGL_SURFACE_TYPE, surface_type, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                              EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_NONE};
    EGLint n = 0;
    // Finding no matching config still counts as success in EGL, hence the separate check of n.
    if (!eglChooseConfig(dpy, attribs, &config, 1, &n) || n < 1) return false;
    // A context that reports a GPU reset lets the editor notice a lost device; drivers without
    // that get an ordinary context.
    const EGLint robust[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                             EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                             EGL_CONTEXT_OPENGL_RESET_NOTIFICATION_STRATEGY, EGL_LOSE_CONTEXT_ON_RESET, EGL_NONE};
    const EGLint plain[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                            EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    context = eglCreateContext(dpy, config, EGL_NO_CONTEXT, robust);
    if (context == EGL_NO_CONTEXT) context = eglCreateContext(dpy, config, EGL_NO_CONTEXT, plain);
    return context != EGL_NO_CONTEXT;
}

// A lost context shows as a reset status, where the driver offers it.
bool reset_reported() {
    // Looked up once and kept. Where the function is missing, a reset is never reported.
    static const auto status =
        reinterpret_cast<PFNGLGETGRAPHICSRESETSTATUSPROC>(eglGetProcAddress("glGetGraphicsResetStatus"));
    return status && status() != GL_NO_ERROR;
}

class EglOffscreen : public GlOffscreenBackend {
public:
    ~EglOffscreen() override {
        if (dpy_ == EGL_NO_DISPLAY) return;
        if (context_ != EGL_NO_CONTEXT) {
            // The renderer's GL objects can only be deleted while their context is current. It is
            // then unbound, because EGL puts off destroying a context that is still current.
            eglMakeCurrent(dpy_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_);
            renderer_.destroy();
            eglMakeCurrent(dpy_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            eglDestroyContext(dpy_, context_);
        }
        // The display stays initialised: EGL hands out one per platform anyway, and terminating it
        // unloads the driver, which then cannot free what it still holds.
    }

    // Call once, on the thread that will draw, since the context becomes current there. After a
    // false result the object is only fit to be destroyed.
    bool init() {
        dpy_ = platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY);
        if (dpy_ == EGL_NO_DISPLAY || !eglInitialize(dpy_, nullptr, nullptr)) return false;
        EGLConfig config{};
        if (!make_context(dpy_, 0, config, context_)) return false;
        // With no surface bound there is no default framebuffer, so drawing needs a framebuffer
        // object.
        if (!eglMakeCurrent(dpy_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_)) return false;
        return renderer_.init();
    }

private:
    EGLDisplay dpy_ = EGL_NO_DISPLAY;
    EGLContext context_ = EGL_NO_CONTEXT;
};

// X errors on the render threads' own connections (a window destroyed under them, say) are
// logged instead of ending the process; errors on other connections go to the handler before.
std::mutex& x_error_mutex() {
    static std::mutex m;
    return m;
}
std::set<Display*>& own_displays() {
    // Never deleted, so an X error that arrives while the process is exiting can still be looked
    // up.
    static auto* s = new std::set<Display*>();
    return *s;
}
XErrorHandler previous_x_handler = nullptr;

// Xlib calls this for errors on every connection in the process, so the set decides whose error it
// is. Own errors become a warning.
int on_x_error(Display* dpy, XErrorEvent* e) {
    {
        std::lock_guard l(x_error_mutex());
        if (!own_displays().contains(dpy)) return previous_x_handler ? previous_x_handler(dpy, e) : 0;
    }
    char text[256] = {};
    XGetErrorText(dpy, e->error_code, text, sizeof text);
    log::write(log::Level::Warning, log::kRendererTarget, std::string("X error on the render thread: ") + text);
    return 0;
}

void adopt_display(Display* dpy) {
    std::lock_guard l(x_error_mutex());
    // Xlib has one error handler for the whole process. Installing it a second time would return
    // on_x_error itself as the previous handler, and an error on a foreign connection would then
    // call it without end.
    static const bool installed = [] {
        previous_x_handler = XSetErrorHandler(&on_x_error);
        return true;
    }();
    (void)installed;
    own_displays().insert(dpy);
}

void release_display(Display* dpy) {
    std::lock_guard l(x_error_mutex());
    own_displays().erase(dpy);
}

class EglX11Window : public GlWindowBackend {
public:
    ~EglX11Window() override {
        if (dpy_ != EGL_NO_DISPLAY) {
            if (context_ != EGL_NO_CONTEXT) {
                // Same order as for the offscreen device: renderer, unbind, context. The surface
                // follows once nothing is current on it.
                eglMakeCurrent(dpy_, surface_, surface_, context_);
                renderer_.destroy();
                eglMakeCurrent(dpy_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
                eglDestroyContext(dpy_, context_);
            }
            if (surface_ != EGL_NO_SURFACE) eglDestroySurface(dpy_, surface_);
            // This display belongs to the window's own X connection and is terminated before that
            // connection closes, as EGL still uses it until then.
            eglTerminate(dpy_);
        }
        if (x_) {
            XCloseDisplay(x_);
            release_display(x_);
        }
    }

    // Runs on the thread that will draw, because the context is made current here. A step that
    // fails returns at once and leaves what exists so far to the destructor.
    bool setup(std::uintptr_t window, std::uint32_t width, std::uint32_t height, DeviceLostFlag device_lost) override {
        lost_ = std::move(device_lost);
        if (window == 0) return false;
        x_ = XOpenDisplay(nullptr);
        if (!x_) return false;
        // Registered before EGL uses the connection, so that errors during the remaining setup are
        // already logged as own ones.
        adopt_display(x_);
        dpy_ = platform_display(EGL_PLATFORM_X11_KHR, x_);
        if (dpy_ == EGL_NO_DISPLAY || !eglInitialize(dpy_, nullptr, nullptr)) return false;
        EGLConfig config{};
        if (!make_context(dpy_, EGL_WINDOW_BIT, config, context_)) return false;
        window_ = static_cast<::Window>(window);
        // Uses the config the context was made with, as EGL requires the two to be compatible when
        // they are made current together.
        surface_ = eglCreateWindowSurface(dpy_, config, static_cast<EGLNativeWindowType>(window_), nullptr);
        if (surface_ == EGL_NO_SURFACE) return false;
        if (!eglMakeCurrent(dpy_, surface_, surface_, context_)) return false;
        // Frames come when the editor makes them; waiting for vertical sync would only add delay.
        eglSwapInterval(dpy_, 0);
        width_ = width;
        height_ = height;
        return renderer_.init();
    }

    void draw(const std::vector<ui::ClippedPrimitive>& primitives, float) override {
        renderer_.paint_window(primitives, width_, height_);
        if (!eglSwapBuffers(dpy_, surface_)) {
            // Read straight after the failed swap, since the next EGL call would overwrite the
            // error. Only a lost context is reported as a lost device; with other errors the frame
            // is dropped and logged.
            if (eglGetError() == EGL_CONTEXT_LOST) {
                report_lost("context lost while presenting");
            } else {
                log::write(log::Level::Error, log::kRendererTarget, "presenting the frame failed");
            }
        }
    }

private:
    bool context_lost() const override { return reset_reported(); }

    Display* x_ = nullptr;
    ::Window window_ = 0;
    EGLDisplay dpy_ = EGL_NO_DISPLAY;
    EGLContext context_ = EGL_NO_CONTEXT;
    EGLSurface surface_ = EGL_NO_SURFACE;
};

}  // namespace

OffscreenFactory egl_offscreen_factory() {
    return []() -> std::unique_ptr<OffscreenGpu> {
        auto gpu = std::make_unique<EglOffscreen>();
        // A failed init gives null, which render_screenshot turns into an empty result; the
        // half-built device cleans up in its destructor.
        if (!gpu->init()) return nullptr;
        return gpu;
    };
}

GpuBackendFactory egl_x11_window_factory() {
    // Touches neither X nor EGL; that work waits for setup.
    return [] { return std::make_unique<EglX11Window>(); };
}

}  // namespace nimbo::gl
