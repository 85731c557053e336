#include "plugin/kit_library.h"

#include <mutex>
#include <utility>

namespace korvel {
namespace {

// Guards `shared`; readers only ever try it, so the audio thread never waits for the installer.
std::mutex shared_lock;
std::shared_ptr<const KitLibrary> shared;

}  // namespace

std::shared_ptr<const KitLibrary> KitLibrary::empty() { return std::make_shared<const KitLibrary>(); }

std::shared_ptr<const KitLibrary> KitLibrary::try_shared() {
    std::unique_lock lock(shared_lock, std::try_to_lock);
    if (!lock.owns_lock()) return nullptr;
    return shared;
}

void KitLibrary::warm_up() {
    // The library's folders are scanned by the kit browser, which installs what it finds; until
    // it has, program changes find no kits.
}

void KitLibrary::install(std::shared_ptr<const KitLibrary> library) {
    std::shared_ptr<const KitLibrary> previous;
    {
        std::lock_guard lock(shared_lock);
        previous = std::exchange(shared, std::move(library));
    }
}

std::optional<std::size_t> KitLibrary::find_current(const Patch& kit) {
    const std::shared_ptr<const KitLibrary> library = try_shared();
    if (!library) return std::nullopt;
    std::size_t position = 0;
    for (const std::vector<KitEntry>& bank : library->banks) {
        for (const KitEntry& entry : bank) {
            Patch loaded = kit;
            load_kit(loaded, entry);
            if (loaded == kit) return position;
            ++position;
        }
    }
    return std::nullopt;
}

void load_kit(Patch& kit, const KitEntry& entry) {
    Patch loaded = entry.kit;
    for (std::size_t s = 0; s < loaded.sounds.size(); ++s) {
        loaded.sounds[s].color = kit.sounds[s].color;
        loaded.sounds[s].note = kit.sounds[s].note;
    }
    if (entry.sounds_only) {
        loaded.mixer = kit.mixer;
        loaded.clock_override = kit.clock_override;
        loaded.clock_bpm = kit.clock_bpm;
        loaded.midi_channel = kit.midi_channel;
    }
    kit = std::move(loaded);
    Patch::normalize(kit);
}

}  // namespace korvel
