// Named worker threads. Linux keeps at most 15 bytes of a thread's name, so longer names are cut
// at a character boundary when set ("nimbo-standalone-output" shows as "nimbo-standalone").
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "framework/core/result.h"

namespace nimbo {

constexpr std::size_t kThreadNameMaxBytes = 15;

// The name as the system will keep it.
std::string_view system_thread_name(std::string_view name);

// Names the calling thread.
void set_current_thread_name(std::string_view name);

// Starts a detached thread that names itself, then runs the body. Fails with the system's text
// when no thread can be started. Any thread.
Result<void> spawn_detached(std::string name, std::function<void()> body);

}  // namespace nimbo
