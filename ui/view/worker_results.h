// What the editor does with a file worker's result, and the routines that put a sample or a
// sound preset into the kit: placing a decoded sample, holding one that exists only in memory,
// the long-file question's confirmation and a preset loaded into a slot.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "core/patch.h"
#include "plugin/ui_host.h"
#include "ui/editor_state.h"
#include "ui/folders/preset_tree.h"
#include "ui/folders/worker_inbox.h"

namespace korvel {

// What the folder messages ask of the folder stores: add the folder and give its top-level row in
// its tree, or none when the store refused it or the row is not found.
struct FolderAdders {
    std::function<std::optional<std::size_t>(const std::string&)> add_preset_folder = default_preset_folder;
    std::function<std::optional<std::size_t>(const std::string&)> add_kit_folder = default_kit_folder;

    static std::optional<std::size_t> default_preset_folder(const std::string& path);
    static std::optional<std::size_t> default_kit_folder(const std::string& path);
};

// The oscillator plays the sample: its wave becomes Wav and it takes a reference to the sample,
// letting go of the one it had. Indices must be in range.
void place_sample(Patch& kit, std::size_t sound, std::size_t osc, SampleRef sample);

// A decoded sample backed by a file is placed at once; one without a path is held until the user
// has stored it.
void place_decoded_sample(EditorState& state, Patch& kit, std::size_t sound, std::size_t osc, SampleRef sample,
                          bool& kit_changed);

// Applies one worker message. Messages for a sound above 5, an oscillator above 3 or a slot
// above 5 are dropped before anything happens. Editor thread.
void apply_worker_msg(EditorState& state, Patch& kit, UiHost& host, nimbo::ui::Vec2 origin, WorkerMsg message,
                      bool& kit_changed, const FolderAdders& folders = {});

// The long-file question's first button: places a decoded sample, or starts the confirmed load
// of a file (the question then shows the loading text until the result arrives). Nothing
// happens without a pending sample for the question's sound and oscillator.
void confirm_long_wav(EditorState& state, Patch& kit, bool& kit_changed);

// A preset's sound into a slot (0..5): it takes the slot's colour and note and the old sound's
// modulation slots routed from global macros, blank macros get the slot's names, and the host
// gets the sound's parameters.
void place_preset_sound(Patch& kit, UiHost& host, std::size_t slot, Sound sound, bool& kit_changed);

using PresetResolver = std::function<PresetAction(const TreePath&)>;

// The preset a tree path leads to, into a slot; false, changing nothing, when the path holds no
// preset or its sound cannot be read. A preset file's samples load relative to its folder.
// `resolve` finds the preset of a path (empty: the preset tree's own).
bool load_preset_into_slot(Patch& kit, const TreePath& path, UiHost& host, std::size_t slot, bool& kit_changed,
                           const PresetResolver& resolve = {});

}  // namespace korvel
