// File system operations whose form depends on the platform; the platform backend defines them.
#pragma once

#include <filesystem>

namespace nimbo {

// Flushes a file or folder to the disk, so that its contents (for a folder: the renames in it)
// outlast a crash. False when it cannot be opened or flushed. Any thread.
bool sync_path(const std::filesystem::path& path, bool folder);

// Whether the calling process may write to the file, as the system's access check answers.
// Any thread.
bool may_write(const std::filesystem::path& path);

// Opens a file for reading in binary and gives its C library file descriptor, -1 on failure.
// Never waits: a named pipe without a writer opens at once (on Linux, without blocking; Windows
// has none in its file system). Any thread.
int open_read_no_wait(const std::filesystem::path& path);

}  // namespace nimbo
