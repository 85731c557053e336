/*
 * Builds the whole factory content in memory and returns it as paths with bytes; writing to disk
 * is left to the caller. A designed sound begins as start_sound, is shaped by its design function,
 * normalized and then levelled by rendering it, while a factory row is only relabelled.
 * generate_content renders the demo kicks first because later kits refer to those samples, and
 * keeps the presets because the second demo kit is put together from them. Inconsistent tables,
 * such as an unknown kick name, end in std::logic_error.
 */
#include "content/generate.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

#include "content/catalog.h"
#include "content/design.h"
#include "content/render.h"
#include "content/sounds.h"
#include "core/factory_sounds.h"
#include "core/wav.h"
#include "framework/core/numeric.h"

namespace korvel::content {

namespace {

constexpr double kLevelTargetDb = -6.0;
// The 126 steps from 1 to 127 span 60 dB, so one step is about 0.476 dB.
constexpr double kLevelStepDb = 60.0 / 126.0;  // the level curve's dB per step above 1
constexpr double kLevelToleranceDb = 1.5;
constexpr int kLevelAttempts = 6;
constexpr double kDemoKickPeakDb = -1.0;
constexpr double kDemoKickFadeSeconds = 0.005;
constexpr float kDemoKickRateHz = 44100.0f;

// Keeps only the left channel, but scales by the peak of both, so the result peaks at -1 dBFS or
// lower. A fixed frame count keeps the full length even if the voice ends early; the rest stays
// zero.
std::vector<float> render_demo_kick(const DemoKick& kick) {
    const Rgb kick_color = categories()[0].color;
    Sound s = start_sound("kick", kick_color, 36);
    kick.design(s);
    const Hit hit = render_hit(s, HitSettings{.rate_hz = kDemoKickRateHz, .release_after_s = 0.2,
                                               .max_seconds = 0.0, .frames = kick.frames, .decay_macro = {}});
    std::vector<float> audio = hit.left;
    const float peak = hit.peak();
    // The gain below divides by the peak, so silence has to stop here.
    if (peak <= 0.0f) throw std::logic_error("a demo kick is silent");
    const auto gain = static_cast<float>(std::pow(10.0, kDemoKickPeakDb / 20.0) / peak);
    for (float& x : audio) x *= gain;
    // 0.005 s at 44100 Hz gives 220 frames. The loop runs backwards from the end: the last sample
    // is multiplied by 0, the 220th from the end by 219/220. The kick must be at least that long.
    const auto fade = static_cast<std::size_t>(kDemoKickFadeSeconds * kDemoKickRateHz);
    for (std::size_t i = 0; i < fade; ++i) {
        audio[audio.size() - 1 - i] *= static_cast<float>(i) / static_cast<float>(fade);
    }
    return audio;
}

SampleRef demo_sample(std::string_view file, const std::vector<std::pair<std::string_view, SampleRef>>& kicks) {
    for (const auto& [name, sample] : kicks) {
        if (name == file) return sample;
    }
    throw std::logic_error("a demo sound names an unknown kick");
}

// Global macros 1 to 4 of the demo kits and what they do to every sound of the kit.
constexpr std::array<std::string_view, 4> kGlobalNames = {"Tune", "Length", "Bright", "Crunch"};

// Reads the finished mix, so it has to run after the design function. Tune skips noise waves and
// oscillators with no dry or send amount, and the two filter macros skip filters that nothing
// feeds. Only the stored amounts count here, not what a modulation adds.
void wire_globals(Sound& s) {
    for (int o = 0; o < kOscCount; ++o) {
        const bool heard = s.mix[o].dry > 0 || std::ranges::any_of(s.mix[o].send, [](int x) { return x > 0; });
        const bool pitched = s.osc[o].wave != Wave::White && s.osc[o].wave != Wave::Pink;
        if (heard && pitched) add_mod(s, global_src(0), pitch(o), 32);
    }
    add_mod(s, global_src(1), amp_decay(), 64);
    add_mod(s, global_src(1), amp_release(), 64);
    for (int f = 0; f < kFilterCount; ++f) {
        const bool fed = std::ranges::any_of(s.mix, [f](const OscMix& m) { return m.send[f] > 0; });
        if (!fed) continue;
        add_mod(s, global_src(2), cutoff(f), 32);
        add_mod(s, global_src(3), drive(f), 64);
    }
}

Patch demo_kit(std::array<Sound, kSoundCount> sounds, int kit_index) {
    Patch kit = Patch::default_kit();
    for (int i = 0; i < kSoundCount; ++i) {
        // Replaces the note the sound came with, so slots get consecutive notes from 48 whatever
        // category their presets belong to.
        sounds[i].note = static_cast<std::uint8_t>(48 + i);
        if (kit_index > 0) wire_globals(sounds[i]);
        kit.sounds[i] = std::move(sounds[i]);
    }
    kit.mixer.master = kDemoMasters[kit_index];
    if (kit_index > 0) {
        for (std::size_t g = 0; g < kGlobalNames.size(); ++g) kit.macros[g].name = ShortName::from_text(kGlobalNames[g]);
    }
    Patch::normalize(kit);
    return kit;
}

// Takes the embedded sound as it is apart from name, colour and note; no level pass runs on it.
Sound factory_row(const Category& c, const Row& r) {
    std::optional<Sound> s = Sound::from_file_json(factory_sound_file(static_cast<std::size_t>(c.factory_slot)));
    if (!s) throw std::logic_error("factory kit sound");
    s->name = ShortName::from_text(r.sound_name);
    s->color = c.color;
    // A row note of 0 means the category's note.
    s->note = r.note ? r.note : c.note;
    return *s;
}

Sound designed_row(const Category& c, const Row& r) {
    Sound s = start_sound(r.sound_name, c.color, r.note ? r.note : c.note);
    r.design(s);
    // Normalizing comes first so that the level pass measures the sound in the form that is
    // stored.
    Sound::normalize(s);
    level_pass(s);
    return s;
}

}  // namespace

// Swaps only the opening of the text and leaves the body alone. It relies on the serializer
// putting version 3 first without spaces, and throws when that changes instead of writing a wrong
// envelope.
std::string sound_file_v2(const Sound& sound) {
    std::string text = Sound::to_file_json(sound);
    constexpr std::string_view kWritten = R"({"version":3,)";
    if (!text.starts_with(kWritten)) throw std::logic_error("sound file envelope");
    text.replace(0, kWritten.size(), R"({"version":2,)");
    return text;
}

void level_pass(Sound& sound) {
    // The level curve is linear in dB, so one render usually lands on the target; a sound whose
    // own modulation reaches its level (an LFO on AmpLevel) needs another look or two.
    for (int attempt = 0; attempt < kLevelAttempts; ++attempt) {
        const double peak = to_db(render_hit(sound).peak());
        if (std::abs(peak - kLevelTargetDb) <= kLevelToleranceDb) return;
        // A peak of -16 dB at level 100 is 10 dB short, which is 21 steps, so the next try uses
        // level 121.
        const double level = sound.level + (kLevelTargetDb - peak) / kLevelStepDb;
        const int next = std::clamp(nimbo::round_to<int>(level), 1, 127);
        // Outside the tolerance the correction is over three steps, so an unchanged level means
        // the clamp holds it at 1 or 127. A silent sound ends here too, at 127.
        if (next == sound.level) return;
        sound.level = next;
    }
}

std::vector<ContentFile> generate_content() {
    std::vector<ContentFile> files;

    std::vector<std::pair<std::string_view, SampleRef>> kicks;
    std::vector<ContentFile> wavs;
    for (const DemoKick& kick : demo_kicks()) {
        auto sample = std::make_shared<Sample>();
        sample->name = std::string(kick.file);
        sample->path = std::string(kick.file);
        sample->data = render_demo_kick(kick);
        sample->rate = kDemoKickRateHz;
        // Encoding must come before the next line, which moves the sample away.
        wavs.push_back({demo_wav_path(kick.file), encode_wav_mono16(*sample)});
        kicks.emplace_back(kick.file, std::move(sample));
    }

    Sound init = Sound::default_for_slot(0);
    init_sound(init);
    Sound::normalize(init);
    files.push_back({std::string(kInitPath), sound_file_v2(init)});

    std::array<std::array<Sound, 10>, kCategoryCount> presets;
    for (int c = 0; c < kCategoryCount; ++c) {
        const Category& category = categories()[c];
        for (int r = 0; r < 10; ++r) {
            const Row& row = category.rows[r];
            // The null design pointer is what marks a factory row.
            presets[c][r] = row.design ? designed_row(category, row) : factory_row(category, row);
            files.push_back({preset_path(c, r), sound_file_v2(presets[c][r])});
        }
    }

    // The first demo kit bypasses demo_kit: it keeps the default kit's notes and gets no global
    // macros.
    Patch kit_1 = Patch::default_kit();
    kit_1.mixer.master = kDemoMasters[0];
    files.push_back({demo_kit_path(0), Patch::to_json(kit_1)});

    std::array<Sound, kSoundCount> kit_2;
    for (int i = 0; i < kSoundCount; ++i) kit_2[i] = presets[demo_kit_2()[i].first][demo_kit_2()[i].second];
    files.push_back({demo_kit_path(1), Patch::to_json(demo_kit(kit_2, 1))});

    for (int k = 0; k < 4; ++k) {
        std::array<Sound, kSoundCount> sounds;
        for (int i = 0; i < kSoundCount; ++i) {
            const DemoSound& d = new_demo_kits()[k][i];
            Sound s = start_sound(d.name, categories()[d.category].color, static_cast<std::uint8_t>(48 + i));
            d.design(s);
            // The kick is attached after the design, which may have cleared the oscillator's
            // sample, and before the level pass, so that the measured peak includes it.
            if (!d.sample.empty()) {
                s.osc[3].wave = Wave::Wav;
                s.osc[3].sample = demo_sample(d.sample, kicks);
            }
            Sound::normalize(s);
            level_pass(s);
            sounds[i] = std::move(s);
        }
        files.push_back({demo_kit_path(k + 2), Patch::to_json(demo_kit(std::move(sounds), k + 2))});
    }

    for (auto& w : wavs) files.push_back(std::move(w));
    return files;
}

}  // namespace korvel::content
