// Times editor frames of the mixer page while every sound plays, so all meters move: each frame
// the engine renders 15 ms and publishes, then the page is drawn and tessellated as the window
// does. Prints the median and the slowest frame in microseconds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "core/engine.h"
#include "framework/ui-core/tessellator.h"
#include "ui/sound/mixer_page.h"
#include "ui/testing/ui_driver.h"
#include "ui/view/scale.h"

namespace {

using namespace korvel;

constexpr int kFrames = 600;
constexpr std::size_t kBlockFrames = 720;  // 15 ms at 48 kHz, one editor frame's worth
constexpr int kStrikeEvery = 20;

double micros(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

}  // namespace

int main() {
    set_ui_scale(1.0f);
    testing::UiDriver driver;
    driver.build = [](testing::UiDriver& d) {
        bool changed = false;
        mixer_page(d.ui, d.state, d.kit, d.host, d.monitor, {0, 0}, changed);
    };
    Engine engine(48000.0f);
    std::vector<float> left(kBlockFrames), right(kBlockFrames);
    std::vector<double> times;
    times.reserve(kFrames);
    driver.move({700, 500});
    for (int f = 0; f < kFrames; ++f) {
        if (f % kStrikeEvery == 0)
            for (std::size_t i = 0; i < driver.kit.sounds.size(); ++i)
                engine.note_on(driver.kit.sounds, 0, driver.kit.sounds[i].note, 0.4f + 0.1f * static_cast<float>(i));
        engine.render(driver.kit, left, right);
        engine.publish(driver.monitor);
        const auto start = std::chrono::steady_clock::now();
        const nimbo::ui::FrameOutput out = driver.frame();
        const auto primitives = nimbo::ui::tessellate(out.shapes, out.pixels_per_point, driver.ui.fonts());
        times.push_back(micros(std::chrono::steady_clock::now() - start));
        if (primitives.empty()) return 1;
    }
    std::sort(times.begin(), times.end());
    std::printf("mixer page with moving meters: median %.0f us, slowest %.0f us over %d frames\n",
                times[times.size() / 2], times.back(), kFrames);
    return 0;
}
