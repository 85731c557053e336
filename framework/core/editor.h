// The editor side of the framework: the Editor interface a plug-in's user interface implements,
// the EditorContext through which an open editor talks to its host, the size rules of editor
// windows and the process-wide scale override.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/core/events.h"
#include "framework/core/params.h"
#include "framework/core/shared_handles.h"

namespace nimbo {

struct Size {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const Size&) const = default;
};

// The host's side of an open editor: what a host supplies, one closure per operation.
struct EditorHostOps {
    std::function<void(std::uint32_t host_id)> begin_edit;
    std::function<void(std::uint32_t host_id, double normalized)> set_param;
    std::function<void(std::uint32_t host_id)> end_edit;
    std::function<bool(std::uint32_t width, std::uint32_t height)> request_resize;
    std::function<double(std::uint32_t host_id)> get_param_normalized;
    std::function<double(std::uint32_t host_id)> get_param;
    std::function<std::string(std::uint32_t host_id)> format_param;
    std::function<double(std::uint32_t meter_id)> meter;
    std::function<std::string()> get_state;
    std::function<void(std::string state)> set_state;
    std::function<TransportInfo()> transport;
};

// What an editor calls on its host. Every operation runs on the editor's thread; what the closures
// touch (bank values, host queues) brings its own synchronisation. Operations in slot order.
class EditorContext {
public:
    // Two constructors rather than a defaulted std::optional argument: g++ 12 takes the move of
    // an empty optional shared pointer for a read of an uninitialised one (-Wmaybe-uninitialized,
    // a false alarm).
    EditorContext(std::shared_ptr<const EditorHostOps> ops, std::shared_ptr<Params> params)
        : ops_(std::move(ops)), params_(std::move(params)) {}
    EditorContext(std::shared_ptr<const EditorHostOps> ops, std::shared_ptr<Params> params, SharedHandles handles)
        : ops_(std::move(ops)), params_(std::move(params)), handles_(std::move(handles)) {}

    // A context without a host, for rendering an editor offscreen: edits and resizes do nothing,
    // values and texts come from the parameters, meters read 0, there is no state, and the
    // transport is a fixed 120 BPM, 4/4, playing.
    static EditorContext detached(std::shared_ptr<Params> params);

    void begin_edit(std::uint32_t host_id) const { ops_->begin_edit(host_id); }                       // 0
    void set_param(std::uint32_t host_id, double normalized) const { ops_->set_param(host_id, normalized); }  // 1
    void end_edit(std::uint32_t host_id) const { ops_->end_edit(host_id); }                           // 2
    bool request_resize(std::uint32_t width, std::uint32_t height) const {                            // 3
        return ops_->request_resize(width, height);
    }
    double get_param_normalized(std::uint32_t host_id) const { return ops_->get_param_normalized(host_id); }  // 4
    double get_param(std::uint32_t host_id) const { return ops_->get_param(host_id); }               // 5
    std::string format_param(std::uint32_t host_id) const { return ops_->format_param(host_id); }    // 6
    // 7: the buffer ends up holding only the text.
    void format_param_into(std::uint32_t host_id, std::string& buffer) const {
        buffer.clear();
        buffer += ops_->format_param(host_id);
    }
    double meter(std::uint32_t meter_id) const { return ops_->meter(meter_id); }                     // 8
    std::string get_state() const { return ops_->get_state(); }                                      // 9
    void set_state(std::string state) const { ops_->set_state(std::move(state)); }                   // 10
    TransportInfo transport() const { return ops_->transport(); }                                    // 11
    // A host that keeps no transport leaves the closure empty; transport() must not be called then.
    bool has_transport() const { return static_cast<bool>(ops_->transport); }

    const std::shared_ptr<Params>& params() const { return params_; }
    const std::optional<SharedHandles>& handles() const { return handles_; }
    void set_handles(std::optional<SharedHandles> handles) { handles_ = std::move(handles); }

private:
    std::shared_ptr<const EditorHostOps> ops_;
    std::shared_ptr<Params> params_;
    std::optional<SharedHandles> handles_;
};

// A native window handle, as the host gives it.
struct ParentWindow {
    enum class Kind : std::uint8_t { Win32, Xlib };
    Kind kind = Kind::Win32;
    std::uintptr_t handle = 0;
};

// An RGBA image, 4 bytes per pixel, rows top to bottom.
struct RgbaImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;
};

// A plug-in's editor as the host drives it. Every operation runs on the host's window thread;
// destroying the editor closes its window. Operations in slot order.
class Editor {
public:
    virtual ~Editor() = default;

    virtual Size size() const = 0;                                                     // 0
    virtual void open(ParentWindow parent, std::shared_ptr<EditorContext> context) = 0;  // 1
    virtual void close() = 0;                                                          // 2
    virtual void tick(std::chrono::steady_clock::duration elapsed) = 0;                // 3
    virtual std::uintptr_t spare_zero() const = 0;                                     // 4
    virtual bool set_size(std::uint32_t width, std::uint32_t height) = 0;              // 5
    virtual bool resizable() const = 0;                                                // 6
    virtual bool maximizable() const = 0;                                              // 7
    virtual Size min_size() const = 0;                                                 // 8
    virtual Size max_size() const = 0;                                                 // 9
    virtual std::optional<std::uintptr_t> spare_none() const = 0;                      // 10
    virtual std::optional<Size> aspect_ratio() const = 0;                              // 11
    virtual bool spare_flag() const = 0;                                               // 12
    virtual void set_scale_factor(double scale) = 0;                                   // 13
    virtual void set_hosted(bool hosted) = 0;                                          // 14
    virtual void sync_state() = 0;                                                     // 15
    virtual RgbaImage screenshot() = 0;                                                // 16
};

// Builds a plug-in's editor for its parameters; called once, on the main thread, outside the
// plug-in lock. Gives nothing for a plug-in without an editor.
using EditorFactory = std::function<std::unique_ptr<Editor>(std::shared_ptr<Params> params)>;

// Size limits of an editor window, with an optional aspect ratio width : height.
struct SizeConstraints {
    std::uint32_t min_width = 1;
    std::uint32_t min_height = 1;
    std::uint32_t max_width = UINT32_MAX;
    std::uint32_t max_height = UINT32_MAX;
    std::optional<Size> aspect;

    // The request clamped into the limits (minimums raised to 1) and fitted to the aspect ratio.
    // A maximum below its minimum counts as the minimum. Any thread.
    Size constrain(std::uint32_t width, std::uint32_t height) const;

    struct Tracked {
        Size size;
        std::optional<Size> resize;  // present when the window must change to `size`
    };
    // constrain(), asking for a resize only when the previous call had not already adjusted:
    // the flag keeps a window from answering its own corrective resize with another one.
    Tracked constrain_tracked(bool& adjusted, std::uint32_t width, std::uint32_t height) const;
};

// The process-wide editor scale factor, when one is set to a positive finite value. Any thread.
std::optional<double> scale_override();
void set_scale_override(double scale);

}  // namespace nimbo
