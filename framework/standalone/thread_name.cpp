/*
 * Cuts thread names to the system's limit before setting them, and starts detached workers that
 * take their name before their body runs.
 */
#include "framework/standalone/thread_name.h"

#include <pthread.h>

#include <system_error>
#include <thread>

#include "framework/core/text.h"

namespace nimbo {

std::string_view system_thread_name(std::string_view name) { return utf8::cut_to_bytes(name, kThreadNameMaxBytes); }

void set_current_thread_name(std::string_view name) {
    const std::string kept(system_thread_name(name));
    // The copy supplies the terminating null; without the cut, Linux would refuse a longer name
    // and leave the old one.
    pthread_setname_np(pthread_self(), kept.c_str());
}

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
