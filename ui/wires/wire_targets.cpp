/*
 * Places the ends of modulation wires on the sound page. wire_ports lists the rectangles a wire
 * can be pulled from and wire_targets the boxes it can be dropped on, each tagged with the source
 * or destination it stands for. source_port_rect and target_rect go the other way, from a stored
 * route back to rectangles. All take the page's origin and read the layout tables, so ports,
 * targets and lookups have to be given the same origin to line up.
 */
#include "ui/wires/wire_targets.h"

#include <algorithm>
#include <cmath>

#include "ui/sound/sound_layout.h"
#include "ui/view/scale.h"
#include "ui/widgets/widgets.h"

namespace korvel {

namespace ui = nimbo::ui;

namespace {

// A port reaches this far past the number it lies over, so the small numbers are easy to grab.
// Macro numbers reach to the left only: their bar starts just this far to the right.
constexpr float kPortReach = 8.0f;

std::uint8_t byte(std::size_t i) { return static_cast<std::uint8_t>(i); }

ui::Vec2 middle(const ui::Rect& r) { return (r.min + r.max) * 0.5f; }

// visible is the box as laid out and hit the area that takes the pointer. The centre comes from
// visible, so widening hit on one side does not shift it. The id is made from text and index, so
// each list needs its own text.
WirePort port(ui::Vec2 origin, ui::Vec2 section, Cell visible, Cell hit, std::string_view text, ModSourceKind kind,
              std::size_t index) {
    WirePort p;
    p.visible = place(origin, section, visible);
    p.hit = place(origin, section, hit);
    p.id_text = text;
    p.id = widget_id(text, index);
    p.centre = middle(p.visible);
    p.kind = kind;
    p.index = byte(index);
    return p;
}

// Moving x left by 8 needs 16 more width to gain 8 on the right as well.
Cell reach_both_sides(Cell c) { return {c.x - kPortReach, c.y, c.w + 2 * kPortReach, c.h}; }
// Width grows by the same 8 that x moves, so the right edge stays put.
Cell reach_left(Cell c) { return {c.x - kPortReach, c.y, c.w + kPortReach, c.h}; }

// The scroll as the matrix shows it: four slots that exist.
std::size_t first_visible_slot(std::int32_t mod_scroll) {
    // A negative scroll becomes 0 before the cast, which would otherwise turn it into a huge
    // index.
    return static_cast<std::size_t>(std::clamp<std::int32_t>(mod_scroll, 0, mod_matrix_layout::kMaxScroll));
}

}  // namespace

// Fills a fixed array in order through n, so kWirePortCount has to match the number of ports
// written here: two for each LFO and envelope row, one for the amp envelope and one for each
// macro.
std::array<WirePort, kWirePortCount> wire_ports(ui::Vec2 origin) {
    std::array<WirePort, kWirePortCount> ports;
    std::size_t n = 0;
    // A row section's rows, each with its number, then its picture (a preview or a glyph).
    static_assert(kLfoCount == kEnvCount);
    const auto rows = [&](ui::Vec2 section, Cell number, Cell picture, std::string_view number_text,
                          std::string_view picture_text, ModSourceKind kind) {
        for (std::size_t k = 0; k < kLfoCount; ++k) {
            const Cell num = nth_row(number, k), pic = nth_row(picture, k);
            // Number and picture carry the same kind and index, so a wire pulled from either has
            // the same source; their texts differ to keep the ids apart.
            ports[n++] = port(origin, section, num, reach_both_sides(num), number_text, kind, k);
            ports[n++] = port(origin, section, pic, pic, picture_text, kind, k);
        }
    };
    rows(lfo_layout::kOrigin, lfo_layout::kNumber, lfo_layout::kPreview, "wire-lfo-n", "wire-lfo-v",
         ModSourceKind::Lfo);
    rows(envelope_layout::kOrigin, envelope_layout::kNumber, envelope_layout::kGlyph, "wire-env-n", "wire-env-v",
         ModSourceKind::Env);
    ports[n++] = port(origin, amp_layout::kOrigin, amp_layout::kGlyph, amp_layout::kGlyph, "wire-amp",
                      ModSourceKind::AmpEnv, 0);
    namespace M = macro_values_layout;
    for (std::size_t i = 0; i < kGlobalMacroCount; ++i) {
        const Cell number = M::global_row(M::kNumber, i);
        ports[n++] = port(origin, M::kOrigin, number, reach_left(number), "wire-gmacro", ModSourceKind::Global, i);
    }
    for (std::size_t i = 0; i < kSoundMacroCount; ++i) {
        const Cell number = M::sound_row(M::kNumber, i);
        ports[n++] = port(origin, M::kOrigin, number, reach_left(number), "wire-smacro", ModSourceKind::Sound, i);
    }
    return ports;
}

std::vector<WireTarget> wire_targets(ui::Vec2 origin, const Sound& sound, std::int32_t mod_scroll) {
    std::vector<WireTarget> targets;
    targets.reserve(kWireTargetCapacity);
    const auto add = [&](ui::Vec2 section, Cell cell, ModDestKind kind, std::size_t index = 0,
                         std::size_t second = 0) {
        targets.push_back({place(origin, section, cell), ModDest{kind, byte(index), byte(second)}});
    };
    for (std::size_t i = 0; i < kOscCount; ++i) {
        add(osc_setup_layout::kOrigin, osc_setup_layout::row(osc_setup_layout::kPitch, i), ModDestKind::OscPitch, i);
        add(osc_setup_layout::kOrigin, osc_setup_layout::row(osc_setup_layout::kShape, i), ModDestKind::OscShape, i);
        // The pair is oscillator row first, FM slot second; the sends below pair oscillator and
        // filter the same way.
        for (std::size_t j = 0; j < kFmSlotsPerRow; ++j)
            add(cross_mod_layout::kOrigin, cross_mod_layout::slot(cross_mod_layout::kAmount, i, j),
                ModDestKind::FmAmount, i, j);
        namespace X = mixer_layout;
        for (std::size_t f = 0; f < kFilterCount; ++f)
            add(X::kOrigin, nth_row(X::kSend.right(X::kSendPitch * static_cast<float>(f)), i), ModDestKind::MixerSend,
                i, f);
        add(X::kOrigin, nth_row(X::kDry, i), ModDestKind::MixerDry, i);
        add(X::kOrigin, nth_row(X::kPan, i), ModDestKind::MixerPan, i);
    }
    for (std::size_t j = 0; j < kFilterCount; ++j) {
        namespace F = filter_layout;
        add(F::kOrigin, nth_row(F::kFreq, j), ModDestKind::FilterFreq, j);
        add(F::kOrigin, nth_row(F::kRes, j), ModDestKind::FilterRes, j);
        add(F::kOrigin, nth_row(F::kDrive, j), ModDestKind::FilterDrive, j);
        add(F::kOrigin, nth_row(F::kGain, j), ModDestKind::FilterGain, j);
        // A filter that feeds the next one has no pan of its own.
        if (!sound.filters[j].chain) add(F::kOrigin, nth_row(F::kPan, j), ModDestKind::FilterPan, j);
    }
    for (std::size_t k = 0; k < kLfoCount; ++k) {
        add(lfo_layout::kOrigin, nth_row(lfo_layout::kRate, k), ModDestKind::LfoRate, k);
        add(lfo_layout::kOrigin, nth_row(lfo_layout::kHumanise, k), ModDestKind::LfoHumanise, k);
    }
    // The order has to follow the columns from left to right, as the position in the array also
    // sets the box's offset.
    constexpr std::array<ModDestKind, 4> kEnvStages{ModDestKind::EnvAttack, ModDestKind::EnvDecay,
                                                    ModDestKind::EnvSustain, ModDestKind::EnvRelease};
    for (std::size_t k = 0; k < kEnvCount; ++k) {
        namespace E = envelope_layout;
        for (std::size_t st = 0; st < kEnvStages.size(); ++st)
            add(E::kOrigin, nth_row(E::kStage.right(E::kStagePitch * static_cast<float>(st)), k), kEnvStages[st], k);
    }
    namespace A = amp_layout;
    constexpr std::array<ModDestKind, 4> kAmpStages{ModDestKind::AmpAttack, ModDestKind::AmpDecay,
                                                    ModDestKind::AmpSustain, ModDestKind::AmpRelease};
    for (std::size_t st = 0; st < kAmpStages.size(); ++st)
        add(A::kOrigin, A::kStage.right(A::kStagePitch * static_cast<float>(st)), kAmpStages[st]);
    add(A::kOrigin, A::kLevel, ModDestKind::AmpLevel);
    add(A::kOrigin, A::kPan, ModDestKind::AmpPan);
    namespace R = mod_matrix_layout;
    // Rows stand for slots by scroll: at scroll 5 the first row is slot 5 and the second slot 6.
    const std::size_t first = first_visible_slot(mod_scroll);
    // Both boxes of a row lead to the same destination, so either takes the drop.
    for (std::size_t r = 0; r < R::kVisibleRows; ++r) {
        add(R::kOrigin, nth_row(R::kNumber, r), ModDestKind::ModAmount, first + r);
        add(R::kOrigin, nth_row(R::kAmount, r), ModDestKind::ModAmount, first + r);
    }
    return targets;
}

// Wires attach to the picture of an LFO or envelope row, though its number is a port too; macros
// have only the number. An index past the last row gives none, and the amp envelope ignores its
// index.
std::optional<ui::Rect> source_port_rect(ModSourceKind kind, std::uint8_t index, ui::Vec2 origin) {
    namespace M = macro_values_layout;
    switch (kind) {
        case ModSourceKind::Lfo:
            if (index >= kLfoCount) return std::nullopt;
            return place(origin, lfo_layout::kOrigin, nth_row(lfo_layout::kPreview, index));
        case ModSourceKind::Env:
            if (index >= kEnvCount) return std::nullopt;
            return place(origin, envelope_layout::kOrigin, nth_row(envelope_layout::kGlyph, index));
        case ModSourceKind::AmpEnv:
            return place(origin, amp_layout::kOrigin, amp_layout::kGlyph);
        case ModSourceKind::Global:
            if (index >= kGlobalMacroCount) return std::nullopt;
            return place(origin, M::kOrigin, M::global_row(M::kNumber, index));
        case ModSourceKind::Sound:
            if (index >= kSoundMacroCount) return std::nullopt;
            return place(origin, M::kOrigin, M::sound_row(M::kNumber, index));
        default:
            return std::nullopt;
    }
}

std::optional<ui::Rect> target_rect(const ModDest& dest, ui::Vec2 origin, std::span<const WireTarget> targets) {
    if (dest.kind == ModDestKind::ModAmount) {
        // A row offers its number and its amount box; the wire ends on the box.
        for (const WireTarget& t : targets)
            if (t.dest == dest && in_amount_column(t, origin)) return t.rect;
        // No visible row stands for the slot, so the wire points at the matrix as a whole.
        return matrix_area(origin);
    }
    for (const WireTarget& t : targets)
        if (t.dest == dest) return t.rect;
    return std::nullopt;
}

bool in_amount_column(const WireTarget& target, ui::Vec2 origin) {
    namespace R = mod_matrix_layout;
    // Rebuilds the amount column's left edge in screen pixels, as a target does not record which
    // column it came from. Half a pixel of slack absorbs rounding; origin and scale must be those
    // the targets were built with.
    const float amount_x = origin.x + ui_scale() * (R::kOrigin.x + R::kAmount.x);
    return std::abs(target.rect.min.x - amount_x) <= 0.5f;
}

ui::Rect matrix_area(ui::Vec2 origin) { return place(origin, mod_matrix_layout::kOrigin, mod_matrix_layout::kArea); }

}  // namespace korvel
