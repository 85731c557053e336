// The editor bridge's logging facade: messages by level under a module target, to whatever sink
// the program installs (none by default, so nothing is shown).
#pragma once

#include <functional>
#include <string_view>

namespace nimbo::log {

enum class Level { Error, Warning, Info };

inline constexpr std::string_view kEditorTarget = "nimbo::editor";
inline constexpr std::string_view kRendererTarget = "nimbo::renderer";
inline constexpr std::string_view kRenderThreadTarget = "nimbo::render_thread";
inline constexpr std::string_view kGuiTarget = "nimbo::gui";

using Sink = std::function<void(Level level, std::string_view target, std::string_view message)>;

// Replaces the sink; an empty one drops every message. Any thread.
void set_sink(Sink sink);
// Any thread; the sink runs on the caller's thread, one message at a time.
void write(Level level, std::string_view target, std::string_view message);

}  // namespace nimbo::log
