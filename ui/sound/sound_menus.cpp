#include "ui/sound/sound_menus.h"

namespace korvel {

std::vector<PopupItem> sound_menu_items(const Patch&, std::size_t, const PopupId&) { return {}; }

void apply_sound_menu_choice(Patch&, std::size_t, const PopupId&, std::size_t, const std::shared_ptr<WorkerInbox>&) {}

}  // namespace korvel
