/*
 * Fills the popup menus of the sound page and writes the chosen row into the kit. A choice travels
 * between the two steps as a bare row number, so sound_menu_items and apply_sound_menu_choice have
 * to see the same entries in the same order. For menus of plain labels the row is the enum's
 * value; the others share a list or helper that both sides call. Indices carried by the popup are
 * checked against the kit on both sides.
 */
#include "ui/sound/sound_menus.h"

#include <type_traits>
#include <variant>

#include "ui/folders/file_workers.h"

namespace korvel {
namespace {

// The wave menu lists labels by enum value, so this value is also the row that opens a file
// instead of setting a wave.
constexpr std::size_t kWavRow = static_cast<std::size_t>(Wave::Wav);

// Row k stands for enum value k, which lets the apply side cast the row back. A current value past
// the labels marks no row.
template <std::size_t N>
std::vector<PopupItem> label_items(const std::array<const char*, N>& labels, std::size_t current) {
    std::vector<PopupItem> items;
    for (std::size_t k = 0; k < N; ++k) items.push_back(PopupItem::plain(labels[k], k == current));
    return items;
}

template <typename E>
std::size_t index_of(E e) {
    return static_cast<std::size_t>(e);
}

// The filters another filter may feed, in ascending order.
std::vector<std::uint8_t> chain_targets(std::size_t filter) {
    std::vector<std::uint8_t> targets;
    // Leaving out the filter itself shifts the later ones up: with four filters, filter 1 gives 0,
    // 2, 3. A row therefore has to be looked up here and can't serve as a filter index.
    for (std::uint8_t g = 0; g < kFilterCount; ++g)
        if (std::size_t{g} != filter) targets.push_back(g);
    return targets;
}

bool is_noise(Wave w) { return w == Wave::White || w == Wave::Pink; }

}  // namespace

// Indices count from 0 and labels from 1: an Exp source with index 2 reads "Exp 3". A law other
// than Exp reads as "Lin".
std::string fm_source_label(const FmSource& source) {
    if (source.is_off()) return "--";
    return std::string(source.law() == FmLaw::Exp ? "Exp " : "Lin ") + std::to_string(source.index + 1);
}

// The order is part of the contract between menu and choice: fixed choices, then this sound's
// macros, then the global ones. After F fixed entries, sound macro k is row F + k and global macro
// i is row F + kSoundMacroCount + i.
std::vector<ModSourceChoice> mod_source_list() {
    std::vector<ModSourceChoice> list;
    for (const ModSourceChoice& c : mod_source_choices()) {
        // A kind byte of 255 would end the list; the fixed choices hold none today.
        if (static_cast<std::uint8_t>(c.source.kind) == 255) break;
        list.push_back(c);
    }
    for (std::uint8_t k = 0; k < kSoundMacroCount; ++k) list.push_back({{ModSourceKind::Sound, k}, 0});
    for (std::uint8_t i = 0; i < kGlobalMacroCount; ++i) list.push_back({{ModSourceKind::Global, i}, 0});
    return list;
}

// Macros show the name stored in the kit, with the default name as the fallback; an index past the
// kit's arrays gives the default too, without reading them.
std::string mod_source_label(const Patch& kit, std::size_t sound, const ModSourceChoice& choice) {
    const std::size_t index = choice.source.index;
    switch (choice.source.kind) {
        case ModSourceKind::Global: {
            const std::string fallback = global_macro_default_name(static_cast<int>(index));
            if (index >= kit.macros.size()) return fallback;
            return std::string(kit.macros[index].label_or(fallback));
        }
        case ModSourceKind::Sound: {
            const std::string fallback = sound_macro_default_name(static_cast<int>(sound), static_cast<int>(index));
            if (sound >= kit.sounds.size() || index >= kit.sounds[sound].macros.size()) return fallback;
            return std::string(kit.sounds[sound].macros[index].label_or(fallback));
        }
        default:
            return choice.source.name(choice.cc);
    }
}

// Controller entries share one kind and differ by number, which the slot keeps outside its source,
// so the number is compared for them. For other kinds it is ignored, as the slot may still hold
// one from an earlier controller.
bool mod_source_marked(const ModSourceChoice& entry, const ModSlot& slot) {
    if (entry.source.kind == ModSourceKind::Cc)
        return slot.source.kind == ModSourceKind::Cc && slot.cc == entry.cc;
    return entry.source == slot.source;
}

std::vector<PopupItem> sound_menu_items(const Patch& kit, std::size_t sound, const PopupId& popup) {
    if (sound >= kit.sounds.size() || !popup.is_sound_page()) return {};
    const Sound& s = kit.sounds[sound];
    // Each popup kind carries its own fields, so the branches are chosen at compile time: p.osc
    // would not compile for a filter popup. A kind without a branch gives an empty menu.
    return std::visit(
        [&](const auto& p) -> std::vector<PopupItem> {
            using P = std::decay_t<decltype(p)>;
            std::vector<PopupItem> items;
            if constexpr (std::is_same_v<P, PopupId::OscWave>) {
                if (p.osc < s.osc.size()) items = label_items(kWaveLabels, index_of(s.osc[p.osc].wave));
            } else if constexpr (std::is_same_v<P, PopupId::FmSource>) {
                if (p.osc >= s.fm.size() || p.slot >= s.fm[p.osc].slots.size()) return items;
                const FmSource current = s.fm[p.osc].slots[p.slot].source;
                for (const FmSource& c : fm_source_choices())
                    items.push_back(PopupItem::plain(fm_source_label(c), c == current));
            } else if constexpr (std::is_same_v<P, PopupId::FilterKind>) {
                if (p.filter < s.filters.size())
                    items = label_items(kFilterKindLabels, index_of(s.filters[p.filter].kind));
            } else if constexpr (std::is_same_v<P, PopupId::FilterChain>) {
                if (p.filter >= s.filters.size()) return items;
                const std::optional<std::uint8_t> chain = s.filters[p.filter].chain;
                // Row 0 stands for no chain, so target k is in row k + 1; the apply side subtracts
                // the 1 again.
                items.push_back(PopupItem::plain("--", !chain));
                for (std::uint8_t g : chain_targets(p.filter)) {
                    std::string label = "F";
                    label += std::to_string(g + 1);
                    items.push_back(PopupItem::plain(std::move(label), chain == g));
                }
            } else if constexpr (std::is_same_v<P, PopupId::LfoShape>) {
                if (p.lfo < s.lfo.size()) items = label_items(kLfoShapeLabels, index_of(s.lfo[p.lfo].shape));
            } else if constexpr (std::is_same_v<P, PopupId::LfoDivision>) {
                if (p.lfo >= s.lfo.size()) return items;
                // This menu has an order of its own: row k shows the division at place k, and the
                // label is found by that division's enum value, not by k.
                for (std::size_t k = 0; k < kDivisionMenuOrder.size(); ++k)
                    items.push_back(
                        PopupItem::plain(kDivisionLabels[index_of(kDivisionMenuOrder[k])],
                                         kDivisionMenuOrder[k] == s.lfo[p.lfo].division));
            } else if constexpr (std::is_same_v<P, PopupId::ModSource>) {
                if (p.slot >= s.mods.size()) return items;
                for (const ModSourceChoice& c : mod_source_list())
                    items.push_back(
                        PopupItem::plain(mod_source_label(kit, sound, c), mod_source_marked(c, s.mods[p.slot])));
            } else if constexpr (std::is_same_v<P, PopupId::ModDest>) {
                if (p.slot >= s.mods.size()) return items;
                // The destinations are asked for by slot, so the apply side must pass the same
                // slot for its rows to match.
                for (const ModDest& d : mod_dest_choices(static_cast<int>(p.slot)))
                    items.push_back(PopupItem::plain(d.name(), d == s.mods[p.slot].dest));
            } else if constexpr (std::is_same_v<P, PopupId::Surface>) {
                items = label_items(kSurfaceLabels, index_of(s.surface));
            } else if constexpr (std::is_same_v<P, PopupId::Pressure>) {
                items = label_items(kPressureLabels, index_of(s.pressure));
            } else if constexpr (std::is_same_v<P, PopupId::Loud>) {
                items = label_items(kLoudLabels, index_of(s.loud));
            } else if constexpr (std::is_same_v<P, PopupId::LoudFrom>) {
                items = label_items(kLoudFromLabels, index_of(s.loud_from));
            }
            return items;
        },
        popup.kind);
}

// The row must come from the menu built for the same sound and popup. Indices past the kit change
// nothing, and the inbox is used just by the row that loads a sample.
void apply_sound_menu_choice(Patch& kit, std::size_t sound, const PopupId& popup, std::size_t row,
                             const std::shared_ptr<WorkerInbox>& inbox) {
    if (sound >= kit.sounds.size()) return;
    Sound& s = kit.sounds[sound];
    std::visit(
        [&](const auto& p) {
            using P = std::decay_t<decltype(p)>;
            if constexpr (std::is_same_v<P, PopupId::OscWave>) {
                // The limit on the row keeps the cast below within the enum's values.
                if (p.osc >= s.osc.size() || row >= static_cast<std::size_t>(kWaveCount)) return;
                // The wave stays until a sample is loaded onto the oscillator.
                if (row == kWavRow) spawn_load_wav(inbox, sound, p.osc);
                else s.osc[p.osc].wave = static_cast<Wave>(row);
            } else if constexpr (std::is_same_v<P, PopupId::FmSource>) {
                if (p.osc >= s.fm.size() || p.slot >= s.fm[p.osc].slots.size()) return;
                // With White or Pink on the oscillator the choice is dropped and the slot keeps
                // its source.
                if (is_noise(s.osc[p.osc].wave)) return;
                const std::vector<FmSource> choices = fm_source_choices();
                if (row < choices.size()) s.fm[p.osc].slots[p.slot].source = choices[row];
            } else if constexpr (std::is_same_v<P, PopupId::FilterKind>) {
                if (p.filter < s.filters.size() && row < static_cast<std::size_t>(kFilterKindCount))
                    s.filters[p.filter].kind = static_cast<FilterKind>(row);
            } else if constexpr (std::is_same_v<P, PopupId::FilterChain>) {
                if (p.filter >= s.filters.size()) return;
                const std::vector<std::uint8_t> targets = chain_targets(p.filter);
                // For filter 1 of four, row 2 takes targets[1], which is filter 2, shown as "F3".
                // Row 0 clears the chain, and so does a row past the list.
                s.filters[p.filter].chain =
                    row >= 1 && row <= targets.size() ? std::optional<std::uint8_t>(targets[row - 1]) : std::nullopt;
            } else if constexpr (std::is_same_v<P, PopupId::LfoShape>) {
                if (p.lfo < s.lfo.size() && row < static_cast<std::size_t>(kLfoShapeCount)) s.lfo[p.lfo].shape = static_cast<LfoShape>(row);
            } else if constexpr (std::is_same_v<P, PopupId::LfoDivision>) {
                if (p.lfo < s.lfo.size() && row < kDivisionMenuOrder.size())
                    s.lfo[p.lfo].division = kDivisionMenuOrder[row];
            } else if constexpr (std::is_same_v<P, PopupId::ModSource>) {
                if (p.slot >= s.mods.size()) return;
                const std::vector<ModSourceChoice> list = mod_source_list();
                if (row >= list.size()) return;
                s.mods[p.slot].source = list[row].source;
                // Other kinds leave the controller number alone, so the slot still holds its last
                // one; mod_source_marked allows for this.
                if (list[row].source.kind == ModSourceKind::Cc) s.mods[p.slot].cc = list[row].cc;
            } else if constexpr (std::is_same_v<P, PopupId::ModDest>) {
                if (p.slot >= s.mods.size()) return;
                const std::vector<ModDest> dests = mod_dest_choices(static_cast<int>(p.slot));
                if (row < dests.size()) s.mods[p.slot].dest = dests[row];
            } else if constexpr (std::is_same_v<P, PopupId::Surface>) {
                // Here and in the three branches below, the label array that filled the menu also
                // limits the row before the cast.
                if (row < kSurfaceLabels.size()) s.surface = static_cast<Surface>(row);
            } else if constexpr (std::is_same_v<P, PopupId::Pressure>) {
                if (row < kPressureLabels.size()) s.pressure = static_cast<Pressure>(row);
            } else if constexpr (std::is_same_v<P, PopupId::Loud>) {
                if (row < kLoudLabels.size()) s.loud = static_cast<Loud>(row);
            } else if constexpr (std::is_same_v<P, PopupId::LoudFrom>) {
                if (row < kLoudFromLabels.size()) s.loud_from = static_cast<LoudFrom>(row);
            }
        },
        popup.kind);
}

}  // namespace korvel
