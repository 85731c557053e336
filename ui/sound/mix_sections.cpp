/*
 * Draws three sections of the sound page and applies the edits made in them during the same pass.
 * A value box is given the current value and returns the one to keep, which is written straight
 * back into the current sound. ON/OFF buttons flip their field and set the page's changed flag
 * themselves, while menu cells only open a popup that is handled elsewhere. The filter frequency
 * takes a path of its own, because the host's value comes first when host parameters are enabled.
 * Each section draws its title last.
 */
#include "ui/sound/mix_sections.h"

#include <cmath>

#include "core/names.h"
#include "ui/sound/previews.h"
#include "ui/sound/sound_menus.h"
#include "ui/view/colors.h"
#include "ui/view/osc_rows.h"
#include "ui/widgets/combo_button.h"
#include "ui/widgets/value_entry.h"
#include "ui/widgets/widgets.h"

namespace korvel {

namespace ui = nimbo::ui;

namespace {

// The value a reset puts back, for instance by an Alt-click on the box. It is the middle of
// 0..127, unlike the 0 most boxes reset to.
constexpr std::int32_t kLfoRateDefault = 64;
// A filter's gain resets to the top of its range, since a reset to 0 would leave it at the lowest
// gain.
constexpr std::int32_t kFilterGainDefault = 127;
// Frequency moves this small are not worth a host round trip; the kit still takes them.
constexpr float kFreqSendThresholdHz = 0.5f;
constexpr float kPreviewStroke = 1.2f;

// The text of a stepper box with its minus and plus: 33 reads "- 033 +".
std::string value3(std::int32_t v) { return stepper_label(format_value3(v)); }
// The same for a pan, which names its side: -1 reads "- L01 +".
std::string pan(std::int32_t v) { return stepper_label(format_pan(v)); }

}  // namespace

// Lays out one row per oscillator, with one send column per filter followed by the dry level and
// the dry pan. The send columns stand one pitch apart, so header and boxes have to use the same
// offset to stay aligned.
void mixer_section(const SoundPageCtx& c) {
    namespace L = mixer_layout;
    const ui::Vec2 o = L::kOrigin;
    for (std::size_t j = 0; j < std::size_t{kFilterCount}; ++j)
        column_header(c, o, L::kSendHeader.right(L::kSendPitch * static_cast<float>(j)),
                      "filter " + std::to_string(j + 1));
    column_header(c, o, L::kDryHeader, "dry vol");
    column_header(c, o, L::kPanHeader, "dry pan");
    for (std::size_t i = 0; i < std::size_t{kOscCount}; ++i) {
        OscMix& mix = c.sound().mix[i];
        const ui::Color color = osc_color(i);
        const ui::Rect label = c.at(o, nth_row(L::kRowLabel, i));
        text_left_centre(c.ui, {label.min.x, (label.min.y + label.max.y) * 0.5f}, "OSC " + std::to_string(i + 1),
                         text_font(kRowTextSize), color_with_alpha(color, kLabelAlpha));
        for (std::size_t j = 0; j < std::size_t{kFilterCount}; ++j) {
            const Cell cell = nth_row(L::kSend, i).right(L::kSendPitch * static_cast<float>(j));
            // The label is formatted before the box handles input, so an edit changes the kit in
            // this frame and the text in the next. The row and column are both part of the widget
            // id, which keeps the sends apart.
            mix.send[j] = param_box(c, widget_id("send", i, j), c.at(o, cell), c.param(ParamKind::MixSend, i, j),
                                    mix.send[j], 0, 127, 0, value3(mix.send[j]), color, parse_typed_value);
        }
        mix.dry = param_box(c, widget_id("dry", i), c.at(o, nth_row(L::kDry, i)), c.param(ParamKind::MixDry, i),
                            mix.dry, 0, 127, 0, value3(mix.dry), color, parse_typed_value);
        // Pans run from -63 to 63 around a centre of 0, unlike the levels with their 0..127.
        mix.pan = param_box(c, widget_id("opan", i), c.at(o, nth_row(L::kPan, i)), c.param(ParamKind::MixPan, i),
                            mix.pan, -63, 63, 0, pan(mix.pan), color, parse_typed_value);
    }
    section_title(c, o, L::kTitle, "mixer");
}

// Lays out one row per LFO. The rate cell has two forms, a number box when the LFO runs free and a
// division menu when it is synced. The monitor is only read, for the phase that moves the preview.
void lfo_section(const SoundPageCtx& c, const EngineMonitor& monitor) {
    namespace L = lfo_layout;
    const ui::Vec2 o = L::kOrigin;
    column_header(c, o, L::kShapeHeader, "shape");
    column_header(c, o, L::kSyncHeader, "sync");
    column_header(c, o, L::kRateHeader, "rate");
    column_header(c, o, L::kHumaniseHeader, "humanise");
    column_header(c, o, L::kResetHeader, "reset");
    for (std::size_t i = 0; i < std::size_t{kLfoCount}; ++i) {
        Lfo& lfo = c.sound().lfo[i];
        cell_text(c, o, nth_row(L::kNumber, i), std::to_string(i + 1), kDimTextColor);
        // The same number picks the label and the icon, so the order of the shape enum has to
        // match both tables.
        const std::size_t shape = static_cast<std::size_t>(lfo.shape);
        menu_cell(c, widget_id("lshape", i), c.at(o, nth_row(L::kShape, i)), kLfoShapeLabels[shape], IconSet::Lfo,
                  shape, kTextColor, PopupId{PopupId::LfoShape{i}});
        // Handled before the rate cell, so a click already swaps that cell in this frame. The
        // button's own ON or OFF was chosen before the flip and follows in the next frame.
        if (text_button(c.ui, widget_id("sync", i), c.at(o, nth_row(L::kSync, i)), lfo.sync ? "ON" : "OFF", lfo.sync,
                        kTextColor)) {
            lfo.sync = !lfo.sync;
            // Sync is not a host parameter, so this flag is what reports the edit. The reset
            // button below does the same.
            c.changed = true;
        }
        const ui::Rect rate = c.at(o, nth_row(L::kRate, i));
        if (lfo.sync) {
            // The rate stays in the kit while the division stands in its place.
            const std::string label = std::string(kDivisionLabels[static_cast<std::size_t>(lfo.division)]) + " " +
                                      std::string(kComboMarker);
            const float w = text_width(c.ui, label, kRowTextSize);
            // The tint covers the text rather than the whole cell, so its start is worked out as
            // for centred text: in a cell from 100 to 160, a text 40 wide starts at (100 + 160 -
            // 40) / 2 = 110. The click area below is still the full cell.
            hover_span_tint(c.ui, rate, (rate.min.x + rate.max.x - w) * 0.5f, w, kTextColor);
            cell_text(c, o, nth_row(L::kRate, i), label, kTextColor);
            if (clickable(c.ui, widget_id("div", i), rate)) c.state.toggle_popup(PopupId{PopupId::LfoDivision{i}}, rate);
        } else {
            lfo.rate = param_box(c, widget_id("lrate", i), rate, c.param(ParamKind::LfoRate, i), lfo.rate, 0, 127,
                                 kLfoRateDefault, value3(lfo.rate), kTextColor, parse_typed_value);
        }
        lfo.humanise = param_box(c, widget_id("hum", i), c.at(o, nth_row(L::kHumanise, i)),
                                 c.param(ParamKind::LfoHumanise, i), lfo.humanise, 0, 127, 0, value3(lfo.humanise),
                                 kTextColor, parse_typed_value);
        if (text_button(c.ui, widget_id("reset", i), c.at(o, nth_row(L::kReset, i)), lfo.reset ? "ON" : "OFF",
                        lfo.reset, kTextColor)) {
            lfo.reset = !lfo.reset;
            c.changed = true;
        }
        const ui::Rect preview = c.at(o, nth_row(L::kPreview, i));
        // The phase is that of the sound on the page and this LFO, read anew each frame, which
        // makes the preview move.
        c.ui.painter().line(lfo_shape_points(preview, lfo.shape, monitor.lfo_phase(c.snd, i)),
                            {kPreviewStroke, kTextColor});
    }
    section_title(c, o, L::kTitle, "lfos");
}

// Lays out one row per filter in that filter's colour. All boxes but the frequency work as in the
// mixer.
void filter_section(const SoundPageCtx& c) {
    namespace L = filter_layout;
    const ui::Vec2 o = L::kOrigin;
    column_header(c, o, L::kTypeHeader, "type");
    column_header(c, o, L::kFreqHeader, "freq");
    column_header(c, o, L::kResHeader, "res");
    column_header(c, o, L::kDriveHeader, "drive");
    column_header(c, o, L::kChainHeader, "chain");
    column_header(c, o, L::kGainHeader, "gain");
    column_header(c, o, L::kPanHeader, "pan");
    // Read once, so the choice between host and kit is the same for reading and for writing in all
    // the rows.
    const bool host_on = c.host.params_enabled();
    for (std::size_t i = 0; i < std::size_t{kFilterCount}; ++i) {
        Filter& f = c.sound().filters[i];
        const ui::Color color = kFilterColors[i];
        cell_text(c, o, nth_row(L::kNumber, i), std::to_string(i + 1), color_with_alpha(color, kLabelAlpha));
        menu_cell(c, widget_id("ftype", i), c.at(o, nth_row(L::kType, i)), kFilterKindLabels[static_cast<std::size_t>(f.kind)],
                  IconSet::None, 0, color, PopupId{PopupId::FilterKind{i}});

        const auto snd = static_cast<std::uint8_t>(c.snd), slot = static_cast<std::uint8_t>(i);
        // With host parameters on, the box starts from the host's frequency and the kit's copy is
        // not consulted.
        const float v = host_on ? c.host.filter_freq(snd, slot) : f.freq_hz;
        const float n = freq_box(c.ui, c.state, widget_id("freq", i), c.at(o, nth_row(L::kFreq, i)), v,
                                 stepper_label(format_rounded(v)), color, c.param(ParamKind::FilterFreq, i), c.host);
        // From 1000 Hz, a step to 1020 is sent and marks a change. A typed 1000.3 differs by only
        // 0.3, so it is neither sent nor marked.
        if (host_on && std::abs(n - v) > kFreqSendThresholdHz) {
            c.host.set_filter_freq(snd, slot, n);
            c.changed = true;
        } else if (!host_on && n != v) {
            c.changed = true;
        }
        // Written whichever branch ran, so the kit also takes moves too small for the host.
        f.freq_hz = n;

        f.res = param_box(c, widget_id("res", i), c.at(o, nth_row(L::kRes, i)), c.param(ParamKind::FilterRes, i), f.res,
                          0, 127, 0, value3(f.res), color, parse_typed_value);
        f.drive = param_box(c, widget_id("drive", i), c.at(o, nth_row(L::kDrive, i)),
                            c.param(ParamKind::FilterDrive, i), f.drive, 0, 127, 0, value3(f.drive), color,
                            parse_typed_value);
        // The chain is optional and counts from 0: a stored 2 reads "F3", and no chain reads "--".
        // The value is read only after the check that there is one.
        std::string chain = f.chain ? std::string("F") : std::string("--");
        if (f.chain) chain += std::to_string(*f.chain + 1);
        menu_cell(c, widget_id("chain", i), c.at(o, nth_row(L::kChain, i)), chain, IconSet::None, 0, color,
                  PopupId{PopupId::FilterChain{i}});
        f.gain = param_box(c, widget_id("fgain", i), c.at(o, nth_row(L::kGain, i)), c.param(ParamKind::FilterGain, i),
                           f.gain, 0, 127, kFilterGainDefault, value3(f.gain), color, parse_typed_value);
        f.pan = param_box(c, widget_id("fpan", i), c.at(o, nth_row(L::kPan, i)), c.param(ParamKind::FilterPan, i),
                          f.pan, -63, 63, 0, pan(f.pan), color, parse_typed_value);
    }
    section_title(c, o, L::kTitle, "filters");
}

}  // namespace korvel
