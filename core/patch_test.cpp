/*
 * Fixes what normalising, naming, cloning and merging do to sounds and kits. The normalising tests
 * work from tables: a row changes a default object, the function under test runs, and the row's
 * expected result is compared. Three outcomes recur: a number past its range goes to the nearest
 * limit, a reference or controller number that is not valid is cleared, and some fields pass
 * through unchanged. Kit-level tests then show that the same rules reach the sounds inside a kit,
 * whose blank macros are named from the sound's position.
 */
#include "core/patch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

namespace korvel {
namespace {

// Calls from_raw with the full byte length, the route by which the tables feed in overlong names
// and bytes that are not UTF-8.
ShortName name_of(std::string_view text) { return ShortName::from_raw(text, text.size()); }

// One field set out of range (or to a value that must survive), and what normalisation leaves.
struct SoundCase {
    const char* what;
    std::function<void(Sound&)> set;
    std::function<void(const Sound&)> check;
};

TEST(SoundNormalize, ForcesEachFieldIntoRange) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Some rows pair a value past a limit with one on it: note 200 becomes 127 and note 127 stays.
    // Voices are tried at both ends, 0 becoming 1 and 9 becoming 8.
    const SoundCase cases[] = {
        {"note 200", [](Sound& s) { s.note = 200; }, [](const Sound& s) { EXPECT_EQ(s.note, 127); }},
        {"note 127", [](Sound& s) { s.note = 127; }, [](const Sound& s) { EXPECT_EQ(s.note, 127); }},
        {"voices 0", [](Sound& s) { s.voices = 0; }, [](const Sound& s) { EXPECT_EQ(s.voices, 1); }},
        {"voices 9", [](Sound& s) { s.voices = 9; }, [](const Sound& s) { EXPECT_EQ(s.voices, 8); }},
        {"level and velocity",
         [](Sound& s) { s.level = -1, s.vel_level = 128; },
         [](const Sound& s) { EXPECT_EQ(s.level, 0); EXPECT_EQ(s.vel_level, 127); }},
        {"pan and instability",
         [](Sound& s) { s.pan = -64, s.instability = 1000; },
         [](const Sound& s) { EXPECT_EQ(s.pan, -63); EXPECT_EQ(s.instability, 127); }},
        {"amp envelope",
         [](Sound& s) { s.amp = {-5, 128, 64, std::numeric_limits<std::int32_t>::max()}; },
         [](const Sound& s) { EXPECT_EQ(s.amp, (Adsr{0, 127, 64, 127})); }},
        {"oscillator pitch and shape",
         [](Sound& s) { s.osc[2].semitones = 61, s.osc[2].cents = -101, s.osc[2].shape = -1, s.osc[3].semitones = -61; },
         [](const Sound& s) {
             EXPECT_EQ(s.osc[2].semitones, 60); EXPECT_EQ(s.osc[2].cents, -100); EXPECT_EQ(s.osc[2].shape, 0);
             EXPECT_EQ(s.osc[3].semitones, -60);
         }},
        {"FM source past the oscillators",
         [](Sound& s) {
             // Index 3 survives and 4 does not. It is switched off, not moved to 3, which would
             // leave the slot modulated by a different oscillator.
             s.fm[1].slots[0].source = FmSource::osc(4, FmLaw::Exp);
             s.fm[1].slots[1].source = FmSource::osc(3, FmLaw::Exp);
             s.fm[1].slots[2].amount = 300;
             s.fm[1].through_zero = true;
         },
         [](const Sound& s) {
             EXPECT_TRUE(s.fm[1].slots[0].source.is_off());
             EXPECT_EQ(s.fm[1].slots[1].source, FmSource::osc(3, FmLaw::Exp));
             EXPECT_EQ(s.fm[1].slots[2].amount, 127);
             EXPECT_TRUE(s.fm[1].through_zero);
         }},
        {"mixer sends, dry and pan",
         [](Sound& s) { s.mix[0].send = {-1, 128, 5, 127}, s.mix[0].dry = 200, s.mix[0].pan = 64; },
         [](const Sound& s) {
             EXPECT_EQ(s.mix[0].send, (std::array<std::int32_t, 4>{0, 127, 5, 127}));
             EXPECT_EQ(s.mix[0].dry, 127); EXPECT_EQ(s.mix[0].pan, 63);
         }},
        {"filter frequency low", [](Sound& s) { s.filters[0].freq_hz = 5.0f; },
         [](const Sound& s) { EXPECT_EQ(s.filters[0].freq_hz, 20.0f); }},
        {"filter frequency high", [](Sound& s) { s.filters[0].freq_hz = 30000.0f; },
         [](const Sound& s) { EXPECT_EQ(s.filters[0].freq_hz, 20000.0f); }},
        {"filter frequency kept", [](Sound& s) { s.filters[0].freq_hz = 18400.0f; },
         [](const Sound& s) { EXPECT_EQ(s.filters[0].freq_hz, 18400.0f); }},
        // A NaN frequency could not be written to a kit file: it takes the default frequency.
        {"filter frequency NaN", [nan](Sound& s) { s.filters[1].freq_hz = nan; },
         [](const Sound& s) { EXPECT_EQ(s.filters[1].freq_hz, 18400.0f); }},
        {"filter frequency infinite", [inf](Sound& s) { s.filters[1].freq_hz = inf, s.filters[2].freq_hz = -inf; },
         [](const Sound& s) { EXPECT_EQ(s.filters[1].freq_hz, 20000.0f); EXPECT_EQ(s.filters[2].freq_hz, 20.0f); }},
        {"filter amounts and pan",
         [](Sound& s) { s.filters[3].res = 128, s.filters[3].drive = -1, s.filters[3].gain = 999, s.filters[3].pan = -99; },
         [](const Sound& s) {
             EXPECT_EQ(s.filters[3].res, 127); EXPECT_EQ(s.filters[3].drive, 0);
             EXPECT_EQ(s.filters[3].gain, 127); EXPECT_EQ(s.filters[3].pan, -63);
         }},
        {"filter chain 4", [](Sound& s) { s.filters[0].chain = 4; },
         [](const Sound& s) { EXPECT_FALSE(s.filters[0].chain.has_value()); }},
        {"filter chain 3", [](Sound& s) { s.filters[0].chain = 3; },
         [](const Sound& s) { EXPECT_EQ(s.filters[0].chain, 3); }},
        {"LFO rate and humanise",
         [](Sound& s) { s.lfo[2].rate = 128, s.lfo[2].humanise = -3, s.lfo[2].sync = true; },
         [](const Sound& s) {
             EXPECT_EQ(s.lfo[2].rate, 127); EXPECT_EQ(s.lfo[2].humanise, 0); EXPECT_TRUE(s.lfo[2].sync);
         }},
        {"modulation envelope", [](Sound& s) { s.env[3] = {128, -1, 200, 5}; },
         [](const Sound& s) { EXPECT_EQ(s.env[3], (Adsr{127, 0, 127, 5})); }},
        {"mod slot controller, amount and wire",
         [](Sound& s) {
             s.mods[7].source = ModSource{ModSourceKind::Cc, 0};
             s.mods[7].cc = 200, s.mods[7].amount = -128, s.mods[7].wire = 33;
             // Controller 0 is valid in a mod slot, unlike in the macros further down, where it
             // clears the assignment. The amount is signed and symmetric: -128 becomes -127 and
             // 128 becomes 127.
             s.mods[8].cc = 0, s.mods[8].amount = 128;
         },
         [](const Sound& s) {
             EXPECT_EQ(s.mods[7].source.kind, ModSourceKind::Cc);
             EXPECT_EQ(s.mods[7].cc, 127); EXPECT_EQ(s.mods[7].amount, -127); EXPECT_EQ(s.mods[7].wire, 32);
             EXPECT_EQ(s.mods[8].cc, 0); EXPECT_EQ(s.mods[8].amount, 127);
         }},
        {"mod slot on its own amount",
         [](Sound& s) {
             // Slot 5 aims at its own amount. The destination goes to Off and the amount from 40
             // to 0, while source, controller 9 and wire 3 stay.
             s.mods[5] = ModSlot{ModSource{ModSourceKind::Lfo, 1}, 9, ModDest{ModDestKind::ModAmount, 5}, 40, 3};
         },
         [](const Sound& s) {
             EXPECT_EQ(s.mods[5], (ModSlot{ModSource{ModSourceKind::Lfo, 1}, 9, ModDest{}, 0, 3}));
             EXPECT_EQ(s.mods[5].dest.kind, ModDestKind::Off);
         }},
        {"mod slot on another slot's amount",
         [](Sound& s) {
             s.mods[5] = ModSlot{ModSource{ModSourceKind::Lfo, 1}, 1, ModDest{ModDestKind::ModAmount, 6}, 40, 0};
         },
         [](const Sound& s) { EXPECT_EQ(s.mods[5].dest, (ModDest{ModDestKind::ModAmount, 6})); EXPECT_EQ(s.mods[5].amount, 40); }},
        {"sound macro",
         [](Sound& s) { s.macros[2].value = 200, s.macros[2].cc = 0, s.macros[3].cc = 200, s.macros[4].cc = 127; },
         [](const Sound& s) {
             // A macro controller is valid from 1 to 127. Outside that it is removed and not
             // clamped: 200 would otherwise bind the macro to controller 127.
             EXPECT_EQ(s.macros[2].value, 127); EXPECT_FALSE(s.macros[2].cc); EXPECT_FALSE(s.macros[3].cc);
             EXPECT_EQ(s.macros[4].cc, 127);
         }},
        {"macro snapshots and learned controllers",
         [](Sound& s) {
             s.macro_snaps[1] = MacroSnap<8>{-1, 0, 64, 127, 128, 5, 6, 7};
             s.macro_snap_cc = {std::uint8_t{0}, std::uint8_t{1}, std::uint8_t{128}, std::nullopt};
             s.macro_zero_cc = 255;
         },
         [](const Sound& s) {
             // Snapshot 0 was empty and stays empty. In snapshot 1 the values are clamped in
             // place, -1 to 0 and 128 to 127, and the snapshot stays set.
             EXPECT_FALSE(s.macro_snaps[0]);
             EXPECT_EQ(s.macro_snaps[1], (MacroSnap<8>{0, 0, 64, 127, 127, 5, 6, 7}));
             EXPECT_EQ(s.macro_snap_cc, (std::array<std::optional<std::uint8_t>, 4>{std::nullopt, 1, std::nullopt, std::nullopt}));
             EXPECT_FALSE(s.macro_zero_cc);
         }},
        {"legacy poly pressure flag on channel pressure",
         [](Sound& s) { s.poly_aftertouch = true, s.pressure = Pressure::Chan; },
         [](const Sound& s) { EXPECT_EQ(s.pressure, Pressure::Poly); EXPECT_FALSE(s.poly_aftertouch); }},
        {"legacy poly pressure flag on MPE pressure",
         [](Sound& s) { s.poly_aftertouch = true, s.pressure = Pressure::Mpe; },
         [](const Sound& s) { EXPECT_EQ(s.pressure, Pressure::Mpe); EXPECT_FALSE(s.poly_aftertouch); }},
        {"fields without a range are kept",
         [](Sound& s) {
             // A sound's name is not cut here, unlike a macro's name, and non-UTF-8 bytes survive
             // too.
             s.name = name_of("\xFF not UTF-8 and far too long to be a name");
             s.color = {1, 2, 3};
             s.surface = Surface::Pad, s.hand = Hand::Rise, s.loud = Loud::Soft, s.loud_from = LoudFrom::Vel;
             s.macro_glide = MacroGlide::division(Division::N1_8t);
             // Mod indices 9 and 7 are kept as they are, unlike the FM source index above, so code
             // that follows a mod slot can meet an index past the oscillators.
             s.mods[0].source = ModSource{ModSourceKind::Osc, 9};
             s.mods[0].dest = ModDest{ModDestKind::OscPitch, 7};
         },
         [](const Sound& s) {
             EXPECT_EQ(s.name, name_of("\xFF not UTF-8 and far too long to be a name"));
             EXPECT_EQ(s.color, (Rgb{1, 2, 3}));
             EXPECT_EQ(s.surface, Surface::Pad); EXPECT_EQ(s.hand, Hand::Rise);
             EXPECT_EQ(s.loud, Loud::Soft); EXPECT_EQ(s.loud_from, LoudFrom::Vel);
             EXPECT_EQ(s.macro_glide, MacroGlide::division(Division::N1_8t));
             EXPECT_EQ(s.mods[0].source.index, 9); EXPECT_EQ(s.mods[0].dest.index, 7);
         }},
    };
    for (const SoundCase& c : cases) {
        SCOPED_TRACE(c.what);
        Sound s;
        c.set(s);
        Sound::normalize(s);
        c.check(s);
        // Normalising again changes nothing.
        Sound again = s;
        Sound::normalize(again);
        EXPECT_EQ(again, s);
    }
}

TEST(MacroNormalize, CutsLongNamesAndKeepsInvalidOnes) {
    struct Row {
        ShortName name;
        ShortName want;
    };
    // The limit is ten characters, not bytes: eleven two-byte letters lose one and keep twenty
    // bytes. "Ten chars!" sits on the limit. A name that is not valid UTF-8 is left whole, even
    // when it is longer.
    const Row rows[] = {
        {name_of("Twelve chars"), ShortName::from_text("Twelve cha")},
        {name_of("Ten chars!"), name_of("Ten chars!")},
        {name_of("\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4"),
         name_of("\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4")},
        {name_of("\xFF and a long tail of text"), name_of("\xFF and a long tail of text")},
    };
    for (const Row& r : rows) {
        Macro m;
        m.name = r.name;
        Macro::normalize(m);
        EXPECT_EQ(m.name, r.want) << r.name.bytes();
    }
}

TEST(SoundNameMacros, NamesBlankMacrosAfterTheSlot) {
    struct Row {
        int slot;
        int index;
        ShortName name;
        const char* want;
    };
    // The letter comes from the slot and the digit from the index plus one: slot 3, index 7 gives
    // D8. Slots from 25 up share Z, so 40 and 2 give Z3. Names of spaces alone and invalid UTF-8
    // count as blank; " Bass " does not and keeps its spaces.
    const Row rows[] = {
        {3, 7, name_of("   "), "Macro D8"},
        {0, 0, ShortName::empty(), "Macro A1"},
        {5, 7, ShortName::empty(), "Macro F8"},
        {24, 0, ShortName::empty(), "Macro Y1"},
        {25, 1, ShortName::empty(), "Macro Z2"},
        {40, 2, ShortName::empty(), "Macro Z3"},
        {1, 4, name_of("\xFF\xFE"), "Macro B5"},
        {1, 4, name_of("Bass"), "Bass"},
        {1, 4, name_of(" Bass "), " Bass "},
    };
    for (const Row& r : rows) {
        Sound s;
        s.macros[r.index].name = r.name;
        Sound::name_macros(s, r.slot);
        EXPECT_EQ(s.macros[r.index].name.bytes(), r.want) << r.slot << " " << r.index;
    }
}

TEST(PatchNormalize, RenamesGlobalMacros) {
    struct Row {
        int index;
        ShortName name;
        const char* want;
    };
    // The old default has no leading zero. It is replaced when the name, apart from surrounding
    // spaces, is the old default of that very index: G3 at index 2 becomes G03, but G4 there
    // stays. At index 11 both forms are G12. Blank and invalid names get the default as well.
    const Row rows[] = {
        {2, name_of("Macro G3"), "Macro G03"},     // the older default name
        {2, name_of(" Macro G3 "), "Macro G03"},
        {2, name_of("Macro G03"), "Macro G03"},
        {2, name_of("Kick"), "Kick"},
        {2, ShortName::empty(), "Macro G03"},
        {2, name_of(" \t"), "Macro G03"},
        {2, name_of("Macro G4"), "Macro G4"},      // another macro's old name is a name like any
        {11, name_of("Macro G12"), "Macro G12"},
        {0, ShortName::empty(), "Macro G01"},
        {15, ShortName::empty(), "Macro G16"},
        {8, name_of("Macro G9"), "Macro G09"},
        {4, name_of("\xFF"), "Macro G05"},
    };
    for (const Row& r : rows) {
        Patch p;
        p.macros[r.index].name = r.name;
        Patch::normalize(p);
        EXPECT_EQ(p.macros[r.index].name.bytes(), r.want) << r.index << " " << r.name.bytes();
    }
    EXPECT_EQ(global_macro_default_name(0), "Macro G01");
    EXPECT_EQ(global_macro_default_name(15), "Macro G16");
}

TEST(PatchNormalize, NamesAndNormalisesEverySoundAndTheKitsOwnFields) {
    Patch p;
    p.version = 2;
    p.midi_channel = 200;
    p.clock_override = true;
    p.clock_bpm = 5;
    p.mixer.master = 500;
    p.mixer.mute[4] = true;
    p.mixer.soft_clip = true;
    p.macros[3].value = -4;
    p.macros[3].cc = 0;
    // The optional must hold an array before an entry can be set. The out-of-range value sits in
    // the last of the 16 entries, so a pass that stopped at 8, the size of a sound's snapshot,
    // would be noticed.
    p.macro_snaps[3] = MacroSnap<16>{};
    (*p.macro_snaps[3])[15] = 300;
    p.macro_snap_cc[0] = 128;
    p.macro_snap_cc[1] = 64;
    p.macro_zero_cc = 0;
    p.macro_glide = MacroGlide::division(Division::N2_1);
    p.sounds[4].voices = 0;
    p.sounds[4].macros[6].name = name_of("A macro name past ten");

    Patch::normalize(p);
    // Version and MIDI channel pass through: 2 is not raised to the 3 that the writer puts in its
    // text, and 200 is not clamped.
    EXPECT_EQ(p.version, 2u);
    EXPECT_EQ(p.midi_channel, 200);
    EXPECT_TRUE(p.clock_override);
    EXPECT_EQ(p.clock_bpm, 20);
    EXPECT_EQ(p.mixer.master, 127);
    EXPECT_TRUE(p.mixer.mute[4]);
    EXPECT_TRUE(p.mixer.soft_clip);
    EXPECT_EQ(p.macros[3].value, 0);
    EXPECT_FALSE(p.macros[3].cc);
    EXPECT_EQ((*p.macro_snaps[3])[15], 127);
    EXPECT_FALSE(p.macro_snap_cc[0]);
    EXPECT_EQ(p.macro_snap_cc[1], 64);
    EXPECT_FALSE(p.macro_zero_cc);
    EXPECT_EQ(p.macro_glide, MacroGlide::division(Division::N2_1));
    EXPECT_EQ(p.sounds[4].voices, 1);
    // Sound 4 was given no name for macro 0, so it takes the letter of its place in the kit, E.
    // Macro 6 is cut to ten characters instead, and sound 5, which the test did not touch, is
    // named as well.
    EXPECT_EQ(p.sounds[4].macros[0].name.as_str(), "Macro E1");
    EXPECT_EQ(p.sounds[4].macros[6].name.as_str(), "A macro na");
    EXPECT_EQ(p.sounds[5].macros[7].name.as_str(), "Macro F8");

    Patch again = p;
    Patch::normalize(again);
    EXPECT_EQ(again, p);

    // The upper tempo limit needs a second run, as the field holds one value at a time: 5 gave 20,
    // 301 gives 300.
    p.clock_bpm = 301;
    Patch::normalize(p);
    EXPECT_EQ(p.clock_bpm, 300);
}

TEST(SoundKeepGlobalMods, CopiesOnlyGlobalRoutings) {
    Sound old_sound;
    old_sound.mods[4] = ModSlot{ModSource{ModSourceKind::Global, 2}, 7, ModDest{ModDestKind::FilterFreq, 1}, -30, 5};
    old_sound.mods[6] = ModSlot{ModSource{ModSourceKind::Lfo, 0}, 1, ModDest{ModDestKind::AmpLevel}, 20, 0};
    // Global with its destination Off and no amount; it is still copied, so the source alone
    // decides.
    old_sound.mods[31] = ModSlot{ModSource{ModSourceKind::Global, 15}, 1, ModDest{ModDestKind::Off}, 0, 0};

    Sound new_sound;
    // Slot 4 of the new sound is in use and gets overwritten: a Global routing of the old sound
    // wins over it.
    new_sound.mods[4] = ModSlot{ModSource{ModSourceKind::Velocity}, 1, ModDest{ModDestKind::AmpPan}, 99, 1};
    new_sound.mods[6] = ModSlot{ModSource{ModSourceKind::Random}, 1, ModDest{ModDestKind::OscPitch, 2}, 10, 0};
    const Sound before = new_sound;

    Sound::keep_global_mods(new_sound, old_sound);
    for (int j = 0; j < kModSlotCount; ++j) {
        const ModSlot& want = (j == 4 || j == 31) ? old_sound.mods[j] : before.mods[j];
        EXPECT_EQ(new_sound.mods[j], want) << j;
    }
    // The whole slot comes across, controller and wire included: 7 and 5 replace 1 and 1.
    EXPECT_EQ(new_sound.mods[4].cc, 7);
    EXPECT_EQ(new_sound.mods[4].wire, 5);
}

TEST(SoundClone, SharesSamples) {
    Sound s;
    auto sample = std::make_shared<Sample>();
    sample->data = {0.0f, 0.5f, -0.5f, 1.0f};
    s.osc[1].wave = Wave::Wav;
    s.osc[1].sample = sample;
    const Sound copy = Sound::clone(s);
    EXPECT_EQ(copy.osc[1].sample.get(), sample.get());
    // sample, s and copy hold it. This must be counted before the kits below take further
    // references.
    EXPECT_EQ(sample.use_count(), 3);
    EXPECT_EQ(copy, s);

    Patch p;
    p.sounds[2] = s;
    const Patch kit_copy = Patch::clone(p);
    // Cloning a kit reaches down to its sounds: the pointer is the same, so the audio data is not
    // duplicated.
    EXPECT_EQ(kit_copy.sounds[2].osc[1].sample.get(), sample.get());
}

}  // namespace
}  // namespace korvel
