// What the regeneration check lets pass: texts only when equal, WAVs when every sample lies within
// one 16-bit step and the header is the same.
#include <gtest/gtest.h>

#include <string>

#include "content/same_content.h"
#include "core/wav.h"

namespace korvel::content {
namespace {

std::string wav_of(std::vector<float> data) {
    Sample s;
    s.data = std::move(data);
    s.rate = 44100.0f;
    return encode_wav_mono16(s);
}

TEST(SameContent, TextsMatchByteForByteAndWavsWithinOneStep) {
    constexpr float kStep = 1.0f / 32768.0f;
    const std::string wav = wav_of({0.0f, 0.25f, -0.5f, 0.75f});
    struct Case {
        const char* name;
        const char* path;
        std::string committed, generated;
        bool same;
    };
    const Case cases[] = {
        {"equal texts", "a.json", R"({"version":2})", R"({"version":2})", true},
        {"a text one byte off", "a.json", R"({"version":2})", R"({"version":3})", false},
        {"a text with a final line break", "a.json", R"({"version":2})", "{\"version\":2}\n", false},
        {"equal wavs", "k.wav", wav, wav, true},
        {"a sample one step off", "k.wav", wav, wav_of({0.0f, 0.25f + kStep, -0.5f, 0.75f}), true},
        {"a sample two steps off", "k.wav", wav, wav_of({0.0f, 0.25f, -0.5f - 2 * kStep, 0.75f}), false},
        {"a wav one frame longer", "k.wav", wav, wav_of({0.0f, 0.25f, -0.5f, 0.75f, 0.0f}), false},
        {"a wav at another rate", "k.wav", wav, [&] {
             std::string other = wav;
             other[24] = static_cast<char>(0x80);  // the rate field's low byte
             return other;
         }(), false},
    };
    for (const Case& c : cases) EXPECT_EQ(same_content(c.path, c.committed, c.generated), c.same) << c.name;
}

}  // namespace
}  // namespace korvel::content
