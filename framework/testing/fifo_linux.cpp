/*
 * Makes named pipes through mkfifo; a path that already exists gives false.
 */
#include "framework/testing/fifo.h"

#include <sys/stat.h>

namespace nimbo::testing {

bool make_fifo(const std::filesystem::path& path) { return ::mkfifo(path.c_str(), 0600) == 0; }

}  // namespace nimbo::testing
