// The JSON forms of kits and sounds: the compact writers of kit documents and sound files, and
// their strict readers (exact value types, tolerant of unknown keys).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "core/patch.h"
#include "framework/core/json_reader.h"
#include "framework/core/json_writer.h"

namespace korvel {

// Any thread. Writers of the pieces both documents share.
void write_json(nimbo::JsonWriter& writer, const Sound& sound);
// The stored text of a name, or the empty string when its bytes are not valid UTF-8.
void write_json(nimbo::JsonWriter& writer, const ShortName& name);
// The sample's path, or null when there is no sample or its path is empty: the audio itself
// travels beside the document as a WAV file.
void write_osc_sample(nimbo::JsonWriter& writer, const SampleRef& sample);

// The version of a sound file: a number, or the text "v1" of the oldest files.
using SoundFileVersion = std::variant<std::string, std::uint32_t>;

// A sound file is read twice, once per view; each view skips the other's key.
struct SoundFileTag {
    SoundFileVersion version;
};
struct SoundFileV1 {
    Sound sound;
};

// Any thread. Reads one value of T, the reader standing before it, and leaves the reader behind
// it. Readers are strict about types (an integer field refuses 100.0 and "100", null is taken only
// where a value is optional) and tolerant about keys (unknown keys are skipped, absent ones take
// their defaults or fail, a repeated one fails). The result is raw: nothing is clamped or
// version-tested. Defined for Patch, Sound, SoundFileTag, SoundFileV1, SoundFileVersion, Mixer,
// Rgb, Adsr, Osc, FmSlot, FmRow, OscMix, Filter, Lfo, ModSlot, Macro, ShortName (a name in its
// text or older {buf, len} form) and the enumerations Wave, FmLaw, FmSource, Hand, Loud, LoudFrom,
// Pressure, ModSource, ModDest, FilterKind, LfoShape, Division, MacroGlide and Surface.
template <typename T>
nimbo::Result<T> read_json(nimbo::JsonReader& reader);

// An oscillator's sample: null, a path, or the older object carrying name, path, rate and frames.
// A reference that names nothing gives no sample; that is not a failure.
nimbo::Result<SampleRef> read_osc_sample(nimbo::JsonReader& reader);

// Any thread. A whole document holding one value of T, with only white space after it.
template <typename T>
nimbo::Result<T> parse_json(std::string_view bytes) {
    nimbo::JsonReader reader(bytes);
    auto value = read_json<T>(reader);
    if (value) {
        if (auto end = reader.finish(); !end) return std::unexpected(end.error());
    }
    return value;
}

// The versions of sound files this system reads: "v1", 1, 2 and 3.
bool is_readable_sound_version(const SoundFileVersion& version);

}  // namespace korvel
