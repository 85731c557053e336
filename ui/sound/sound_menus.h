// The popups of the sound page: their item lists with the current value checked, what choosing
// an item does to the kit, and the list and labels of modulation sources, macro sources
// included.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/names.h"
#include "core/patch.h"
#include "ui/folders/worker_inbox.h"
#include "ui/view/popup.h"

namespace korvel {

// The LFO division menu's order.
inline constexpr std::array<Division, kDivisionCount> kDivisionMenuOrder{
    Division::N1_16, Division::N1_8, Division::N1_8t, Division::N1_4, Division::N1_4t, Division::N1_8d,
    Division::N1_4d, Division::N1_2, Division::N3_4, Division::N1_1, Division::N3_2, Division::N2_1,
    Division::N4_1};
// Labels of the divisions, in Division order.
inline constexpr std::array<const char*, kDivisionCount> kDivisionLabels{
    "1/16", "1/8", "1/4", "1/2", "1/1", "2/1", "4/1", "3/2", "3/4", "1/4.", "1/8.", "1/4t", "1/8t"};

// Short names of the choices, by their numbers.
inline constexpr std::array<const char*, kWaveCount> kWaveLabels{"SIN", "SQR", "SAW", "TRI", "wNS",
                                                                 "pNS", "WAV", "PHY", "PHX"};
inline constexpr std::array<const char*, kFilterKindCount> kFilterKindLabels{
    "LP24", "LP12", "HP24", "HP12", "BP12", "NC12", "LPAC", "LPOB", "LPMS", "LPPG", "CMB+", "CMB-"};
inline constexpr std::array<const char*, kLfoShapeCount> kLfoShapeLabels{"SIN", "SQR", "RMP", "SAW",
                                                                         "TRI", "S&H", "S&G"};
inline constexpr std::array<const char*, 5> kSurfaceLabels{"Rim", "Snare", "Tom", "Hat", "Pad"};
inline constexpr std::array<const char*, 3> kPressureLabels{"CHAN", "POLY", "MPE"};
inline constexpr std::array<const char*, 3> kLoudLabels{"Drop", "Hard", "Soft"};
inline constexpr std::array<const char*, 5> kLoudFromLabels{"HAND", "CHAN", "POLY", "MPE", "VEL"};

// "--" for Off, else "Lin 2" or "Exp 2". Any thread.
std::string fm_source_label(const FmSource& source);

// The slot menu's fixed sources, then the sound's eight macros, then the kit's sixteen global
// macros. Any thread.
std::vector<ModSourceChoice> mod_source_list();
// A macro source under the macro's own name (its default name when it has none, or when the
// sound or index lies outside the kit); any other source by its display name. Any thread.
std::string mod_source_label(const Patch& kit, std::size_t sound, const ModSourceChoice& choice);
// Whether a source menu entry is the slot's current source: a controller by its number, indexed
// kinds by their index, the others by kind alone.
bool mod_source_marked(const ModSourceChoice& entry, const ModSlot& slot);

// The items of one of the twelve sound-page popups for the sound; none for any other popup.
// Editor thread.
std::vector<PopupItem> sound_menu_items(const Patch& kit, std::size_t sound, const PopupId& popup);
// Applies item `row` of the popup to the sound; a row past the list changes nothing. Choosing WAV
// as a wave starts the load-WAV dialog instead of changing the wave. Editor thread.
void apply_sound_menu_choice(Patch& kit, std::size_t sound, const PopupId& popup, std::size_t row,
                             const std::shared_ptr<WorkerInbox>& inbox);

}  // namespace korvel
