/*
 * Reads the preset and demo kit files back, renders the sounds and tests the audio against fixed
 * limits. check_content() first collects one SoundCheck per sound in a fixed order, then measures
 * and judges those that could be read, and last compares sounds with one another. The later steps
 * find presets by their position in that list and use the measures stored earlier, so the order of
 * the steps matters. Faults of one sound go into its own failures, while faults of a kit or an
 * ordering go into the caller's kit_failures.
 */
#include "content/checks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "content/catalog.h"
#include "content/render.h"
#include "framework/core/files.h"

namespace korvel::content {

namespace {

// Both ends are inclusive, and a NaN is out of range because comparisons with it are false.
struct Range {
    double lo, hi;
    bool holds(double x) const { return x >= lo && x <= hi; }
};

struct CategoryRanges {
    Range centroid_hz;
    Range decay_s;
};

// Indexed like categories(): kick, snare, perc, tom, hat, ride, glitch, fx.
constexpr std::array<CategoryRanges, kCategoryCount> kRanges = {{
    {{30, 600}, {0.15, 1.5}},
    {{500, 7000}, {0.08, 0.8}},
    {{200, 8000}, {0.02, 1.0}},
    {{60, 1200}, {0.15, 1.5}},
    {{3000, 15000}, {0.02, 1.5}},
    {{1500, 12000}, {0.5, 6}},
    {{100, 12000}, {0.03, 2}},
    {{20, 15000}, {0.2, 8}},
}};

// Positions in categories(): entry 4 is hat, and its rows 5 and 6 are "6 closed" and "7 open".
// Nothing ties them to the table at compile time, so they must be changed together with it.
constexpr int kHatCategory = 4;
constexpr int kClosedHatRow = 5;
constexpr int kOpenHatRow = 6;
// The basics kit's slots in the order their centroids must rise: kick, tom, snare, hat.
constexpr std::array<int, 4> kCentroidOrder = {0, 3, 1, 4};

// Two renders whose band-energy maps differ by less than this (mean dB) sound alike.
constexpr double kAlikeDb = 1.5;

// Three doubles are passed whatever the format uses, and printf ignores the surplus. A format may
// therefore hold up to three floating-point conversions, but no %d or %s.
std::string fmt(const char* format, double a, double b = 0, double c = 0) {
    char buf[160];
    std::snprintf(buf, sizeof buf, format, a, b, c);
    return buf;
}

// Hands the mono render back through x so the caller can build the band map without rendering
// again. The Decay macro costs two further renders; without it both decay_at values stay 0.
Measures measure(const Sound& sound, bool swells, bool decay_macro, std::vector<float>& x) {
    Measures m;
    const Hit hit = render_hit(sound);
    x = hit.mono();
    const float rate = hit.rate_hz;
    m.ended = hit.ended;
    m.finite = std::ranges::all_of(x, [](float v) { return std::isfinite(v); });
    m.peak_db = peak_db(x);
    // An empty render counts as -200 dB here, which also avoids reading x[0].
    m.first_db = x.empty() ? -200.0 : to_db(std::abs(x[0]));
    m.start_db = mean_abs_db(x, 0, static_cast<std::size_t>(0.00025 * rate));
    const auto ten_ms = static_cast<std::size_t>(0.01 * rate);
    // The length is capped at x.size() so that a render shorter than 10 ms does not step back past
    // its beginning.
    m.tail_db = peak_db(std::vector<float>(x.end() - static_cast<std::ptrdiff_t>(std::min(ten_ms, x.size())), x.end()));
    // A swelling sound is quiet at the strike, so its loudest 100 ms are taken instead of the
    // first 100 ms.
    m.early_db = swells ? loudest_100ms_db(x, rate) : rms_db(x, 0, static_cast<std::size_t>(0.1 * rate));
    double sum = 0;
    for (float v : x) sum += v;
    // The signed samples are summed, so a symmetric wave cancels and a constant offset remains.
    // The divisor is at least 1 to cover an empty render.
    m.mean_db = to_db(std::abs(sum) / std::max<double>(1.0, static_cast<double>(x.size())));
    m.decay_s = decay_seconds(x, rate);
    // Takes the decay time just found, so it must come after decay_seconds().
    m.centroid_hz = centroid_hz(x, rate, m.decay_s);
    if (decay_macro) {
        m.decay_at_0_s = decay_seconds(render_hit(sound, HitSettings{.frames = {}, .decay_macro = 0}).mono(), rate);
        m.decay_at_127_s = decay_seconds(render_hit(sound, HitSettings{.frames = {}, .decay_macro = 127}).mono(), rate);
    }
    return m;
}

// Needs c.measures filled in. Every limit is tested without stopping at the first miss, so one
// sound can collect several failures.
void judge(SoundCheck& c) {
    const Measures& m = c.measures;
    auto fail = [&c](std::string what) { c.failures.push_back(std::move(what)); };
    if (!m.finite) fail("not finite");
    if (!m.ended) fail("the voice never ends");
    if (m.peak_db < -12 || m.peak_db > -1) fail(fmt("peak %.1f dB", m.peak_db));
    if (m.first_db >= -30) fail(fmt("first sample %.1f dB", m.first_db));
    if (m.start_db >= -30) fail(fmt("first 0.25 ms %.1f dB", m.start_db));
    if (m.tail_db >= -60) fail(fmt("last 10 ms %.1f dB", m.tail_db));
    if (m.early_db <= -40) fail(fmt(c.swells ? "loudest 100 ms %.1f dB" : "first 100 ms %.1f dB", m.early_db));
    if (m.mean_db >= -50) fail(fmt("mean %.1f dB", m.mean_db));
    // Written as a negated "greater than" so that equal decay times fail too: the macro must
    // really lengthen the sound.
    if (c.has_decay_macro && !(m.decay_at_127_s > m.decay_at_0_s)) {
        fail(fmt("Decay 127 gives %.3f s, Decay 0 %.3f s", m.decay_at_127_s, m.decay_at_0_s));
    }
    // The Init sound has category -1, which must not reach the kRanges index.
    if (c.category >= 0) {
        const CategoryRanges& r = kRanges[c.category];
        if (!r.centroid_hz.holds(m.centroid_hz)) fail(fmt("centroid %.0f Hz", m.centroid_hz));
        if (!r.decay_s.holds(m.decay_s)) fail(fmt("decay %.3f s", m.decay_s));
    }
}

// Band energies (dB, 20 log-spaced bands from 40 Hz) in 2048-point windows at times spaced
// wider and wider apart, so both a click's first milliseconds and a cymbal's tail count;
// normalised to the loudest cell and floored 60 dB under it.
std::vector<double> band_map(const std::vector<float>& x, float rate) {
    constexpr int kBands = 20;
    constexpr std::size_t kSize = 2048;
    constexpr std::array<double, 9> kTimes = {0.0, 0.01, 0.03, 0.06, 0.1, 0.2, 0.4, 0.8, 1.6};
    std::vector<double> map;
    for (double at_s : kTimes) {
        // Zero-filled, so a window that runs past the end of the sound counts as silence. Every
        // map thus has 9 x 20 = 180 cells, however short the sound is.
        std::vector<float> piece(kSize, 0.0f);
        const auto from = static_cast<std::size_t>(at_s * rate);
        for (std::size_t i = 0; i < kSize; ++i) {
            if (from + i < x.size()) piece[i] = x[from + i];
        }
        for (int b = 0; b < kBands; ++b) {
            // Nine octaves split into 20 bands make each 0.45 octave wide: the first runs from 40
            // to about 54.6 Hz, and the last ends at 20480 Hz.
            const double lo = 40.0 * std::pow(2.0, b * 9.0 / kBands), hi = lo * std::pow(2.0, 9.0 / kBands);
            map.push_back(band_energy_db(piece, rate, lo, hi));
        }
    }
    // Measuring from the loudest cell takes overall level out of the comparison. A cell 75 dB
    // below the top becomes -60, so differences among very quiet cells do not count.
    const double top = *std::max_element(map.begin(), map.end());
    for (double& v : map) v = std::max(v - top, -60.0);
    return map;
}

// Mean absolute difference per cell. Both maps must have the same length and must not be empty. If
// 27 of 180 cells differ by 10 dB, the result is 270 / 180 = 1.5, which is just not alike.
double map_distance(const std::vector<double>& a, const std::vector<double>& b) {
    double d = 0;
    for (std::size_t i = 0; i < a.size(); ++i) d += std::abs(a[i] - b[i]);
    return d / static_cast<double>(a.size());
}

// An unreadable file and text that does not parse both come back as nullopt.
std::optional<Sound> read_sound(const std::filesystem::path& file) {
    const auto text = nimbo::read_file(file);
    return text ? Sound::from_file_json(*text) : std::nullopt;
}

}  // namespace

std::vector<SoundCheck> check_content(const std::filesystem::path& root, std::vector<std::string>& kit_failures) {
    std::vector<SoundCheck> checks;
    // An unreadable sound still gets an entry, which keeps the positions of the later ones fixed
    // for the preset lookup below.
    auto add = [&checks](std::string label, std::optional<Sound> sound, int category, int row, bool swells,
                         bool given = false) {
        SoundCheck c;
        c.given = given;
        c.label = std::move(label);
        c.category = category;
        c.row = row;
        c.swells = swells;
        if (!sound) {
            c.failures.push_back("does not read");
        } else {
            c.sound = *sound;
            c.has_decay_macro = c.sound.macros[1].name.as_str() == "Decay";
        }
        checks.push_back(std::move(c));
    };

    add(std::string(kInitPath), read_sound(root / kInitPath), -1, -1, false, true);
    for (int cat = 0; cat < kCategoryCount; ++cat) {
        for (int r = 0; r < 10; ++r) {
            const Row& row = categories()[cat].rows[r];
            // A row without a design function comes from the factory kit, so it is marked as
            // given.
            add(preset_path(cat, r), read_sound(root / preset_path(cat, r)), cat, r, row.swells, row.design == nullptr);
        }
    }
    // Starts at 2 because new_demo_kits() begins with demo kit 3; k runs from 2 to 5 and its table
    // index from 0 to 3.
    for (int k = 2; k < kDemoKitCount; ++k) {
        const auto text = nimbo::read_file(root / demo_kit_path(k));
        std::optional<Patch> kit = text ? Patch::from_json(*text) : std::nullopt;
        if (!kit) {
            kit_failures.push_back(demo_kit_path(k) + " does not read");
            continue;
        }
        // Copied before load_samples() fills the kit, so that each sound can also be rendered
        // without its sample.
        Patch bare = *kit;
        Patch::load_samples(*kit, root / "assets/demo");
        for (int i = 0; i < kSoundCount; ++i) {
            const DemoSound& d = new_demo_kits()[k - 2][i];
            add(demo_kit_path(k) + " sound " + std::to_string(i + 1), kit->sounds[i], d.category, -1, false);
            if (!d.sample.empty()) {
                const bool loaded = kit->sounds[i].osc[3].sample && !kit->sounds[i].osc[3].sample->data.empty();
                const auto with = render_hit(kit->sounds[i]).mono();
                const auto without = render_hit(bare.sounds[i]).mono();
                // The renders are compared sample by sample, so a single differing value proves
                // that the sample is heard.
                if (!loaded || with == without) {
                    kit_failures.push_back(demo_kit_path(k) + " sound " + std::to_string(i + 1) +
                                           " sounds the same without its sample");
                }
            }
        }
    }

    // Runs parallel to checks. The only failure possible so far is "does not read", and such a
    // sound gets an empty map to keep the indexes aligned.
    std::vector<std::vector<double>> maps;
    for (SoundCheck& c : checks) {
        if (!c.failures.empty()) {
            maps.emplace_back();
            continue;
        }
        std::vector<float> audio;
        c.measures = measure(c.sound, c.swells, c.has_decay_macro, audio);
        judge(c);
        maps.push_back(band_map(audio, 48000.0f));
    }

    // Visits each pair once, across categories as well. The later sound of an alike pair gets the
    // failure, so the entry listed first stays unmarked.
    for (std::size_t a = 0; a < checks.size(); ++a) {
        for (std::size_t b = a + 1; b < checks.size(); ++b) {
            if (maps[a].empty() || maps[b].empty()) continue;
            const double d = map_distance(maps[a], maps[b]);
            if (d < kAlikeDb) checks[b].failures.push_back("sounds like " + checks[a].label + fmt(" (%.2f dB)", d));
        }
    }

    // The Init sound takes index 0 and the presets follow in tens, so the open hat (4, 6) is at 1
    // + 40 + 6 = 47.
    auto preset = [&checks](int cat, int row) -> const SoundCheck& { return checks[1 + cat * 10 + row]; };
    // Basics kit r + 1 is made of row r of the four categories. Comparing neighbours is enough to
    // prove the whole rising order, and equal centroids fail.
    for (int r = 0; r < 10; ++r) {
        for (std::size_t i = 0; i + 1 < kCentroidOrder.size(); ++i) {
            const SoundCheck& lower = preset(kCentroidOrder[i], r);
            const SoundCheck& upper = preset(kCentroidOrder[i + 1], r);
            if (!(lower.measures.centroid_hz < upper.measures.centroid_hz)) {
                kit_failures.push_back("basics kit " + std::to_string(r + 1) + ": " + lower.label + " is not below " +
                                       upper.label + " by centroid");
            }
        }
    }
    const SoundCheck& closed = preset(kHatCategory, kClosedHatRow);
    const SoundCheck& open = preset(kHatCategory, kOpenHatRow);
    if (!(open.measures.decay_s > closed.measures.decay_s)) kit_failures.push_back("the open hat is not longer than the closed one");
    return checks;
}

std::string report_line(const SoundCheck& c) {
    const Measures& m = c.measures;
    char buf[256];
    std::snprintf(buf, sizeof buf, "%-44s peak %6.1f  early %6.1f  decay %6.3f s  centroid %7.0f Hz  D0 %5.2f D127 %5.2f  lvl %3d",
                  c.label.c_str(), m.peak_db, m.early_db, m.decay_s, m.centroid_hz, m.decay_at_0_s, m.decay_at_127_s,
                  c.sound.level);
    std::string line = buf;
    // Appended to the string rather than to buf, so long failure texts are not cut at the buffer's
    // size.
    for (const auto& f : c.failures) line += (c.given ? "\n    as given: " : "\n    FAIL ") + f;
    return line;
}

}  // namespace korvel::content
