// The one plug-in instance of the standalone host, shared between the main thread, the output
// worker and the audio callback behind one lock.
#pragma once

#include <memory>

#include "framework/core/plugin.h"
#include "framework/core/poison_mutex.h"

namespace nimbo {

struct SharedPlugin {
    // Guards `plugin`. The audio callback only ever tries it (a busy lock means a silent buffer);
    // the output worker holds it for resets, the main thread for taking the editor and presets.
    PoisonMutex mutex;
    std::unique_ptr<Plugin> plugin;
};

using SharedPluginPtr = std::shared_ptr<SharedPlugin>;

}  // namespace nimbo
