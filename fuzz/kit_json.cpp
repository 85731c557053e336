// Kit documents: whatever loads must play, and must write the same bytes after one more load.
#include "core/patch.h"
#include "fuzz/fuzz_checks.h"

using namespace korvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto kit = Patch::from_json(fuzz::as_text(data, size));
    if (!kit) return 0;
    fuzz::play_kit(*kit);
    const std::string first = Patch::to_json(*kit);
    const auto again = Patch::from_json(first);
    fuzz::check(again.has_value(), "a written kit does not load");
    fuzz::check(Patch::to_json(*again) == first, "a kit writes different bytes after a round trip");
    return 0;
}
