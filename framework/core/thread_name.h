// Naming the calling thread for debuggers and process listings.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "framework/core/result.h"

namespace nimbo {

// Linux keeps at most 15 bytes of a thread's name (16 with the terminator).
inline constexpr std::size_t kMaxThreadNameBytes = 15;

// The name as the system keeps it: cut to kMaxThreadNameBytes at a character boundary.
std::string system_thread_name(std::string_view name);

// Names the calling thread; a name the system refuses is ignored. Any thread.
void set_current_thread_name(std::string_view name);

// Starts a detached thread that names itself, then runs the body. Fails with the system's text
// when no thread can be started. Any thread.
Result<void> spawn_detached(std::string name, std::function<void()> body);

}  // namespace nimbo
