// The standalone host's audio devices through WASAPI in shared mode: every active render and
// capture endpoint is a device, the mix format gives its default configuration, and each stream
// runs event-driven on a thread of its own.
#pragma once

#include <memory>

#include "framework/standalone/audio_host.h"

namespace nimbo {

// Any thread.
std::shared_ptr<AudioHost> make_wasapi_host();

}  // namespace nimbo
