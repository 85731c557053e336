/*
 * Compares, resolves and prints paths; only canonical_or_given touches the file system, the others
 * work on the path's text alone.
 */
#include "framework/core/paths.h"

#include <system_error>
#include <vector>

#include "framework/core/text.h"

namespace nimbo {
namespace {

// "/a//b/" iterates as "/", "a", "b" and an empty part; dropping the last makes it equal to
// "/a/b".
std::vector<std::filesystem::path> components(const std::filesystem::path& p) {
    std::vector<std::filesystem::path> out;
    for (const std::filesystem::path& c : p) {
        // The empty component is what a trailing separator leaves.
        if (c.empty() || c == ".") continue;
        out.push_back(c);
    }
    return out;
}

}  // namespace

bool same_path(const std::filesystem::path& a, const std::filesystem::path& b) {
    return components(a) == components(b);
}

std::filesystem::path canonical_or_given(const std::filesystem::path& path) {
    std::error_code ec;
    // The error_code overload reports a failed lookup through ec instead of throwing.
    std::filesystem::path resolved = std::filesystem::canonical(path, ec);
    if (ec) return path;
    return resolved;
}

std::string path_text(const std::filesystem::path& path) { return utf8::lossy(path.native()); }

}  // namespace nimbo
