// UTF-16 text of the Windows API to and from the UTF-8 the rest of the code speaks.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace nimbo::win32 {

// None when the text is not valid UTF-8. Any thread.
std::optional<std::wstring> to_wide(std::string_view text);
// None when the text is not valid UTF-16. Any thread.
std::optional<std::string> from_wide(std::wstring_view text);
// Invalid units become U+FFFD. Any thread.
std::string from_wide_lossy(std::wstring_view text);

}  // namespace nimbo::win32
