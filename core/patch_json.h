// The JSON forms of kits and sounds: the compact writers of kit documents and sound files, and
// their strict readers (exact value types, tolerant of unknown keys).
#pragma once

#include "core/patch.h"
#include "framework/core/json_writer.h"

namespace korvel {

// Any thread. Writers of the pieces both documents share.
void write_json(nimbo::JsonWriter& writer, const Sound& sound);
// The stored text of a name, or the empty string when its bytes are not valid UTF-8.
void write_json(nimbo::JsonWriter& writer, const ShortName& name);
// The sample's path, or null when there is no sample or its path is empty: the audio itself
// travels beside the document as a WAV file.
void write_osc_sample(nimbo::JsonWriter& writer, const SampleRef& sample);

}  // namespace korvel
