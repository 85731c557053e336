/*
 * Opens, drives and closes a plug-in editor's child window and renders its offscreen picture.
 * Opening gathers the app cell, scale, resize request, limits and a first reading of the
 * parameters into one state value, which the window's build callback moves into the frame driver.
 * From then on the two sides meet in those shared objects: a size set here waits in the resize
 * request until a frame picks it up. The raw handler pointer is valid just as long as the window
 * that owns it, so both are dropped together.
 */
#include "framework/editor-bridge/editor.h"

namespace nimbo {

namespace {

std::vector<double> collect_param_values(const std::vector<std::uint32_t>& ids, const EditorContext& context) {
    std::vector<double> values;
    values.reserve(ids.size());
    for (std::uint32_t id : ids) values.push_back(context.get_param_normalized(id));
    return values;
}

double initial_scale() {
    if (std::optional<double> s = scale_override()) return *s;
    return 1.0;
}

}  // namespace

ui::Visuals dark_visuals() {
    ui::Visuals v;
    v.override_text_color = ui::rgb(230, 230, 235);
    v.faint_bg_color = ui::rgb(46, 46, 56);
    v.extreme_bg_color = ui::rgb(20, 20, 26);
    v.window_fill = ui::rgb(46, 46, 56);
    v.panel_fill = ui::rgb(31, 31, 36);
    v.noninteractive.bg_fill = ui::rgb(46, 46, 56);
    v.noninteractive.fg_stroke = {1.0f, ui::rgb(140, 140, 153)};
    v.inactive.bg_fill = ui::rgb(64, 64, 77);
    v.inactive.fg_stroke = {1.0f, ui::rgb(230, 230, 235)};
    v.hovered.bg_fill = ui::rgb(77, 77, 92);
    v.hovered.fg_stroke = {1.0f, ui::rgb(230, 230, 235)};
    v.active.bg_fill = ui::rgb(77, 153, 242);
    v.active.fg_stroke = {1.0f, ui::rgb(255, 255, 255)};
    v.selection_stroke = {1.0f, ui::rgb(77, 153, 242)};
    // 40 % of the opaque blue, alpha included, as a premultiplied colour.
    v.selection_fill = ui::rgba_premultiplied(31, 61, 97, 102);
    return v;
}

UiEditor::UiEditor(std::unique_ptr<UiApp> app, std::shared_ptr<Params> params, std::uint32_t width,
                   std::uint32_t height, EditorPlatform platform)
    : platform_(std::move(platform)),
      params_(std::move(params)),
      app_(std::make_shared<AppCell>(std::move(app))),
      scale_(std::make_shared<SharedScale>(initial_scale())),
      width_(width),
      height_(height) {}

// Members are destroyed in reverse order of declaration, which would leave window_ until after the
// app cell, scale and context references; closing first takes the window down while they are still
// held.
UiEditor::~UiEditor() { close(); }

// open() copies these limits into the window's state, so a later call changes the answers to the
// host but not a window already open.
void UiEditor::set_resizable(std::uint32_t min_width, std::uint32_t min_height, std::uint32_t max_width,
                             std::uint32_t max_height) {
    resizable_ = true;
    min_width_ = min_width;
    min_height_ = min_height;
    max_width_ = max_width;
    max_height_ = max_height;
}

void UiEditor::open(ParentWindow parent, std::shared_ptr<EditorContext> context) {
    context_.reset();
    context_ = std::move(context);
    std::shared_ptr<ui::Ui> ui = new_ui_context();
    const ui::Visuals visuals = visuals_ ? *visuals_ : dark_visuals();
    ui->set_visuals(visuals);
    scale_->set(platform_.dpi_scale ? platform_.dpi_scale(parent) : 1.0);
    {
        std::lock_guard lock(app_->mutex);
        app_->app->on_open(*context_);
    }
    SizeConstraints limits;
    // A fixed-size editor uses its current size for both bounds: 640 × 480 becomes the minimum and
    // the maximum.
    if (resizable_) limits = {min_width_, min_height_, max_width_, max_height_, aspect_};
    else limits = {width_, height_, width_, height_, aspect_};
    window_limits_ = limits;

    EditorWindowState state;
    state.context = context_;
    state.ui = std::move(ui);
    state.visuals = visuals;
    state.font_bytes = font_bytes_;
    state.app = app_;
    state.scale = scale_;
    state.resize_request = resize_request_;
    state.size = {width_, height_};
    state.limits = limits;
    for (const ParamInfo& info : params_->param_infos()) state.param_ids.push_back(info.host_id);
    state.param_values = collect_param_values(state.param_ids, *context_);
    // A size stored before opening is already in state.size, so the pending request is dropped
    // instead of being applied a second time.
    resize_request_->clear();
    state.device_lost = std::make_shared<std::atomic<bool>>(false);
    state.gpu = platform_.window_gpu;
    state.now = platform_.now;

    window_.reset();
    handler_ = nullptr;
    if (!platform_.open_child) return;
    ChildWindowOptions options{std::string(kEditorTitle), static_cast<double>(width_), static_cast<double>(height_)};
    // The state is moved out on the first call, so the callback can build one driver per opening.
    // The caller owns the driver; handler_ just points at it.
    window_ = platform_.open_child(parent, options, [this, state = std::move(state)](ChildWindow& w) mutable {
        auto handler = std::make_unique<EditorWindow>(w, std::move(state));
        handler_ = handler.get();
        return handler;
    });
    // The callback may have run although no window came back; the pointer it set would then have
    // no owner behind it.
    if (!window_) handler_ = nullptr;
}

void UiEditor::close() {
    if (!window_) return;
    window_.reset();
    handler_ = nullptr;
}

void UiEditor::tick(std::chrono::steady_clock::duration) {
    if (window_) window_->pump();
}

bool UiEditor::set_size(std::uint32_t width, std::uint32_t height) {
    if (width == 0 || height == 0) return false;
    width_ = width;
    height_ = height;
    resize_request_->store(width, height);
    return true;
}

void UiEditor::sync_state() {
    if (!window_ || !context_) return;
    std::lock_guard lock(app_->mutex);
    app_->app->sync_state(*context_);
}

RgbaImage UiEditor::screenshot() {
    // The detached context lets a picture be taken with no window open, though it shares the live
    // app, scale and look.
    const EditorContext detached = EditorContext::detached(params_);
    const float scale = static_cast<float>(scale_->get());
    std::optional<RgbaImage> image = render_screenshot(detached, width_, height_, scale, font_bytes_,
                                                       visuals_ ? *visuals_ : dark_visuals(), *app_,
                                                       platform_.offscreen_gpu);
    return image ? std::move(*image) : RgbaImage{};
}

}  // namespace nimbo
