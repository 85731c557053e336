/*
 * Pins the default values and the factory kit to literal expectations. The first tests cover a
 * fresh sound, its slot identity and the default macros; the later ones compare Patch::default_kit
 * with tables of what each factory sound should hold. The last two go through the JSON text,
 * checking that the stored files and the kit document survive being read and written. A deliberate
 * change to a default, a factory file or the writer's key order therefore needs the matching
 * literals here changed too.
 */
#include "core/defaults.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "core/factory_sounds.h"

namespace korvel {
namespace {

// Makes an owned std::string, so that EXPECT_EQ compares it with a C string literal by content and
// prints both on failure.
std::string name_of(const ShortName& name) { return std::string(name.as_str()); }

TEST(DefaultSound, SlotsDifferInNameColourNoteAndMacroNames) {
    struct Row {
        int slot;
        const char* name;
        Rgb color;
        int note;
        const char* first_macro;
        const char* last_macro;
    };
    // Notes rise by one per slot from 48, and the macro letter moves from A to F. The colours
    // repeat the table in defaults.cpp by hand, so an accidental edit there shows up here.
    const Row rows[] = {
        {0, "Sound 1", {246, 221, 54}, 48, "Macro A1", "Macro A8"},
        {1, "Sound 2", {158, 247, 253}, 49, "Macro B1", "Macro B8"},
        {2, "Sound 3", {255, 125, 111}, 50, "Macro C1", "Macro C8"},
        {3, "Sound 4", {159, 255, 127}, 51, "Macro D1", "Macro D8"},
        {4, "Sound 5", {186, 118, 255}, 52, "Macro E1", "Macro E8"},
        {5, "Sound 6", {255, 87, 185}, 53, "Macro F1", "Macro F8"},
    };
    for (const Row& row : rows) {
        // Adds the slot number to the failure message of each check in this pass of the loop.
        SCOPED_TRACE(row.slot);
        const Sound s = Sound::default_for_slot(row.slot);
        EXPECT_EQ(name_of(s.name), row.name);
        EXPECT_EQ(s.color, row.color);
        EXPECT_EQ(s.note, row.note);
        EXPECT_EQ(name_of(s.macros[0].name), row.first_macro);
        EXPECT_EQ(name_of(s.macros[7].name), row.last_macro);
    }
}

TEST(DefaultSound, FieldsOfAFreshSound) {
    // One slot is enough here: default_sound_fields sets the fields checked below to the same
    // values whatever the slot.
    const Sound s = Sound::default_for_slot(3);
    EXPECT_EQ(s.voices, 4);
    EXPECT_EQ(s.level, 100);
    EXPECT_EQ(s.vel_level, 127);
    EXPECT_EQ(s.surface, Surface::Snare);
    EXPECT_EQ(s.loud, Loud::Hard);
    EXPECT_EQ(s.loud_from, LoudFrom::Hand);
    // The extra parentheses keep the preprocessor from taking the commas inside the braces as
    // separators between macro arguments.
    EXPECT_EQ(s.amp, (Adsr{0, 40, 20, 30}));
    for (const Filter& f : s.filters) {
        EXPECT_EQ(f.kind, FilterKind::Lp24);
        // Compared without tolerance: 18400 is exact in a float, and normalising must leave it
        // untouched.
        EXPECT_EQ(f.freq_hz, 18400.0f);
        EXPECT_EQ(f.gain, 127);
        EXPECT_FALSE(f.chain);
    }
    for (const Lfo& l : s.lfo) {
        EXPECT_EQ(l.rate, 64);
        EXPECT_EQ(l.division, Division::N1_4);
        EXPECT_TRUE(l.reset);
        EXPECT_FALSE(l.sync);
    }
    // Nothing is routed anywhere: a fresh sound is silent.
    for (const OscMix& m : s.mix) EXPECT_EQ(m, OscMix{});
    for (const ModSlot& m : s.mods) EXPECT_EQ(m, ModSlot::unused());
    for (const FmRow& row : s.fm) EXPECT_EQ(row, FmRow{});
    for (const Macro& m : s.macros) {
        EXPECT_EQ(m.value, 0);
        EXPECT_FALSE(m.cc);
    }
    EXPECT_TRUE(s.macro_glide.is_instant());

    // Normalising must be idempotent: default_for_slot has already done it, so a second pass may
    // change nothing. Otherwise a default sound would alter just by being normalised again.
    Sound again = s;
    Sound::normalize(again);
    EXPECT_EQ(again, s);
}

TEST(DefaultSound, SlotOutsideTheKitIsABrokenInvariant) {
    // 6 and -1 are the nearest values on either side of the valid range 0 to 5, so an off-by-one
    // in the range check fails here.
    EXPECT_THROW(Sound::default_for_slot(6), std::out_of_range);
    EXPECT_THROW(Sound::default_for_slot(-1), std::out_of_range);
}

TEST(DefaultSound, DefaultSoundsAreTheSlotDefaultsInOrder) {
    const auto sounds = default_sounds();
    // Each element is compared with a freshly built default, which catches a wrong order as well
    // as a wrong value. The index is streamed in to name the slot on failure.
    for (int i = 0; i < kSoundCount; ++i) EXPECT_EQ(sounds[i], Sound::default_for_slot(i)) << i;
}

TEST(DefaultMacros, SoundMacrosAreBlankAndGlobalMacrosNumbered) {
    for (const Macro& m : sound_macros_default()) {
        EXPECT_EQ(m.name.length(), 0);
        EXPECT_EQ(m.value, 0);
        EXPECT_FALSE(m.cc);
    }
    const auto globals = global_macros_default();
    EXPECT_EQ(name_of(globals[0].name), "Macro G01");
    // The number is the index plus one, padded to two digits: index 8 gives "G09" and index 15
    // gives "G16".
    EXPECT_EQ(name_of(globals[8].name), "Macro G09");
    EXPECT_EQ(name_of(globals[15].name), "Macro G16");
    for (const Macro& m : globals) {
        EXPECT_EQ(m.value, 0);
        EXPECT_FALSE(m.cc);
    }
}

TEST(FactoryKit, KitFieldsAndSlotIdentity) {
    const Patch kit = Patch::default_kit();
    EXPECT_EQ(kit.version, 3u);
    EXPECT_EQ(kit.mixer, (Mixer{{}, 100, false}));
    EXPECT_FALSE(kit.clock_override);
    EXPECT_EQ(kit.clock_bpm, 120);
    EXPECT_EQ(kit.midi_channel, 0);
    EXPECT_TRUE(kit.macro_glide.is_instant());
    // The kit's macros have been through Patch::normalize and the expected ones have not, so this
    // also shows that normalising leaves the defaults alone.
    EXPECT_EQ(kit.macros, global_macros_default());
    for (const auto& snap : kit.macro_snaps) EXPECT_FALSE(snap);
    for (const auto& cc : kit.macro_snap_cc) EXPECT_FALSE(cc);
    EXPECT_FALSE(kit.macro_zero_cc);

    // Each slot keeps its default name, colour and note; the factory file's own are dropped.
    for (int i = 0; i < kSoundCount; ++i) {
        const Sound slot = Sound::default_for_slot(i);
        EXPECT_EQ(kit.sounds[i].name, slot.name) << i;
        EXPECT_EQ(kit.sounds[i].color, slot.color) << i;
        EXPECT_EQ(kit.sounds[i].note, slot.note) << i;
    }

    // The same idempotence rule as for a single sound, here for a kit that build_default_kit has
    // already normalised.
    Patch again = kit;
    Patch::normalize(again);
    EXPECT_EQ(again, kit);
}

TEST(FactoryKit, SoundsCarryTheirFactorySettings) {
    // What sets one factory sound apart from the next. Values shared by all six, such as level
    // 127, are written straight into the checks below. The file field only labels failures; a row
    // is matched to its sound by position.
    struct Row {
        const char* file;
        int voices;
        Surface surface;
        int amp_decay;
        std::array<Wave, 4> waves;
        std::array<int, 4> semitones;
        FilterKind filter_kind;
        // Checked with EXPECT_EQ, so the number read from the file must give the very same float
        // as the literal, with no rounding allowance.
        float filter_hz;
        int filter_res;
        int filter_gain;
        OscMix mix0;
        std::array<int, 2> env_decays;
        std::array<int, 8> macro_values;
        // How many modulation slots differ from ModSlot::unused(), wherever they sit in the list.
        int routed_mods;
    };
    constexpr auto S = Wave::Sin, W = Wave::White;
    // Send 0 at 127 or 120, with the other sends and the last two values at 0. These serve the
    // rows whose first oscillator goes to one send alone.
    const OscMix send0_127{{127, 0, 0, 0}, 0, 0}, send0_120{{120, 0, 0, 0}, 0, 0};
    // Row order is slot order: row i is checked against kit.sounds[i], so reordering the factory
    // files means reordering these rows.
    const Row rows[] = {
        {"kick", 1, Surface::Pad, 32, {S, S, S, W}, {-31, 12, -12, 12}, FilterKind::Lp24, 6541.6875f, 0, 127,
         send0_127, {40, 12}, {64, 64, 100, 0, 64, 0, 0, 0}, 16},
        {"snare", 2, Surface::Snare, 30, {S, W, S, W}, {-7, 12, 12, 12}, FilterKind::Hp12, 497.7371f, 6, 88,
         OscMix{{}, 108, 0}, {32, 12}, {64, 64, 64, 0, 64, 0, 100, 0}, 16},
        {"perc", 1, Surface::Rim, 2, {Wave::Phx, S, S, W}, {12, 12, 12, 12}, FilterKind::Lp24, 6541.6875f, 0, 127,
         send0_120, {12, 32}, {64, 64, 0, 0, 64, 64, 0, 0}, 15},
        {"tom", 3, Surface::Tom, 39, {S, S, S, W}, {-16, 12, 3, 12}, FilterKind::Lp24, 6541.6875f, 0, 127,
         send0_120, {48, 12}, {64, 78, 64, 0, 64, 0, 0, 0}, 16},
        {"hat", 4, Surface::Hat, 6, {W, S, S, S}, {12, 12, 12, 60}, FilterKind::Hp24, 1700.1461f, 0, 115,
         OscMix{}, {12, 12}, {64, 64, 0, 0, 64, 64, 127, 0}, 11},
        {"ride", 4, Surface::Hat, 50, {Wave::Phy, S, S, W}, {9, 12, 12, 12}, FilterKind::Lp24, 6541.6875f, 0, 127,
         OscMix{{118, 0, 0, 0}, 0, 0}, {12, 32}, {64, 100, 0, 0, 64, 90, 0, 0}, 15},
    };
    // All six factory sounds share these names. They come from the files and replace the slot
    // names such as "Macro A1", unlike the sound's own name, colour and note, which the slot
    // keeps.
    const char* macro_names[] = {"Tune", "Decay", "Sweep", "Snap", "Tone", "Color", "Noise", "Drive"};
    const Patch kit = Patch::default_kit();
    // The baseline for parts that the factory sounds leave at their defaults. Slot 0 serves for
    // all, since the filters, mix and LFOs compared with it do not depend on the slot.
    const Sound fresh = Sound::default_for_slot(0);
    for (int i = 0; i < kSoundCount; ++i) {
        const Row& row = rows[i];
        const Sound& s = kit.sounds[i];
        SCOPED_TRACE(row.file);
        EXPECT_EQ(s.voices, row.voices);
        EXPECT_EQ(s.level, 127);
        EXPECT_EQ(s.vel_level, 118);
        EXPECT_EQ(s.surface, row.surface);
        EXPECT_EQ(s.loud, Loud::Hard);
        // Decay and release are equal and sustain is 0 in each factory sound, so one number
        // describes the envelope: 32 for the kick means {0, 32, 0, 32}.
        EXPECT_EQ(s.amp, (Adsr{0, row.amp_decay, 0, row.amp_decay}));
        for (int o = 0; o < kOscCount; ++o) {
            EXPECT_EQ(s.osc[o].wave, row.waves[o]) << o;
            EXPECT_EQ(s.osc[o].semitones, row.semitones[o]) << o;
            // Only osc 0 of the ride, sound 5, has a shape other than 0.
            EXPECT_EQ(s.osc[o].shape, i == 5 && o == 0 ? 45 : 0) << o;
            EXPECT_FALSE(s.osc[o].sample) << o;
        }
        EXPECT_EQ(s.filters[0].kind, row.filter_kind);
        EXPECT_EQ(s.filters[0].freq_hz, row.filter_hz);
        EXPECT_EQ(s.filters[0].res, row.filter_res);
        EXPECT_EQ(s.filters[0].gain, row.filter_gain);
        EXPECT_EQ(s.mix[0], row.mix0);
        // Starts at 1 because entry 0 is the one the factory sounds set, and it was checked
        // against the row above. Entries 1 to 3 must equal those of a fresh sound.
        for (int k = 1; k < 4; ++k) {
            EXPECT_EQ(s.filters[k], fresh.filters[k]) << k;
            EXPECT_EQ(s.mix[k], fresh.mix[k]) << k;
        }
        EXPECT_EQ(s.lfo, fresh.lfo);
        // Follows the same pattern as the amp envelope: the kick's 40 and 12 stand for {0, 40, 0,
        // 40} and {0, 12, 0, 12}. Envelopes 2 and 3 stay at their defaults.
        EXPECT_EQ(s.env[0], (Adsr{0, row.env_decays[0], 0, row.env_decays[0]}));
        EXPECT_EQ(s.env[1], (Adsr{0, row.env_decays[1], 0, row.env_decays[1]}));
        EXPECT_EQ(s.env[2], Adsr{});
        EXPECT_EQ(s.env[3], Adsr{});
        for (int m = 0; m < kSoundMacroCount; ++m) {
            EXPECT_EQ(name_of(s.macros[m].name), macro_names[m]);
            EXPECT_EQ(s.macros[m].value, row.macro_values[m]) << m;
            EXPECT_FALSE(s.macros[m].cc);
        }
        int routed = 0;
        for (const ModSlot& m : s.mods) {
            // An amount of 0 does not make a slot unused: the kick's slot 0 has a source, a
            // destination and amount 0, and it is counted.
            if (m == ModSlot::unused()) continue;
            ++routed;
            EXPECT_EQ(m.cc, 1);
            EXPECT_EQ(m.wire, 0);
        }
        EXPECT_EQ(routed, row.routed_mods);
        // Osc 3 feeds osc 0 in all but the hat; osc 2 as well in kick, snare and tom.
        const FmSource from3 = i == 4 ? FmSource::off() : FmSource::osc(3, FmLaw::Linear);
        const FmSource from2 = i <= 1 || i == 3 ? FmSource::osc(2, FmLaw::Linear) : FmSource::off();
        // Position matters as well as presence: osc 3 sits in FM slot 0 and osc 2 in slot 1. The
        // snare has both, the perc has only osc 3, and the hat has neither.
        EXPECT_EQ(s.fm[0].slots[0].source, from3);
        EXPECT_EQ(s.fm[0].slots[1].source, from2);
        EXPECT_EQ(s.fm[0].slots[2].source, FmSource::off());
    }
}

TEST(FactoryKit, ModulationSlotsThatDifferBetweenSounds) {
    // The casts are explicit because a braced initialiser rejects a narrowing conversion from an
    // int variable.
    auto src = [](ModSourceKind kind, int index) { return ModSource{kind, static_cast<std::uint8_t>(index)}; };
    // The second index matters for destinations that need a pair, such as FmAmount and MixerSend;
    // the others leave it at 0.
    auto dest = [](ModDestKind kind, int index, int second = 0) {
        return ModDest{kind, static_cast<std::uint8_t>(index), static_cast<std::uint8_t>(second)};
    };
    // Fills in the two fields that do not vary: the test above requires cc 1 and wire 0 in each
    // routed slot.
    auto slot = [](ModSource s, ModDest d, int amount) { return ModSlot{s, 1, d, amount, 0}; };
    using K = ModSourceKind;
    using D = ModDestKind;
    struct Row {
        int sound;
        int index;
        ModSlot expected;
    };
    // Picks slots where the sounds part ways rather than listing them all. Slot 11, for instance,
    // has amount 127 in the kick and 83 in the snare, aims at another modulation slot in the perc,
    // and is unused in the hat.
    const Row rows[] = {
        {0, 0, slot(src(K::Env, 0), dest(D::OscPitch, 0), 0)},
        {0, 11, slot(src(K::Sound, 2), dest(D::ModAmount, 0), 127)},
        {1, 11, slot(src(K::Sound, 2), dest(D::ModAmount, 0), 83)},
        {0, 13, slot(src(K::Sound, 5), dest(D::FmAmount, 0, 1), 48)},
        {0, 15, slot(src(K::Sound, 6), dest(D::MixerSend, 3, 0), 70)},
        {1, 15, slot(src(K::Sound, 6), dest(D::MixerSend, 1, 0), 127)},
        {2, 4, slot(src(K::Env, 0), dest(D::FmAmount, 0, 0), 0)},
        {2, 11, slot(src(K::Sound, 2), dest(D::ModAmount, 10), 96)},
        {2, 12, slot(src(K::Sound, 5), dest(D::OscShape, 0), 24)},
        {5, 12, slot(src(K::Sound, 5), dest(D::OscShape, 0), 127)},
        {4, 2, slot(src(K::Sound, 1), dest(D::AmpDecay, 0), 127)},
        {4, 8, slot(src(K::Sound, 5), dest(D::FilterRes, 0), 32)},
        {4, 10, slot(src(K::Sound, 6), dest(D::MixerSend, 0, 0), 127)},
        {4, 11, ModSlot::unused()},
        {3, 8, slot(src(K::Sound, 1), dest(D::AmpDecay, 0), 127)},
    };
    const Patch kit = Patch::default_kit();
    for (const Row& row : rows) {
        // The streamed text gives the sound and the slot index, since the rows carry no name of
        // their own.
        EXPECT_EQ(kit.sounds[row.sound].mods[row.index], row.expected) << row.sound << " slot " << row.index;
    }
}

TEST(FactoryKit, FactoryFilesAreCompleteSoundFiles) {
    const char* names[] = {"kick", "snare", "perc", "tom", "hat", "ride"};
    for (std::size_t i = 0; i < kSoundCount; ++i) {
        const std::string_view text = factory_sound_file(i);
        SCOPED_TRACE(names[i]);
        const std::optional<Sound> sound = Sound::from_file_json(text);
        // ASSERT rather than EXPECT, because the lines below dereference the optional and must not
        // run without a sound.
        ASSERT_TRUE(sound);
        // Parsing alone keeps the file's own name, such as "kick"; it is build_default_kit that
        // swaps in "Sound 1".
        EXPECT_EQ(name_of(sound->name), names[i]);
        // Written back, each file is exactly itself but for the version: every key is there, in
        // the writer's order and form.
        constexpr std::string_view stored_version = R"({"version":2,)";
        // Has to hold before the next line, which cuts off exactly this prefix by its length.
        ASSERT_TRUE(text.starts_with(stored_version));
        // The stored files say version 2 while the writer puts 3, so the expected text swaps the
        // 13-character opening and keeps the rest byte for byte.
        const std::string expected = R"({"version":3,)" + std::string(text.substr(stored_version.size()));
        EXPECT_EQ(Sound::to_file_json(*sound), expected);
    }
    // kSoundCount is the first index past the last file. It gives an empty text here, where
    // Sound::default_for_slot throws for the same number.
    EXPECT_TRUE(factory_sound_file(kSoundCount).empty());
}

TEST(FactoryKit, KitDocumentOpensWithTheKickInSlotOne) {
    const Patch kit = Patch::default_kit();
    const std::string json = Patch::to_json(kit);
    // Name, colour and note in this opening are the slot's, while the values from "voices" on are
    // the kick's, so the text shows both sources merged. It also fixes the order of the keys.
    EXPECT_TRUE(json.starts_with(
        R"({"version":3,"sounds":[{"name":"Sound 1","color":{"r":246,"g":221,"b":54},"note":48,"voices":1,)"
        R"("level":127,"vel_level":118,"pan":0,"instability":0,"pressure":"chan","surface":"Pad",)"
        R"("hand":"Press","loud":"hard","loud_from":"hand","amp":{"attack":0,"decay":32,"sustain":0,"release":32},)"
        R"("osc":[{"wave":"Sin","semitones":-31,"cents":0,"shape":0,"sample":null},)"
        R"({"wave":"Sin","semitones":12,"cents":0,"shape":0,"sample":null},)"
        R"({"wave":"Sin","semitones":-12,"cents":0,"shape":0,"sample":null},)"
        R"({"wave":"White","semitones":12,"cents":0,"shape":0,"sample":null}],)"
        R"("fm":[{"slots":[{"source":{"Osc":{"index":3,"law":"Linear"}},"amount":0},)"
        R"({"source":{"Osc":{"index":2,"law":"Linear"}},"amount":0},{"source":"Off","amount":0}],)"
        R"("through_zero":false},)"))
        << json.substr(0, 400);
    // Searched for rather than anchored, since six full sounds come before it. The leading bracket
    // ties the mixer to the end of an array, and the rest pins the order of the kit's own fields.
    EXPECT_NE(json.find(R"(],"mixer":{"mute":[false,false,false,false,false,false],"master":100,"soft_clip":false},)"
                        R"("clock_override":false,"clock_bpm":120,"midi_channel":0,)"
                        R"("macros":[{"name":"Macro G01","cc":null,"value":0},)"),
              std::string::npos);
    // Matching the very end of the text proves that no key follows macro_snap_cc, and that empty
    // snaps and controllers are written as null rather than left out.
    EXPECT_TRUE(json.ends_with(R"({"name":"Macro G16","cc":null,"value":0}],"macro_glide":"Instant",)"
                               R"("macro_snaps":[null,null,null,null],"macro_zero_cc":null,)"
                               R"("macro_snap_cc":[null,null,null,null]})"));

    // Reading the document back must give an equal kit, so the text loses nothing, fractional
    // filter frequencies included.
    const std::optional<Patch> back = Patch::from_json(json);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, kit);
}

}  // namespace
}  // namespace korvel
