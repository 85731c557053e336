// The file jobs: loading and saving kits, sounds and WAV files through native dialogs, picking
// folders, and loading dropped or confirmed WAV files, each on a short-lived thread of its own
// that posts exactly one result into the editor's inbox. Dialog jobs run one at a time under
// FILE_DIALOG_BUSY; a request while one runs is dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/patch.h"
#include "framework/editor-bridge/editor.h"
#include "ui/folders/worker_inbox.h"

namespace korvel {

using InboxRef = std::shared_ptr<WorkerInbox>;

inline constexpr const char* kFileThreadName = "korvel-file";
inline constexpr const char* kWavLoadThreadName = "korvel-wav-load";
// Files longer than this ask before they are read.
inline constexpr float kLongWavSeconds = 5.0f;

// The dialogs the jobs show: the editor platform's, set as the editor is installed (tests set
// their own). Parts left empty answer none. Any thread while no dialog job runs.
void set_file_dialogs(nimbo::FileDialogs dialogs);

// Editor thread, all of them. Each copies what it needs of the kit first.
void spawn_load_kit(const InboxRef& inbox);
void spawn_save_kit(const InboxRef& inbox, const Patch& kit);
void spawn_load_sound(const InboxRef& inbox, std::size_t slot);
// Offers the file name made from the sound's name (its first ten characters).
void spawn_save_sound(const InboxRef& inbox, std::size_t slot, const Sound& sound);
void spawn_load_wav(const InboxRef& inbox, std::size_t sound, std::size_t osc);
void spawn_save_wav(const InboxRef& inbox, SampleRef sample, std::size_t sound, std::size_t osc,
                    std::uint64_t held_generation);
void spawn_locate_wav(const InboxRef& inbox, std::size_t sound, std::size_t osc, std::string name,
                      std::string missing_path);
void spawn_add_preset_folder(const InboxRef& inbox);
void spawn_add_kit_folder(const InboxRef& inbox);
// Not under the busy flag: any number may run. A thread that cannot start posts
// SampleUnsupported at once.
void spawn_wav_drop(const InboxRef& inbox, std::size_t sound, std::size_t osc, std::string name, WavSource source);
// For a long file the user agreed to: no length test; a load arrives as SampleConfirmed.
void spawn_wav_confirmed(const InboxRef& inbox, std::size_t sound, std::size_t osc, std::string name,
                         WavSource source, std::uint64_t generation);

// The steps the WAV jobs share. Any thread.
// The length test first (headers only, or the probe of bytes in memory): a file longer than
// kLongWavSeconds gives SampleTooLong before any audio is read; else the decoded sample.
WorkerMsg load_wav_into(std::size_t sound, std::size_t osc, std::string name, const WavSource& source);
// The decoded sample named `name`, with the path when given; SampleUnsupported when it does not
// decode.
WorkerMsg wav_message(std::size_t sound, std::size_t osc, std::string name, const std::optional<std::string>& path,
                      std::string_view bytes);
// The source's bytes; none when the file cannot be read.
std::optional<std::string> read_wav_source(const WavSource& source);
// The nearest folder that exists at or above the path (the path itself when it is a folder);
// none for an empty path or when none exists.
std::optional<std::filesystem::path> existing_folder_of(std::string_view path);

}  // namespace korvel
