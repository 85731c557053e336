// korvel-content: writes the factory content into a repository (write ROOT), tells whether the
// files there are what the generator makes (compare ROOT), or renders and checks every sound in
// them (check ROOT), or renders every sound into WAVs for listening and pictures (render ROOT OUT).
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>
#include <string_view>

#include "content/checks.h"
#include "content/generate.h"
#include "content/render.h"
#include "core/wav.h"
#include "content/same_content.h"
#include "framework/core/files.h"

namespace {

int usage() {
    std::fprintf(stderr, "usage: korvel-content write ROOT | compare ROOT | check ROOT | render ROOT OUT\n");
    return 2;
}

}  // namespace

// Every sound as the checks hear it, one WAV each under out/<group>/, and per group a listening
// WAV of all its hits a second apart.
int render_all(const std::filesystem::path& root, const std::filesystem::path& out) {
    using namespace korvel;
    constexpr float kRateHz = 48000.0f;
    std::vector<std::string> kit_failures;
    const auto sounds = content::load_sounds(root, kit_failures);
    std::map<std::string, std::vector<float>> listening;
    std::map<std::string, std::size_t> hits;
    for (const auto& c : sounds) {
        const std::vector<float> audio = content::render_hit(c.sound).mono();
        const auto dir = out / c.group;
        std::filesystem::create_directories(dir);
        Sample sample;
        sample.data = audio;
        sample.rate = kRateHz;
        if (auto ok = nimbo::write_file(dir / (c.stem + ".wav"), encode_wav_mono16(sample)); !ok) {
            std::fprintf(stderr, "%s\n", ok.error().message.c_str());
            return 1;
        }
        std::vector<float>& mix = listening[c.group];
        const std::size_t at = hits[c.group]++ * static_cast<std::size_t>(kRateHz);
        if (mix.size() < at + audio.size()) mix.resize(at + audio.size(), 0.0f);
        for (std::size_t i = 0; i < audio.size(); ++i) mix[at + i] += audio[i];
    }
    for (const auto& [group, mix] : listening) {
        Sample sample;
        sample.data = mix;
        sample.rate = kRateHz;
        if (auto ok = nimbo::write_file(out / (group + "-listen.wav"), encode_wav_mono16(sample)); !ok) return 1;
    }
    std::printf("rendered %zu sounds\n", sounds.size());
    return 0;
}

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    const std::string_view command = argv[1];
    const std::filesystem::path root = argv[2];
    if (command == "render") {
        if (argc != 4) return usage();
        return render_all(root, argv[3]);
    }
    if (command == "check") {
        std::vector<std::string> kit_failures;
        const auto checks = korvel::content::check_content(root, kit_failures);
        int failed = 0;
        for (const auto& c : checks) {
            std::printf("%s\n", korvel::content::report_line(c).c_str());
            failed += c.failures.empty() || c.given ? 0 : 1;
        }
        for (const auto& f : kit_failures) std::printf("FAIL %s\n", f.c_str());
        std::printf("%d of %zu sounds fail; %zu other failures\n", failed, checks.size(), kit_failures.size());
        return failed == 0 && kit_failures.empty() ? 0 : 1;
    }
    const auto files = korvel::content::generate_content();
    if (command == "write") {
        for (const auto& f : files) {
            const auto path = root / f.path;
            std::filesystem::create_directories(path.parent_path());
            if (auto ok = nimbo::write_file(path, f.bytes); !ok) {
                std::fprintf(stderr, "%s\n", ok.error().message.c_str());
                return 1;
            }
        }
        std::printf("wrote %zu files\n", files.size());
        return 0;
    }
    if (command == "compare") {
        int differ = 0;
        for (const auto& f : files) {
            const auto text = nimbo::read_file(root / f.path);
            if (!text || !korvel::content::same_content(f.path, *text, f.bytes)) {
                std::printf("differs: %s\n", f.path.c_str());
                ++differ;
            }
        }
        return differ == 0 ? 0 : 1;
    }
    return usage();
}
