// Flushing and access checks on Linux, through the POSIX calls.
#include "framework/core/file_system.h"

#include <fcntl.h>
#include <unistd.h>

namespace nimbo {

bool sync_path(const std::filesystem::path& path, bool folder) {
    // A folder cannot be opened for writing, so it is synced through a read-only descriptor.
    const int fd = ::open(path.c_str(), (folder ? O_RDONLY | O_DIRECTORY : O_WRONLY) | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    // Close stands first so that a failed fsync still releases the descriptor.
    return ::close(fd) == 0 && synced;
}

int open_read_no_wait(const std::filesystem::path& path) {
    // Without O_NONBLOCK, opening a FIFO that has no writer would block.
    return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

bool may_write(const std::filesystem::path& path) { return ::access(path.c_str(), W_OK) == 0; }

}  // namespace nimbo
