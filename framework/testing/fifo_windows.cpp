#include "framework/testing/fifo.h"

namespace nimbo::testing {

// Windows keeps its named pipes outside the file system.
bool make_fifo(const std::filesystem::path&) { return false; }

}  // namespace nimbo::testing
