// Times a forced kit library build over a user folder of 100 kit files, each with two WAV
// samples beside it, and prints one line with the best and median build times.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/wav.h"
#include "framework/core/files.h"
#include "plugin/kits/kit_library.h"

namespace {

namespace fs = std::filesystem;
using namespace korvel;

constexpr int kKits = 100;
constexpr int kRounds = 9;
constexpr std::size_t kSampleFrames = 22050;  // half a second at 44.1 kHz

// Writes the kits and their samples; each kit differs in its first sound's level.
void write_folder(const fs::path& folder) {
    fs::create_directories(folder);
    for (int i = 0; i < kKits; ++i) {
        Patch kit = Patch::default_kit();
        kit.sounds[0].level = i;
        for (int o = 0; o < 2; ++o) {
            Sample audio;
            audio.rate = 44100.0f;
            audio.data.resize(kSampleFrames);
            for (std::size_t f = 0; f < kSampleFrames; ++f) {
                audio.data[f] = static_cast<float>((f * static_cast<std::size_t>(i + o + 1)) % 200) / 200.0f - 0.5f;
            }
            const std::string name = "hit-" + std::to_string(i) + "-" + std::to_string(o) + ".wav";
            if (!nimbo::write_file(folder / name, encode_wav_mono16(audio))) std::exit(1);
            Osc& osc = kit.sounds[static_cast<std::size_t>(o)].osc[0];
            osc.wave = Wave::Wav;
            osc.sample = std::make_shared<const Sample>(Sample{name, name, {}, 0.0f});
        }
        if (!nimbo::write_file(folder / ("kit-" + std::to_string(i) + ".json"), Patch::to_json(kit))) std::exit(1);
    }
}

}  // namespace

int main() {
    const fs::path root = fs::temp_directory_path() / ("korvel-kit-bench-" + std::to_string(::getpid()));
    fs::remove_all(root);
    ::setenv("APPDATA", root.c_str(), 1);
    write_folder(root / "kits");
    Store::add_folder(root / "kits");

    std::vector<double> ms;
    std::size_t kits = 0;
    for (int round = 0; round < kRounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        const std::shared_ptr<const KitLibrary> library = KitLibrary::build(true);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        kits = library->kits.size();
    }
    std::ranges::sort(ms);
    std::printf("forced kit library build: %zu kits (%d from files, 2 samples each): best %.1f ms, median %.1f ms\n",
                kits, kKits, ms.front(), ms[ms.size() / 2]);
    fs::remove_all(root);
    return 0;
}
