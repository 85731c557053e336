// Flushing and access checks on Windows.
#include "framework/core/file_system.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>

namespace nimbo {

bool sync_path(const std::filesystem::path& path, bool folder) {
    // NTFS journals a folder's renames itself, and a folder handle cannot be flushed.
    if (folder) return true;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool synced = FlushFileBuffers(file) != 0;
    return CloseHandle(file) != 0 && synced;
}

int open_read_no_wait(const std::filesystem::path& path) {
    return _wopen(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

bool may_write(const std::filesystem::path& path) { return _waccess(path.c_str(), 2) == 0; }

}  // namespace nimbo
