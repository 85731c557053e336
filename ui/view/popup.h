// What the editor's popups are made of: the rows of a dropdown and of a tree, which popup is open
// and which question waits for an answer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ui/macros/macro_ref.h"

namespace korvel {

// The icon sets a row or a button may show.
inline constexpr std::uint8_t kIconSetWaves = 0;
inline constexpr std::uint8_t kIconSetLfoShapes = 1;
inline constexpr std::uint8_t kIconSetNone = 2;

// One row of a dropdown.
struct PopupItem {
    std::string label;
    std::uint8_t icon_set = kIconSetNone;
    std::uint8_t icon_index = 0;
    bool enabled = true;
    bool checked = false;
    bool operator==(const PopupItem&) const = default;

    static PopupItem plain(std::string label, bool checked = false) {
        return {std::move(label), kIconSetNone, 0, true, checked};
    }
};

// One row of a tree popup; a row with children is a folder.
struct TreeRow {
    std::string name;
    std::string badge;  // drawn in grey before the name: the kit tree's bank numbers
    std::vector<TreeRow> children;
    std::uint8_t icon_set = kIconSetNone;
    std::uint8_t icon_index = 0;
    bool enabled = true;
    std::uint8_t current = 0;  // 1 on the row the editor shows as current
    bool grey = false;         // an action row such as "[add custom folder]"
    bool operator==(const TreeRow&) const = default;
};

// The open popup and what it edits. Indices of the sound-page popups are of the popup sound: the
// shown sound on the sound page, else sound 0.
struct PopupId {
    struct OscWave { std::size_t osc = 0; bool operator==(const OscWave&) const = default; };
    struct FmSource { std::size_t osc = 0; std::size_t slot = 0; bool operator==(const FmSource&) const = default; };
    struct FilterKind { std::size_t filter = 0; bool operator==(const FilterKind&) const = default; };
    struct FilterChain { std::size_t filter = 0; bool operator==(const FilterChain&) const = default; };
    struct LfoShape { std::size_t lfo = 0; bool operator==(const LfoShape&) const = default; };
    struct LfoDivision { std::size_t lfo = 0; bool operator==(const LfoDivision&) const = default; };
    struct ModSource { std::size_t slot = 0; bool operator==(const ModSource&) const = default; };
    struct ModDest { std::size_t slot = 0; bool operator==(const ModDest&) const = default; };
    struct Surface { bool operator==(const Surface&) const = default; };
    struct Pressure { bool operator==(const Pressure&) const = default; };
    struct Loud { bool operator==(const Loud&) const = default; };
    struct LoudFrom { bool operator==(const LoudFrom&) const = default; };
    struct PresetTree { bool operator==(const PresetTree&) const = default; };
    struct KitTree { bool operator==(const KitTree&) const = default; };
    struct UiScale { bool operator==(const UiScale&) const = default; };
    struct MidiInput { bool operator==(const MidiInput&) const = default; };
    struct MidiChannel { bool operator==(const MidiChannel&) const = default; };
    struct AudioDevice { bool operator==(const AudioDevice&) const = default; };
    struct SampleRate { bool operator==(const SampleRate&) const = default; };
    struct BufferSize { bool operator==(const BufferSize&) const = default; };
    struct OutputLeft { bool operator==(const OutputLeft&) const = default; };
    struct OutputRight { bool operator==(const OutputRight&) const = default; };
    struct MacroCc { MacroRef macro; bool operator==(const MacroCc&) const = default; };
    // The kit's glide without a sound.
    struct Glide { std::optional<std::size_t> sound; bool operator==(const Glide&) const = default; };
    struct TriggerPlay { bool operator==(const TriggerPlay&) const = default; };

    using Kind = std::variant<OscWave, FmSource, FilterKind, FilterChain, LfoShape, LfoDivision, ModSource, ModDest,
                              Surface, Pressure, Loud, LoudFrom, PresetTree, KitTree, UiScale, MidiInput,
                              MidiChannel, AudioDevice, SampleRate, BufferSize, OutputLeft, OutputRight, MacroCc,
                              Glide, TriggerPlay>;
    Kind kind;

    template <typename T>
    bool is() const { return std::holds_alternative<T>(kind); }
    // The twelve popups of the sound page, OscWave to LoudFrom.
    bool is_sound_page() const { return kind.index() <= std::variant_size_v<Kind> - 14; }
    bool is_tree() const { return is<PresetTree>() || is<KitTree>(); }
    bool operator==(const PopupId&) const = default;
};

// The open question that needs an answer before something happens.
struct MenuTarget {
    // A learned controller is bound elsewhere already.
    struct LearnReassign {
        MacroLearnTarget target;
        std::uint8_t cc = 0;
        bool operator==(const LearnReassign&) const = default;
    };
    struct LoadSoundFile { std::size_t sound = 0; bool operator==(const LoadSoundFile&) const = default; };
    struct LongWav {
        std::size_t sound = 0;
        std::size_t osc = 0;
        float seconds = 0.0f;  // compared exactly
        bool operator==(const LongWav&) const = default;
    };
    struct RemovePresetFolder {
        std::string name;
        std::size_t index = 0;
        bool operator==(const RemovePresetFolder&) const = default;
    };
    struct RemoveKitFolder {
        std::string name;
        std::size_t index = 0;
        bool operator==(const RemoveKitFolder&) const = default;
    };

    using Kind = std::variant<LearnReassign, LoadSoundFile, LongWav, RemovePresetFolder, RemoveKitFolder>;
    Kind kind;

    template <typename T>
    bool is() const { return std::holds_alternative<T>(kind); }
    bool operator==(const MenuTarget&) const = default;
};

}  // namespace korvel
