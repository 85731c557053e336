/*
 * Stores a kit or sound so that its file and its samples sit in one folder. kit_file_bytes and
 * sound_file_bytes work on a clone: store_sample_beside writes an oscillator's audio as a WAV file
 * and swaps in a copy of the sample with the new bare name, and the clone is then turned into
 * JSON. The samples are therefore on disk before save_file can write the bytes that name them. A
 * sample that fails to write is reported and the rest goes on.
 */
#include "ui/folders/sample_files.h"

#include <cctype>
#include <memory>
#include <system_error>

#include "core/settings_file.h"
#include "core/wav.h"
#include "framework/core/files.h"
#include "framework/core/text.h"

namespace korvel {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kDefaultStem = "wave";
constexpr std::string_view kDefaultWavName = "wave.wav";
// Past this many numbered names the folder is taken to be unusable rather than searched on.
constexpr int kMaxNameTries = 10000;

// Cuts `word` followed by a run of digits from the end of text[0, end); false when it is not there.
bool cut_numbered(std::string_view text, std::size_t& end, std::string_view word) {
    // With the word "-osc", "kick-osc12" has its digits from 8 and end becomes 4. Without digits,
    // or with another word before them, end stays as it was.
    std::size_t digits = end;
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(text[digits - 1]))) --digits;
    if (digits == end || digits < word.size() || text.substr(digits - word.size(), word.size()) != word) return false;
    end = digits - word.size();
    return true;
}

// "kick-sound1-osc2" and "kick-sound1-osc2-3" give "kick": a name saved once keeps its stem.
std::string_view without_saved_suffix(std::string_view stem) {
    // The pass with a trailing number goes first, as "-3" hides the suffix from the other one. A
    // stem such as "take-5" fails both passes and keeps its number.
    for (const bool numbered : {true, false}) {
        std::size_t end = stem.size();
        if (numbered && !cut_numbered(stem, end, "-")) continue;
        if (cut_numbered(stem, end, "-osc") && cut_numbered(stem, end, "-sound")) return stem.substr(0, end);
    }
    return stem;
}

std::string sample_stem(std::string_view name) {
    if (!nimbo::utf8::is_valid(name)) return std::string(kDefaultStem);
    const std::string stem = fs::path(std::string(nimbo::file_name_of(nimbo::utf8::trim(name)))).stem().string();
    const std::string_view cut = without_saved_suffix(stem);
    // A name that was nothing but a suffix, such as "-sound2-osc2", is empty by now.
    if (cut.empty() || !nimbo::utf8::is_valid(cut)) return std::string(kDefaultStem);
    return std::string(cut);
}

// A file at the path holding exactly these bytes (a link to one counts).
bool holds(const fs::path& path, std::string_view bytes) {
    std::error_code ec;
    // Sizes are compared first so that a file of another length is not read at all.
    if (!fs::is_regular_file(path, ec) || fs::file_size(path, ec) != bytes.size() || ec) return false;
    const auto read = nimbo::read_file(path);
    return read && *read == bytes;
}

bool taken(const fs::path& path) {
    std::error_code ec;
    // The link itself is looked at, so one whose target is gone still counts as taken.
    return fs::exists(fs::symlink_status(path, ec));
}

bool ends_with_wav(std::string_view text) {
    if (text.size() < 4) return false;
    const std::string_view tail = text.substr(text.size() - 4);
    return tail[0] == '.' && std::tolower(static_cast<unsigned char>(tail[1])) == 'w' &&
           std::tolower(static_cast<unsigned char>(tail[2])) == 'a' && std::tolower(static_cast<unsigned char>(tail[3])) == 'v';
}

}  // namespace

void report_save_failure(std::string_view what, const nimbo::Error& error) {
    report_settings_failure(std::string(kSaveFailedHead) + std::string(what) + ": ", error);
}

void store_sample_beside(SampleRef& sample, const fs::path& folder, std::size_t sound, std::size_t osc) {
    if (!sample || sample->data.empty()) return;
    const std::string base = sample_stem(sample->name) + "-sound" + std::to_string(sound + 1) + "-osc" + std::to_string(osc + 1);
    const std::string bytes = encode_wav_mono16(*sample);
    for (int n = 1; n <= kMaxNameTries; ++n) {
        const std::string name = n == 1 ? base + ".wav" : base + "-" + std::to_string(n) + ".wav";
        const fs::path target = folder / name;
        const bool same = holds(target, bytes);
        // A reusable file is also a taken one, so the content check has to come before this.
        if (!same && taken(target)) continue;
        if (!same) {
            if (auto written = nimbo::write_file_atomic(target, bytes); !written) {
                report_save_failure("sample " + name, written.error());
                return;
            }
        }
        // Other holders may share the old sample, so the path is set on a copy and the reference
        // swapped.
        auto stored = std::make_shared<Sample>(*sample);
        stored->path = name;
        sample = std::move(stored);
        return;
    }
    report_save_failure("sample " + base + ".wav", nimbo::Error{"every numbered name is taken in " + folder.string()});
}

std::string kit_file_bytes(const Patch& kit, const fs::path& path) {
    Patch copy = Patch::clone(kit);
    if (const fs::path folder = path.parent_path(); !folder.empty()) {
        for (std::size_t s = 0; s < copy.sounds.size(); ++s) {
            for (std::size_t o = 0; o < copy.sounds[s].osc.size(); ++o) {
                // A store that fails leaves this sample as it was in the copy, and the remaining
                // ones are still tried.
                store_sample_beside(copy.sounds[s].osc[o].sample, folder, s, o);
            }
        }
    }
    return Patch::to_json(copy);
}

std::string sound_file_bytes(const Sound& sound, const fs::path& path, std::size_t slot) {
    Sound copy = Sound::clone(sound);
    if (const fs::path folder = path.parent_path(); !folder.empty()) {
        for (std::size_t o = 0; o < copy.osc.size(); ++o) store_sample_beside(copy.osc[o].sample, folder, slot, o);
    }
    return Sound::to_file_json(copy);
}

bool save_file(const fs::path& path, std::string_view bytes, std::string_view what) {
    if (auto written = nimbo::write_file_atomic(path, bytes); !written) {
        report_save_failure(std::string(what) + " " + path.filename().string(), written.error());
        return false;
    }
    return true;
}

std::string wav_file_name(std::string_view name, std::string_view path) {
    std::string_view chosen = name;
    // This test comes before trimming: a name of spaces is not nameless and ends up as ".wav".
    if (name.empty() || name == kDefaultStem) {
        const std::string_view file = nimbo::file_name_of(path);
        chosen = !file.empty() && nimbo::utf8::is_valid(file) ? file : kDefaultWavName;
    }
    // Catches a name given in invalid UTF-8; a file name from the path was checked above.
    if (!nimbo::utf8::is_valid(chosen)) chosen = kDefaultWavName;
    const std::string_view trimmed = nimbo::utf8::trim(chosen);
    if (ends_with_wav(trimmed)) return std::string(trimmed);
    return std::string(trimmed) + ".wav";
}

}  // namespace korvel
