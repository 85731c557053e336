// standalone.json: whatever reads writes a file that reads back as the same preferences and the
// same text.
#include "fuzz/fuzz_checks.h"
#include "plugin/standalone_prefs.h"

using namespace korvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto prefs = Prefs::from_json(fuzz::as_text(data, size));
    if (!prefs) {
        fuzz::check(!prefs.error().message.empty(), "a refused file without a message");
        return 0;
    }
    const std::string text = prefs->to_json();
    const auto again = Prefs::from_json(text);
    fuzz::check(again.has_value(), "written preferences do not read");
    fuzz::check(*again == *prefs, "preferences change in a round trip");
    fuzz::check(again->to_json() == text, "preferences write different text after a round trip");
    return 0;
}
