/*
 * Chooses the percentage the editor is drawn at and keeps the user's choice in ui.json. At the
 * start the stored value is read and snapped to a step, then checked against the monitor given by
 * a process-wide query; if it does not fit, the step nearest a target size is taken instead.
 * Saving snaps too, and compares with the file before writing. The query sits behind a mutex and
 * should be set before an editor asks for it, or the monitor counts as unknown.
 */
#include "ui/ui_scale.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <mutex>

#include "core/settings_dir.h"
#include "core/settings_file.h"
#include "framework/core/json_writer.h"
#include "ui/editor_app.h"

namespace korvel {

namespace {

constexpr std::string_view kFileName = "ui.json";
constexpr std::array<std::string_view, 1> kKeys = {"scale"};

// A NaN side must be stopped here: std::min in usable() keeps its first argument when a comparison
// is false, so a NaN width with a work width of 1920 would pass as 1920.
bool has_size(const nimbo::MonitorArea& area) {
    return std::isfinite(area.width) && std::isfinite(area.height) && area.width >= 1 && area.height >= 1;
}

// The work area's side when the system gave one, never beyond the monitor's.
float usable(float work, float whole) {
    // On a monitor 1300 wide, a work width of 2000 gives 1300, and so does 0, which counts as not
    // given.
    if (std::isfinite(work) && work >= 1) return std::min(work, whole);
    return whole;
}

bool fits(std::uint16_t percent, const nimbo::MonitorArea& area) {
    const nimbo::Size size = editor_size(percent);
    return static_cast<float>(size.width) <= usable(area.work_width, area.width) &&
           static_cast<float>(size.height) <= usable(area.work_height, area.height);
}

// Guards the process's query, which is set once at start-up and read by every editor.
std::mutex& query_mutex() {
    // Allocated and never deleted, so the mutex stays usable while other static objects are
    // destroyed at exit; the query below is kept the same way.
    static std::mutex* const mutex = new std::mutex;
    return *mutex;
}

MonitorQuery& process_query() {
    static MonitorQuery* const query = new MonitorQuery;
    return *query;
}

}  // namespace

nimbo::Result<UiScaleStore> UiScaleStore::from_json(std::string_view text) { return read_whole_json(text, &read_json); }

nimbo::Result<UiScaleStore> UiScaleStore::read_json(nimbo::JsonReader& reader) {
    UiScaleStore store;
    // The key's index is ignored because kKeys has one entry; a second key would need the callback
    // to tell them apart. A key that does not occur leaves the scale empty.
    auto read = read_settings_record(reader, "struct UiScaleStore", kKeys,
                                     [&](std::size_t, nimbo::JsonReader& r) -> nimbo::Result<void> {
                                         if (r.peek() == nimbo::JsonReader::Next::Null) {
                                             store.scale.reset();
                                             return r.null("u16");
                                         }
                                         // The range makes the cast below lossless: 70000 is an
                                         // error and is not clamped.
                                         auto value = r.integer(0, 65535, "u16");
                                         if (!value) return std::unexpected(value.error());
                                         store.scale = static_cast<std::uint16_t>(*value);
                                         return {};
                                     });
    if (!read) return std::unexpected(read.error());
    return store;
}

std::string UiScaleStore::to_json() const {
    nimbo::JsonWriter out(nimbo::JsonWriter::Style::Pretty);
    out.begin_object();
    out.key(kKeys[0]);
    if (scale) out.unsigned_integer(*scale);
    else out.null();
    out.end_object();
    return out.take();
}

std::uint16_t snap_ui_scale(std::uint16_t percent) {
    std::uint16_t best = UI_SCALE_PRESETS.front();
    int best_distance = std::numeric_limits<int>::max();
    for (const std::uint16_t preset : UI_SCALE_PRESETS) {
        const int distance = std::abs(int{preset} - int{percent});
        // Strictly less keeps the earlier step on a tie: 95 is 5 away from both 90 and 100 and
        // gives 90.
        if (distance < best_distance) {
            best = preset;
            best_distance = distance;
        }
    }
    return best;
}

std::uint16_t fit_ui_scale(const nimbo::MonitorArea& area) {
    if (!has_size(area)) return kFallbackUiScale;
    // The target comes from the whole monitor, while fits() goes by the work area. For 1280 x 1024
    // it is 819.2; the step 80, 1262 x 831, is 11.8 away and is chosen.
    const float target = 0.8f * std::min(area.width, area.height);
    const bool landscape = area.width >= area.height;
    std::optional<std::uint16_t> best;
    float best_distance = 0;
    for (const std::uint16_t preset : UI_SCALE_PRESETS) {
        if (!fits(preset, area)) continue;
        const nimbo::Size size = editor_size(preset);
        const float side = static_cast<float>(landscape ? size.height : size.width);
        const float distance = std::abs(side - target);
        // The first step that fits is taken whatever its distance, as best_distance means nothing
        // until then.
        if (!best || distance < best_distance) {
            best = preset;
            best_distance = distance;
        }
    }
    return best.value_or(UI_SCALE_PRESETS.front());
}

bool scale_fits_screen(std::uint16_t percent, const std::optional<nimbo::MonitorArea>& area) {
    if (!area) return true;
    if (!has_size(*area)) return false;
    return fits(percent, *area);
}

bool scale_fits_screen(std::uint16_t percent) { return scale_fits_screen(percent, monitor_under_cursor()); }

std::uint16_t initial_ui_scale(std::optional<std::uint16_t> stored, const std::optional<nimbo::MonitorArea>& area) {
    if (!area) return stored.value_or(kFallbackUiScale);
    // A monitor without a size skips the stored scale, and fit_ui_scale then answers 90; only an
    // absent monitor lets the stored scale through unchecked.
    if (stored && has_size(*area) && fits(*stored, *area)) return *stored;
    return fit_ui_scale(*area);
}

std::uint16_t initial_ui_scale(const MonitorQuery& monitor) {
    const std::optional<std::uint16_t> stored = read_ui_scale();
    // Calling an empty std::function throws, hence the test first.
    return initial_ui_scale(stored, monitor ? monitor() : std::nullopt);
}

std::uint16_t initial_ui_scale() {
    const std::optional<std::uint16_t> stored = read_ui_scale();
    return initial_ui_scale(stored, monitor_under_cursor());
}

void set_monitor_query(MonitorQuery query) {
    std::lock_guard lock(query_mutex());
    process_query() = std::move(query);
}

std::optional<nimbo::MonitorArea> monitor_under_cursor() {
    // The query is copied under the lock and called after it is released, so a slow query holds up
    // no other caller and one that calls set_monitor_query does not deadlock.
    MonitorQuery query;
    {
        std::lock_guard lock(query_mutex());
        query = process_query();
    }
    if (!query) return std::nullopt;
    return query();
}

std::optional<std::uint16_t> read_ui_scale() {
    const auto dir = settings_dir();
    if (!dir) return std::nullopt;
    const auto store = load_settings_record(*dir / kFileName, kUiScaleReadFailed, &UiScaleStore::from_json);
    if (!store || !store->scale) return std::nullopt;
    return snap_ui_scale(*store->scale);
}

void save_ui_scale(std::uint16_t percent) {
    const std::uint16_t snapped = snap_ui_scale(percent);
    // An empty result equals no step, so a missing or unreadable file gets written. The file's
    // value is compared after snapping: one holding 95 is left as it is when 90 is saved.
    if (read_ui_scale() == snapped) return;
    const auto dir = settings_dir();
    if (!dir) return;
    // The text is built from the scale alone, so other keys in the file are dropped by a write.
    if (auto saved = write_settings_text(*dir / kFileName, UiScaleStore{snapped}.to_json()); !saved) {
        report_settings_failure(kUiScaleSaveFailed, saved.error());
    }
}

}  // namespace korvel
