/*
 * Starts a detached thread that owns its name and body, and turns a failed start into an error
 * result.
 */
#include "framework/core/thread_name.h"

#include <system_error>
#include <thread>

namespace nimbo {

Result<void> spawn_detached(std::string name, std::function<void()> body) {
    try {
        std::thread([name = std::move(name), body = std::move(body)] {
            set_current_thread_name(name);
            body();
        }).detach();
    } catch (const std::system_error& e) {
        return fail(e.what());
    }
    return {};
}

}  // namespace nimbo
