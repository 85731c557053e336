// Plug-in state through load_state: whatever loads plays, and survives a host's save and restore
// byte for byte.
#include "fuzz/fuzz_plugin.h"

using namespace korvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto instance = fuzz::ready_instance();
    if (!instance->load_state(fuzz::as_text(data, size))) return 0;
    fuzz::play_instance(*instance);
    fuzz::check_state_round_trip(*instance);
    return 0;
}
