/*
 * Builds the default sounds, macros and factory kit in layers. default_sound_fields sets the plain
 * values of a slot; Sound::default_for_slot adds the macro names and normalises; default_sounds
 * collects one sound per slot. build_default_kit starts from those, replaces each with its parsed
 * factory sound and puts the slot's identity back. Patch::default_kit keeps the finished kit.
 */
#include "core/defaults.h"

#include <stdexcept>
#include <string>

#include "core/factory_sounds.h"

namespace korvel {

namespace {

constexpr std::array<Rgb, kSoundCount> kSlotColors = {{
    {246, 221, 54},
    {158, 247, 253},
    {255, 125, 111},
    {159, 255, 127},
    {186, 118, 255},
    {255, 87, 185},
}};

constexpr std::uint8_t kFirstSlotNote = 48;

// Needs a slot from 0 to kSoundCount - 1, since kSlotColors is indexed unchecked; default_for_slot
// tests the range first. Slot 5 gives "Sound 6" on note 48 + 5 = 53. The macro names are still
// blank in the result.
Sound default_sound_fields(int slot) {
    Sound s;
    s.name = ShortName::from_text("Sound " + std::to_string(slot + 1));
    s.color = kSlotColors[slot];
    s.note = static_cast<std::uint8_t>(kFirstSlotNote + slot);
    s.voices = 4;
    s.level = 100;
    s.vel_level = 127;
    s.pan = 0;
    s.instability = 0;
    s.pressure = Pressure::Chan;
    s.poly_aftertouch = false;
    s.surface = Surface::Snare;
    s.hand = Hand::Press;
    s.loud = Loud::Hard;
    s.loud_from = LoudFrom::Hand;
    s.amp = Adsr{.attack = 0, .decay = 40, .sustain = 20, .release = 30};
    for (auto& o : s.osc) o = Osc{.wave = Wave::Sin, .semitones = 0, .cents = 0, .shape = 0, .sample = {}};
    for (auto& row : s.fm) row = FmRow{};
    // Every send and the dry amount stay at 0: a fresh sound is silent until it is routed.
    for (auto& m : s.mix) m = OscMix{};
    for (auto& f : s.filters) {
        f = Filter{.kind = FilterKind::Lp24, .freq_hz = 18400.0f, .res = 0, .drive = 0, .chain = {},
                   .gain = 127, .pan = 0};
    }
    for (auto& l : s.lfo) {
        l = Lfo{.shape = LfoShape::Sin, .sync = false, .rate = 64, .division = Division::N1_4,
                .humanise = 0, .reset = true};
    }
    for (auto& e : s.env) e = Adsr{};
    for (auto& m : s.mods) m = ModSlot::unused();
    s.macros = sound_macros_default();
    s.macro_glide = MacroGlide::instant();
    s.macro_snaps = {};
    s.macro_zero_cc.reset();
    s.macro_snap_cc = {};
    return s;
}

Patch build_default_kit() {
    Patch kit;
    kit.version = 3;
    // Must come before the loop below, which takes each slot's name, colour and note from here.
    kit.sounds = default_sounds();
    kit.mixer = Mixer{.mute = {}, .master = 100, .soft_clip = false};
    kit.clock_override = false;
    kit.clock_bpm = 120;
    kit.midi_channel = 0;
    kit.macros = global_macros_default();
    kit.macro_glide = MacroGlide::instant();
    kit.macro_snaps = {};
    kit.macro_zero_cc.reset();
    kit.macro_snap_cc = {};

    // The factory sounds bring their settings; the slot keeps its own name, colour and note, so
    // the kit reads Sound 1 to Sound 6 on notes 48 to 53.
    for (int i = 0; i < kSoundCount; ++i) {
        std::optional<Sound> sound = Sound::from_file_json(factory_sound_file(i));
        // Thrown while default_kit's static is being initialised, so that static stays unbuilt and
        // the next call tries again.
        if (!sound) throw std::logic_error("simple preset");
        Sound& slot = kit.sounds[i];
        // The slot's identity is copied into the parsed sound first, because the move below
        // overwrites the whole slot.
        sound->name = slot.name;
        sound->color = slot.color;
        sound->note = slot.note;
        slot = std::move(*sound);
    }
    // The loop has replaced the normalised defaults with sounds from the files, so the kit is
    // normalised once more as a whole.
    Patch::normalize(kit);
    return kit;
}

}  // namespace

Sound Sound::default_for_slot(int slot) {
    if (slot < 0 || slot >= kSoundCount) throw std::out_of_range("default sound of a slot outside 0..5");
    Sound s = default_sound_fields(slot);
    // The letter in the macro names follows the slot: "Macro A1" to "Macro A8" for slot 0, "Macro
    // F1" to "Macro F8" for slot 5.
    Sound::name_macros(s, slot);
    Sound::normalize(s);
    return s;
}

std::array<Sound, kSoundCount> default_sounds() {
    std::array<Sound, kSoundCount> sounds;
    for (int i = 0; i < kSoundCount; ++i) sounds[i] = Sound::default_for_slot(i);
    return sounds;
}

std::array<Macro, kSoundMacroCount> sound_macros_default() {
    std::array<Macro, kSoundMacroCount> macros;
    for (auto& m : macros) m = Macro{.name = ShortName::empty(), .cc = {}, .value = 0};
    return macros;
}

std::array<Macro, kGlobalMacroCount> global_macros_default() {
    std::array<Macro, kGlobalMacroCount> macros;
    for (int i = 0; i < kGlobalMacroCount; ++i) {
        macros[i] = Macro{.name = ShortName::from_text(global_macro_default_name(i)), .cc = {}, .value = 0};
    }
    return macros;
}

Patch Patch::default_kit() {
    // The factory texts never change, so they are read once; every caller gets its own copy.
    static const Patch kit = build_default_kit();
    return kit;
}

}  // namespace korvel
