/*
 * Runs the modulation wires over the sound page for one frame: dragging a wire from a port to a
 * value box, painting wires, outlines and modulation bars, and picking a wire by click. Ports and
 * targets are laid out anew each frame, while the drag, the card and the scroll live in the editor
 * state between frames. Input on the ports comes first, then the painting, and only then is a
 * finished drag turned into a matrix slot. A drop or a click on a wire ends by opening the amount
 * card on that slot.
 */
#include "ui/wires/wires_overlay.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "core/curves.h"
#include "core/names.h"
#include "ui/editor_state.h"
#include "ui/sound/previews.h"
#include "ui/view/colors.h"
#include "ui/view/osc_rows.h"
#include "ui/view/scale.h"
#include "ui/view/ui_context.h"
#include "ui/widgets/value_entry.h"
#include "ui/widgets/widgets.h"
#include "ui/wires/wire_amount.h"
#include "ui/wires/wire_amount_card.h"
#include "ui/wires/wire_colors.h"
#include "ui/wires/wire_geometry.h"
#include "ui/wires/wire_rules.h"
#include "ui/wires/wire_targets.h"

namespace korvel {

namespace ui = nimbo::ui;

namespace {

// The amount card's states besides closed.

constexpr ui::Color kAllowedOutline = argb(0x80808080);  // white at alpha 128
constexpr std::uint8_t kWireAlpha = 204;
// Everything but the dragged wire steps back while a drag runs.
constexpr std::uint8_t kDragAlpha = 102;
constexpr std::uint8_t kBarTrackAlpha = 102;
// A bar's fill this small does not show.
constexpr float kBarMinFill = 0.01f;
// A click this close to a wire picks it; the pick area around the pointer is this wide.
constexpr float kPickDistance = 6.0f;
constexpr float kPickBox = 16.0f;
// Two wires this close in distance count as a tie, which the later slot wins.
constexpr float kPickTie = 0.001f;
// The glide of a smooth random LFO is extrapolated at most this far past the engine's last publish.
constexpr float kMaxExtrapolationSeconds = 0.05f;
// A synced LFO counts on this many beats per second when the tempo is not usable.
constexpr float kFallbackBeatsPerSecond = 2.0f;

// The dragged port holds the source kind of the running drag, or kNoPort when there is none;
// clearing it is what ends a drag.
bool dragging(const EditorState& state) { return state.dragged_port != kNoPort; }

// A stroke laid outside the rectangle: the rectangle grown by half the stroke's width.
void outline(ui::Ui& ui, const ui::Rect& r, float width, ui::Color color) {
    const ui::Vec2 half{width * 0.5f, width * 0.5f};
    ui.painter().rect_stroke({r.min - half, r.max + half}, 0.0f, {width, color});
}

// The first target holding the point, edges included, that a wire from the source may end on.
const WireTarget* allowed_target_at(const std::vector<WireTarget>& targets, const ModSlots& mods, ModSourceKind kind,
                                    std::uint8_t index, ui::Vec2 p) {
    // Where boxes share an edge, the earlier target in the list wins. The result points into the
    // given vector and dies with it.
    for (const WireTarget& t : targets)
        if (contains_with_edges(t.rect, p) && wire_allowed(mods, kind, index, t.dest)) return &t;
    return nullptr;
}

// The first slot carrying a wire into the destination.
const ModSlot* first_wire_into(const ModSlots& mods, const ModDest& dest, std::size_t* slot = nullptr) {
    // The slot number is written only when a wire is found, so callers must not read it after a
    // null result.
    for (std::size_t n = 0; n < mods.size(); ++n)
        if (port_sourced(mods[n]) && mods[n].dest == dest) {
            if (slot) *slot = n;
            return &mods[n];
        }
    return nullptr;
}

void open_card(EditorState& state, std::size_t sound, std::size_t slot, const ModSlot& mod, ui::Vec2 anchor,
               std::uint8_t card_state) {
    state.wire_card_sound = sound;
    state.wire_card_slot = slot;
    state.wire_card_pos = anchor;
    // The source and destination are copied next to the slot number, because the number alone
    // would not show that the slot had since been routed differently.
    state.wire_card_routing = {static_cast<std::uint8_t>(mod.source.kind), mod.source.index,
                               static_cast<std::uint8_t>(mod.dest.kind), mod.dest.index, mod.dest.second};
    state.wire_card_fresh = true;
    state.wire_card_state = card_state;
}

// One frame of the overlay.
struct Overlay {
    ui::Ui& ui;
    EditorState& state;
    Sound& sound;
    std::size_t snd;
    const GlobalMacroValues& globals;
    UiHost& host;
    const EngineMonitor& monitor;
    ui::Vec2 origin;
    bool& changed;
    float s;
    // Both start empty; run fills them before any member that reads them is called.
    std::vector<WireTarget> targets;
    std::array<WirePort, kWirePortCount> ports;

    const ModSlots& mods() const { return sound.mods; }
    std::uint8_t wire_alpha() const { return dragging(state) ? kDragAlpha : kWireAlpha; }
    std::int32_t scroll() const {
        // The stored scroll is unsigned. Without the cap a value such as 3,000,000,000 would turn
        // negative and show the first rows instead of the last ones.
        return static_cast<std::int32_t>(std::min<std::uint32_t>(state.mod_list_scroll, INT32_MAX));
    }
    // May be empty when the pointer is gone; the drag then keeps its last known position.
    std::optional<ui::Vec2> interaction_pointer() const {
        if (ui.interact_pos()) return ui.interact_pos();
        return ui.pointer_pos();
    }

    void toggle_key() {
        // Typing an m into a text field must not switch the wires on or off.
        if (state.active_text_id != 0 || state.sound_rename_open || ui.wants_keyboard_input()) return;
        if (key_pressed(ui, ui::Key::M)) state.show_wires = !state.show_wires;
    }

    void start_drag(const WirePort& p) {
        std::uint32_t seed = state.wire_random_state;
        const std::uint8_t hue = pick_wire_hue(mods(), seed);
        // Written back so that the next drag goes on from whatever state the pick left behind.
        state.wire_random_state = seed;
        state.wire_drag_rect = p.visible;
        state.wire_drag_pointer = ui.interact_pos().value_or(p.centre);
        state.wire_drag_id = p.id;
        // Stored one higher than the picked hue: hue 0 becomes 1, which keeps 0 out of the values
        // a dragged wire can have.
        state.wire_drag_color = static_cast<std::uint8_t>(hue + 1);
        state.dragged_port = static_cast<std::uint8_t>(p.kind);
        state.wire_drag_index = p.index;
    }

    void run_ports() {
        const bool has_free = first_free_slot(mods()).has_value();
        for (const WirePort& p : ports) {
            const bool own = dragging(state) && state.wire_drag_id == p.id;
            // With every slot taken no new drag may start, but the port of a running drag must
            // still be asked, or its release would go unseen.
            if (!has_free && !own) continue;
            const ui::Response r = ui.interact(p.id, p.hit, ui::Sense::drags());
            if (!dragging(state)) {
                hover_grab_cursor(ui, p.hit);
                if (r.drag_started) start_drag(p);
            }
            // A drag that started just above passes this test in the same frame, so its pointer is
            // updated at once. The ports after it then see a running drag and cannot start
            // another.
            if (!dragging(state) || state.wire_drag_id != p.id) continue;
            if (const std::optional<ui::Vec2> at = interaction_pointer()) state.wire_drag_pointer = *at;
            // Only noted here. The drop itself waits until the frame is painted, so the wire is
            // still drawn as dragged on the frame of the release.
            if (r.drag_stopped) state.wire_drop_pending = true;
        }
    }

    // A drag closes the card; a typed amount of this sound's card is kept. A card on another sound
    // is left to commit itself into its own sound when it runs in this frame.
    void drag_upkeep() {
        if (!dragging(state)) return;
        if (!wav_held(ui)) ui.set_cursor(ui::CursorIcon::Grabbing);
        // On the frame of the release the card is left alone, since the drop that follows deals
        // with it.
        if (state.wire_drop_pending || !state.wire_card_open() || state.wire_card_sound != snd) return;
        commit_wire_amount(state, sound, host, snd, state.wire_card_slot, changed);
    }

    void target_outlines() {
        // Without a drag this cast yields no real source, which is why the test for a drag must
        // stay in front of the use of kind.
        const auto kind = static_cast<ModSourceKind>(state.dragged_port);
        for (const WireTarget& t : targets) {
            if (dragging(state) && wire_allowed(mods(), kind, state.wire_drag_index, t.dest)) {
                outline(ui, t.rect, std::max(s, 1.0f), kAllowedOutline);
                continue;
            }
            if (!state.show_wires) continue;
            // Of a matrix row's number and amount box only the box is outlined.
            if (t.dest.kind == ModDestKind::ModAmount && !in_amount_column(t, origin)) continue;
            std::size_t n = 0;
            // When several wires end on one box, the outline takes the colour of the lowest slot.
            if (const ModSlot* m = first_wire_into(mods(), t.dest, &n))
                outline(ui, t.rect, std::max(2.0f * s, 1.0f), color_with_alpha(wire_color(n, m->wire), wire_alpha()));
        }
    }

    // A wire into a slot scrolled out of the matrix marks the whole matrix.
    void hidden_rows() {
        if (!state.show_wires) return;
        const ui::Rect area = matrix_area(origin);
        for (std::size_t n = 0; n < mods().size(); ++n) {
            const ModSlot& m = mods()[n];
            if (!port_sourced(m) || m.dest.kind != ModDestKind::ModAmount) continue;
            // Relies on target_rect returning exactly the matrix rectangle for a row out of view;
            // both come from the same origin and scale, so they compare equal. A row in view gives
            // its own amount box and is skipped.
            if (target_rect(m.dest, origin, targets) != area) continue;
            outline(ui, area, std::max(2.0f * s, 1.0f), color_with_alpha(wire_color(n, m.wire), wire_alpha()));
            // One outline is enough for any number of hidden wires, and the lowest slot gives the
            // colour.
            return;
        }
    }

    // Works in -1..1 and maps to 0..1 at the end, so a wave at its middle reads as 0.5. Sh takes
    // the published value, Sg follows its glide between two random values, and the other shapes
    // are computed from the phase.
    float lfo_value(std::size_t k) const {
        const Lfo& lfo = sound.lfo[k];
        float v = 0.0f;
        if (lfo.shape == LfoShape::Sh) {
            v = monitor.lfo_value(snd, k);
        } else {
            const float phase = monitor.lfo_phase(snd, k);
            // Keeps the fractional part, also for negative phases: 2.25 gives 0.25 and -0.25 gives
            // 0.75.
            const float p = phase - std::floor(phase);
            if (lfo.shape == LfoShape::Sg) {
                // The engine publishes now and then; the glide goes on between publishes.
                const std::uint32_t published = monitor.published_ms();
                float dt = 0.0f;
                if (published != 0) {
                    // The difference survives the wrap of the millisecond counter: published at
                    // 4294967290 and read at 5, the age is 11. A publish newer than the clock
                    // reading gives a negative age, which the clamp turns into 0.
                    const auto age = static_cast<std::int32_t>(monitor.now_ms() - published);
                    dt = std::clamp(static_cast<float>(age) / 1000.0f, 0.0f, kMaxExtrapolationSeconds);
                }
                float rate = monitor.lfo_rate_hz(snd, k);
                // Written as a negation so that NaN also falls back to the rate worked out from
                // the patch.
                if (!(rate > 0.0f)) {
                    if (lfo.sync) {
                        const float tempo = monitor.tempo();
                        const float beats_per_second =
                            std::isfinite(tempo) && tempo > 1.0f ? tempo / 60.0f : kFallbackBeatsPerSecond;
                        // At tempo 120 there are 2 beats per second, so a division of 4 beats runs
                        // at 0.5 cycles per second.
                        rate = beats_per_second / division_beats(lfo.division);
                    } else {
                        rate = lfo_rate_hz(static_cast<float>(lfo.rate));
                    }
                }
                // The glide stops at the end of its cycle, because the next random value is not
                // known before the next publish. At phase 0.98, rate 2 and 0.05 s the step would
                // be 0.1 but is cut to 0.02.
                const float t = p + std::min(std::abs(rate) * dt, std::max(1.0f - p, 0.0f));
                v = glide_curve(t, monitor.lfo_random_from(snd, k), monitor.lfo_random_to(snd, k));
            } else {
                v = lfo_shape_value(lfo.shape, p);
            }
        }
        return (std::clamp(v, -1.0f, 1.0f) + 1.0f) * 0.5f;
    }

    // The newest voice's amp level.
    float amp_value() const {
        // The highest serial is the newest voice. A serial of 0 can never win, so without any
        // voice the level stays 0.
        std::uint32_t best = 0;
        float level = 0.0f;
        for (std::size_t slot = 0; slot < kMonitorSlotsPerSound; ++slot) {
            const std::uint32_t serial = monitor.voice_serial(snd, slot);
            if (serial > best) {
                best = serial;
                level = monitor.voice_level(snd, slot);
            }
        }
        return level;
    }

    // The source's value now, 0..1.
    float source_value(const ModSource& src) const {
        // Sources not listed here stay at 0 and so add nothing to a bar. The index checks keep a
        // slot with an index out of range from reading past the macro arrays.
        float v = 0.0f;
        switch (src.kind) {
            case ModSourceKind::Lfo: return src.index < kLfoCount ? lfo_value(src.index) : 0.0f;
            case ModSourceKind::Env: v = monitor.env_level(snd, src.index); break;
            case ModSourceKind::AmpEnv: v = amp_value(); break;
            case ModSourceKind::Global:
                v = src.index < kGlobalMacroCount ? static_cast<float>(globals[src.index]) / 127.0f : 0.0f;
                break;
            case ModSourceKind::Sound:
                v = src.index < kSoundMacroCount ? static_cast<float>(sound.macros[src.index].value) / 127.0f : 0.0f;
                break;
            default: break;
        }
        return std::clamp(v, 0.0f, 1.0f);
    }

    ui::Color bar_color(const ModDest& d) const {
        switch (d.kind) {
            case ModDestKind::OscPitch:
            case ModDestKind::OscShape:
            case ModDestKind::FmAmount:
            case ModDestKind::MixerSend:
            case ModDestKind::MixerDry:
            case ModDestKind::MixerPan: return color_with_alpha(osc_color(d.index), 255);
            case ModDestKind::FilterFreq:
            case ModDestKind::FilterRes:
            case ModDestKind::FilterDrive:
            case ModDestKind::FilterGain:
            // The modulo keeps any destination index inside the colour table.
            case ModDestKind::FilterPan: return kFilterColors[d.index % kFilterColors.size()];
            case ModDestKind::AmpAttack:
            case ModDestKind::AmpDecay:
            case ModDestKind::AmpSustain:
            case ModDestKind::AmpRelease:
            case ModDestKind::AmpLevel:
            case ModDestKind::AmpPan: return sound_color(sound);
            default: return kTextColor;
        }
    }

    // Under each box a port-sourced slot reaches: a dim track, the positive pull from the left
    // and the negative from the right.
    void modulation_bars() {
        const float lw = std::max(2.0f * s, 1.0f);
        for (const WireTarget& t : targets) {
            if (t.dest.kind == ModDestKind::ModAmount || !first_wire_into(mods(), t.dest)) continue;
            // The two directions are summed apart, so opposite pulls both show instead of
            // cancelling. A source at 0.5 with amount 64 pulls 0.5 * 64 / 127 = 0.252, which fills
            // about 21 units of a box 84 wide.
            float pos = 0.0f, neg = 0.0f;
            for (const ModSlot& m : mods()) {
                if (m.source.kind == ModSourceKind::Off || !(m.dest == t.dest) || m.amount == 0) continue;
                const float pull = source_value(m.source) * static_cast<float>(std::abs(m.amount)) / 127.0f;
                (m.amount > 0 ? pos : neg) += pull;
            }
            const ui::Color color = bar_color(t.dest);
            // Half a line width below the box, so the bar touches its lower edge without covering
            // it.
            const float y = t.rect.max.y + lw * 0.5f;
            const float w = t.rect.max.x - t.rect.min.x;
            ui::Painter painter = ui.painter();
            painter.line_segment({t.rect.min.x, y}, {t.rect.max.x, y}, {lw, color_with_alpha(color, kBarTrackAlpha)});
            // Clamped only after summing, since several slots into one box can add up to more than
            // 1.
            pos = std::clamp(pos, 0.0f, 1.0f);
            neg = std::clamp(neg, 0.0f, 1.0f);
            if (w > 0 && pos >= kBarMinFill)
                painter.line_segment({t.rect.min.x, y}, {t.rect.min.x + pos * w, y}, {lw, color});
            if (w > 0 && neg >= kBarMinFill)
                painter.line_segment({t.rect.max.x - neg * w, y}, {t.rect.max.x, y}, {lw, color});
        }
    }

    void wires() {
        // The wire of the open card is left out of the loop and drawn last at full strength, above
        // the others and even while wires are hidden. During a drag it is treated like the rest.
        const bool edited = state.wire_card_open() && state.wire_card_sound == snd && !dragging(state);
        const std::size_t card_slot = state.wire_card_slot;
        if (dragging(state) || state.show_wires) {
            for (std::size_t n = 0; n < mods().size(); ++n) {
                if (edited && n == card_slot) continue;
                const ui::Color color = color_with_alpha(wire_color(n, mods()[n].wire), wire_alpha());
                draw_wire(ui, n, mods(), origin, targets, color);
            }
        }
        if (edited && card_slot < mods().size()) {
            draw_wire(ui, card_slot, mods(), origin, targets, wire_color(card_slot, mods()[card_slot].wire));
        } else if (dragging(state)) {
            const ui::Vec2 p = state.wire_drag_pointer;
            // The dragged wire has no slot yet, so slot 0 stands in and the hue comes from the
            // drag.
            const ui::Color color = wire_color(0, state.wire_drag_color);
            const auto kind = static_cast<ModSourceKind>(state.dragged_port);
            if (const WireTarget* t = allowed_target_at(targets, mods(), kind, state.wire_drag_index, p)) {
                const auto [start, end] = attach_points(state.wire_drag_rect, t->rect);
                paint_wire(ui, start, end, color);
            } else {
                // Over no allowed target the wire follows the pointer: a rectangle of no size
                // serves to find the start, and the end is the pointer itself.
                paint_wire(ui, attach_points(state.wire_drag_rect, ui::Rect{p, p}).first, p, color);
            }
        }
    }

    void drop() {
        state.wire_drop_pending = false;
        const auto kind = static_cast<ModSourceKind>(state.dragged_port);
        const std::uint8_t index = state.wire_drag_index;
        // Ends the drag before the checks below, so each early return leaves none running. The
        // kind had to be read first, as it is kept in this same field.
        state.dragged_port = kNoPort;
        const ui::Vec2 p = state.wire_drag_pointer;
        const WireTarget* target = allowed_target_at(targets, mods(), kind, index, p);
        if (!target) return;
        // Looked up again here, because the slots may have filled up while the drag was running.
        const std::optional<std::size_t> free = first_free_slot(mods());
        if (!free) return;
        const std::size_t v = *free;
        ModSlot& m = sound.mods[v];
        // A new wire has no effect until its amount is changed from 0.
        m.amount = 0;
        m.cc = 1;
        m.wire = std::clamp<std::uint8_t>(state.wire_drag_color, 1, kWireHues);
        m.dest = target->dest;
        m.source = {kind, index};
        if (host.params_enabled())
            host.set_param(ParamId::make(ParamKind::ModAmount, static_cast<int>(snd), static_cast<int>(v)), 0.0);
        // The list scrolls to show the new slot, except when the wire ends in the matrix itself,
        // where scrolling could move its target out of view.
        if (m.dest.kind != ModDestKind::ModAmount)
            state.mod_list_scroll = static_cast<std::uint32_t>(scroll_to_show(v, scroll()));
        state.close_popup();
        // The frame's targets were laid out before the scroll changed, so the card's anchor is
        // taken from a fresh layout.
        const std::vector<WireTarget> moved = wire_targets(origin, sound, scroll());
        const std::optional<ui::Rect> at = target_rect(m.dest, origin, moved);
        open_card(state, snd, v, m, at ? card_anchor_under(*at) : p, kWireCardNew);
        changed = true;
    }

    void drop_or_cancel() {
        if (state.wire_drop_pending) {
            drop();
        } else if (dragging(state) && !ui.primary_down()) {
            // The button went up where the port did not see it (the window lost the pointer).
            state.dragged_port = kNoPort;
        }
    }

    void click_wire() {
        if (!state.show_wires || dragging(state) || state.wire_card_open() || state.popup) return;
        const std::optional<ui::Vec2> p = ui.pointer_pos();
        if (!p) return;
        // A press on a port belongs to the port, even where a wire runs across it.
        for (const WirePort& port : ports)
            if (contains_with_edges(port.hit, *p)) return;
        float best = kPickDistance * s;
        std::optional<std::size_t> picked;
        for (std::size_t n = 0; n < mods().size(); ++n) {
            const auto ends = slot_wire_ends(mods()[n], origin, targets);
            if (!ends) continue;
            const float d = wire_distance(*p, ends->first, ends->second);
            // Slots are tried in the order they are painted, so of two wires with the same ends
            // the later one, drawn on top, is picked. Slots 3 and 7 between the same boxes give 7.
            if (d <= best + kPickTie) {
                picked = n;
                best = d;
            }
        }
        if (!picked) return;
        const float half = kPickBox * s * 0.5f;
        const ui::Rect square{{p->x - half, p->y - half}, {p->x + half, p->y + half}};
        hover_click_cursor(ui, square);
        // The click area exists only while a wire is within reach of the pointer, and its id
        // carries the slot, which ties the click to that one wire.
        if (!ui.interact(widget_id("wire-line", *picked), square, ui::Sense::clicks()).clicked) return;
        const ModSlot& m = mods()[*picked];
        if (const std::optional<ui::Rect> at = target_rect(m.dest, origin, targets))
            open_card(state, snd, *picked, m, card_anchor_under(*at), kWireCardExisting);
    }

    // The order matters: the layout must precede everything that reads it, the drop must follow
    // the painting of the dragged wire, and the wire click comes last so that a card just opened
    // by a drop holds it back.
    void run() {
        toggle_key();
        targets = wire_targets(origin, sound, scroll());
        ports = wire_ports(origin);
        run_ports();
        drag_upkeep();
        target_outlines();
        hidden_rows();
        modulation_bars();
        wires();
        drop_or_cancel();
        click_wire();
    }
};

}  // namespace

void wires_overlay(ui::Ui& ui, EditorState& state, Sound& sound, std::size_t sound_index,
                   const GlobalMacroValues& global_macros, UiHost& host, const EngineMonitor& monitor, ui::Vec2 origin,
                   bool& changed) {
    // The values follow the order of the members, and the two empty ones are the targets and
    // ports. The scale is read once, so the overlay's own line widths and pick distances agree
    // within the frame.
    Overlay{ui, state, sound, sound_index, global_macros, host, monitor, origin, changed, ui_scale(), {}, {}}.run();
}

}  // namespace korvel
