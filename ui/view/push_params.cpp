/*
 * Reads parameter values out of the kit and sends them to the host one by one, sounds first and
 * global macros last.
 */
#include "ui/view/push_params.h"

#include "plugin/param.h"

namespace korvel {

void push_sound_params(UiHost& host, const Patch& kit, std::size_t sound) {
    for (const ParamId id : sound_param_ids(static_cast<int>(sound))) {
        // push_all_params sends these itself, after the sounds.
        if (id.kind() == ParamKind::GlobalMacro) continue;
        host.set_param(id, read_param(kit, id));
    }
}

void push_all_params(UiHost& host, const Patch& kit) {
    for (std::size_t sound = 0; sound < kSoundCount; ++sound) push_sound_params(host, kit, sound);
    for (int i = 0; i < kGlobalMacroCount; ++i) {
        const ParamId id = ParamId::make(ParamKind::GlobalMacro, i);
        host.set_param(id, read_param(kit, id));
    }
}

}  // namespace korvel
