#include "framework/editor-bridge/log.h"

#include <memory>
#include <mutex>

namespace nimbo::log {

namespace {
std::mutex& sink_mutex() {
    static std::mutex m;
    return m;
}
// Never destroyed, so a detached render thread can still log while the process exits.
Sink& sink() {
    static Sink* s = new Sink();
    return *s;
}
}  // namespace

void set_sink(Sink s) {
    std::lock_guard lock(sink_mutex());
    sink() = std::move(s);
}

void write(Level level, std::string_view target, std::string_view message) {
    std::lock_guard lock(sink_mutex());
    if (sink()) sink()(level, target, message);
}

}  // namespace nimbo::log
