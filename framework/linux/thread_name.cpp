// Thread names on Linux: the kernel keeps at most 15 bytes of a name.
#include "framework/core/thread_name.h"

#include <pthread.h>

#include "framework/core/text.h"

namespace nimbo {

namespace {
// 16 with the terminator.
constexpr std::size_t kMaxThreadNameBytes = 15;
}  // namespace

std::string system_thread_name(std::string_view name) {
    // A name that is not UTF-8 is cut at the byte limit; the system does not care.
    if (!utf8::is_valid(name)) return std::string(name.substr(0, kMaxThreadNameBytes));
    return std::string(utf8::cut_to_bytes(name, kMaxThreadNameBytes));
}

void set_current_thread_name(std::string_view name) {
    const std::string cut = system_thread_name(name);
    pthread_setname_np(pthread_self(), cut.c_str());
}

std::string current_thread_name() {
    char name[kMaxThreadNameBytes + 1] = {};
    if (pthread_getname_np(pthread_self(), name, sizeof name) != 0) return {};
    return name;
}

}  // namespace nimbo
