// Whether a committed file is what the generator makes: texts byte for byte, WAVs with the same
// header and every 16-bit sample within one step (the engine's last bits may move).
#pragma once

#include <string_view>

namespace korvel::content {

// Any thread.
bool same_content(std::string_view path, std::string_view committed, std::string_view generated);

}  // namespace korvel::content
