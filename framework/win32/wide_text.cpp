/*
 * Converts text between UTF-8 and UTF-16 with the Windows conversion calls, measuring the result
 * first and then filling a string of that size. Both directions from UTF-16 share one helper and
 * differ only in its flags.
 */
#include "framework/win32/wide_text.h"

#include <windows.h>

#include <climits>

namespace nimbo::win32 {

std::optional<std::wstring> to_wide(std::string_view text) {
    // The system call reports failure for a length of zero, so empty text is answered before it.
    if (text.empty()) return std::wstring();
    if (text.size() > INT_MAX) return std::nullopt;
    const int size = static_cast<int>(text.size());
    // With no output buffer the call only counts: the three bytes of "J\xC3\xBC" give 2 units.
    const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    if (units <= 0) return std::nullopt;
    std::wstring out(static_cast<std::size_t>(units), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, out.data(), units);
    return out;
}

namespace {

std::optional<std::string> convert(std::wstring_view text, DWORD flags) {
    if (text.empty()) return std::string();
    if (text.size() > INT_MAX) return std::nullopt;
    const int size = static_cast<int>(text.size());
    const int bytes = WideCharToMultiByte(CP_UTF8, flags, text.data(), size, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return std::nullopt;
    std::string out(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, flags, text.data(), size, out.data(), bytes, nullptr, nullptr);
    return out;
}

}  // namespace

std::optional<std::string> from_wide(std::wstring_view text) { return convert(text, WC_ERR_INVALID_CHARS); }

// Without the strict flag a bad unit is replaced; only a failed conversion or text beyond INT_MAX
// units ends up empty.
std::string from_wide_lossy(std::wstring_view text) { return convert(text, 0).value_or(std::string()); }

}  // namespace nimbo::win32
