// Tests only: a named pipe in the file system, for tests of readers that must not wait on one.
#pragma once

#include <filesystem>

namespace nimbo::testing {

// Makes a named pipe at `path`; false where the file system has none (Windows) or it fails.
bool make_fifo(const std::filesystem::path& path);

}  // namespace nimbo::testing
