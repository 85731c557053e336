// Times editor frames: each frame built by the page with the tab bar and the header, tessellated,
// and drawn by the offscreen GPU device, timed apart over 1,000 frames at 125 %. Four scenes: the
// busiest sound page (host parameters on, every modulation slot routed), the same page with a
// wire's amount card open over it, the mixer page while every sound plays, so all its meters move
// (the engine renders and publishes 15 ms before each frame, untimed), and the sound page with its
// wires shown while a wire is dragged around the page from an LFO's port. Prints the median and
// the 99th percentile in milliseconds.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "core/engine.h"
#include "framework/gl/egl_gpu.h"
#include "framework/ui-core/tessellator.h"
#include "ui/sound/header_bar.h"
#include "ui/sound/mixer_page.h"
#include "ui/sound/sound_layout.h"
#include "ui/sound/sound_page.h"
#include "ui/sound/tab_bar.h"
#include "ui/testing/ui_driver.h"
#include "ui/editor_state.h"
#include "ui/view/colors.h"
#include "ui/view/scale.h"
#include "ui/wires/wire_amount_card.h"

namespace {

namespace ui = nimbo::ui;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void print(const char* what, std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    const double median = ms[ms.size() / 2];
    const double p99 = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    std::printf("%-12s median %7.3f ms   p99 %7.3f ms\n", what, median, p99);
}

// Runs the frames, `before` ahead of each (untimed), and prints the build, tessellation, draw and
// total times.
template <typename Before>
void time_frames(korvel::testing::UiDriver& d, nimbo::OffscreenGpu* gpu, ui::Vec2 size, int frames, Before before) {
    std::vector<double> build, tessellation, draw, total;
    d.move({700, 500});
    for (int f = 0; f < frames; ++f) {
        before();
        const Clock::time_point t0 = Clock::now();
        const ui::FrameOutput out = d.frame();
        const double b = ms_since(t0);
        const Clock::time_point t1 = Clock::now();
        const auto primitives = ui::tessellate(out.shapes, out.pixels_per_point, d.ui.fonts());
        const double t = ms_since(t1);
        double g = 0;
        if (gpu) {
            const Clock::time_point t2 = Clock::now();
            gpu->render(static_cast<std::uint32_t>(size.x), static_cast<std::uint32_t>(size.y), primitives, {0, 0, 0, 1});
            g = ms_since(t2);
        }
        build.push_back(b);
        tessellation.push_back(t);
        draw.push_back(g);
        total.push_back(b + t + g);
    }
    print("build", build);
    print("tessellate", tessellation);
    print("draw", draw);
    print("total", total);
}

constexpr std::size_t kBlockFrames = 720;  // 15 ms at 48 kHz, one editor frame's worth
constexpr int kStrikeEvery = 20;

}  // namespace

int main() {
    using namespace korvel;
    constexpr int kFrames = 1000;
    constexpr ui::Vec2 kSize{1971, 1299};
    set_ui_scale(1.25f);
    std::unique_ptr<nimbo::OffscreenGpu> gpu = nimbo::gl::egl_offscreen_factory()();
    testing::UiDriver d(kSize);
    d.host.enabled = true;
    Sound& s = d.kit.sounds[0];
    for (std::size_t i = 0; i < s.mods.size(); ++i)
        s.mods[i] = {{ModSourceKind::Lfo, static_cast<std::uint8_t>(i % 4)}, 1,
                     {ModDestKind::FilterFreq, static_cast<std::uint8_t>(i % 4), 0}, 64, 0};
    for (std::size_t i = 0; i < 4; ++i)
        for (FmSlot& slot : s.fm[i].slots) slot = {FmSource::osc(static_cast<std::uint8_t>((i + 1) % 4), FmLaw::Linear), 50};
    d.build = [](testing::UiDriver& drv) {
        drv.ui.painter().rect_filled(drv.ui.screen_rect(), 0, argb(0xFF161616));
        bool changed = false;
        tab_bar(drv.ui, drv.state, drv.kit, drv.host, drv.monitor, {0, 0}, changed);
        sound_page(drv.ui, drv.state, drv.kit, drv.host, drv.monitor, {0, 0}, changed);
        header_bar(drv.ui, drv.state, drv.kit, drv.host, drv.monitor, {0, 0}, changed);
    };
    if (gpu)
        d.on_frame = [&](const ui::FrameOutput& out) {
            for (const auto& [id, updates] : out.textures.set)
                for (const ui::ImageDelta& delta : updates) gpu->update_texture(id, delta);
            for (ui::TextureId id : out.textures.free) gpu->free_texture(id);
        };
    std::printf("sound page with its tab bar and header at 125 %% (%g x %g), %d frames%s\n", kSize.x, kSize.y, kFrames,
                gpu ? "" : " (no offscreen GPU: draw not timed)");
    time_frames(d, gpu.get(), kSize, kFrames, [] {});

    const testing::UiDriver::Build page_build = d.build;
    // The same page with the amount card open on slot 1's wire, under filter 1's frequency.
    d.state.wire_card_sound = 0;
    d.state.wire_card_slot = 0;
    const ui::Rect freq = place({0, 0}, filter_layout::kOrigin, filter_layout::kFreq);
    d.state.wire_card_pos = card_anchor_under(freq);
    d.state.wire_card_routing = {static_cast<std::uint8_t>(ModSourceKind::Lfo), 0,
                                 static_cast<std::uint8_t>(ModDestKind::FilterFreq), 0, 0};
    d.state.wire_card_state = kWireCardExisting;
    d.state.wire_card_fresh = true;
    d.build = [](testing::UiDriver& drv) {
        drv.ui.painter().rect_filled(drv.ui.screen_rect(), 0, argb(0xFF161616));
        bool changed = false;
        sound_page(drv.ui, drv.state, drv.kit, drv.host, drv.monitor, {0, 0}, changed);
        wire_amount_card(drv.ui, drv.state, drv.kit, drv.host, drv.state.selected_sound, changed, false);
    };
    std::printf("sound page with the wire amount card open at 125 %%, %d frames\n", kFrames);
    time_frames(d, gpu.get(), kSize, kFrames, [] {});
    if (!d.state.wire_card_open()) std::printf("(the card closed during the run: the figures are the page's)\n");

    testing::UiDriver m(kSize);
    m.state.view = View::Mixer;
    m.on_frame = d.on_frame;
    m.build = [](testing::UiDriver& drv) {
        drv.ui.painter().rect_filled(drv.ui.screen_rect(), 0, argb(0xFF161616));
        bool changed = false;
        tab_bar(drv.ui, drv.state, drv.kit, drv.host, drv.monitor, {0, 0}, changed);
        mixer_page(drv.ui, drv.state, drv.kit, drv.host, drv.monitor, {0, 0}, changed);
        header_bar(drv.ui, drv.state, drv.kit, drv.host, drv.monitor, {0, 0}, changed);
    };
    Engine engine(48000.0f);
    std::vector<float> left(kBlockFrames), right(kBlockFrames);
    int frame = 0;
    std::printf("mixer page with moving meters at 125 %%, %d frames\n", kFrames);
    time_frames(m, gpu.get(), kSize, kFrames, [&] {
        if (frame++ % kStrikeEvery == 0)
            for (std::size_t i = 0; i < m.kit.sounds.size(); ++i)
                engine.note_on(m.kit.sounds, 0, m.kit.sounds[i].note, 0.4f + 0.1f * static_cast<float>(i));
        engine.render(m.kit, left, right);
        engine.publish(m.monitor);
    });

    // 31 wires from every kind of port, one slot left free so the ports take a drag.
    testing::UiDriver w(kSize);
    w.on_frame = d.on_frame;
    w.build = page_build;
    w.host.enabled = true;
    w.state.show_wires = true;
    const ModSourceKind port_kinds[] = {ModSourceKind::Lfo, ModSourceKind::Env, ModSourceKind::AmpEnv,
                                        ModSourceKind::Global, ModSourceKind::Sound};
    const ModDestKind dests[] = {ModDestKind::OscPitch, ModDestKind::FilterFreq, ModDestKind::MixerDry,
                                 ModDestKind::EnvDecay, ModDestKind::LfoRate, ModDestKind::FilterRes};
    Sound& ws = w.kit.sounds[0];
    ws.mods.fill(ModSlot::unused());
    for (std::size_t i = 0; i + 1 < ws.mods.size(); ++i)
        ws.mods[i] = {{port_kinds[i % 5], static_cast<std::uint8_t>(i % 4)}, 1,
                      {dests[i % 6], static_cast<std::uint8_t>((i / 6) % 4), 0}, 64, 0};
    const float scale = ui_scale();
    const ui::Vec2 port{1265 * scale, 367 * scale};  // LFO 1's preview
    int wframe = 0;
    std::printf("sound page with 31 wires shown and a wire dragged at 125 %%, %d frames\n", kFrames);
    time_frames(w, gpu.get(), kSize, kFrames, [&] {
        if (wframe == 0) {
            w.queue_move(port);
            w.queue_button(port, true);
        } else {
            // Round and round over the oscillator, mixer and filter boxes, snapping now and then.
            const float a = static_cast<float>(wframe) * 0.05f;
            w.queue_move(ui::Vec2{500 + 380 * std::cos(a), 420 + 300 * std::sin(a)} * scale);
        }
        ++wframe;
    });
    return w.state.dragged_port == kNoPort ? 1 : 0;
}
