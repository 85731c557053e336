// The starters of the file jobs: each posts exactly one result into the inbox. This form runs no
// dialog and reads no file: every job posts Nothing at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/patch.h"
#include "ui/folders/worker_inbox.h"

namespace korvel {

using InboxRef = std::shared_ptr<WorkerInbox>;

// Editor thread, all of them.
void spawn_load_sound(const InboxRef& inbox, std::size_t slot);
// The open dialog for a WAV file, then its load onto the oscillator.
void spawn_load_wav(const InboxRef& inbox, std::size_t sound, std::size_t osc);
void spawn_wav_drop(const InboxRef& inbox, std::size_t sound, std::size_t osc, std::string name, WavSource source);
void spawn_wav_confirmed(const InboxRef& inbox, std::size_t sound, std::size_t osc, std::string name,
                         WavSource source, std::uint64_t generation);
void spawn_save_wav(const InboxRef& inbox, SampleRef sample, std::size_t sound, std::size_t osc,
                    std::uint64_t held_generation);
void spawn_locate_wav(const InboxRef& inbox, std::size_t sound, std::size_t osc, std::string name,
                      std::string missing_path);
void spawn_add_preset_folder(const InboxRef& inbox);
void spawn_add_kit_folder(const InboxRef& inbox);

}  // namespace korvel
