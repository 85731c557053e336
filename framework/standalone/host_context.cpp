/*
 * Connects an open editor to the standalone host through a table of callbacks. Parameter and meter
 * operations work directly on shares taken from the plug-in once, reading state locks the plug-in,
 * and new state is queued for another party to apply. Resize requests pass through one atomic cell
 * in which the latest request replaces an earlier one. The callbacks own what they use through
 * shared pointers, so they stay valid for as long as the context does.
 */
#include "framework/standalone/host_context.h"

#include <algorithm>

#include "framework/standalone/preset_actions.h"

namespace nimbo {

std::optional<Size> take_pending_resize(PendingResize& cell) {
    // Reading and clearing are one step, so a request stored at the same moment is either taken
    // now or left for the next call.
    const std::uint64_t packed = cell.exchange(0, std::memory_order_acq_rel);
    if (packed == 0) return std::nullopt;
    return Size{static_cast<std::uint32_t>(packed >> 32), static_cast<std::uint32_t>(packed & 0xFFFFFFFFu)};
}

std::shared_ptr<EditorContext> build_host_context(const SharedPluginPtr& plugin, std::shared_ptr<HostTransport> transport,
                                                  std::shared_ptr<StateQueue> states,
                                                  std::shared_ptr<PendingResize> pending_resize) {
    std::shared_ptr<Params> params;
    std::shared_ptr<MeterSlots> meters;
    {
        auto guard = plugin->mutex.lock();  // a poisoned lock still hands out the shares
        params = plugin->plugin->params();
        meters = plugin->plugin->meters();
    }
    auto ops = std::make_shared<EditorHostOps>();
    ops->begin_edit = [](std::uint32_t) {};
    ops->end_edit = [](std::uint32_t) {};
    ops->set_param = [params](std::uint32_t id, double normalized) { params->set_normalized(id, normalized); };
    ops->request_resize = [pending_resize](std::uint32_t width, std::uint32_t height) {
        // A zero side is refused, so a stored request never equals 0, the mark of an empty cell.
        if (width == 0 || height == 0) return false;
        // The width is widened before the shift, as shifting a 32-bit value by 32 is undefined.
        pending_resize->store((std::uint64_t{width} << 32) | height, std::memory_order_release);
        return true;
    };
    // An id the bank does not know reads as 0.0 here and in get_param, and formats as an empty
    // string.
    ops->get_param_normalized = [params](std::uint32_t id) { return params->get_normalized(id).value_or(0.0); };
    ops->get_param = [params](std::uint32_t id) { return params->get_plain(id).value_or(0.0); };
    ops->format_param = [params](std::uint32_t id) {
        return params->format_value(id, params->get_plain(id).value_or(0.0)).value_or(std::string());
    };
    ops->meter = [meters](std::uint32_t id) { return meters ? meters->get(id) : 0.0; };
    ops->get_state = [plugin]() -> std::string {
        auto guard = plugin->mutex.lock();
        // A poisoned lock or an absent plug-in gives an empty state instead of a snapshot.
        if (guard.poisoned() || !plugin->plugin) return {};
        return snapshot_plugin_state(*plugin->plugin);
    };
    ops->set_state = [states](std::string state) {
        states->force_push(std::vector<std::uint8_t>(state.begin(), state.end()));
    };
    ops->transport = [transport]() { return transport->info(); };
    return std::make_shared<EditorContext>(std::move(ops), std::move(params));
}

std::vector<std::pair<std::uint16_t, std::uint16_t>> bus_layout_pairs(const std::vector<BusLayout>& layouts) {
    std::vector<std::pair<std::uint16_t, std::uint16_t>> pairs;
    pairs.reserve(layouts.size());
    for (const BusLayout& layout : layouts) {
        // Clamped before the cast: 70000 becomes 65535, where the cast alone would wrap it to
        // 4464.
        pairs.emplace_back(static_cast<std::uint16_t>(std::min<std::uint32_t>(layout.input_channels(), 65535)),
                           static_cast<std::uint16_t>(std::min<std::uint32_t>(layout.output_channels(), 65535)));
    }
    return pairs;
}

}  // namespace nimbo
