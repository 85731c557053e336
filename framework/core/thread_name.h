// Naming the calling thread for debuggers and process listings.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "framework/core/result.h"

namespace nimbo {

// The name as the system keeps it: Linux keeps at most 15 bytes, so there the name is cut at a
// character boundary; Windows keeps it whole. The platform backend defines it.
std::string system_thread_name(std::string_view name);

// Names the calling thread; a name the system refuses is ignored. Any thread. The platform
// backend defines it.
void set_current_thread_name(std::string_view name);

// The calling thread's name as the system keeps it; empty when it has none or cannot tell. Any
// thread. The platform backend defines it.
std::string current_thread_name();

// Starts a detached thread that names itself, then runs the body. Fails with the system's text
// when no thread can be started. Any thread.
Result<void> spawn_detached(std::string name, std::function<void()> body);

}  // namespace nimbo
