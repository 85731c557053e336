/*
 * Assembles the built-in kits from embedded texts and makes the tree rows that lead to them. A
 * basics kit is put together sound by sound over the default kit, while a demo kit is parsed whole
 * and then passed through attach_demo_samples for its WAV audio. Nothing is cached here, so each
 * call parses its texts again. A kit or sound text that does not parse throws std::logic_error.
 */
#include "plugin/kits/builtin_kits.h"

#include <memory>
#include <stdexcept>
#include <string>

#include "core/wav.h"
#include "plugin/builtin_content.h"

namespace korvel {
namespace {

// Whether a sample's path names built-in WAV `name`: the bare name, or a path ending in a
// separator and the name.
bool names_builtin(std::string_view path, std::string_view name) {
    if (path == name) return true;
    // The path must be longer than the name, or the index of the byte before it would wrap below
    // zero. For "a/b.wav" and "b.wav" that index is 7 - 5 - 1 = 1, the '/'.
    if (path.size() <= name.size() || !path.ends_with(name)) return false;
    const char before = path[path.size() - name.size() - 1];
    return before == '/' || before == '\\';
}

void kit_rows(std::span<const std::string_view> names, std::uint8_t first, KitItem (*item)(std::size_t),
              std::vector<KitNode>& out) {
    for (std::size_t k = 0; k < names.size(); ++k) {
        // One number serves as item index and badge: with `first` 10, the sixth name gets 15 for
        // both.
        const auto b = static_cast<std::uint8_t>(first + k);
        out.push_back(KitNode{std::string(names[k]), {}, item(b), KitBadge::of(b), true, false});
    }
}

}  // namespace

std::string_view BASICS_SOUNDS(std::size_t row, std::size_t slot) {
    if (row >= BASICS_KIT_NAMES.size() || slot >= static_cast<std::size_t>(kSoundCount)) return {};
    // The texts lie category by category, so slot 4 of row 1 is text 4 * kSoundsPerCategory + 1.
    return factory_sound_text(slot * kSoundsPerCategory + row);
}

Patch basics_kit(std::size_t index) {
    if (index >= BASICS_KIT_NAMES.size()) throw std::out_of_range("basics kit");
    Patch kit = Patch::default_kit();
    for (std::size_t k = 0; k < kit.sounds.size(); ++k) {
        std::optional<Sound> sound = Sound::from_file_json(BASICS_SOUNDS(index, k));
        if (!sound) throw std::logic_error("basics kit");
        sound->color = kit.sounds[k].color;
        sound->note = kit.sounds[k].note;
        kit.sounds[k] = std::move(*sound);
    }
    Patch::normalize(kit);
    return kit;
}

void load_demo_kits(std::vector<KitEntry>& out) {
    for (std::size_t i = 0; i < kDemoKitCount; ++i) {
        std::optional<Patch> kit = Patch::from_json(demo_kit_text(i));
        if (!kit) throw std::logic_error("demo kit");
        attach_demo_samples(*kit);
        out.push_back(KitEntry{std::move(*kit), false});
    }
}

bool attach_demo_samples(Patch& kit) {
    bool changed = false;
    for (Sound& sound : kit.sounds) {
        for (Osc& osc : sound.osc) {
            if (!osc.sample || !osc.sample->data.empty()) continue;
            for (std::size_t w = 0; w < DEMO_WAV_NAMES.size(); ++w) {
                if (!names_builtin(osc.sample->path, DEMO_WAV_NAMES[w])) continue;
                std::optional<Sample> decoded = decode_wav(demo_wav_bytes(w));
                // A failed decode leaves the sample without audio and does not count as a change.
                if (!decoded) break;
                decoded->name = osc.sample->name;
                decoded->path = osc.sample->path;
                // Samples are shared and const, so the oscillator gets a new one, and other
                // holders of the old sample keep it unchanged.
                osc.sample = std::make_shared<const Sample>(std::move(*decoded));
                changed = true;
                break;
            }
        }
    }
    return changed;
}

void basics_kit_rows(std::span<const std::string_view> names, std::uint8_t first, std::vector<KitNode>& out) {
    kit_rows(names, first, KitItem::basics, out);
}

void demo_kit_rows(std::span<const std::string_view> names, std::uint8_t first, std::vector<KitNode>& out) {
    kit_rows(names, first, KitItem::demo, out);
}

}  // namespace korvel
