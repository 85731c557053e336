/*
 * Draws two tables of the sound page and handles their input in the same pass: cells are placed
 * from layout tables, show the sound's stored values and write edits straight back into them. One
 * table edits the oscillators, the other the modulation slots that feed them. Both consult the
 * oscillator's wave, for colours and parsing in the first and to close off the source cells in the
 * second. Labels are built before a box handles input, so an edit shows in the text on the next
 * pass.
 */
#include "ui/sound/osc_sections.h"

#include "core/names.h"
#include "ui/sound/sound_menus.h"
#include "ui/view/colors.h"
#include "ui/view/osc_rows.h"
#include "ui/view/scale.h"
#include "ui/widgets/combo_button.h"
#include "ui/widgets/value_entry.h"
#include "ui/widgets/widgets.h"

namespace korvel {

namespace ui = nimbo::ui;

namespace {

bool is_noise(Wave w) { return w == Wave::White || w == Wave::Pink; }

}  // namespace

ui::Color osc_pitch_color(Wave wave, std::size_t osc) {
    return wave == Wave::Wav || is_noise(wave) ? color_with_alpha(osc_color(osc), kDimAlpha) : osc_color(osc);
}

// Noise takes the note branch too, so a Pink oscillator at 12 semitones reads C3 although its
// colour is dim.
std::string osc_pitch_label(const Osc& osc) {
    return center_text5(osc.wave == Wave::Wav ? format_offset(osc.semitones) : semitone_note_name(osc.semitones));
}

void osc_setup_section(const SoundPageCtx& c) {
    namespace L = osc_setup_layout;
    const ui::Vec2 o = L::kOrigin;
    column_header(c, o, L::kWaveHeader, "wave");
    column_header(c, o, L::kPitchHeader, "pitch");
    column_header(c, o, L::kCentsHeader, "cents");
    column_header(c, o, L::kShapeHeader, "shape");
    for (std::size_t i = 0; i < std::size_t{kOscCount}; ++i) {
        Osc& osc = c.sound().osc[i];
        const ui::Color color = osc_color(i);
        cell_text(c, o, L::row(L::kNumber, i), std::to_string(i + 1), color_with_alpha(color, kLabelAlpha));
        // The wave's numeric value indexes kWaveLabels and selects the icon, so the label table
        // must keep the order of the enum.
        menu_cell(c, widget_id("wave", i), c.at(o, L::row(L::kWave, i)), kWaveLabels[static_cast<std::size_t>(osc.wave)],
                  IconSet::Osc, static_cast<std::size_t>(osc.wave), color, PopupId{PopupId::OscWave{i}});

        const ui::Color pitch_color = osc_pitch_color(osc.wave, i);
        // The parser must match the label's notation: a sample takes a typed 7 as an offset of 7,
        // while a sine takes D2 and stores 2.
        const ValueParser pitch_parser = osc.wave == Wave::Wav ? ValueParser(parse_typed_value) : ValueParser(parse_semitones);
        osc.semitones = param_box(c, widget_id("semi", i), c.at(o, L::row(L::kPitch, i)),
                                  c.param(ParamKind::OscSemi, i), osc.semitones, -60, 60, 0,
                                  osc_pitch_label(osc), pitch_color, pitch_parser);
        // A sample keeps its cents bright: only noise has no tuning to speak of.
        const ui::Color cents_color = is_noise(osc.wave) ? color_with_alpha(color, kDimAlpha) : color;
        osc.cents = param_box(c, widget_id("cents", i), c.at(o, L::row(L::kCents, i)),
                              c.param(ParamKind::OscCents, i), osc.cents, -100, 100, 0,
                              stepper_label(format_offset(osc.cents)), cents_color, parse_typed_value);
        osc.shape = param_box(c, widget_id("shape", i), c.at(o, L::row(L::kShape, i)),
                              c.param(ParamKind::OscShape, i), osc.shape, 0, 127, 0,
                              stepper_label(format_value3(osc.shape)), pitch_color, parse_typed_value);
    }
    section_title(c, o, L::kTitle, "oscillator setup");
}

void cross_mod_section(const SoundPageCtx& c) {
    namespace L = cross_mod_layout;
    const ui::Vec2 o = L::kOrigin;
    for (std::size_t j = 0; j < std::size_t{kFmSlotsPerRow}; ++j) {
        const float dx = L::kSlotPitch * static_cast<float>(j);
        column_header(c, o, L::kModHeader.right(dx), "mod " + std::to_string(j + 1));
        column_header(c, o, L::kAmpHeader.right(dx), "amp " + std::to_string(j + 1));
    }
    const float text_size = kRowTextSize;
    for (std::size_t i = 0; i < std::size_t{kOscCount}; ++i) {
        FmRow& row = c.sound().fm[i];
        const bool noise = is_noise(c.sound().osc[i].wave);
        // A noise oscillator takes no FM: its source menu cannot stay open.
        if (noise && c.state.popup && c.state.popup->is<PopupId::FmSource>() &&
            std::get<PopupId::FmSource>(c.state.popup->kind).osc == i) {
            // The kind is tested before std::get, which would throw for another popup, and the
            // index test leaves other oscillators' menus open. The flag is cleared with the popup
            // so that it cannot outlive it.
            c.state.popup.reset();
            c.state.popup_just_opened = false;
        }
        for (std::size_t j = 0; j < std::size_t{kFmSlotsPerRow}; ++j) {
            FmSlot& slot = row.slots[j];
            const bool off = slot.source.is_off();
            const ui::Color slot_color = off ? kDimGrey : osc_color(slot.source.index);
            const ui::Color source_color = off ? (noise ? kDimTextColor : kTextColor)
                                               : (noise ? color_with_alpha(osc_color(slot.source.index), kLabelAlpha)
                                                        : osc_color(slot.source.index));
            const ui::Rect src = c.at(o, L::slot(L::kSource, i, j));
            const std::string label = fm_source_label(slot.source);
            // This plain button is given no popup id and its result is dropped, so a click has
            // nothing to open.
            if (noise) combo_button(c.ui, src, label, IconSet::None, 0, false, true, source_color);
            else
                menu_cell(c, widget_id("fm-src", i, j), src, label, IconSet::None, 0, source_color,
                          PopupId{PopupId::FmSource{i, j}});

            // The result is held in a local because the box still takes input on an empty slot: a
            // drag there can reach the host while a stored 40 stays 40.
            const std::int32_t amount = param_box(
                c, widget_id("fm-amt", i, j), c.at(o, L::slot(L::kAmount, i, j)),
                c.param(ParamKind::FmAmount, i, j), slot.amount, 0, 127, 0,
                off ? std::string("- --- +") : stepper_label(format_value3(slot.amount)), slot_color, parse_typed_value);
            // Without a source the amount means nothing and stays as stored.
            if (!off) slot.amount = amount;
            cell_text(c, o, L::row(L::kMark, i).right(L::kMarkPitch * static_cast<float>(j)), ">", slot_color);
        }
        const ui::Rect tz = c.at(o, L::row(L::kThroughZero, i));
        const float w = text_width(c.ui, "TZ", text_size);
        // Centres the tint on the letters: in a cell from 100 to 140 with text 16 wide, it starts
        // at (100 + 140 - 16) / 2 = 112.
        hover_span_tint(c.ui, tz, (tz.min.x + tz.max.x - w) * 0.5f, w, kTextColor);
        cell_text(c, o, L::row(L::kThroughZero, i), "TZ", row.through_zero ? kDimTextColor : kDimGrey);
        // A click is a whole edit, so it sends one set_param with no begin or end around it. The
        // changed flag is set outside the host test because the kit has been altered either way.
        if (clickable(c.ui, widget_id("tz", i), tz)) {
            row.through_zero = !row.through_zero;
            c.changed = true;
            if (c.host.params_enabled())
                c.host.set_param(c.param(ParamKind::FmTz, i), row.through_zero ? 1.0 : 0.0);
        }
        cell_text(c, o, L::row(L::kRowLabel, i), "OSC " + std::to_string(i + 1),
                  color_with_alpha(osc_color(i), kLabelAlpha));
    }
    section_title(c, o, L::kTitle, "oscillator cross-modulation");
}

}  // namespace korvel
