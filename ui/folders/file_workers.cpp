/*
 * Each starter ignores its job arguments and posts one Nothing through a shared helper, on the
 * calling thread and before it returns, so a caller that waits for one message per job still gets
 * it.
 */
#include "ui/folders/file_workers.h"

namespace korvel {
namespace {

void post_nothing(const InboxRef& inbox) {
    // An empty inbox pointer is skipped, so a starter called with one has no effect.
    if (inbox) inbox->push({WorkerMsg::Nothing{}});
}

}  // namespace

void spawn_load_sound(const InboxRef& inbox, std::size_t) { post_nothing(inbox); }

void spawn_load_wav(const InboxRef& inbox, std::size_t, std::size_t) { post_nothing(inbox); }

void spawn_wav_drop(const InboxRef& inbox, std::size_t, std::size_t, std::string, WavSource) { post_nothing(inbox); }

void spawn_wav_confirmed(const InboxRef& inbox, std::size_t, std::size_t, std::string, WavSource, std::uint64_t) {
    post_nothing(inbox);
}

void spawn_save_wav(const InboxRef& inbox, SampleRef, std::size_t, std::size_t, std::uint64_t) { post_nothing(inbox); }

void spawn_locate_wav(const InboxRef& inbox, std::size_t, std::size_t, std::string, std::string) {
    post_nothing(inbox);
}

void spawn_add_preset_folder(const InboxRef& inbox) { post_nothing(inbox); }

void spawn_add_kit_folder(const InboxRef& inbox) { post_nothing(inbox); }

}  // namespace korvel
