// WAV decoding and probing: the probe agrees with the decoder, a decoded sample plays on an
// oscillator, and writing it and reading it back keeps its length, rate and values.
#include <algorithm>
#include <cmath>

#include "core/wav.h"
#include "fuzz/fuzz_checks.h"

using namespace korvel;

namespace {

// The written file holds 16-bit values, read back over 32768 and written over 32767, so a value
// may move by one step on the way.
constexpr float kStep = 1.0f / 32767.0f;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = fuzz::as_text(data, size);
    const auto probe = probe_wav(bytes);
    const auto sample = decode_wav(bytes);
    fuzz::check(probe.has_value() == sample.has_value(), "probe and decoder disagree on a file");
    if (!sample) return 0;
    fuzz::check(probe->frames == sample->data.size(), "probe and decoder disagree on the length");
    fuzz::check(static_cast<float>(probe->sample_rate) == sample->rate, "probe and decoder disagree on the rate");

    Patch kit = Patch::default_kit();
    kit.sounds[0].osc[0].wave = Wave::Wav;
    kit.sounds[0].osc[0].sample = std::make_shared<const Sample>(*sample);
    fuzz::play_kit(kit);

    const std::string written = encode_wav_mono16(*sample);
    fuzz::check(written.size() == 44 + 2 * sample->data.size(), "a written file has the wrong length");
    const auto back = decode_wav(written);
    fuzz::check(back.has_value(), "a written file does not decode");
    fuzz::check(back->data.size() == sample->data.size(), "a written file changes the length");
    fuzz::check(back->rate == std::clamp(std::round(sample->rate), 1.0f, 192000.0f), "a written file changes the rate");
    for (std::size_t i = 0; i < back->data.size(); ++i) {
        const float want = std::isfinite(sample->data[i]) ? std::clamp(sample->data[i], -1.0f, 1.0f) : 0.0f;
        fuzz::check(std::fabs(back->data[i] - want) <= 1.5f * kStep, "a written file changes a value");
    }
    fuzz::check(encode_wav_mono16(*back).size() == written.size(), "a rewritten file changes its length");
    return 0;
}
