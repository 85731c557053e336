// The plug-in format the instrument runs as, told from the paths of its own module and of the
// running program, for the about box.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvel {

// The first of ".appex", ".component", ".vst3", ".clap", ".vst", ".lv2" and ".aaxplugin" that the
// path holds, ASCII case folded, as its format text ("AUv3" .. "AAX"); none without one. Any
// thread.
std::optional<std::string_view> plugin_format_of_path(std::string_view path);
// "AUv3" for an executable that is an application extension, else the module's format, else
// "standalone". Any thread.
std::string_view plugin_format();

}  // namespace korvel
