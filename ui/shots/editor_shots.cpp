// Draws named editor states without a window and writes each as a PNG: every frame of a state
// runs through the frame driver, its texture changes go to one offscreen GPU device, and the
// last frame is read back. Run as: korvel-editor-shots [dir] (default: the working directory).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <stb/stb_image_write.h>

#include "framework/gl/egl_gpu.h"
#include "framework/ui-core/tessellator.h"
#include "ui/icons/icons.h"
#include "core/engine.h"
#include "core/engine_monitor_testing.h"
#include "ui/macros/macro_panel.h"
#include "ui/shots/editor_states.h"
#include "ui/sound/header_bar.h"
#include "ui/sound/mixer_page.h"
#include "ui/sound/sound_layout.h"
#include "ui/sound/sound_page.h"
#include "ui/sound/tab_bar.h"
#include "ui/testing/ui_driver.h"
#include "ui/view/colors.h"
#include "ui/view/frame.h"
#include "ui/view/osc_rows.h"
#include "ui/view/scale.h"
#include "ui/view/ui_context.h"
#include "ui/widgets/combo_button.h"
#include "ui/widgets/drag_overlay.h"
#include "ui/widgets/level_meter.h"
#include "ui/widgets/widgets.h"
#include "ui/wires/wire_amount_card.h"

namespace korvel {
namespace {

namespace ui = nimbo::ui;
using testing::UiDriver;

constexpr std::array<ui::Color, 4> kOscColors = {argb(0xFFFF465F), argb(0xFF3CB1FF), argb(0xFF3CFF6D),
                                                 argb(0xFFE5FF3C)};
constexpr ui::Color kBackground = argb(0xFF161616);

struct Shot {
    const char* name;
    ui::Vec2 size;
    // Draws the state; the frames to run come from `script`.
    UiDriver::Build draw;
    std::function<void(UiDriver&)> script;
    float scale = 1.0f;
};

// The widget sheet: every icon at three sizes, dropdown faces, value bars, buttons, titles,
// meters, the drop hint and the dragged-file panel in its three states.
void draw_widgets(UiDriver& d) {
    ui::Ui& u = d.ui;
    ui::Painter p = u.painter();
    p.rect_filled(u.screen_rect(), 0, kBackground);
    const ui::Color text = kTextColor;

    label_centered(u, {{20, 10}, {1180, 30}}, "ICONS", text);
    for (std::size_t i = 0; i < kIconCount; ++i) {
        const IconSet set = i < kOscIconCount ? IconSet::Osc : IconSet::Lfo;
        const std::size_t index = i < kOscIconCount ? i : i - kOscIconCount;
        const float x = 20 + 72.0f * static_cast<float>(i);
        const ui::Color c = kOscColors[i % 4];
        draw_icon(p, ui::Rect::from_size({x, 40}, {16, 8}), set, index, c);
        draw_icon(p, ui::Rect::from_size({x, 56}, {32, 16}), set, index, c);
        draw_icon(p, ui::Rect::from_size({x, 80}, {64, 32}), set, index, c);
        p.rect_stroke(ui::Rect::from_size({x, 80}, {64, 32}), 0, {1, argb(0x30FFFFFF)});
    }

    label_centered(u, {{20, 130}, {580, 150}}, "COMBO BUTTONS", kOscColors[1]);
    const ui::Rect cells[] = {{{20, 160}, {200, 190}}, {{210, 160}, {390, 190}}, {{400, 160}, {580, 190}},
                              {{20, 200}, {200, 230}}, {{210, 200}, {390, 230}}, {{400, 200}, {580, 230}}};
    for (const ui::Rect& c : cells) p.rect_stroke(c, 0, {1, argb(0x30FFFFFF)});
    combo_button(u, cells[0], "saw", IconSet::Osc, 2, false, true, kOscColors[0]);
    combo_button(u, cells[1], "s&h", IconSet::Lfo, 5, false, true, kOscColors[1]);
    combo_button(u, cells[2], "lp24", IconSet::None, 0, false, true, kOscColors[2]);
    combo_button(u, cells[3], "sine", IconSet::Osc, 0, true, true, kOscColors[3]);
    combo_button(u, cells[4], "hovered", IconSet::Osc, 6, false, true, kOscColors[0]);  // the pointer is here
    combo_button(u, cells[5], "hovered", IconSet::None, 0, true, true, kOscColors[1]);

    label_centered(u, {{620, 130}, {1180, 150}}, "VALUE BARS", kOscColors[2]);
    const float bars[][3] = {{64, 0, 127}, {127, 0, 127}, {-32, -63, 63}, {40, -63, 63}};
    for (int i = 0; i < 4; ++i) {
        const ui::Rect r{{620, 160 + 34.0f * i}, {880, 186 + 34.0f * i}};
        p.rect_stroke(r, 0, {1, argb(0x30FFFFFF)});
        value_fill_bar(u, r, kOscColors[i], static_cast<std::int32_t>(bars[i][0]), static_cast<std::int32_t>(bars[i][1]),
                       static_cast<std::int32_t>(bars[i][2]));
        text_left_centre(u, {r.min.x + 8, (r.min.y + r.max.y) / 2}, "- " + std::to_string(int(bars[i][0])) + " +",
                         text_font(20), kOscColors[i]);
    }
    const float freqs[] = {20, 200, 2000, 20000};
    for (int i = 0; i < 4; ++i) {
        const ui::Rect r{{900, 160 + 34.0f * i}, {1180, 186 + 34.0f * i}};
        p.rect_stroke(r, 0, {1, argb(0x30FFFFFF)});
        log_fill_bar(u, r, kOscColors[3 - i], freqs[i], 20, 20000);
        text_left_centre(u, {r.min.x + 8, (r.min.y + r.max.y) / 2}, std::to_string(int(freqs[i])) + " Hz",
                         text_font(20), kOscColors[3 - i]);
    }

    label_centered(u, {{20, 250}, {580, 270}}, "TEXT BUTTONS", text);
    const char* labels[] = {"[load]", "[save]", "[cancel]"};
    for (int i = 0; i < 3; ++i) {
        text_button(u, widget_id("bright", i), {{20 + 130.0f * i, 280}, {140 + 130.0f * i, 306}}, labels[i], true,
                    kOscColors[i]);
        text_button(u, widget_id("dim", i), {{20 + 130.0f * i, 316}, {140 + 130.0f * i, 342}}, labels[i], false,
                    kOscColors[i]);
    }
    hover_bold_label(u, {{420, 280}, {580, 306}}, "bold on hover", 15, text);

    label_centered(u, {{620, 300}, {1180, 320}}, "METERS", text);
    const float peaks[] = {0.0f, 0.5f, 1.0f, 2.0f};
    for (int i = 0; i < 4; ++i) {
        const float y = 330 + 30.0f * i;
        level_meter(u, {{620, y}, {1000, y + 20}}, {{1010, y}, {1100, y + 20}}, peaks[i], peaks[i] * 0.5f,
                    kOscColors[1]);
    }

    label_centered(u, {{20, 360}, {580, 380}}, "DROP HINT", text);
    // The hint outlines the sound page's oscillator rows; its origin puts them here.
    drop_hint(u, {20 - 92, 390 - 132}, std::size_t{1});

    label_centered(u, {{20, 545}, {1180, 565}}, "DRAGGED FILE", text);
    wav_drag_overlay(u, {180, 570}, "kick.wav", std::nullopt, {}, std::nullopt);
    wav_drag_overlay(u, {560, 570}, "notes.txt", std::nullopt,
                     {"This file is not a supported WAV sample", "Supported: WAV, 16/24-bit PCM or 32-bit float"},
                     std::nullopt);
    wav_drag_overlay(u, {980, 570}, "a-rather-long-snare-recording.wav", ColoredText{length_text(6.4f), kAlertColor},
                     {load_into_osc_text(1)}, ColoredText{osc_label(1), kOscColors[1]});
}

// The macro panel cut out of the mixer page: the panel's top sits 20 pixels into the picture.
constexpr ui::Vec2 kPanelOrigin{20, 20 - 302 - 60};

void draw_macro_panel(UiDriver& d) {
    d.ui.painter().rect_filled(d.ui.screen_rect(), 0, kBackground);
    bool changed = false;
    macros_panel(d.ui, d.state, d.kit, d.host, d.monitor, kPanelOrigin, 302, changed);
}

// Macro values, bindings, two stored snaps and a glide, so every part of the panel shows.
void fill_macros(UiDriver& d) {
    Patch& kit = d.kit;
    for (std::size_t i = 0; i < kit.macros.size(); ++i) kit.macros[i].value = static_cast<int>((i * 37) % 128);
    kit.macros[0].name = ShortName::from_text("Cutoff");
    kit.macros[0].cc = 21;
    kit.macros[5].cc = 7;
    kit.macro_snaps[0] = MacroSnap<kGlobalMacroCount>{};
    kit.macro_snaps[2] = MacroSnap<kGlobalMacroCount>{};
    kit.macro_glide = MacroGlide::division(Division::N1_4t);
    for (std::size_t s = 0; s < kit.sounds.size(); ++s)
        for (std::size_t k = 0; k < kit.sounds[s].macros.size(); ++k)
            kit.sounds[s].macros[k].value = static_cast<int>((s * 19 + k * 23) % 128);
    kit.sounds[1].macro_snaps[1] = MacroSnap<kSoundMacroCount>{};
    d.state.macro_tab_sounds = {0, 3};
}

// Runs frames until the next one falls into the lit half of the learn blink.
void until_blink_lit(UiDriver& d) {
    while (std::fmod(d.now() + UiDriver::kFrameSeconds, 0.2) >= 0.1) d.frame();
}

// A kit that shows what the sound page can show: every kind of oscillator, FM slots in use and
// unused, through-zero on and off.
void showcase_kit(Patch& kit) {
    Sound& s = kit.sounds[1];
    const Wave waves[4] = {Wave::Sin, Wave::Wav, Wave::Pink, Wave::Phx};
    const std::int32_t semis[4] = {0, 5, 12, -61 + 1};
    for (std::size_t i = 0; i < 4; ++i) {
        s.osc[i].wave = waves[i];
        s.osc[i].semitones = semis[i];
        s.osc[i].cents = static_cast<std::int32_t>(i) * 17 - 20;
        s.osc[i].shape = static_cast<std::int32_t>(i) * 40;
        for (std::size_t j = 0; j < 3; ++j) {
            const bool used = (i + j) % 2 == 0;
            s.fm[i].slots[j] = {used ? FmSource::osc(static_cast<std::uint8_t>((i + j + 1) % 4),
                                                     j == 1 ? FmLaw::Exp : FmLaw::Linear)
                                     : FmSource::off(),
                                used ? static_cast<std::int32_t>(30 * j + 20) : 0};
        }
        s.fm[i].through_zero = i % 2 == 1;
        for (std::size_t j = 0; j < 4; ++j) s.mix[i].send[j] = i == j ? 100 : static_cast<std::int32_t>(10 * j);
        s.mix[i].dry = static_cast<std::int32_t>(127 - 30 * i);
        s.mix[i].pan = static_cast<std::int32_t>(30 * i) - 45;
        const LfoShape shapes[4] = {LfoShape::Sin, LfoShape::Sqr, LfoShape::Sh, LfoShape::Sg};
        s.lfo[i].shape = shapes[i];
        s.lfo[i].sync = i == 1;
        s.lfo[i].division = Division::N1_8t;
        s.lfo[i].rate = static_cast<std::int32_t>(20 + 30 * i);
        s.lfo[i].reset = i >= 2;
        const FilterKind kinds[4] = {FilterKind::Lp24, FilterKind::Hp12, FilterKind::Lpms, FilterKind::CmbNeg};
        s.filters[i].kind = kinds[i];
        s.filters[i].freq_hz = 80.0f * std::pow(6.0f, static_cast<float>(i));
        s.filters[i].res = static_cast<std::int32_t>(25 * i);
        s.filters[i].chain = i == 0 ? std::optional<std::uint8_t>(2) : std::nullopt;
    }
}

// The sound page of the showcase sound, with its view origin moved so that `from` lands at the
// picture's corner (a cut-out section).
UiDriver::Build page_at(ui::Vec2 from) {
    return [from](UiDriver& d) {
        ui::Painter p = d.ui.painter();
        p.rect_filled(d.ui.screen_rect(), 0, kBackground);
        bool changed = false;
        sound_page(d.ui, d.state, d.kit, d.host, d.monitor, from * (-ui_scale()), changed);
    };
}

void show_sound(UiDriver& d) {
    showcase_kit(d.kit);
    d.state.selected_sound = 1;
    d.move({1000, 1000});
}

// The tab bar, the page of the view and the header, in the frame's order; or one bar alone, moved
// by `from` (the bars' cut-outs).
enum class Part { All, TabBar, Header };
UiDriver::Build editor_view(Part part = Part::All, ui::Vec2 from = {0, 0}) {
    return [part, from](UiDriver& d) {
        d.ui.painter().rect_filled(d.ui.screen_rect(), 0, kBackground);
        const ui::Vec2 origin = from * (-ui_scale());
        bool changed = false;
        if (part != Part::Header) tab_bar(d.ui, d.state, d.kit, d.host, d.monitor, origin, changed);
        if (part == Part::All && d.state.view == View::Mixer)
            mixer_page(d.ui, d.state, d.kit, d.host, d.monitor, origin, changed);
        else if (part == Part::All)
            sound_page(d.ui, d.state, d.kit, d.host, d.monitor, origin, changed);
        if (part != Part::TabBar) header_bar(d.ui, d.state, d.kit, d.host, d.monitor, origin, changed);
    };
}

// The showcase sound with voices sounding on three sounds, sound 2 hit a moment ago, a load
// near the alert and something to undo.
void show_sound_playing(UiDriver& d) {
    show_sound(d);
    using testing::EngineMonitorTesting;
    EngineMonitorTesting::set_load(d.monitor, 0.37f, 7);
    const float levels[] = {1.0f, 0.7f, 0.4f, 0.2f};
    for (std::size_t k = 0; k < 4; ++k) EngineMonitorTesting::set_voice(d.monitor, 1, k, levels[k], 10 + k);
    EngineMonitorTesting::set_voice(d.monitor, 0, 3, 0.9f, 4);
    EngineMonitorTesting::set_voice(d.monitor, 4, 0, 0.6f, 2);
    EngineMonitorTesting::set_voice(d.monitor, 4, 1, 0.3f, 1);
    EngineMonitorTesting::set_last_hit(d.monitor, 2, UiDriver::clock_ms());
    d.state.undo_kit = Patch::clone(d.kit);
}

// A section's cut-out: its cells from the origin to the end of its title band, with a margin.
Shot section_shot(const char* name, ui::Vec2 origin, Cell title) {
    constexpr float margin = 8;
    return {name, {title.w + 2 * margin, title.y + title.h + 2 * margin}, page_at(origin - ui::Vec2{margin, margin}),
            &show_sound};
}

// Every sound struck at its own velocity and a few milliseconds rendered, so the meters show
// their peaks; sound 4 muted and one note high enough to rest its offset boxes.
void play_mixer(UiDriver& d) {
    fill_macros(d);
    d.kit.mixer.mute[4] = true;
    d.kit.mixer.soft_clip = true;
    d.kit.sounds[5].note = 110;
    d.state.view = View::Mixer;
    Engine engine(48000.0f);
    for (std::size_t i = 0; i < d.kit.sounds.size(); ++i)
        engine.note_on(d.kit.sounds, 0, d.kit.sounds[i].note, 0.3f + 0.14f * static_cast<float>(i));
    std::vector<float> left(512), right(512);
    for (int block = 0; block < 4; ++block) engine.render(d.kit, left, right);
    engine.publish(d.monitor);
    d.move({800, 1000});
}

// Wires from every kind of port of the showcase sound: into boxes of each section, into a shown
// matrix row and into a slot scrolled out of view; one slot without a port has no wire.
void route_wires(Sound& s) {
    s.mods.fill(ModSlot::unused());
    s.mods[0] = {{ModSourceKind::Lfo, 0}, 1, {ModDestKind::OscShape, 1, 0}, 90, 24};
    s.mods[1] = {{ModSourceKind::Env, 1}, 1, {ModDestKind::FilterFreq, 1, 0}, -70, 11};
    s.mods[2] = {{ModSourceKind::AmpEnv, 0}, 1, {ModDestKind::AmpPan, 0, 0}, 60, 2};
    s.mods[3] = {{ModSourceKind::Global, 2}, 1, {ModDestKind::MixerSend, 1, 2}, 127, 16};
    s.mods[4] = {{ModSourceKind::Sound, 1}, 1, {ModDestKind::LfoRate, 2, 0}, -100, 6};
    s.mods[5] = {{ModSourceKind::Lfo, 3}, 1, {ModDestKind::ModAmount, 1, 0}, 50, 28};
    s.mods[6] = {{ModSourceKind::Env, 0}, 1, {ModDestKind::ModAmount, 20, 0}, 40, 20};
    s.mods[7] = {{ModSourceKind::Velocity, 0}, 1, {ModDestKind::AmpLevel, 0, 0}, 80, 0};
}

// The showcase sound routed and struck, a few milliseconds rendered, so its sources move.
void show_wired_sound(UiDriver& d) {
    fill_macros(d);
    showcase_kit(d.kit);
    route_wires(d.kit.sounds[1]);
    d.state.selected_sound = 1;
    Engine engine(48000.0f);
    engine.note_on(d.kit.sounds, 0, d.kit.sounds[1].note, 0.9f);
    std::vector<float> left(512), right(512);
    for (int block = 0; block < 12; ++block) engine.render(d.kit, left, right);
    engine.publish(d.monitor);
}

// The showcase sound with a new wire from LFO 1 into oscillator 1's pitch, its amount card open
// under the pitch box with the pointer over "[ok]".
void open_wire_card(UiDriver& d) {
    show_sound(d);
    Sound& s = d.kit.sounds[1];
    s.mods[0] = {{ModSourceKind::Lfo, 0}, 1, {ModDestKind::OscPitch, 0, 0}, 40, 23};
    const ui::Rect pitch = place({0, 0}, osc_setup_layout::kOrigin, osc_setup_layout::kPitch);
    d.state.wire_card_sound = 1;
    d.state.wire_card_slot = 0;
    d.state.wire_card_pos = card_anchor_under(pitch);
    d.state.wire_card_routing = {static_cast<std::uint8_t>(ModSourceKind::Lfo), 0,
                                 static_cast<std::uint8_t>(ModDestKind::OscPitch), 0, 0};
    d.state.wire_card_state = kWireCardNew;
    d.state.wire_card_fresh = true;
    d.frame();
    if (const std::optional<testing::DrawnText> ok = d.find_text("[ok]")) d.move(testing::centre_of(ok->rect));
}

const std::vector<Shot>& shots() {
    static const std::vector<Shot> all = {
        {"widgets", {1200, 720}, &draw_widgets, [](UiDriver& d) { d.move({300, 215}); }},
        {"macro-panel", {1500, 540}, &draw_macro_panel,
         [](UiDriver& d) {
             fill_macros(d);
             d.move({200, 180});
         }},
        {"mixer-page", {1577, 1039}, editor_view(), &play_mixer},
        {"macro-learn", {1500, 540}, &draw_macro_panel,
         [](UiDriver& d) {
             fill_macros(d);
             d.state.midi_learn = true;
             d.state.learn_target = MacroLearnTarget::of_macro(MacroRef::global(3));
             d.move({1000, 420});
             until_blink_lit(d);
         }},
        {"sound-page-100", {1577, 1039}, editor_view(), &show_sound_playing},
        {"sound-page-125", {1971, 1299}, editor_view(), &show_sound_playing, 1.25f},
        // The two bars cut out with a margin of 8: the tab bar from y 39, the header from y 983.
        {"tab-bar", {1577, 42}, editor_view(Part::TabBar, {0, 39}), &show_sound_playing},
        {"header-bar", {1577, 34}, editor_view(Part::Header, {0, 983}), &show_sound_playing},
        {"wire-amount-card", {1577, 1039}, {}, &open_wire_card},
        section_shot("section-oscillator-setup", osc_setup_layout::kOrigin, osc_setup_layout::kTitle),
        section_shot("section-oscillator-cross-modulation", cross_mod_layout::kOrigin, cross_mod_layout::kTitle),
        section_shot("section-mixer", mixer_layout::kOrigin, mixer_layout::kTitle),
        section_shot("section-lfos", lfo_layout::kOrigin, lfo_layout::kTitle),
        section_shot("section-filters", filter_layout::kOrigin, filter_layout::kTitle),
        section_shot("section-envelopes", envelope_layout::kOrigin, envelope_layout::kTitle),
        section_shot("section-modulation", mod_matrix_layout::kOrigin, mod_matrix_layout::kTitle),
        section_shot("section-amp", amp_layout::kOrigin, amp_layout::kTitle),
        section_shot("section-ricochet-misc", ricochet_layout::kOrigin,
                     {0, 0, ricochet_layout::kMiscTitle.x + ricochet_layout::kMiscTitle.w,
                      ricochet_layout::kMiscTitle.y + ricochet_layout::kMiscTitle.h}),
        {"section-macro-values", {158, 684}, page_at(macro_values_layout::kOrigin - ui::Vec2{8, 8}), &show_sound},
        {"wires-shown", {1577, 1039}, page_at({0, 0}),
         [](UiDriver& d) {
             show_wired_sound(d);
             d.state.show_wires = true;
             d.move({1000, 1000});
         }},
        // Held over oscillator 1's pitch box: the allowed boxes outlined in white, the wire snapped.
        {"wire-drag", {1577, 1039}, page_at({0, 0}),
         [](UiDriver& d) {
             show_wired_sound(d);
             d.press({1265, 367});  // LFO 1's port, over its preview
             d.move({800, 300});
             d.move({246, 145});
         }},
    };
    static const std::vector<Shot> with_states = [] {
        std::vector<Shot> list = all;
        // The editor's states draw through its own frame unless they bring a build of their own.
        for (const EditorShot& state : editor_states()) list.push_back({state.name, state.size, state.draw, state.script});
        return list;
    }();
    return with_states;
}

// What a picture must be to be worth keeping: the size asked for, and more than one colour (a
// flat picture means nothing was drawn).
std::optional<std::string> picture_fault(const nimbo::RgbaImage& image, std::uint32_t w, std::uint32_t h) {
    if (image.width != w || image.height != h || image.pixels.size() != std::size_t{w} * h * 4)
        return "is " + std::to_string(image.width) + " x " + std::to_string(image.height) + ", not " +
               std::to_string(w) + " x " + std::to_string(h);
    for (std::size_t i = 4; i + 3 < image.pixels.size(); i += 4)
        if (!std::equal(image.pixels.begin() + static_cast<std::ptrdiff_t>(i),
                        image.pixels.begin() + static_cast<std::ptrdiff_t>(i + 4), image.pixels.begin()))
            return std::nullopt;
    return "is one flat colour";
}

bool write_png(const std::filesystem::path& path, const nimbo::RgbaImage& image) {
    return stbi_write_png(path.c_str(), static_cast<int>(image.width), static_cast<int>(image.height), 4,
                          image.pixels.data(), static_cast<int>(image.width * 4)) != 0;
}

int run(const std::filesystem::path& dir) {
    std::unique_ptr<nimbo::OffscreenGpu> gpu = nimbo::gl::egl_offscreen_factory()();
    if (!gpu) {
        std::fprintf(stderr, "korvel-editor-shots: no offscreen GPU device\n");
        return 1;
    }
    std::filesystem::create_directories(dir);
    int failures = 0;
    for (const Shot& shot : shots()) {
        set_ui_scale(shot.scale);
        UiDriver d(shot.size);
        // Every picture shows the editor's own fonts, as the window does.
        install_ui_fonts(d.ui);
        set_fonts_installed(d.ui);
        d.build = shot.draw;
        // Every frame's texture changes reach the device, the font atlas with the first.
        d.on_frame = [&](const ui::FrameOutput& out) {
            for (const auto& [id, updates] : out.textures.set)
                for (const ui::ImageDelta& delta : updates) gpu->update_texture(id, delta);
            for (ui::TextureId id : out.textures.free) gpu->free_texture(id);
        };
        d.frame();
        shot.script(d);
        const ui::FrameOutput last = d.frame();
        const auto primitives = ui::tessellate(last.shapes, last.pixels_per_point, d.ui.fonts());
        const auto w = static_cast<std::uint32_t>(shot.size.x), h = static_cast<std::uint32_t>(shot.size.y);
        const std::optional<nimbo::RgbaImage> image = gpu->render(w, h, primitives, {0, 0, 0, 1});
        const std::filesystem::path path = dir / (std::string(shot.name) + ".png");
        if (image) {
            if (const std::optional<std::string> fault = picture_fault(*image, w, h)) {
                std::fprintf(stderr, "korvel-editor-shots: %s %s\n", shot.name, fault->c_str());
                ++failures;
                continue;
            }
        }
        if (!image || !write_png(path, *image)) {
            std::fprintf(stderr, "korvel-editor-shots: could not write %s\n", path.c_str());
            ++failures;
            continue;
        }
        std::printf("%s\n", path.c_str());
    }
    return failures == 0 ? 0 : 1;
}

}  // namespace
}  // namespace korvel

int main(int argc, char** argv) { return korvel::run(argc > 1 ? argv[1] : "."); }
