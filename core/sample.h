// A mono sample played by an oscillator of wave Wav: immutable once made, shared by reference.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace korvel {

struct SampleJson;  // the forms a sample reference takes in sound files (core/wav.h)

struct Sample {
    std::string name;         // display name: the file name with its extension, or "wave"
    std::string path;         // where the audio came from; empty for audio never stored in a file
    std::vector<float> data;  // mono audio, nominally -1..1; its length is the frame count
    float rate = 0.0f;        // Hz; 0 when not known

    // A reference read from a sound file that still has to be loaded from its path.
    bool needs_loading() const { return data.empty() && !path.empty(); }

    // The sample a reference read from a sound file names; null when it names none (core/wav.cpp).
    // Any thread.
    static std::shared_ptr<const Sample> from_sample_json(const SampleJson& ref);
};

// Copies of sounds and kits share one sample; the count is atomic, so the audio thread may hold
// a reference while the editor holds another copy.
using SampleRef = std::shared_ptr<const Sample>;

}  // namespace korvel
