// The popups of the sound page: their item lists and what choosing an item does. This form
// offers no items and changes nothing.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "core/patch.h"
#include "ui/folders/worker_inbox.h"
#include "ui/view/popup.h"

namespace korvel {

// Editor thread.
std::vector<PopupItem> sound_menu_items(const Patch& kit, std::size_t sound, const PopupId& popup);
// Choosing WAV as a wave starts the load-WAV dialog instead of changing the wave. Editor thread.
void apply_sound_menu_choice(Patch& kit, std::size_t sound, const PopupId& popup, std::size_t row,
                             const std::shared_ptr<WorkerInbox>& inbox);

}  // namespace korvel
