/*
 * Checks the JSON text that Sound::to_file_json and Patch::to_json produce from sounds and kits
 * built in memory. The tests compare literal pieces of that text, so key order, number format and
 * the absence of whitespace are fixed here along with the values. Two helpers serve them: one
 * scans for whitespace outside string literals, the other looks for pieces one after the other.
 * Nothing is parsed back.
 */
#include "core/patch_json.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace korvel {
namespace {

// A two-state scan that flips on unescaped quotes, so the blank in "a b" passes while one after a
// comma is reported. It expects well-formed JSON; in an unclosed string the rest of the text
// counts as string.
bool has_whitespace_outside_strings(const std::string& text) {
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            // Skips the escaped character; otherwise the quote in \" would end the string early
            // and later blanks in it would count as outside.
            if (c == '\\') ++i;
            else if (c == '"') in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            return true;
        }
    }
    return false;
}

// Positions of the keys in the text must rise in the given order.
void expect_in_order(const std::string& text, std::initializer_list<std::string_view> pieces) {
    std::size_t at = 0;
    for (auto piece : pieces) {
        const auto found = text.find(piece, at);
        ASSERT_NE(found, std::string::npos) << piece;
        at = found + piece.size();
    }
}

TEST(PatchJsonWriter, SoundFileLayout) {
    Sound s;
    s.name = ShortName::from_text("Kick");
    s.osc[0].sample = std::make_shared<const Sample>(Sample{"kick.wav", "kick.wav", {0.5f}, 44100.0f});
    // This oscillator has a sample too, yet the text below expects null for it, so a non-null
    // pointer alone does not put a name in the file.
    s.osc[1].sample = std::make_shared<const Sample>(Sample{"wave", "", {0.5f}, 44100.0f});
    const std::string text = Sound::to_file_json(s);

    EXPECT_TRUE(text.starts_with(R"({"version":3,"sound":{"name":"Kick","color":{"r":0,"g":0,"b":0},)"
                                 R"("note":0,"voices":1,"level":0,"vel_level":0,"pan":0,"instability":0,)"
                                 R"("pressure":"chan","surface":"Rim","hand":"Press","loud":"drop",)"
                                 R"("loud_from":"hand","amp":{"attack":0,"decay":0,"sustain":0,"release":0},)"
                                 R"("osc":[{"wave":"Sin","semitones":0,"cents":0,"shape":0,"sample":"kick.wav"},)"
                                 R"({"wave":"Sin","semitones":0,"cents":0,"shape":0,"sample":null},)"))
        << text;
    EXPECT_NE(text.find(R"({"kind":"Lp24","freq_hz":18400.0,"res":0,"drive":0,"chain":null,"gain":0,"pan":0})"),
              std::string::npos);
    EXPECT_TRUE(text.ends_with(R"("macro_glide":"Instant","macro_snaps":[null,null,null,null],)"
                               R"("macro_zero_cc":null,"macro_snap_cc":[null,null,null,null]}})"));
    expect_in_order(text, {"\"amp\"", "\"osc\"", "\"fm\"", "\"mix\"", "\"filters\"", "\"lfo\"", "\"env\"",
                           "\"mods\"", "\"macros\"", "\"macro_glide\""});
    EXPECT_EQ(text.find("poly_aftertouch"), std::string::npos);
    EXPECT_FALSE(has_whitespace_outside_strings(text));
}

TEST(PatchJsonWriter, EnumerationsWithData) {
    Sound s;
    // A value without data is written as a bare string ("Off"), one with data as an object with
    // its name as the single key: {"Osc":{"index":2,"law":"Exp"}}.
    s.fm[0].slots[1].source = FmSource::osc(2, FmLaw::Exp);
    s.mods[0] = ModSlot{{ModSourceKind::Lfo, 2}, 7, {ModDestKind::FmAmount, 1, 2}, -5, 3};
    s.mods[1] = ModSlot{{ModSourceKind::Velocity, 0}, 1, {ModDestKind::MixerSend, 3, 0}, 9, 0};
    s.mods[2] = ModSlot{{ModSourceKind::Sound, 7}, 1, {ModDestKind::AmpPan, 0, 0}, 1, 0};
    // 200 comes out as 200: the writer does not force this index into range.
    s.mods[3] = ModSlot{{ModSourceKind::AmpEnv, 0}, 1, {ModDestKind::ModAmount, 200, 0}, 1, 0};
    s.macro_glide = MacroGlide::division(Division::N1_8t);
    s.macro_snaps[2] = MacroSnap<kSoundMacroCount>{1, 2, 3, 4, 5, 6, 7, -8};
    s.macro_snap_cc[1] = 64;
    s.filters[0].chain = 2;
    const std::string text = Sound::to_file_json(s);

    for (const char* piece : {
             R"("slots":[{"source":"Off","amount":0},{"source":{"Osc":{"index":2,"law":"Exp"}},"amount":0},)",
             R"({"source":{"Lfo":2},"cc":7,"dest":{"FmAmount":{"osc":1,"slot":2}},"amount":-5,"wire":3})",
             R"({"source":"Velocity","cc":1,"dest":{"MixerSend":{"osc":3,"filter":0}},"amount":9,"wire":0})",
             R"({"source":{"Sound":7},"cc":1,"dest":"AmpPan","amount":1,"wire":0})",
             R"({"source":"AmpEnv","cc":1,"dest":{"ModAmount":200},"amount":1,"wire":0})",
             R"("macro_glide":{"Division":"N1_8t"},"macro_snaps":[null,null,[1,2,3,4,5,6,7,-8],null],)",
             R"("macro_snap_cc":[null,64,null,null])",
             R"("chain":2,)",
         }) {
        EXPECT_NE(text.find(piece), std::string::npos) << piece;
    }
}

TEST(PatchJsonWriter, SoundFileDropsGlobalSlotsButKitKeepsThem) {
    Patch p;
    p.version = 1;
    Sound& s = p.sounds[0];
    s.mods[3] = ModSlot{{ModSourceKind::Global, 5}, 9, {ModDestKind::OscPitch, 1, 0}, 40, 2};
    const Sound before = s;

    const std::string file = Sound::to_file_json(s);
    EXPECT_EQ(file.find("Global"), std::string::npos);
    // Dropping the slot happens in the output alone; the sound passed in keeps it.
    EXPECT_EQ(s, before);

    const std::string kit = Patch::to_json(p);
    // The text is stamped version 3 though p.version is 1, which the last check finds unchanged.
    EXPECT_TRUE(kit.starts_with(R"({"version":3,"sounds":[{)"));
    EXPECT_NE(kit.find(R"({"source":{"Global":5},"cc":9,"dest":{"OscPitch":1},"amount":40,"wire":2})"),
              std::string::npos);
    // The sounds come first and have macro keys of their own, so "macros" is searched for together
    // with the kit fields before it.
    expect_in_order(kit, {"\"sounds\"", "\"mixer\":{\"mute\":[false,false,false,false,false,false],"
                          "\"master\":0,\"soft_clip\":false}",
                          "\"clock_override\":false,\"clock_bpm\":120,\"midi_channel\":0,\"macros\":[",
                          "\"macro_glide\":\"Instant\",\"macro_snaps\":[null,null,null,null],"
                          "\"macro_zero_cc\":null,\"macro_snap_cc\":[null,null,null,null]}"});
    EXPECT_TRUE(kit.ends_with("}"));
    EXPECT_FALSE(has_whitespace_outside_strings(kit));
    EXPECT_EQ(p.version, 1u);
}

TEST(PatchJsonWriter, NamesAndFrequenciesAlwaysGiveADocument) {
    Sound s;
    s.name = ShortName::from_raw("\xFF\xFE", 2);
    s.filters[0].freq_hz = std::numeric_limits<float>::quiet_NaN();
    s.filters[1].freq_hz = std::numeric_limits<float>::infinity();
    s.filters[2].freq_hz = 497.7371f;
    const std::string text = Sound::to_file_json(s);
    EXPECT_NE(text.find(R"("name":"",)"), std::string::npos);
    // NaN becomes 18400.0, infinity the upper limit 20000.0, and 497.7371f is written without the
    // extra digits of its double value. The order ties the numbers to filters 0, 1 and 2.
    expect_in_order(text, {"\"freq_hz\":18400.0,", "\"freq_hz\":20000.0,", "\"freq_hz\":497.7371,"});
}

}  // namespace
}  // namespace korvel
