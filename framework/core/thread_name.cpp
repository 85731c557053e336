#include "framework/core/thread_name.h"

#include <pthread.h>

#include <system_error>
#include <thread>

#include "framework/core/text.h"

namespace nimbo {

std::string system_thread_name(std::string_view name) {
    // A name that is not UTF-8 is cut at the byte limit; the system does not care.
    if (!utf8::is_valid(name)) return std::string(name.substr(0, kMaxThreadNameBytes));
    return std::string(utf8::cut_to_bytes(name, kMaxThreadNameBytes));
}

void set_current_thread_name(std::string_view name) {
    const std::string cut = system_thread_name(name);
    pthread_setname_np(pthread_self(), cut.c_str());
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
