// The kits MIDI program changes choose from: 128 banks of library entries, shared process-wide
// once the library is built, and the copying of an entry into the playing kit.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "core/patch.h"

namespace korvel {

// One kit of the library. A sounds-only entry brings its sounds and macros but leaves the playing
// kit's mixer, clock and MIDI channel alone.
struct KitEntry {
    Patch kit;
    bool sounds_only = false;
};

class KitLibrary {
public:
    static constexpr std::size_t kBankCount = 128;

    std::array<std::vector<KitEntry>, kBankCount> banks{};

    // A library with no kits. Any thread.
    static std::shared_ptr<const KitLibrary> empty();

    // The shared library without waiting: none while it is being replaced or before one was
    // installed. Any thread, the audio thread included (never blocks; copying the shared
    // reference does not allocate).
    static std::shared_ptr<const KitLibrary> try_shared();
    // Builds the shared library when it is not built yet. Main thread.
    static void warm_up();
    // Makes `library` the shared one (none clears it), for whoever builds the library. Any
    // thread; waits for readers.
    static void install(std::shared_ptr<const KitLibrary> library);

    // Where the kit sits in the shared library: its position among the entries taken bank by
    // bank, of the first entry whose loading would leave the kit as it is. None while the library
    // is busy or not built, or when no entry matches. Editor thread (copies kits).
    static std::optional<std::size_t> find_current(const Patch& kit);
};

// Copies the entry into the kit, keeping each sound slot's colour and note (and, for a sounds-only
// entry, the kit's mixer, clock and MIDI channel), then normalises the kit. Not on the audio
// thread unless the caller accepts the allocation of the copied names and samples.
void load_kit(Patch& kit, const KitEntry& entry);

}  // namespace korvel
