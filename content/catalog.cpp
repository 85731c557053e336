/*
 * Holds the constant tables that say which sounds exist, and turns table positions into asset file
 * names. The preset table is the base: a category and a zero-based row pick an entry, and the demo
 * tables point back into it by category index or by (category, row) pair. Each table is a
 * function-local static, built on the first call and handed out by const reference, so callers may
 * keep the reference. Preset file names are derived from the table entries, so renaming a category
 * or a row also changes the path.
 */
#include "content/catalog.h"

#include <cstdio>

#include "content/sounds.h"

namespace korvel::content {

namespace {

// Positions in the categories() table, so the order here must follow the order of its entries. The
// enum is unscoped so that its values convert to the plain int held by DemoSound::category and by
// the pairs in demo_kit_2(); HatC is 4, the fifth entry.
enum CategoryIndex { KickC, SnareC, PercC, TomC, HatC, RideC, GlitchC, FxC };

}  // namespace

// Row order matters as much as category order: demo_kit_2() and the content checks address rows by
// position, so a row inserted in the middle shifts what they pick. Trailing fields left out of a
// row take Row's defaults, note 0 and swells false. The open hat gives 46 in place of its
// category's 42, while "3 rise" writes an explicit 0 to reach the swells flag behind it.
const std::array<Category, kCategoryCount>& categories() {
    static const std::array<Category, kCategoryCount> table = {{
        {"kick", {240, 180, 58}, 36, 0, {{
            {"1 simple", "kick", nullptr},
            {"2 noisy", "kick noisy", kick_noisy},
            {"3 clicky", "kick clck", kick_clicky},
            {"4 metal", "kick m", kick_metal},
            {"5 wobble", "kick w", kick_wobble},
            {"6 sub", "kick sub", kick_sub},
            {"7 punch", "kick punch", kick_punch},
            {"8 donk", "kick donk", kick_donk},
            {"9 rumble", "kick rumbl", kick_rumble},
            {"10 click", "kick click", kick_click},
        }}},
        {"snare", {92, 200, 250}, 38, 1, {{
            {"1 simple", "snare", nullptr},
            {"2 quirky", "snare q", snare_quirky},
            {"3 weird", "snare !", snare_weird},
            {"4 metal", "snare m", snare_metal},
            {"5 wobble", "snare w", snare_wobble},
            {"6 tone", "snare tone", snare_tone},
            {"7 noise", "snare nz", snare_noise},
            {"8 clap", "snare clap", snare_clap},
            {"9 rimshot", "snare rim", snare_rimshot},
            {"10 loose", "snare soft", snare_loose},
        }}},
        {"perc", {250, 120, 90}, 37, 2, {{
            {"1 simple", "perc", nullptr},
            {"2 quirky", "perc q", perc_quirky},
            {"3 weird", "perc !", perc_weird},
            {"4 metal", "perc m", perc_metal},
            {"5 wobble", "perc w", perc_wobble},
            {"6 cowbell", "perc bell", perc_cowbell},
            {"7 conga", "perc conga", perc_conga},
            {"8 wood", "perc wood", perc_wood},
            {"9 agogo", "perc agogo", perc_agogo},
            {"10 stick", "perc stick", perc_stick},
        }}},
        {"tom", {130, 230, 120}, 45, 3, {{
            {"1 simple", "tom", nullptr},
            {"2 quirky", "tom q", tom_quirky},
            {"3 weird", "tom !", tom_weird},
            {"4 metal", "tom m", tom_metal},
            {"5 wobble", "tom w", tom_wobble},
            {"6 low", "tom low", tom_low},
            {"7 synth", "tom synth", tom_synth},
            {"8 slap", "tom slap", tom_slap},
            {"9 bend", "tom bend", tom_bend},
            {"10 ring", "tom ring", tom_ring},
        }}},
        {"hat", {190, 130, 250}, 42, 4, {{
            {"1 simple", "hat", nullptr},
            {"2 quirky", "hat q", hat_quirky},
            {"3 weird", "hat !", hat_weird},
            {"4 metal", "hat m", hat_metal},
            {"5 wobble", "hat w", hat_wobble},
            {"6 closed", "hat shut", hat_closed},
            {"7 open", "hat open", hat_open, 46},
            {"8 shaker", "hat shake", hat_shaker},
            {"9 zap", "hat zap", hat_zap},
            {"10 pedal", "hat pedal", hat_pedal, 44},
        }}},
        {"ride", {250, 100, 180}, 51, 5, {{
            {"1 simple", "ride", nullptr},
            {"2 quirky", "ride q", ride_quirky},
            {"3 weird", "ride !", ride_weird},
            {"4 metal", "ride m", ride_metal},
            {"5 wobble", "ride w", ride_wobble},
            {"6 bell", "ride bell", ride_bell, 53},
            {"7 ping", "ride ping", ride_ping},
            {"8 wash", "ride wash", ride_wash},
            {"9 china", "ride china", ride_china, 52},
            {"10 sizzle", "ride sizl", ride_sizzle},
        }}},
        {"glitch", {80, 240, 200}, 40, -1, {{
            {"1 slice", "gl slice", glitch_slice},
            {"2 stutter", "gl stutter", glitch_stutter},
            {"3 burst", "gl burst", glitch_burst},
            {"4 chop", "gl chop", glitch_chop},
            {"5 drop", "gl drop", glitch_drop},
            {"6 shatter", "gl shatter", glitch_shatter},
            {"7 reverse", "gl reverse", glitch_reverse, 0, true},
            {"8 bit", "gl bit", glitch_bit},
            {"9 skip", "gl skip", glitch_skip},
            {"10 hash", "gl hash", glitch_hash},
        }}},
        {"fx", {250, 240, 110}, 60, -1, {{
            {"1 sweep", "fx sweep", fx_sweep},
            {"2 zap", "fx zap", fx_zap},
            {"3 rise", "fx rise", fx_rise, 0, true},
            {"4 impact", "fx impact", fx_impact},
            {"5 drone", "fx drone", fx_drone, 0, true},
            {"6 chord", "fx chord", fx_chord},
            {"7 siren", "fx siren", fx_siren},
            {"8 ufo", "fx ufo", fx_ufo},
            {"9 sub", "fx sub", fx_sub},
            {"10 air", "fx air", fx_air, 0, true},
        }}},
    }};
    return table;
}

// Index 0 is demo kit 3, so a caller with a zero-based kit number k reads entry k - 2. The
// position inside a kit is the sound's slot, and check_content() pairs it with the same index in
// the kit's file. The category need not follow the name: "low" is judged as a kick and "clank" as
// a perc.
const std::array<std::array<DemoSound, kSoundCount>, 4>& new_demo_kits() {
    static const std::array<std::array<DemoSound, kSoundCount>, 4> kits = {{
        {{
            {"kick", KickC, demo3_kick, "zvd-demo-1-kit-3-kick-2.wav"},
            {"snarx", SnareC, demo3_snarx, "zvd-demo-1-kit-3-kick-1.wav"},
            {"hh/bell", HatC, demo3_hh_bell, ""},
            {"gongx", RideC, demo3_gongx, ""},
            {"hh", HatC, demo3_hh, ""},
            {"clank", PercC, demo3_clank, ""},
        }},
        {{
            {"kick", KickC, demo4_kick, ""},
            {"snare", SnareC, demo4_snare, ""},
            {"prc", PercC, demo4_prc, ""},
            {"tom", TomC, demo4_tom, ""},
            {"hx", HatC, demo4_hx, ""},
            {"hh m", HatC, demo4_hh_m, ""},
        }},
        {{
            {"low", KickC, demo5_low, ""},
            {"hshx", HatC, demo5_hshx, ""},
            {"click", PercC, demo5_click, ""},
            {"illbell", RideC, demo5_illbell, ""},
            {"hh mx", HatC, demo5_hh_mx, ""},
            {"fxa", FxC, demo5_fxa, ""},
        }},
        {{
            {"kick", KickC, demo6_kick, ""},
            {"snare", SnareC, demo6_snare, ""},
            {"rim", PercC, demo6_rim, ""},
            {"tom", TomC, demo6_tom, ""},
            {"hat", HatC, demo6_hat, ""},
            {"ride", RideC, demo6_ride, ""},
        }},
    }};
    return kits;
}

// Rows count from zero while the row names count from one, so {HatC, 5} is "6 closed". Reordering
// rows in categories() changes this kit without a compile error.
const std::array<std::pair<int, int>, kSoundCount>& demo_kit_2() {
    // kick clck, snare nz, hat shut, gl burst, perc m, ride bell
    static const std::array<std::pair<int, int>, kSoundCount> rows = {{
        {KickC, 2}, {SnareC, 6}, {HatC, 5}, {GlitchC, 2}, {PercC, 3}, {RideC, 5},
    }};
    return rows;
}

// The names are the same strings that the first two sounds of demo kit 3 put in their sample
// field, so the two tables have to stay in step.
const std::array<DemoKick, 2>& demo_kicks() {
    static const std::array<DemoKick, 2> kicks = {{
        {"zvd-demo-1-kit-3-kick-2.wav", 23614, wav_kick_2},
        {"zvd-demo-1-kit-3-kick-1.wav", 31120, wav_kick_1},
    }};
    return kicks;
}

// Both arguments are zero-based and index the arrays unchecked, so they must lie in 0..7 and 0..9.
// For example, (1, 9) finds "10 loose" and gives assets/presets/snare/10-loose.json.
std::string preset_path(int category, int row) {
    const Row& r = categories()[category].rows[row];
    // "2 noisy" -> "02-noisy"
    const auto space = r.row.find(' ');
    // A row name must start with its number and a space; std::stoi throws if it finds no number.
    // It takes a std::string, hence the copy out of the string_view.
    const int number = std::stoi(std::string(r.row.substr(0, space)));
    char prefix[8];
    // The leading zero keeps the files in row order when sorted by name, 02 before 10.
    std::snprintf(prefix, sizeof prefix, "%02d-", number);
    return "assets/presets/" + std::string(categories()[category].name) + "/" + prefix +
           std::string(r.row.substr(space + 1)) + ".json";
}

// The file number is one above the index, so kit 2 gives kit-3.json.
std::string demo_kit_path(int kit) { return "assets/demo/kit-" + std::to_string(kit + 1) + ".json"; }

// The name is joined as it stands, so it must already carry its extension.
std::string demo_wav_path(std::string_view file) { return "assets/demo/" + std::string(file); }

}  // namespace korvel::content
