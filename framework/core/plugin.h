// The interface between the framework and a plug-in: what a host calls on one plug-in instance,
// with the records it passes along. Operations in their fixed slot order.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/core/buffer.h"
#include "framework/core/editor.h"
#include "framework/core/events.h"
#include "framework/core/info.h"
#include "framework/core/meters.h"
#include "framework/core/params.h"
#include "framework/core/result.h"

namespace nimbo {

// What a host passes to Plugin::reset.
struct ResetSetup {
    double sample_rate = 44100.0;
    std::uint64_t max_block_frames = 0;
    std::uint8_t process_mode = 0;  // 0 in the standalone host
};

// What a host passes to Plugin::process besides the audio and the events.
struct ProcessContext {
    const TransportInfo& transport;
    EventList& out_events;  // events the plug-in reports, such as parameter changes
    double sample_rate;
    std::uint32_t frames;
    std::uint8_t process_mode;
    std::optional<double> host_value_a;  // two values a host may add; the standalone host adds none
    std::optional<double> host_value_b;
};

enum class ProcessStatus : std::uint8_t { Normal = 0 };

class Plugin {
public:
    virtual ~Plugin() = default;

    // 0: the plug-in's identity, made afresh from constants. Any thread.
    virtual PluginDescriptor descriptor() const = 0;
    // 1: a new instance of this plug-in. Main thread.
    virtual std::unique_ptr<Plugin> create() const = 0;
    // 2: takes the rate and block size and silences the plug-in. Under the host's plug-in lock.
    virtual void reset(const ResetSetup& setup) = 0;
    // 3: renders one (sub-)block. Audio thread, under the plug-in lock; never allocates, locks or
    // blocks.
    virtual ProcessStatus process(const BufferView& buffers, const EventList& events, ProcessContext& context) = 0;
    // 4: applies saved state bytes. Under the plug-in lock.
    virtual Result<void> load_state(std::string_view bytes) = 0;
    // 5: appends the current state bytes. Under the plug-in lock.
    virtual bool save_state(std::string& out) = 0;
    // 6: the channel layouts, the default first. Any thread.
    virtual std::vector<BusLayout> bus_layouts() const = 0;
    // 7: the factory of the plug-in's editor. Under the plug-in lock; the host calls the factory
    // afterwards, outside it.
    virtual EditorFactory editor() = 0;

    // The parameters and meters the host shares with the instance. Any thread.
    virtual std::shared_ptr<Params> params() const = 0;
    virtual std::shared_ptr<MeterSlots> meters() const = 0;
    // The state bytes the plug-in last handed to its host-side cache, for a host that needs them
    // without asking the instance; none when it keeps no cache or has pushed nothing yet. Any
    // thread.
    virtual std::optional<std::string> pushed_state() const { return std::nullopt; }
};

}  // namespace nimbo
