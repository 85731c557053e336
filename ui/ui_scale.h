// The UI scale the editor is drawn at: the eight steps, snapping to them, what fits the monitor
// under the pointer, the scale to start with, and the user's last choice in ui.json.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "framework/core/json_reader.h"
#include "framework/core/result.h"
#include "framework/editor-bridge/editor.h"

namespace korvel {

// In this order: on equal distance the earlier (lower) step wins.
inline constexpr std::array<std::uint16_t, 8> UI_SCALE_PRESETS = {50, 75, 80, 85, 90, 100, 110, 125};
// The scale when nothing is stored and no monitor is known.
inline constexpr std::uint16_t kFallbackUiScale = 90;

inline constexpr std::string_view kUiScaleReadFailed = "korvel: could not read UI scale: ";
inline constexpr std::string_view kUiScaleSaveFailed = "korvel: could not save UI scale: ";

// The record of ui.json.
struct UiScaleStore {
    std::optional<std::uint16_t> scale;

    bool operator==(const UiScaleStore&) const = default;

    // An object with the key "scale" (null or 0..65535), or an array holding it first.
    static nimbo::Result<UiScaleStore> from_json(std::string_view text);
    static nimbo::Result<UiScaleStore> read_json(nimbo::JsonReader& reader);
    // Pretty, with a final line feed; a missing scale is written as null.
    std::string to_json() const;
};

using MonitorQuery = std::function<std::optional<nimbo::MonitorArea>()>;

// The nearest step; ties go to the lower one.
std::uint16_t snap_ui_scale(std::uint16_t percent);

// The step whose editor height (width on a portrait monitor) is nearest four fifths of the
// monitor's shorter side, among those that fit its usable area; 50 when none fits, 90 for a
// monitor of no size.
std::uint16_t fit_ui_scale(const nimbo::MonitorArea& area);

// Whether the editor at `percent` fits the area; true when no monitor is known.
bool scale_fits_screen(std::uint16_t percent, const std::optional<nimbo::MonitorArea>& area);
// The same for the monitor under the pointer now. Editor thread.
bool scale_fits_screen(std::uint16_t percent);

// The stored scale when it fits the monitor, else the monitor's fit; without a monitor the stored
// scale or 90.
std::uint16_t initial_ui_scale(std::optional<std::uint16_t> stored, const std::optional<nimbo::MonitorArea>& area);
// The same from ui.json and the given monitor query (empty: none known). Never writes ui.json.
// Editor or main thread.
std::uint16_t initial_ui_scale(const MonitorQuery& monitor);
// The same with the process's monitor query (see set_monitor_query). Editor or main thread.
std::uint16_t initial_ui_scale();

// The process's monitor query, which the editor's platform gives when it is installed. Main
// thread, before any editor opens.
void set_monitor_query(MonitorQuery query);
// The monitor under the pointer by that query; none when there is no query or no monitor.
std::optional<nimbo::MonitorArea> monitor_under_cursor();

// The stored scale, snapped; read afresh on every call. A broken file is reported and gives none.
// Editor thread.
std::optional<std::uint16_t> read_ui_scale();
// Snaps and stores the scale unless ui.json holds it already; reports a failed write. Editor
// thread.
void save_ui_scale(std::uint16_t percent);

}  // namespace korvel
