/*
 * Finds the controller field a learn target stands for and moves a controller number to it.
 * Assigning first clears the number wherever the kit holds it and then writes it through
 * learn_cc_slot, so afterwards no field but the target's holds it.
 */
#include "ui/macros/learn_binding.h"

namespace korvel {

namespace {

void release(std::optional<std::uint8_t>& slot, std::uint8_t cc) {
    // An empty slot never equals a number, so only a slot holding exactly this controller is
    // cleared.
    if (slot == cc) slot.reset();
}

// The snap and zero controllers of the kit or of one sound.
template <typename Owner>
std::optional<std::uint8_t>* snap_or_zero(Owner& owner, const MacroLearnTarget& target) {
    if (target.kind == MacroLearnTarget::Kind::Zero) return &owner.macro_zero_cc;
    if (target.snap >= owner.macro_snap_cc.size()) return nullptr;
    return &owner.macro_snap_cc[target.snap];
}

}  // namespace

// The pointer leads into the kit itself, so it must not be kept once the kit's macros or sounds
// may have moved.
std::optional<std::uint8_t>* learn_cc_slot(Patch& kit, const MacroLearnTarget& target) {
    if (target.kind == MacroLearnTarget::Kind::Macro) {
        const MacroRef& m = target.macro;
        if (m.owner == MacroRef::Owner::Global) return m.index < kit.macros.size() ? &kit.macros[m.index].cc : nullptr;
        if (m.sound >= kit.sounds.size() || m.index >= kit.sounds[m.sound].macros.size()) return nullptr;
        return &kit.sounds[m.sound].macros[m.index].cc;
    }
    if (target.scope.kit) return snap_or_zero(kit, target);
    if (target.scope.sound >= kit.sounds.size()) return nullptr;
    return snap_or_zero(kit.sounds[target.scope.sound], target);
}

void assign_learned_cc(Patch& kit, const MacroLearnTarget& target, std::uint8_t cc) {
    for (Macro& m : kit.macros) release(m.cc, cc);
    for (auto& snap : kit.macro_snap_cc) release(snap, cc);
    release(kit.macro_zero_cc, cc);
    for (Sound& sound : kit.sounds) {
        for (Macro& m : sound.macros) release(m.cc, cc);
        for (auto& snap : sound.macro_snap_cc) release(snap, cc);
        release(sound.macro_zero_cc, cc);
    }
    // Binding comes last because the target may already hold this number, and the clearing above
    // would otherwise wipe it.
    if (std::optional<std::uint8_t>* slot = learn_cc_slot(kit, target)) *slot = cc;
}

}  // namespace korvel
