/*
 * Turns a linear peak into decibels and from there into a filled length along three joined zones,
 * painted over a faint track. level_meter places two such bars around the middle of their area and
 * prints the louder peak right-aligned beside them. Nothing is stored, so peak hold or decay is up
 * to the caller.
 */
#include "ui/widgets/level_meter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ui/view/colors.h"
#include "ui/view/scale.h"
#include "ui/widgets/widgets.h"

namespace korvel {

namespace ui = nimbo::ui;

namespace {

constexpr ui::Color kYellowZone = argb(0xFFF6DD36);
constexpr ui::Color kRedZone = argb(0xFFFF465F);
constexpr std::uint8_t kTrackAlpha = 40;
constexpr float kYellowWidth = 3.0f;
constexpr float kRedWidth = 4.0f;
constexpr float kBarHeight = 4.0f;
constexpr float kBarGap = 2.0f;
constexpr float kTextSize = 15.0f;
constexpr float kFloorDb = -60.0f;
constexpr float kTopDb = 6.0f;
constexpr float kMinPart = 0.25f;

// Offsets count from the bar's left edge; slivers of a quarter pixel or less are skipped.
void part(ui::Ui& ui, const ui::Rect& r, float from, float length, ui::Color color) {
    if (length > kMinPart) ui.painter().rect_filled({{r.min.x + from, r.min.y}, {r.min.x + from + length, r.max.y}}, 0, color);
}

}  // namespace

// A peak of 0.5 gives about -6.0. Zero, negative and NaN peaks fail the comparison and give the
// floor, so the logarithm only sees positive input.
float meter_db(float peak) { return peak > 1e-8f ? std::max(20.0f * std::log10(peak), kFloorDb) : kFloorDb; }

std::string meter_text(float db) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1fdb", static_cast<double>(std::min(db, 99.9f)));
    return buf;
}

void meter_bar(ui::Ui& ui, const ui::Rect& r, float peak, ui::Color color) {
    const float w = r.width(), h = r.height();
    if (w <= 1 || h <= 0) return;
    const float s = ui_scale();
    float yellow = kYellowWidth * s, red = kRedWidth * s;
    // Narrow bars keep the two zones to half their width.
    if (w / 2 < yellow + red) {
        // At scale 1 a bar 10 wide has f = 5 / 7, so yellow and red shrink to about 2.1 and 2.9
        // and the main zone keeps 5.
        const float f = std::max(w, 0.0f) / 2 / (yellow + red);
        yellow *= f;
        red *= f;
    }
    ui.painter().rect_filled(r, 0, color_with_alpha(color, kTrackAlpha));
    const float db = std::clamp(meter_db(peak), kFloorDb, kTopDb);
    const float g = std::max(w - yellow - red, 0.0f);
    float t = 0;
    // Each zone is linear in decibels and starts where the last one ends: -30.5 fills half of the
    // main zone, -0.5 half of the yellow and +3 half of the red.
    if (db < -1) t = g * std::clamp((db - kFloorDb) / 59.0f, 0.0f, 1.0f);
    else if (db <= 0) t = g + yellow * std::clamp(1 + db, 0.0f, 1.0f);
    else t = g + yellow + red * std::clamp(db / kTopDb, 0.0f, 1.0f);
    if (ui::alpha_of(color) != 0) part(ui, r, 0, std::min(t, g), color);
    if (t > g) part(ui, r, g, std::min(t - g, yellow), kYellowZone);
    if (t > g + yellow) part(ui, r, g + yellow, std::min(t - g - yellow, red), kRedZone);
}

void level_meter(ui::Ui& ui, const ui::Rect& bars, const ui::Rect& text, float left, float right, ui::Color color) {
    const float s = ui_scale();
    const float mid = (bars.min.y + bars.max.y) / 2;
    // The pair is centred: the left bar starts half the pair's height above the middle.
    const float top = mid - (kBarHeight + kBarGap / 2) * s;
    const ui::Rect l{{bars.min.x, top}, {bars.max.x, top + kBarHeight * s}};
    const ui::Rect r{{bars.min.x, top + (kBarHeight + kBarGap) * s}, {bars.max.x, top + (2 * kBarHeight + kBarGap) * s}};
    meter_bar(ui, l, left, color);
    meter_bar(ui, r, right, color);
    const float loud = std::isnan(right) ? left : std::max(left, right);
    auto g = ui.layout_text(meter_text(meter_db(loud)), text_font(kTextSize), color);
    // The size is read here, before the galley is moved into the painter.
    const ui::Vec2 pos{text.max.x - g->rect.width(), (text.min.y + text.max.y) / 2 - g->rect.height() / 2};
    ui.painter().galley(pos, std::move(g));
}

}  // namespace korvel
