// The standalone host's side of an open editor: the EditorContext the editor talks to, the
// pending-resize cell between the editor and the window, and the bus layouts the menu offers.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "framework/core/editor.h"
#include "framework/standalone/queue.h"
#include "framework/standalone/shared_plugin.h"
#include "framework/standalone/transport.h"

namespace nimbo {

// An editor's resize request: width in the upper 32 bits, height in the lower; 0 is none.
// The editor stores, the window's frame takes. Any thread.
using PendingResize = std::atomic<std::uint64_t>;

// Takes the newest request, if any, leaving the cell empty. Window thread.
std::optional<Size> take_pending_resize(PendingResize& cell);

// The eleven operations an editor calls on the standalone host. Built on the window thread; the
// operations run wherever the editor calls them.
std::shared_ptr<EditorContext> build_host_context(const SharedPluginPtr& plugin, std::shared_ptr<HostTransport> transport,
                                                  std::shared_ptr<StateQueue> states,
                                                  std::shared_ptr<PendingResize> pending_resize);

// (inputs, outputs) of each bus layout, each kept to 16 bits. Any thread.
std::vector<std::pair<std::uint16_t, std::uint16_t>> bus_layout_pairs(const std::vector<BusLayout>& layouts);

}  // namespace nimbo
