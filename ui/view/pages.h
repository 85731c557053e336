// The parts of the editor that the frame draws between its own steps: the tab bar, the header,
// the mixer and the sound page, the wire-amount card and the end of a macro rename. Each takes
// the frame's kit-changed flag and sets it when it edits the kit. Until the pages are drawn these
// draw nothing and change nothing; tests give their own. The tab bar, the header, the sound page,
// the mixer page, the wire-amount card and the end of a macro rename are there from the start.
#pragma once

#include <functional>

#include "core/engine_monitor.h"
#include "core/patch.h"
#include "framework/ui-core/ui.h"
#include "plugin/ui_host.h"
#include "ui/macros/macro_rename.h"
#include "ui/sound/header_bar.h"
#include "ui/sound/mixer_page.h"
#include "ui/sound/sound_page.h"
#include "ui/sound/tab_bar.h"
#include "ui/wires/wire_amount_card.h"

namespace korvel {

class EditorState;

// ui, state, kit, host, monitor, origin, kit_changed.
using PageDraw = std::function<void(nimbo::ui::Ui&, EditorState&, Patch&, UiHost&, EngineMonitor&,
                                    nimbo::ui::Vec2, bool&)>;
// ui, state, kit, host, sound, kit_changed, escape: the card of the sound page.
using WireCardDraw = std::function<void(nimbo::ui::Ui&, EditorState&, Patch&, UiHost&, std::size_t, bool&, bool)>;
// kit, state, kit_changed: ends an open macro rename, storing the typed name.
using RenameEnd = std::function<void(Patch&, EditorState&, bool&)>;

struct EditorPages {
    PageDraw tab_bar = &korvel::tab_bar;
    PageDraw header_bar = &korvel::header_bar;
    PageDraw mixer_page = &korvel::mixer_page;
    PageDraw sound_page = &korvel::sound_page;
    WireCardDraw wire_amount_card = &korvel::wire_amount_card;
    RenameEnd commit_macro_rename = &korvel::commit_macro_rename;
};

}  // namespace korvel
