// Writing a kit's or a sound's samples beside its file as it is saved, so the file can refer to
// them by bare names in its own folder, and the file name the save and locate dialogs offer.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/patch.h"
#include "framework/core/result.h"

namespace korvel {

inline constexpr std::string_view kSaveFailedHead = "korvel: could not save ";

// Prints "korvel: could not save {what}: {reason}" as one line on the error stream. Any thread.
void report_save_failure(std::string_view what, const nimbo::Error& error);

// Writes the sample's audio as a mono 16-bit WAV file into `folder` and points `sample` (a
// private copy from then on) at its bare file name, "{stem}-sound{sound + 1}-osc{osc + 1}.wav".
// A stem still ending in such a suffix from an earlier save loses it first. A file of that name
// holding the same bytes is used as it is; one holding anything else is never replaced: "-2",
// "-3" and so on go before ".wav" instead. A sample without audio is left alone; a failed write
// is reported and leaves the sample as it was. File worker threads.
void store_sample_beside(SampleRef& sample, const std::filesystem::path& folder, std::size_t sound, std::size_t osc);

// The kit file's bytes for `path`, after storing every oscillator's sample beside it on a copy:
// the kit given keeps its samples and paths. A path without a folder stores no samples.
std::string kit_file_bytes(const Patch& kit, const std::filesystem::path& path);
// The same for one sound, whose sample names carry the slot it is saved from.
std::string sound_file_bytes(const Sound& sound, const std::filesystem::path& path, std::size_t slot);

// Replaces the file at `path` with `bytes` (a link is written where it points), reporting a
// failure as "could not save {what}". True when it was written.
bool save_file(const std::filesystem::path& path, std::string_view bytes, std::string_view what);

// The file name offered for a sample: its name, or for a nameless one (empty or "wave") the file
// name of `path`, else "wave.wav"; trimmed, with ".wav" added unless it ends so in any case.
std::string wav_file_name(std::string_view name, std::string_view path);

}  // namespace korvel
